#include "level/timer.h"

#include "ads/ads_manager.h"
#include "platform/scene_object.h"
#include "platform/ui.h"
#include "prefs/decimal_text.h"

#include <string>

namespace carpark {

using platform::SceneObject;

namespace {
constexpr float kTick = 1.0f;

void setChild(SceneObject* root, std::string_view name, bool active) {
    if (SceneObject* o = root ? root->findChild(name) : nullptr) {
        o->setActive(active);
    }
}
} // namespace

void Timer::describe(platform::TypeBuilder<Timer>& t) {
    t.handler("Check", &Timer::Check);
}

// One tick a second while the panel shows; hiding it cancels the ticks, so a continue taken
// (or a level left) never fails later from a panel nobody sees.
void Timer::onEnable() {
    if (auto* text = object().getComponent<platform::Text>()) {
        text->text = "10";
    }
    cancelCall("Check");
    scheduleRepeating("Check", kTick, kTick);
}

void Timer::onDisable() {
    cancelCall("Check");
}

void Timer::Check() {
    auto* text = object().getComponent<platform::Text>();
    int n = text ? parseDecimal(text->text).value_or(0) : 0;
    if (n >= 2) {
        text->text = std::to_string(n - 1);
        return;
    }
    SceneObject* root = SceneObject::findWithTag("UI");
    setChild(root, "Continue", false);
    if (SceneObject* controls = SceneObject::findWithTag("Player")) {
        controls->setActive(false);
    }
    setChild(root, "Fail", true);
    setChild(root, "Pause", false);
    AdsManager::Instance().ShowVexalAds();
}

} // namespace carpark
