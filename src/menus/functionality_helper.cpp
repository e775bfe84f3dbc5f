/*
 * Finds the career menu's objects by their fixed places and joins its buttons to MainBehaviours.
 * Get_Refrences fills the DataLoader record, Add_Listeners attaches the handlers listed by
 * wirings, and checkLayout goes through that same table and reports what a scene lacks. Most
 * places are child indexes under the object tagged UI, named by the career_ui constants, so moving
 * a child in the scene changes which object is meant.
 */
#include "menus/functionality_helper.h"

#include "menus/data_loader.h"
#include "menus/main_behaviours.h"
#include "prefs/settings.h"

#include "platform/ui.h"

#include <algorithm>

namespace carpark {

using platform::SceneObject;

platform::Ref<FunctionalityHelper> FunctionalityHelper::Instance;

namespace career_ui {

// Leaves level 1 out: a total of 10 becomes 9 before the clamp, for levels 2 to 10. A total of 0
// gives 0 rather than -1, and a total past the layout's limit is cut to it.
int lockableLevels(int totalLevels) {
    return std::clamp(totalLevels - 1, 0, kMaxLockableLevels);
}

SceneObject* levelPageN(const SceneObject* levelPage, int p) {
    return levelPage ? levelPage->child(static_cast<std::size_t>(p)) : nullptr;
}

// Index j stands for level j + 2. Level 6 is j = 4 and sits at child 0 of page 2; level 11 is j =
// 9, child 0 of page 3; level 15 is j = 13, the last one. Page 1 adds 1 to j to step over level 1.
// Any other j, or a missing page, gives null.
SceneObject* levelButton(const SceneObject* levelPage, int j) {
    // Page 1 holds level 1 at child 0 and levels 2 … 5 after it; pages 2 and 3 five each.
    if (j >= 0 && j <= 3) {
        SceneObject* page = levelPageN(levelPage, 1);
        return page ? page->child(static_cast<std::size_t>(j + 1)) : nullptr;
    }
    if (j >= 4 && j <= 8) {
        SceneObject* page = levelPageN(levelPage, 2);
        return page ? page->child(static_cast<std::size_t>(j - 4)) : nullptr;
    }
    if (j >= 9 && j <= 13) {
        SceneObject* page = levelPageN(levelPage, 3);
        return page ? page->child(static_cast<std::size_t>(j - 9)) : nullptr;
    }
    return nullptr;
}

} // namespace career_ui

namespace {

// This helper and the two after it pass a null object through as null, so lookups can be nested
// without a test at each step.
SceneObject* childOf(const SceneObject* o, std::size_t i) {
    return o ? o->child(i) : nullptr;
}

SceneObject* namedChild(const SceneObject* o, std::string_view name) {
    return o ? o->findChild(name) : nullptr;
}

template <class T> T* componentOn(const SceneObject* o) {
    return o ? o->getComponent<T>() : nullptr;
}

} // namespace

void FunctionalityHelper::describe(platform::TypeBuilder<FunctionalityHelper>& t) {
    (void)t;
}

void FunctionalityHelper::onCreate() {
    Instance = this;
}

void FunctionalityHelper::onDestroy() {
    if (Instance.get() == this) {
        Instance.reset();
    }
}

// The DataLoader has to be created first, as its onCreate sets the Instance filled here; without
// it nothing is looked up. An object that is not found leaves its reference empty, and no error is
// raised.
void FunctionalityHelper::Get_Refrences() {
    DataLoader* d = DataLoader::Instance.get();
    if (!d) {
        return;
    }
    namespace ui = career_ui;
    d->StaticCamera = SceneObject::find("StaticCamera");
    d->DynamicCamera = SceneObject::find("DynamicCamera");
    SceneObject* root = SceneObject::findWithTag("UI");
    d->MainMenu = childOf(root, ui::MainMenu);
    d->CarSelection = childOf(root, ui::CarSelection);
    d->ModeSelection = childOf(root, ui::ModeSelection);
    d->LevelSelection = childOf(root, ui::LevelSelection);
    d->ControlSelection = childOf(root, ui::ControlSelection);
    d->ExitMenu = childOf(root, ui::ExitMenu);
    d->Store = childOf(root, ui::Store);
    d->RateUsDialoge = childOf(root, ui::RateUsDialoge);
    d->EndLoading = childOf(root, ui::EndLoading);
    // Sound and the loading widgets are reached through the page references set above, so those
    // must come first.
    d->Sound = childOf(d->MainMenu.get(), 4);
    d->LoadingBar = componentOn<platform::Image>(childOf(childOf(d->EndLoading.get(), 0), 0));
    d->LoadingBarTex = componentOn<platform::Text>(childOf(d->EndLoading.get(), 2));
    d->CarConfirmation = namedChild(root, "CarConfirmation");
    d->CarResult = namedChild(root, "CarResult");
    // Emptied first so that a repeated call does not list the cars twice. The order is the
    // children's order, and CurrentActiveCarIndex counts in it.
    d->Cars.clear();
    if (SceneObject* cars = SceneObject::find("SelectionObjects")) {
        for (const auto& car : cars->children()) {
            d->Cars.emplace_back(car.get());
        }
    }
    d->SelectButton = childOf(d->CarSelection.get(), 3);
    d->InfoText = componentOn<platform::Text>(childOf(d->CarSelection.get(), 4));
    d->NoInternet = childOf(root, ui::NoInternet);
    // Bounded by what the layout holds, so a larger configured count shows no phantom levels.
    int n = ui::lockableLevels(menuSettings().TotalLevels);
    // Every slot exists even if its button is missing, so entry j stays level j + 2.
    d->Levels.assign(static_cast<std::size_t>(n), {});
    for (int j = 0; j < n; ++j) {
        SceneObject* b = ui::levelButton(d->LevelSelection.get(), j);
        d->Levels[static_cast<std::size_t>(j)] = b;
        if (b) {
            b->setActive(true);
        }
    }
}

// One table serves both Add_Listeners and checkLayout, so what is checked is what gets wired. An
// entry stays in even when its object is null, which lets checkLayout say which place is missing.
// The handler's name and the method are written separately and must be kept the same, since the
// name is what gets compared with scene bindings.
std::vector<FunctionalityHelper::Wiring> FunctionalityHelper::wirings(const SceneObject& ui,
                                                                      int totalLevels) {
    namespace c = career_ui;
    using M = MainBehaviours;
    const SceneObject* main = ui.child(c::MainMenu);
    const SceneObject* mode = ui.child(c::ModeSelection);
    const SceneObject* car = ui.child(c::CarSelection);
    const SceneObject* level = ui.child(c::LevelSelection);
    const SceneObject* control = ui.child(c::ControlSelection);
    std::vector<Wiring> out = {
        {"main panel child 0", childOf(main, 0), "Play", &M::Play},
        {"main panel child 2", childOf(main, 2), "More", &M::More},
        {"main panel child 3", childOf(main, 3), "RateUs", &M::RateUs},
        {"main panel child 4", childOf(main, 4), "AudioControl", &M::AudioControl},
        {"mode page child 3", childOf(mode, 3), "ModeSelection_Back", &M::ModeSelection_Back},
        {"car page child 1", childOf(car, 1), "Next", &M::Next},
        {"car page child 2", childOf(car, 2), "Previous", &M::Previous},
        {"car page child 3", childOf(car, 3), "SaveSelectedVehicleAndAds",
         &M::SaveSelectedVehicleAndAds},
        {"level page 1 child 0", childOf(c::levelPageN(level, 1), 0), "SaveSelectedLevel",
         &M::SaveSelectedLevel},
        {"control page child 0", childOf(control, 0), "StoreControl", &M::StoreControl},
        {"control page child 1", childOf(control, 1), "StoreControl", &M::StoreControl},
        {"control page child 2", childOf(control, 2), "StoreControl", &M::StoreControl},
        {"control page child 3", childOf(control, 3), "ControlSelection_Back",
         &M::ControlSelection_Back},
        {"quit panel child 1", ui.child(c::ExitMenu) ? ui.child(c::ExitMenu)->child(1) : nullptr,
         "Exit", &M::Exit},
        {"rate dialog child 1",
         ui.child(c::RateUsDialoge) ? ui.child(c::RateUsDialoge)->child(1) : nullptr, "RateUs",
         &M::RateUs},
        {"level page child \"Back\"", namedChild(level, "Back"), "LevelSelection_Back",
         &M::LevelSelection_Back},
        {"car confirmation child 1", childOf(namedChild(&ui, "CarConfirmation"), 1),
         "UnlockCarViaCoin", &M::UnlockCarViaCoin},
    };
    for (int j = 0; j < c::lockableLevels(totalLevels); ++j) {
        out.push_back({"level button of level " + std::to_string(j + 2), c::levelButton(level, j),
                       "SaveSelectedLevel", &M::SaveSelectedLevel});
    }
    return out;
}

// Call it once per menu: a second call would add another listener to each button, and one press
// would run its handler twice.
void FunctionalityHelper::Add_Listeners() {
    SceneObject* root = SceneObject::findWithTag("UI");
    if (!root) {
        return;
    }
    for (const Wiring& w : wirings(*root, menuSettings().TotalLevels)) {
        auto* button = componentOn<platform::Button>(w.button);
        if (!button) {
            continue;
        }
        // Copied out because the table is a temporary that is gone after the loop, while the
        // listener runs later.
        auto call = w.call;
        m_listeners.push_back(button->addListener([call] {
            // Looked up at the press, so a press with no MainBehaviours alive does nothing.
            if (MainBehaviours* m = MainBehaviours::Instance.get()) {
                (m->*call)();
            }
        }));
    }
}

// Reports and carries on, so one pass lists many gaps; only a missing UI root ends it early, as
// everything after hangs from it.
void FunctionalityHelper::checkLayout(const SceneObject& from, int totalLevels,
                                      platform::CheckReport& report) {
    namespace c = career_ui;
    for (const char* name : {"StaticCamera", "DynamicCamera", "SelectionObjects"}) {
        if (!platform::findAtStart(from, name, false)) {
            report.problem(from, std::string("no active object named \"") + name + "\" at start");
        }
    }
    if (const SceneObject* cars = platform::findAtStart(from, "SelectionObjects", false);
        cars && cars->childCount() == 0) {
        report.problem(*cars, "SelectionObjects holds no car");
    }
    // The upper limit is one more than kMaxLockableLevels because that count leaves out level 1.
    // lockableLevels clamps a bad total without a word, so it is reported here.
    if (totalLevels < 1 || totalLevels > c::kMaxLockableLevels + 1) {
        report.problem(from, "Settings.TotalLevels is " + std::to_string(totalLevels) +
                                 "; the level page holds 1 to " +
                                 std::to_string(c::kMaxLockableLevels + 1) + " levels");
    }
    const SceneObject* ui = platform::findAtStart(from, "UI", true);
    if (!ui) {
        report.problem(from, "no active object tagged \"UI\" at start");
        return;
    }
    // Names are looked up by UI child index, so their order has to follow the career_ui constants.
    // NoInternet is the last index visited: a page added after it needs a new name here and a new
    // loop end.
    const char* pages[] = {
        "main panel", "car page",    "mode page",   "level page",     "control page",
        "quit panel", "store panel", "rate dialog", "loading screen", "no-connection notice"};
    for (std::size_t i = 0; i <= c::NoInternet; ++i) {
        if (!ui->child(i)) {
            report.problem(*ui,
                           "UI child " + std::to_string(i) + " (the " + pages[i] + ") is missing");
        }
    }
    // Blames the object nearest the gap, or the UI root when that object is itself missing.
    auto need = [&](const SceneObject* at, bool ok, const std::string& what) {
        if (!ok) {
            report.problem(at ? *at : *ui, what);
        }
    };
    auto hasText = [](const SceneObject* o) { return o && o->getComponent<platform::Text>(); };
    auto holdsText = [](const SceneObject* o) {
        return o && o->getComponentInChildren<platform::Text>(true);
    };
    const SceneObject* main = ui->child(c::MainMenu);
    need(main,
         main && main->child(4) && main->child(4)->getComponentInChildren<platform::Text>(true),
         "main panel child 4 (the sound button) has no label text");
    const SceneObject* loading = ui->child(c::EndLoading);
    need(loading, componentOn<platform::Image>(childOf(childOf(loading, 0), 0)) != nullptr,
         "loading screen child 0 / child 0 has no image (the loading bar)");
    need(loading, hasText(childOf(loading, 2)),
         "loading screen child 2 has no text (the percentage)");
    const SceneObject* confirm = namedChild(ui, "CarConfirmation");
    need(ui, confirm != nullptr, "UI has no child named \"CarConfirmation\"");
    // Passes when the panel itself is missing, since the line before has reported that; one gap
    // then gives one report.
    need(confirm, !confirm || holdsText(confirm->child(0)), "CarConfirmation child 0 has no text");
    const SceneObject* result = namedChild(ui, "CarResult");
    need(ui, result != nullptr, "UI has no child named \"CarResult\"");
    need(result, !result || holdsText(result->child(0)), "CarResult child 0 has no text");
    need(result, !result || result->findChild("Free"), "CarResult has no child named \"Free\"");
    const SceneObject* car = ui->child(c::CarSelection);
    if (car) {
        for (const char* name : {"Next", "Previous"}) {
            // These are looked up by name, while wirings reaches the car page's buttons by
            // position: a rename can break the one and a reorder the other.
            need(car, car->findChild(name) != nullptr,
                 std::string("car page has no child named \"") + name + "\"");
        }
        const SceneObject* custom = car->findChild("Customizations");
        need(car, custom && custom->getComponent<platform::CanvasGroup>(),
             "car page child \"Customizations\" is missing or has no canvas group");
        need(car, hasText(namedChild(car->child(3), "Text")),
             "car page child 3 (select) has no child \"Text\" with a text");
        need(car, hasText(car->child(4)) && componentOn<platform::Image>(car->child(4)),
             "car page child 4 (the price line) needs both an image and a text");
    }
    const SceneObject* level = ui->child(c::LevelSelection);
    if (level) {
        for (int p = 1; p <= 3; ++p) {
            need(level, c::levelPageN(level, p) != nullptr,
                 "level page child " + std::to_string(p) + " (page " + std::to_string(p) +
                     ") is missing");
        }
    }
    for (const Wiring& w : wirings(*ui, totalLevels)) {
        const auto* button = componentOn<platform::Button>(w.button);
        if (!button) {
            report.problem(w.button ? *w.button : *ui, w.where + " is missing or has no button");
            continue;
        }
        // The code adds this handler already: a scene binding of it would run it twice.
        for (const platform::Binding& b : button->onClick) {
            // A binding that names no component counts as a match, as does one naming
            // MainBehaviours; a handler of the same name on another component is let through.
            if (b.handler == w.handler &&
                (b.component.empty() || b.component == "MainBehaviours")) {
                report.problem(*w.button, w.where + " binds " + w.handler +
                                              " in the scene as well as in code; one press "
                                              "would run it twice");
            }
        }
    }
}

} // namespace carpark
