// The screens of both flows at the shapes players' screens have (4:3 to 21:9): no two boxes
// overlap, and no text or control sits where the adverts' banners go (the standard banner at
// the top centre, the medium rectangle at the bottom right).
#include "career_fixture.h"
#include "flow_fixture.h"

#include "level/gameplay.h"
#include "level/level_stars.h"
#include "level/results_summary.h"
#include "level_objects/parking_sensors.h"
#include "level_objects/rear_view.h"
#include "platform/ui.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace flows {
namespace {

using platform::Rect;
using platform::SceneObject;
using platform::Vec2;

struct Aspect {
    const char* name;
    float ratio;
};
constexpr Aspect kAspects[] = {{"4:3", 4.0f / 3},
                               {"16:10", 16.0f / 10},
                               {"16:9", 16.0f / 9},
                               {"19.5:9", 19.5f / 9},
                               {"21:9", 21.0f / 9}};

bool intersects(const Rect& a, const Rect& b) {
    // A pixel of touching edges is not an overlap.
    return a.x < b.x + b.width - 1 && b.x < a.x + a.width - 1 && a.y < b.y + b.height - 1 &&
           b.y < a.y + a.height - 1;
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x - 1 && inner.y >= outer.y - 1 &&
           inner.x + inner.width <= outer.x + outer.width + 1 &&
           inner.y + inner.height <= outer.y + outer.height + 1;
}

bool isAncestor(const SceneObject& a, const SceneObject& b) {
    for (const SceneObject* p = b.parent(); p; p = p->parent()) {
        if (p == &a) {
            return true;
        }
    }
    return false;
}

/// Where a text's letters are, near enough: its rect narrowed to the width its characters
/// take at its size, placed by its alignment.
Rect inkOf(const platform::Text& t, Rect r) {
    std::size_t longest = 0;
    for (std::string_view line : t.lines()) {
        longest = std::max(longest, line.size());
    }
    const float size = static_cast<float>(t.fontSize);
    const float w = std::min(r.width, static_cast<float>(longest) * size * 0.62f);
    const float h = std::min(r.height, size * 1.2f * static_cast<float>(t.lines().size()));
    float x = r.x + (r.width - w) / 2;
    using A = platform::TextAlign;
    if (t.alignment == A::UpperLeft || t.alignment == A::MiddleLeft ||
        t.alignment == A::LowerLeft) {
        x = r.x;
    } else if (t.alignment == A::UpperRight || t.alignment == A::MiddleRight ||
               t.alignment == A::LowerRight) {
        x = r.x + r.width - w;
    }
    return {x, r.y + (r.height - h) / 2, w, h};
}

struct Box {
    const SceneObject* object;
    Rect rect;
    bool textOrControl;
};

/// The boxes drawn on a screen: buttons whole, and outside buttons each panel or image that
/// shows and each text by its letters.
void collect(const SceneObject& o, Vec2 canvas, std::vector<Box>& out) {
    if (!o.activeInHierarchy()) {
        return;
    }
    if (const auto* group = o.getComponent<platform::CanvasGroup>(); group && group->alpha < 0.01f) {
        return; // faded out whole: the driving controls under the tutorial
    }
    const Rect r = platform::UiRect::canvasRectOf(o, canvas);
    const auto* button = o.getComponent<platform::Button>();
    const auto* image = o.getComponent<platform::Image>();
    const auto* text = o.getComponent<platform::Text>();
    const bool clear = image && image->color.a < 0.01f;
    const bool fullScreen = r.width >= canvas.x - 1 && r.height >= canvas.y - 1;
    if (button && !clear) {
        out.push_back({&o, r, true});
        return; // its caption and badges belong to it
    }
    if (image && !clear && !fullScreen) {
        out.push_back({&o, r, false});
    }
    if (text && !text->text.empty()) {
        out.push_back({&o, inkOf(*text, r), true});
    }
    for (const auto& child : o.children()) {
        collect(*child, canvas, out);
    }
}

/// The letters drawn inside a button, and the images among them (a padlock), by path.
void inksIn(const SceneObject& o, Vec2 canvas, std::vector<Box>& out) {
    for (const auto& child : o.children()) {
        if (!child->activeInHierarchy()) {
            continue;
        }
        const Rect r = platform::UiRect::canvasRectOf(*child, canvas);
        if (const auto* text = child->getComponent<platform::Text>(); text && !text->text.empty()) {
            out.push_back({child.get(), inkOf(*text, r), true});
        } else if (const auto* image = child->getComponent<platform::Image>();
                   image && image->color.a >= 0.01f) {
            out.push_back({child.get(), r, false});
        }
        inksIn(*child, canvas, out);
    }
}

/// Whether o lies inside an overlay laid over the whole of the button beside it (its padlock).
bool insideOverlayOn(const Box& button, const SceneObject& o, Vec2 canvas) {
    for (const SceneObject* p = o.parent(); p; p = p->parent()) {
        if (p->parent() == button.object->parent() && p != button.object) {
            const Rect r = platform::UiRect::canvasRectOf(*p, canvas);
            return contains(r, button.rect) || contains(button.rect, r);
        }
    }
    return false;
}

/// An image over the whole of its parent (a glow or frame round a box) is a layer of that box.
bool isLayerOver(const Box& layer, const Box& other, Vec2 canvas) {
    const SceneObject* box = layer.object->parent();
    return !layer.textOrControl && box && isAncestor(*box, *other.object) &&
           contains(layer.rect, platform::UiRect::canvasRectOf(*box, canvas));
}

/// Problems of one screen, one line each; `banners` where the flow shows advert banners.
std::vector<std::string> problems(const std::vector<const SceneObject*>& roots, Vec2 canvas,
                                  bool banners) {
    std::vector<Box> boxes;
    for (const SceneObject* root : roots) {
        collect(*root, canvas, boxes);
    }
    std::vector<std::string> out;
    std::vector<Rect> bannerRects;
    if (banners) {
        bannerRects = {{canvas.x / 2 - 160, canvas.y - 50, 320, 50}, {canvas.x - 300, 0, 300, 250}};
    }
    const Rect screen{0, 0, canvas.x, canvas.y};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        if (a.textOrControl && !contains(screen, a.rect)) {
            out.push_back(a.object->path() + " is off the screen");
        }
        for (const Rect& banner : bannerRects) {
            if (a.textOrControl && intersects(a.rect, banner)) {
                out.push_back(a.object->path() + " is under a banner");
            }
        }
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            if (isAncestor(*a.object, *b.object) || isAncestor(*b.object, *a.object)) {
                continue; // a label on its panel
            }
            if ((a.textOrControl && insideOverlayOn(a, *b.object, canvas)) ||
                (b.textOrControl && insideOverlayOn(b, *a.object, canvas))) {
                continue; // looked at with the overlay itself, below
            }
            if (isLayerOver(a, b, canvas) || isLayerOver(b, a, canvas)) {
                continue; // a box's caption under the glow that marks the box
            }
            if (!a.textOrControl && !b.textOrControl && a.object->parent() == b.object->parent()) {
                continue; // layers of one graphic: a gauge's track and fill
            }
            const bool siblings = a.object->parent() == b.object->parent();
            if (siblings && !a.textOrControl && b.textOrControl && contains(a.rect, b.rect)) {
                continue; // a dialog's plate under the buttons laid on it
            }
            const bool overlay = a.textOrControl && (b.textOrControl || siblings);
            if (overlay && (contains(a.rect, b.rect) || contains(b.rect, a.rect))) {
                // An overlay over a whole button (the lock on an item for sale, drawn after
                // it) may shade it, but its padlock and price must leave the button's own
                // letters readable.
                std::vector<Box> under, over;
                inksIn(*a.object, canvas, under);
                inksIn(*b.object, canvas, over);
                for (const Box& x : under) {
                    for (const Box& y : over) {
                        if (x.textOrControl && intersects(x.rect, y.rect)) {
                            out.push_back(y.object->path() + " covers " + x.object->path());
                        }
                    }
                }
                continue;
            }
            if (intersects(a.rect, b.rect)) {
                out.push_back(a.object->path() + " overlaps " + b.object->path());
            }
        }
    }
    return out;
}

