/*
 * Walks a player through the parts of the level screen, one press of NextItem at a time. onStart
 * hides the walkthrough, and a later Show brings it up and takes the driving controls away.
 * CurrentIndex picks what the next press does: up to index 3 it hides what was shown before, shows
 * the following group and schedules EnableNext to bring the Next button up. The press at index 4
 * closes the walkthrough, returns the controls and starts the level time.
 */
#include "level/tutorial.h"

#include "level/gameplay.h"
#include "level/replay_attempt.h"
#include "level_objects/high_light.h"
#include "platform/pref_store.h"
#include "prefs/preference_keys.h"

namespace carpark {

namespace keys = preference_keys;
using platform::Ref;
using platform::SceneObject;
using platform::setActive;

namespace {
constexpr float kNextDelay = 4.0f;

// The front element of a group is the one onStart and the last step turn on for normal play. An
// empty group is skipped.
void setFirst(const std::vector<Ref<SceneObject>>& group, bool active) {
    if (!group.empty()) {
        setActive(group.front(), active);
    }
}
void setAll(const std::vector<Ref<SceneObject>>& group, bool active) {
    for (const auto& o : group) {
        setActive(o, active);
    }
}
// A step's elements may carry a highlight of what the step points at: lit with the step, put
// out after it, also where it lies outside the elements (on the display itself).
void setHighlights(const std::vector<Ref<SceneObject>>& group, bool lit) {
    for (const auto& o : group) {
        if (HighLight* h = o ? o->getComponent<HighLight>() : nullptr) {
            lit ? h->ShowEffect() : h->HideEffect();
        }
    }
}
// Elements are activated before their highlights are lit, so ShowEffect runs on an element already
// switched on.
void showStep(const std::vector<Ref<SceneObject>>& group, bool shown) {
    setAll(group, shown);
    setHighlights(group, shown);
}
// Alpha alone would only make the controls invisible; the two flags go with it so that an unseen
// group takes no input.
void setControls(const Ref<platform::CanvasGroup>& group, bool usable) {
    if (platform::CanvasGroup* g = group.get()) {
        g->alpha = usable ? 1.0f : 0.0f;
        g->interactable = usable;
        g->blocksRaycasts = usable;
    }
}
// Searches depth-first: the object itself, then each child's whole subtree in order. Gives null
// when there is no text at all.
platform::Text* firstText(SceneObject& o) {
    if (auto* t = o.getComponent<platform::Text>()) {
        return t;
    }
    for (const auto& child : o.children()) {
        if (auto* t = firstText(*child)) {
            return t;
        }
    }
    return nullptr;
}
// With no mode stored the default is Career, so a fresh store counts as career.
bool isCareer() {
    return platform::PrefStore::getString(keys::Mode, keys::values::Career) == keys::values::Career;
}
} // namespace

void Tutorial::describe(platform::TypeBuilder<Tutorial>& t) {
    t.field("CurrentIndex", &Tutorial::CurrentIndex)
        .field("TutorialHelper", &Tutorial::TutorialHelper)
        .field("Drv_Controls", &Tutorial::Drv_Controls)
        .field("PauseButton", &Tutorial::PauseButton)
        .field("Time", &Tutorial::Time)
        .field("CheckPoint", &Tutorial::CheckPoint)
        .field("CameraMode", &Tutorial::CameraMode)
        .field("CameraSetting", &Tutorial::CameraSetting)
        .field("Ready", &Tutorial::Ready)
        .field("Next", &Tutorial::Next)
        .handler("NextItem", &Tutorial::NextItem)
        .handler("EnableNext", &Tutorial::EnableNext)
        .handler("EnableReady", &Tutorial::EnableReady)
        .handler("Show", &Tutorial::Show);
}

void Tutorial::onStart() {
    object().setActive(false);
    setActive(TutorialHelper, false);
    setFirst(PauseButton, true);
    if (isCareer()) {
        setFirst(Time, true);
        setFirst(CheckPoint, true);
    }
    setFirst(CameraMode, true);
    setFirst(CameraSetting, true);
}

void Tutorial::Show() {
    object().setActive(true);
    setActive(TutorialHelper, true);
    setControls(Drv_Controls, false);
}

void Tutorial::NextItem() {
    replay::recordAction(replay::Action::TutorialNext);
    switch (CurrentIndex) {
    case 0:
        setActive(Ready, false);
        setActive(object().findChild("Intro"), false);
        showStep(Time, true);
        scheduleCall("EnableNext", kNextDelay);
        CurrentIndex += 1;
        break;
    case 1:
        showStep(Time, false);
        showStep(CheckPoint, true);
        scheduleCall("EnableNext", kNextDelay);
        CurrentIndex = 2;
        break;
    case 2:
        showStep(CheckPoint, false);
        showStep(CameraMode, true);
        scheduleCall("EnableNext", kNextDelay);
        CurrentIndex = 3;
        break;
    case 3:
        showStep(CameraMode, false);
        showStep(CameraSetting, true);
        scheduleCall("EnableNext", kNextDelay);
        // The next press runs case 4, so the button is relabelled one step early, while the camera
        // settings are still shown.
        if (platform::Text* label = Next ? firstText(*Next) : nullptr) {
            label->text = "Start Game";
        }
        CurrentIndex = 4;
        break;
    case 4:
        // Only the highlights go out here: the first camera-setting element stays visible for
        // play.
        setHighlights(CameraSetting, false);
        object().setActive(false);
        setActive(TutorialHelper, false);
        // The earlier steps switched off whole groups, their first elements included, so those are
        // put back here.
        setFirst(PauseButton, true);
        setFirst(Time, true);
        setFirst(CheckPoint, true);
        setFirst(CameraMode, true);
        setFirst(CameraSetting, true);
        setControls(Drv_Controls, true);
        platform::PrefStore::setString(keys::Tutorial, keys::values::Watch);
        if (GamePlay* gp = GamePlay::instance.get()) {
            gp->ManuallyStartTime();
        }
        // The index stays at 4, so a further press would run this ending again rather than restart
        // the steps.
        CurrentIndex = 4;
        break;
    default:
        break;
    }
}

void Tutorial::EnableNext() {
    setActive(Next, true);
}
void Tutorial::EnableReady() {
    setActive(Ready, true);
}

} // namespace carpark
