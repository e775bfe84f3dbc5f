#pragma once
// Headless runs of the shipped flows, driven only as a player drives them: buttons pressed by
// scene path, keys held, frames run. Assertions read panels, texts and stored keys.
// FlowFixture holds what every flow shares; each flow adds a small fixture of its own (which
// build list, which process-wide fields start fresh, its menu routes).
#include "ads/ads_manager.h"
#include "garage/store.h"
#include "level/gameplay_new.h"
#include "level_objects/level_signals.h"
#include "platform/ads.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "prefs/settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flows {

class FlowFixture : public ::testing::Test {
  protected:
    /// A fresh process's shared state, then the flow's build list (relative to content/).
    void startFlow(std::string_view buildList) {
        carpark::AdsManager::resetProcessState();
        carpark::Settings::unloadInstance();
        carpark::Checkpoint::count = 0;
        carpark::CollectCoin::count = 0;
        carpark::Parking::count = false;
        carpark::FailGame::count = false;
        platform::Audio::setPaused(false);
        platform::App::setReachability(platform::Reachability::ViaLocalAreaNetwork);
        ASSERT_TRUE(platform::Scenes::loadBuildList(testsupport::contentRoot() / buildList));
    }
    void TearDown() override {
        for (platform::Key k : {platform::Key::Up, platform::Key::Left, platform::Key::Right}) {
            platform::Input::feedKey(k, false);
        }
        platform::Time::setTimeScale(1.0f);
        platform::Audio::setPaused(false);
        carpark::Settings::unloadInstance(); // a test may have changed the loaded record
    }

    /// Loads a scene of the build list as the program does and runs its first frames.
    void openIndex(int index, int frames = 2) {
        ASSERT_TRUE(world.engine().loadSceneNow(index)) << "build index " << index;
        world.stepFrames(frames);
    }
    void open(std::string_view scene) {
        int index = platform::Scenes::indexOf(scene);
        ASSERT_GE(index, 0) << scene;
        openIndex(index);
    }

    std::string sceneName() { return platform::Scenes::active().name(); }

    platform::SceneObject* find(std::string_view path) {
        return platform::Scenes::active().findPath(path);
    }

    /// Active in the hierarchy; a missing object fails the test.
    bool shown(std::string_view path) {
        platform::SceneObject* o = find(path);
        EXPECT_NE(o, nullptr) << path << " is not in " << sceneName();
        return o && o->activeInHierarchy();
    }

    /// The object's own text, else the first one below it.
    std::string text(std::string_view path) {
        platform::SceneObject* o = find(path);
        platform::Text* t = o ? o->getComponentInChildren<platform::Text>(true) : nullptr;
        EXPECT_NE(t, nullptr) << path << " has no text in " << sceneName();
        return t ? t->text : std::string("<missing>");
    }

    /// Presses the button at a path as a finger would, then runs two frames: pages redraw on
    /// physics steps, and two frames of 1/60 s always hold one 0.02 s step. A full-screen
    /// advert, before the press or brought up by it, is waited out as a player would.
    void press(std::string_view path) {
        ASSERT_TRUE(platform::Adverts::waitOut(world.engine())) << "an advert stays up";
        platform::SceneObject* o = find(path);
        ASSERT_NE(o, nullptr) << path << " is not in " << sceneName();
        std::string why;
        ASSERT_TRUE(platform::UiSystem::press(*o, &why)) << path << ": " << why;
        world.stepFrames(2);
        if (platform::Adverts::showing()) {
            ASSERT_TRUE(platform::Adverts::waitOut(world.engine())) << "an advert stays up";
            world.stepFrames(2); // the game's own frames after it
        }
    }

    /// Presses at path if the press reaches its button (nothing covers it), then runs two
    /// frames; false when it did not reach.
    bool tryPress(std::string_view path) {
        platform::SceneObject* o = find(path);
        bool pressed = o && platform::UiSystem::press(*o);
        world.stepFrames(2);
        return pressed;
    }

    /// Whether the button at a path would take a press now.
    bool pressable(std::string_view path) {
        platform::SceneObject* o = find(path);
        auto* b = o ? o->getComponent<platform::Button>() : nullptr;
        EXPECT_NE(b, nullptr) << path;
        return b && b->isClickable();
    }

    /// Runs frames until the condition holds or the game time limit passes; true if it held.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        double end = platform::Time::time() + seconds;
        while (!done()) {
            if (platform::Time::time() > end) {
                return false;
            }
            world.stepFrames(1);
        }
        return true;
    }

    carpark::AdsManager& ads() { return carpark::AdsManager::Instance(); }
    /// Where the advert banners on the screen sit, in creation order.
    static std::vector<platform::AdPosition> bannersShown() {
        std::vector<platform::AdPosition> out;
        for (const platform::BannerOnScreen& b : platform::Adverts::visibleBanners()) {
            out.push_back(b.position);
        }
        return out;
    }

    testsupport::TestWorld world;
    testsupport::LogRecorder log; // keeps the game's own lines ("ad show" ...) for assertions
};

/// The difficulty flow: splash, "MainMenu" with the store, "GamePlay" run by GameplayNew.
class DifficultyFlow : public FlowFixture {
  protected:
    void SetUp() override {
        // The controller's and the store's process-wide fields start as a fresh process has them.
        carpark::GameplayNew::instance.reset();
        carpark::GameplayNew::chkpoint = 0;
        carpark::GameplayNew::isNext = false;
        carpark::GameplayNew::isPaused = false;
        carpark::Store::instance.reset();
        carpark::Store::lastCount = 0;
        startFlow("builds/difficulty.json");
    }

    /// Menu route from the main panel to the control panel of a level.
    void pickLevel(bool easy, int level) {
        press("/Canvas/MainPanel/PlayButton");
        press("/Canvas/CarPanel/SelectButton");
        press(easy ? "/Canvas/ModePanel/EasyButton" : "/Canvas/ModePanel/HardButton");
        std::string panel = easy ? "/Canvas/EasyLevelPanel" : "/Canvas/HardLevelPanel";
        if (level > 5) {
            press(panel + "/NextPage");
        }
        press(panel + (level > 5 ? "/Page2/Level" : "/Page1/Level") + std::to_string(level));
    }

    /// From a fresh start: the main menu, a level and a control scheme, then waits for the
    /// level scene to replace the menu.
    void playLevel(bool easy, int level, const std::string& controlButton = "ButtonsButton") {
        platform::PrefStore::setInt("TutHand", 1);
        open("MainMenu");
        if (shown("/Canvas/WelcomePanel")) {
            press("/Canvas/WelcomePanel/Box/OkButton");
        }
        pickLevel(easy, level);
        press("/Canvas/ControlPanel/Box/" + controlButton);
        ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0))
            << "the level scene never loaded";
        world.stepFrames(1);
        ASSERT_TRUE(carpark::GameplayNew::instance);
    }

    carpark::GameplayNew& game() { return *carpark::GameplayNew::instance; }
};

} // namespace flows
