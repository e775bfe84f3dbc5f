#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/reflection.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

namespace platform {

void registerPlatformComponents() {
    registerPhysicsTypes();
    registerVehicleTypes();
    registerRenderTypes();
    registerUiTypes();
    registerAudioTypes();
    // Scripts press buttons the way a finger would, so they test what a player can reach; a
    // full-screen advert is waited out first, as a player would.
    Script::addCommand("press", [](Engine& e, const Script::Line& l) -> std::string {
        if (l.args.size() != 1) {
            return "press takes a scene path";
        }
        if (!Adverts::waitOut(e)) {
            return "cannot press " + l.args[0] + ": a full-screen advert stays on the screen";
        }
        SceneObject* o = Scenes::active().findPath(l.args[0]);
        if (!o) {
            return "no object at " + l.args[0];
        }
        std::string why;
        return UiSystem::press(*o, &why) ? "" : "cannot press " + l.args[0] + ": " + why;
    });
}

} // namespace platform