/// Only the difficulty flow starts the advert banners; the career flow shows none.
template <class Flow, bool kBanners>
class LayoutCheck : public Flow {
  protected:
    /// Shows exactly the named children of a parent (by path), hiding the others.
    void showOnly(const std::string& parent, const std::vector<std::string>& names) {
        SceneObject* p = this->find(parent);
        ASSERT_NE(p, nullptr) << parent;
        for (const auto& child : p->children()) {
            child->setActive(std::find(names.begin(), names.end(), child->name()) != names.end());
        }
        this->world.stepFrames(2); // the page's own components set what they show
    }
    /// Checks the shown subtrees of `roots` at every shape; a failure names shape and boxes.
    void check(const std::string& screen, const std::vector<std::string>& roots,
               bool banners = kBanners) {
        std::vector<const SceneObject*> objects;
        for (const std::string& path : roots) {
            const SceneObject* o = this->find(path);
            ASSERT_NE(o, nullptr) << path;
            objects.push_back(o);
        }
        for (const Aspect& a : kAspects) {
            const Vec2 canvas{720 * a.ratio, 720};
            for (const std::string& p : problems(objects, canvas, banners)) {
                ADD_FAILURE() << screen << " at " << a.name << ": " << p;
            }
        }
    }
};

using ScreenLayout = LayoutCheck<DifficultyFlow, true>;
using CareerScreenLayout = LayoutCheck<CareerFlow, false>;

