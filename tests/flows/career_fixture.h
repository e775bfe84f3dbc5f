#pragma once
// A headless run of the shipped career flow, driven as a player drives it: buttons pressed by
// scene path, frames run. Assertions read pages, texts and stored keys.
#include "ads/ads_manager.h"
#include "menus/data_loader.h"
#include "prefs/settings.h"
#include "platform/ads.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace flows {

class CareerFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        carpark::AdsManager::resetProcessState();
        carpark::Settings::unloadInstance();
        platform::Audio::setPaused(false);
        platform::App::setReachability(platform::Reachability::ViaLocalAreaNetwork);
        ASSERT_TRUE(
            platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds/career.json"));
    }
    void TearDown() override {
        carpark::Settings::unloadInstance(); // a test may have changed the loaded record
        platform::Audio::setPaused(false);
        platform::Time::setTimeScale(1.0f);
    }

    /// The career menu (build index 0) as the program opens it, past its start-up.
    void openMenu() {
        ASSERT_TRUE(world.engine().loadSceneNow(0));
        world.stepFrames(3);
    }

    carpark::Settings& settings() {
        carpark::Settings* s = carpark::Settings::Instance();
        EXPECT_NE(s, nullptr);
        return *s;
    }

    std::string sceneName() { return platform::Scenes::active().name(); }
    platform::SceneObject* find(std::string_view path) {
        return platform::Scenes::active().findPath(path);
    }
    bool shown(std::string_view path) {
        platform::SceneObject* o = find(path);
        EXPECT_NE(o, nullptr) << path << " is not in " << sceneName();
        return o && o->activeInHierarchy();
    }
    /// The first text at or below the object at path.
    std::string text(std::string_view path) {
        platform::SceneObject* o = find(path);
        platform::Text* t = o ? o->getComponentInChildren<platform::Text>(true) : nullptr;
        EXPECT_NE(t, nullptr) << path << " has no text in " << sceneName();
        return t ? t->text : std::string("<missing>");
    }
    /// Presses the button at a path as a finger would (a covered button cannot be pressed),
    /// then runs two frames.
    void press(std::string_view path) {
        ASSERT_TRUE(platform::Adverts::waitOut(world.engine())) << "an advert stays up";
        platform::SceneObject* o = find(path);
        ASSERT_NE(o, nullptr) << path << " is not in " << sceneName();
        std::string why;
        ASSERT_TRUE(platform::UiSystem::press(*o, &why)) << path << ": " << why;
        world.stepFrames(2);
    }
    /// Presses at path if the press reaches its button (nothing covers it); false otherwise.
    bool tryPress(std::string_view path) {
        platform::SceneObject* o = find(path);
        bool pressed = o && platform::UiSystem::press(*o);
        world.stepFrames(2);
        return pressed;
    }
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
    carpark::DataLoader& record() { return *carpark::DataLoader::Instance; }

    /// From the main panel onto the car page, browsing to car index.
    void toCar(int index) {
        press("/UI/MainMenu/Play");
        for (int i = 0; i < index; ++i) {
            press("/UI/CarSelection/Next");
        }
    }

    testsupport::TestWorld world;
    testsupport::LogRecorder log;
};

} // namespace flows
