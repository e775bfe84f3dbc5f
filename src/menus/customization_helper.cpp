/*
 * Gives the career menu's objects one common sprite and font from the settings. SetSingleSprite
 * and SetSingleFont each find the object tagged UI, ask skinned for the list of objects and change
 * those that carry an image or a text. The list is built mostly from fixed child positions, so
 * reordering the menu's children changes what gets skinned.
 */
#include "menus/customization_helper.h"

#include "menus/data_loader.h"
#include "menus/functionality_helper.h"
#include "prefs/settings.h"

#include "platform/ui.h"

namespace carpark {

using platform::SceneObject;

platform::Ref<CustomizationHelper> CustomizationHelper::Instance;

void CustomizationHelper::describe(platform::TypeBuilder<CustomizationHelper>& t) {
    (void)t;
}

void CustomizationHelper::onCreate() {
    Instance = this;
}

void CustomizationHelper::onDestroy() {
    // A newer helper may already have taken Instance; the older one must not clear it on its way
    // out.
    if (Instance.get() == this) {
        Instance.reset();
    }
}

std::vector<SceneObject*> CustomizationHelper::skinned(const SceneObject& ui, bool withModeBack,
                                                       int totalLevels) {
    namespace c = career_ui;
    std::vector<SceneObject*> out;
    // Skips a missing page or child, so one gap in the layout costs only that object.
    auto add = [&](const SceneObject* parent, std::initializer_list<std::size_t> children) {
        for (std::size_t i : children) {
            if (SceneObject* o = parent ? parent->child(i) : nullptr) {
                out.push_back(o);
            }
        }
    };
    add(ui.child(c::MainMenu), {0, 1, 2, 3, 4, 5});
    if (withModeBack) {
        add(ui.child(c::ModeSelection), {1, 2, 3});
    } else {
        add(ui.child(c::ModeSelection), {1, 2});
    }
    add(ui.child(c::CarSelection), {2, 4});
    const SceneObject* level = ui.child(c::LevelSelection);
    // Child 0 is the button of level 1, which levelButton never returns since it starts at level
    // 2.
    add(c::levelPageN(level, 1), {0, 5});
    add(c::levelPageN(level, 2), {5, 6});
    add(c::levelPageN(level, 3), {5});
    if (SceneObject* back = level ? level->findChild("Back") : nullptr) {
        out.push_back(back);
    }
    for (int j = 0; j < c::lockableLevels(totalLevels); ++j) {
        if (SceneObject* b = c::levelButton(level, j)) {
            out.push_back(b);
        }
    }
    add(ui.child(c::ControlSelection), {0, 1, 2, 3});
    add(ui.child(c::ExitMenu), {1, 2});
    add(ui.child(c::RateUsDialoge), {1, 2});
    return out;
}

void CustomizationHelper::SetSingleSprite() {
    const SceneObject* ui = SceneObject::findWithTag("UI");
    if (!ui) {
        return;
    }
    const Settings& s = menuSettings();
    for (SceneObject* o : skinned(*ui, true, s.TotalLevels)) {
        if (auto* image = o->getComponent<platform::Image>()) {
            image->sprite = s.sprite;
        }
    }
}

void CustomizationHelper::SetSingleFont() {
    const SceneObject* ui = SceneObject::findWithTag("UI");
    if (!ui) {
        return;
    }
    const Settings& s = menuSettings();
    for (SceneObject* o : skinned(*ui, false, s.TotalLevels)) {
        // The sprite sits on the object itself, but the font belongs to a text that may lie below
        // it.
        if (auto* text = o->getComponentInChildren<platform::Text>(true)) {
            text->font = s.font;
        }
    }
}

} // namespace carpark