TEST_F(ScreenLayout, EveryMenuScreenIsClearAtEveryShape) {
    open("MainMenu");
    const std::string c = "/Canvas";
    for (const char* panel : {"MainPanel", "CarPanel", "ModePanel", "ControlPanel", "ExitPanel",
                              "RatePanel", "WelcomePanel", "LoadingPanel", "SettingsPanel",
                              "RemapPanel", "ControlsHelpPanel"}) {
        showOnly(c, {panel});
        check(panel, {c + "/" + panel});
    }
    for (const char* page : {"EasyLevelPanel", "HardLevelPanel"}) {
        for (const char* half : {"Page1", "Page2"}) {
            showOnly(c, {page});
            showOnly(c + "/" + page, {"Title", half, "PreviousPage", "NextPage", "BackButton"});
            check(std::string(page) + "/" + half, {c + "/" + page});
        }
    }
}

TEST_F(ScreenLayout, TheLevelScreenAndItsPanelsAreClearAtEveryShape) {
    playLevel(true, 1);
    const std::string h = "/HUD";
    const std::vector<std::string> driving = {"TopBar",  "ParkingGauge",    "Messages",
                                              "TutHand", "DrivingControls", "ParkingAids"};
    // Both sensor rows and the rear view's frame, all at once: their components, which show
    // them only near an obstacle and in reverse, are held off.
    find(h + "/ParkingAids")->getComponent<carpark::ParkingSensors>()->setEnabled(false);
    find("/RearCamera")->getComponent<carpark::RearView>()->setEnabled(false);
    // Each on-screen control layout, with each hint that may show over it.
    for (const char* layout : {"ButtonsLayout", "WheelLayout", "TiltLayout"}) {
        for (const auto& hint : find(h + "/Messages")->children()) {
            showOnly(h, driving);
            showOnly(h + "/DrivingControls", {layout});
            showOnly(h + "/Messages", {hint->name()});
            showOnly(h + "/ParkingAids", {"FrontSensor", "RearSensor", "RearView"});
            check(std::string(layout) + " with " + hint->name(),
                  {h + "/TopBar", h + "/ParkingGauge", h + "/Messages", h + "/TutHand",
                   h + "/DrivingControls", h + "/ParkingAids"});
        }
    }
    for (const char* panel :
         {"ControlPanel", "FailPanel", "CrashPanel", "PausePanel", "CompletePanel", "Loading"}) {
        showOnly(h, {panel});
        check(panel, {h + "/" + panel});
    }
    // The playback bar, over the level while an attempt plays again.
    find("/ReplayBar")->setActive(true);
    world.stepFrames(2);
    check("ReplayBar", {"/ReplayBar"});
}

