#include "camera/register_components.h"

#include "camera/touch_cam.h"

#include "platform/reflection.h"

namespace carpark {

void registerCameraComponents() {
    platform::TypeRegistry::registerComponent<TouchCam>("TouchCam");
}

} // namespace carpark
