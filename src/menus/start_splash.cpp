/*
 * Runs the splash as a timed sequence begun in onStart(), and checks beforehand that the scene it
 * leads to can be found.
 */
#include "menus/start_splash.h"

#include "platform/scene.h"

namespace carpark {

static void check(const StartSplash& splash, platform::CheckReport& report) {
    // A negative index means the build list has no scene of that name.
    if (platform::Scenes::indexOf(splash.NextScene) < 0) {
        report.problem(splash.object(), "no scene \"" + splash.NextScene +
                                            "\" in the build list: the splash moves on to it");
    }
}

void StartSplash::describe(platform::TypeBuilder<StartSplash>& t) {
    t.field("NextScene", &StartSplash::NextScene).check(&check);
}

void StartSplash::onStart() {
    startSequence(showSplash());
}

platform::Sequence StartSplash::showSplash() {
    co_await platform::WaitSeconds{3};
    platform::Scenes::load(NextScene);
}

} // namespace carpark