TEST_F(CareerScreenLayout, EveryMenuScreenIsClearAtEveryShape) {
    openMenu();
    // Each page with the coin panel over it, and each dialog over the page it opens from.
    const std::vector<std::vector<std::string>> screens = {
        {"MainMenu"},         {"CarSelection"},       {"ModeSelection"},
        {"LevelSelection"},   {"ControlSelection"},   {"EndLoading"},
        {"SettingsPanel"},    {"RemapPanel"},         {"ControlsHelpPanel"},
        {"ExitMenu"},         {"Store"},              {"RateUsDialoge"},
        {"NoInternet"},       {"CarConfirmation"},    {"CarResult"},
        {"ModeConfirmation"}, {"LevelConfirmation"},  {"ModeResult"},
        {"RewardResult"},     {"NotEnoughCoins"}};
    for (std::vector<std::string> screen : screens) {
        const std::string name = screen.front();
        screen.push_back("CoinBar");
        showOnly("/UI", screen);
        if (name == "ModeSelection") {
            ASSERT_TRUE(shown("/UI/ModeSelection/Unlock/Endless")) << "a new player's is locked";
        }
        check(name, {"/UI"});
    }
}

TEST_F(CareerScreenLayout, EachTutorialStepIsClearOfTheLevelScreenAtEveryShape) {
    // A first visit: the tutorial runs over the level screen and its first direction sign.
    platform::PrefStore::deleteKey("Tutorial");
    openIndex(1);
    const std::string h = "/HUD";
    if (shown(h + "/ControlsHelpPanel")) {
        press(h + "/ControlsHelpPanel/Box/OkButton");
    }
    ASSERT_TRUE(shown(h + "/Directions/Straight"));
    ASSERT_TRUE(shown(h + "/Tutorial/Intro"));
    press(h + "/Tutorial/Intro/Ready");
    for (const char* hint : {"TimeHint", "CheckPointHint", "CameraModeHint", "CameraSettingHint"}) {
        ASSERT_TRUE(shown(h + "/Tutorial/" + hint));
        world.runFor(4.1); // the step's next button shows
        check(hint, {h});
        press(h + "/Tutorial/Next");
    }
}

TEST_F(CareerScreenLayout, TheLevelsPanelsAreClearAtEveryShape) {
    platform::PrefStore::setString("Tutorial", "Watch");
    openIndex(1);
    const std::string h = "/HUD";
    // The complete panel at its fullest: a run short of every bar names all three in its
    // next-star line, under a wallet of seven digits.
    carpark::GamePlay* game = carpark::GamePlay::instance.get();
    ASSERT_NE(game, nullptr);
    const auto* bars = game->activeLevel()->getComponent<carpark::LevelStars>();
    ASSERT_NE(bars, nullptr);
    carpark::LevelResult worst;
    worst.hits = 9;
    auto* summary = find(h + "/Complete")->getComponentInChildren<carpark::ResultsSummary>(true);
    ASSERT_NE(summary, nullptr);
    summary->show(worst, bars->thresholds());
    ASSERT_EQ(find(h + "/Complete/Box/Results/NextStar")->getComponent<platform::Text>()->text,
              carpark::nextStarText(worst, bars->thresholds()));
    find(h + "/Complete/Box/Wallet")->getComponent<platform::Text>()->text = "9999999";
    // The career flow shows no banners, but its dialogs are laid out by the difficulty flow's
    // rules and are held to the same clearances.
    for (const char* panel :
         {"Pause", "Fail", "Complete", "Continue", "ControlsPanel", "Loading"}) {
        showOnly(h, {panel});
        check(panel, {h + "/" + panel}, true);
    }
    find("/ReplayBar")->setActive(true);
    world.stepFrames(2);
    check("ReplayBar", {"/ReplayBar"}, true);
}

} // namespace
} // namespace flows

