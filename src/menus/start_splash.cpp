#include "menus/start_splash.h"

#include "platform/scene.h"

namespace carpark {

void StartSplash::describe(platform::TypeBuilder<StartSplash>& t) {
    (void)t;
}

void StartSplash::onStart() {
    startSequence(showSplash());
}

platform::Sequence StartSplash::showSplash() {
    co_await platform::WaitSeconds{3};
    platform::Scenes::load("MainMenu");
}

} // namespace carpark
