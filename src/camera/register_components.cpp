/*
 * Registers the two camera components under the type names by which the registry knows them.
 */
#include "camera/register_components.h"

#include "camera/look_back_camera.h"
#include "camera/touch_cam.h"

#include "platform/reflection.h"

namespace carpark {

void registerCameraComponents() {
    platform::TypeRegistry::registerComponent<TouchCam>("TouchCam");
    platform::TypeRegistry::registerComponent<LookBackCamera>("LookBackCamera");
}

} // namespace carpark
