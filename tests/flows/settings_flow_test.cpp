// The settings, remapping and controls help pages of both flows on the shipped scenes, driven
// as a player drives them: buttons pressed, keys and a controller fed, restarts on the same data.
#include "career_fixture.h"
#include "flow_fixture.h"

#include "platform/audio.h"
#include "platform/render_quality.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

using platform::Input;
using platform::Key;
using platform::PrefStore;

namespace flows {
namespace {

/// A player's first start: the settings read from a fresh store, the welcome bonus taken.
class SettingsFlow : public DifficultyFlow {
  protected:
    void SetUp() override {
        DifficultyFlow::SetUp();
        platform::clearRenderQuality();
        carpark::prefs::loadAndApplySettings();
    }
    void TearDown() override {
        platform::clearRenderQuality();
        carpark::prefs::applySettings(carpark::prefs::GameSettings{});
        DifficultyFlow::TearDown();
    }
    void openSettings() {
        open("MainMenu");
        if (shown("/Canvas/WelcomePanel")) {
            press("/Canvas/WelcomePanel/Box/OkButton");
        }
        press("/Canvas/MainPanel/SettingsButton");
        ASSERT_TRUE(shown("/Canvas/SettingsPanel"));
    }
    void tap(Key k) {
        Input::feedKey(k, true);
        world.stepFrames(1);
        Input::feedKey(k, false);
        world.stepFrames(1);
    }
    const carpark::prefs::GameSettings& now() { return carpark::prefs::settings(); }
    static constexpr const char* P = "/Canvas/SettingsPanel";
    static constexpr const char* R = "/Canvas/RemapPanel";
};

TEST_F(SettingsFlow, ChangesOnTheSettingsPageApplyAtOnceAndSurviveARestart) {
    openSettings();
    EXPECT_EQ(text(std::string(P) + "/Music/Value"), "100%");
    // The keyboard alone: the first arrow brings the focus to the top-left slider, left and
    // right then move that slider instead of the focus.
    tap(Key::Down);
    EXPECT_EQ(platform::UiSystem::current()->focusedObject(), find(std::string(P) + "/Music/Slider"));
    tap(Key::Left);
    tap(Key::Left);
    EXPECT_EQ(text(std::string(P) + "/Music/Value"), "80%");
    EXPECT_FLOAT_EQ(platform::Audio::busVolume(platform::AudioBus::Music), 0.8f);
    EXPECT_EQ(PrefStore::getInt("cp.settings.musicVolume"), 80);

    press(std::string(P) + "/Sensors/Choice");
    EXPECT_EQ(text(std::string(P) + "/Sensors/Choice"), "OFF");
    EXPECT_FALSE(now().parkingSensors);
    press(std::string(P) + "/StartCamera/Choice");
    EXPECT_EQ(text(std::string(P) + "/StartCamera/Choice"), "TOP-DOWN");
    EXPECT_EQ(platform::ChaseCamera::startView(), 2);
    // Edge smoothing steps on from what is in force (multisampling) and the renderer gets it.
    press(std::string(P) + "/AntiAliasing/Choice");
    EXPECT_EQ(text(std::string(P) + "/AntiAliasing/Choice"), "OFF");
    ASSERT_NE(platform::renderQuality(), nullptr);
    EXPECT_EQ(platform::renderQuality()->antiAliasing, platform::AntiAliasing::Off);

    tap(Key::Escape); // the page's way back
    EXPECT_FALSE(shown(P));
    EXPECT_TRUE(shown("/Canvas/MainPanel"));

    const carpark::prefs::GameSettings chosen = now();
    ASSERT_TRUE(PrefStore::commit());
    world.reopenStore();
    platform::clearRenderQuality();
    carpark::prefs::loadAndApplySettings();
    EXPECT_EQ(now(), chosen);
    EXPECT_EQ(platform::renderQuality()->antiAliasing, platform::AntiAliasing::Off);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500); // the progress is untouched
}

TEST_F(SettingsFlow, RemappingRefusesATakenKeyStoresANewOneAndResets) {
    openSettings();
    press(std::string(P) + "/RemapButton");
    ASSERT_TRUE(shown(R));
    const std::string drive2 = std::string(R) + "/Row1/Key2";
    EXPECT_EQ(text(drive2), "W");

    press(drive2);
    EXPECT_EQ(text(drive2), "...");
    EXPECT_NE(text(std::string(R) + "/Message").find("Press the new key for Drive"),
              std::string::npos);
    tap(Key::S);
    EXPECT_EQ(text(std::string(R) + "/Message"),
              "S is already bound to Brake / reverse: not changed.");
    EXPECT_EQ(text(drive2), "W");

    // While it waits, the arrows are the answer, not the menu's focus.
    press(drive2);
    platform::SceneObject* focusBefore = platform::UiSystem::current()->focusedObject();
    tap(Key::G);
    EXPECT_EQ(platform::UiSystem::current()->focusedObject(), focusBefore);
    EXPECT_EQ(text(drive2), "G");
    EXPECT_EQ(PrefStore::getString("cp.bind.Drive"), "Up,G;RightTrigger");
    EXPECT_EQ(platform::Bindings::of(platform::Action::Drive).keys[1], Key::G);

    // Esc gives up the wait and leaves the page open.
    press(std::string(R) + "/Row7/Key1");
    tap(Key::Escape);
    EXPECT_TRUE(shown(R));
    EXPECT_EQ(text(std::string(R) + "/Row7/Key1"), "P");

    // A controller button, then one another action has.
    press(std::string(R) + "/Row5/Pad");
    platform::GamepadState pad;
    pad.connected = true;
    Input::feedGamepad(pad);
    world.stepFrames(1);
    pad.buttonX = true;
    Input::feedGamepad(pad);
    world.stepFrames(2);
    EXPECT_EQ(text(std::string(R) + "/Row5/Pad"), "X");
    press(std::string(R) + "/Row6/Pad");
    pad.buttonX = false;
    Input::feedGamepad(pad);
    world.stepFrames(1);
    pad.start = true;
    Input::feedGamepad(pad);
    world.stepFrames(2);
    EXPECT_EQ(text(std::string(R) + "/Message"), "Start is already bound to Pause: not changed.");
    Input::feedGamepad({});

    press(std::string(R) + "/ResetButton");
    EXPECT_EQ(text(drive2), "W");
    EXPECT_EQ(text(std::string(R) + "/Row5/Pad"), "B");
    EXPECT_EQ(now().bindings, platform::Bindings::defaults());
    EXPECT_EQ(PrefStore::getString("cp.bind.Drive"), "Up,W;RightTrigger");
}

TEST_F(SettingsFlow, TheControlsHelpOpensOnTheFirstLevelOnlyAndStopsItsClock) {
    playLevel(true, 1);
    ASSERT_TRUE(shown("/HUD/ControlsHelpPanel"));
    EXPECT_EQ(platform::Time::timeScale(), 0.0f);
    EXPECT_NE(text("/HUD/ControlsHelpPanel/Box/Text").find("Drive:  Up / W"), std::string::npos);
    const std::string clock = text("/HUD/TopBar/TimeBox/Time");
    world.stepFrames(120);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), clock);
    press("/HUD/ControlsHelpPanel/Box/OkButton");
    EXPECT_FALSE(shown("/HUD/ControlsHelpPanel"));
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
    EXPECT_EQ(PrefStore::getInt("cp.settings.controlsHelpSeen"), 1);

    // The next level, and the next start of the game, go straight to driving.
    open("GamePlay");
    EXPECT_FALSE(shown("/HUD/ControlsHelpPanel"));
    ASSERT_TRUE(PrefStore::commit());
    world.reopenStore();
    carpark::prefs::loadAndApplySettings();
    open("GamePlay");
    EXPECT_FALSE(shown("/HUD/ControlsHelpPanel"));
}

TEST_F(SettingsFlow, UnderTheFirstLevelsHelpTheHudReadsTheWalletAndTheGatesFromTheStart) {
    PrefStore::setInt("TutHand", 1);
    open("MainMenu");
    press("/Canvas/WelcomePanel/Box/OkButton");
    pickLevel(true, 1);
    press("/Canvas/ControlPanel/Box/ButtonsButton");
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    // The level's first frame, too short for a step; the help then stops the clock, so no step
    // runs before the OK.
    world.engine().runFrame(0.001f);
    ASSERT_TRUE(shown("/HUD/ControlsHelpPanel"));
    world.stepFrames(30);
    ASSERT_EQ(PrefStore::getInt("TotalCoins"), 500);
    EXPECT_EQ(text("/HUD/TopBar/WalletBox/Wallet"), "500");
    EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"), "0/2");
}

class CareerSettingsFlow : public CareerFlow {
  protected:
    void SetUp() override {
        CareerFlow::SetUp();
        carpark::prefs::loadAndApplySettings();
    }
    void TearDown() override {
        carpark::prefs::applySettings(carpark::prefs::GameSettings{});
        CareerFlow::TearDown();
    }
};

TEST_F(CareerSettingsFlow, TheCareerMenuOpensTheSamePagesAndItsFirstLevelTheHelp) {
    openMenu();
    press("/UI/MainMenu/SettingsButton");
    ASSERT_TRUE(shown("/UI/SettingsPanel"));
    press("/UI/SettingsPanel/Ghost/Choice");
    EXPECT_FALSE(carpark::prefs::settings().ghostCar);
    press("/UI/SettingsPanel/HelpButton");
    EXPECT_TRUE(shown("/UI/ControlsHelpPanel"));
    EXPECT_NE(text("/UI/ControlsHelpPanel/Box/Text").find("Pause:  P"), std::string::npos);
    press("/UI/ControlsHelpPanel/Box/OkButton");
    EXPECT_FALSE(shown("/UI/ControlsHelpPanel"));
    EXPECT_FALSE(carpark::prefs::settings().controlsHelpSeen); // the menu's help is not the level's

    openIndex(1, 3);
    EXPECT_TRUE(shown("/HUD/ControlsHelpPanel"));
    EXPECT_EQ(platform::Time::timeScale(), 0.0f);
    press("/HUD/ControlsHelpPanel/Box/OkButton");
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
    openIndex(1, 3);
    EXPECT_FALSE(shown("/HUD/ControlsHelpPanel"));
}

} // namespace
} // namespace flows
