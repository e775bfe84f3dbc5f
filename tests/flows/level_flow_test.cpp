// Levels of the difficulty flow on the shipped scenes, entered through the menus: parking with
// the autopilot, a crash and its continues, pause, time over and the advert once per attempt.
#include "flow_fixture.h"

#include "level/countdown_text.h"
#include "platform/audio.h"
#include "platform/autopilot.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/vehicle.h"

#include <cmath>
#include <memory>
#include <ostream>

using carpark::GameplayNew;
using platform::PrefStore;
using platform::SceneObject;

namespace flows {
namespace {

constexpr const char* kComplete = "/HUD/CompletePanel";
constexpr const char* kCrash = "/HUD/CrashPanel";
constexpr const char* kFail = "/HUD/FailPanel";
constexpr const char* kPause = "/HUD/PausePanel";

class LevelFlow : public DifficultyFlow {
  protected:
    SceneObject& car() { return *game().activecar; }
    bool frozen() {
        auto* body = car().getComponent<platform::RigidBody>();
        return body && body->isKinematic();
    }
    platform::BoxCollider* bayVolume(const std::string& level) {
        SceneObject* bay = find(level + "/Bay");
        return bay ? bay->getComponent<platform::BoxCollider>() : nullptr;
    }
    /// Hands the car to the level's own switched-off autopilot, with its designed route.
    void engageAutopilot(const std::string& level) {
        SceneObject* holder = find(level + "/Autopilot");
        ASSERT_NE(holder, nullptr);
        auto* pilot = holder->getComponent<platform::Autopilot>();
        ASSERT_NE(pilot, nullptr);
        pilot->car = car().getComponent<platform::CarController>();
        pilot->setEnabled(true);
    }
    float gauge() {
        return find("/HUD/ParkingGauge/Fill")->getComponent<platform::Image>()->fillAmount();
    }
};

TEST_F(LevelFlow, TheAutopilotParksEasyThreeAndTheLevelPageHidesItsMarkAfterNext) {
    const std::string level = "/EasyLevels/Level3";
    playLevel(true, 3);
    ASSERT_NE(bayVolume(level), nullptr);
    EXPECT_FALSE(bayVolume(level)->enabled());
    int coinsBefore = PrefStore::getInt("TotalCoins");
    engageAutopilot(level);

    // Watch the road: the bay opens exactly when the last gate is passed, the car freezes on
    // the first parked step, and the complete panel follows the full gauge after 1.5 s.
    int gatesWhenBayOpened = -1;
    double gaugeFullAt = -1;
    bool frozenBeforeParked = false;
    bool finished = runUntil(
        [&] {
            if (gatesWhenBayOpened < 0 && bayVolume(level)->enabled()) {
                gatesWhenBayOpened = carpark::Checkpoint::count;
            }
            if (!carpark::Parking::count && gaugeFullAt < 0 && frozen()) {
                frozenBeforeParked = true;
            }
            if (gaugeFullAt < 0 && gauge() >= 1.0f) {
                gaugeFullAt = platform::Time::time();
            }
            return shown(kComplete) || shown(kFail) || shown(kCrash);
        },
        60.0);
    ASSERT_TRUE(finished) << "the autopilot did not finish Easy 3 in a minute";
    ASSERT_TRUE(shown(kComplete)) << (shown(kCrash) ? "crashed" : "time over") << " at "
                                  << car().transform().position().x << ", "
                                  << car().transform().position().z;
    EXPECT_EQ(gatesWhenBayOpened, 3);
    EXPECT_FALSE(frozenBeforeParked);
    // The clock stopped with the park, at the time left the results summary shows, and the
    // seconds the gauge and the panel took did not run it on.
    ASSERT_TRUE(game().result().has_value());
    const std::string stoppedAt = carpark::countdownText(game().result()->timeLeft);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), stoppedAt);
    EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"), "3/3");
    EXPECT_FLOAT_EQ(gauge(), 1.0f);
    EXPECT_TRUE(frozen());
    EXPECT_NEAR(platform::Time::time() - gaugeFullAt, 1.5, 0.1);
    EXPECT_FALSE(carpark::Parking::count);
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 1);
    EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Easy_Done2"));
    // Coins are banked as they are picked up; completing pays nothing on top.
    EXPECT_GT(carpark::CollectCoin::count, 0);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), coinsBefore + carpark::CollectCoin::count);
    EXPECT_EQ(text("/HUD/TopBar/CoinsBox/Coins"), std::to_string(carpark::CollectCoin::count));
    EXPECT_EQ(ads().videoRequests(), 1);
    EXPECT_TRUE(log.contains("ad show"));
    runUntil([] { return false; }, 2.0); // the player reads the panel
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), stoppedAt);

    press("/HUD/CompletePanel/Box/NextButton");
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_EQ(PrefStore::getInt("Panel_Next"), 1);
    EXPECT_TRUE(shown("/Canvas/EasyLevelPanel"));
    EXPECT_FALSE(shown("/Canvas/MainPanel"));
    EXPECT_FALSE(shown("/Canvas/EasyLevelPanel/Page1/Level3/Mark3"));
    EXPECT_TRUE(shown("/Canvas/EasyLevelPanel/Page1/Level2/Mark2"));
    EXPECT_TRUE(shown("/Canvas/EasyLevelPanel/Page1/Level4/Mark4"));
}

// Easy 7 opens with a slalom: straight on from the start, the car passes gate 1 and hits the
// first cone.
struct CrashCase {
    int coins;
    platform::Reachability network;
    bool freeOffered;
    bool coinsOffered;
};

TEST_F(LevelFlow, ACrashOffersTheContinuesTheWalletAndNetworkAllow) {
    using R = platform::Reachability;
    for (CrashCase c : {CrashCase{500, R::ViaLocalAreaNetwork, true, true},
                        CrashCase{499, R::NotReachable, false, false},
                        CrashCase{0, R::ViaCarrierNetwork, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.coins << " coins");
        platform::App::setReachability(c.network);
        PrefStore::setInt("WelcomeReward", 1);
        PrefStore::setInt("TotalCoins", c.coins);
        playLevel(true, 7);
        platform::Input::feedKey(platform::Key::Up, true);
        bool crashed = runUntil([&] { return shown(kCrash); }, 20.0);
        platform::Input::feedKey(platform::Key::Up, false);
        ASSERT_TRUE(crashed) << "no crash driving straight into the slalom";
        EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"), "1/5");
        EXPECT_FALSE(shown("/HUD/DrivingControls"));
        EXPECT_FALSE(carpark::FailGame::count);
        EXPECT_FALSE(frozen());
        // No grace behind the crash panel: the clock runs on while the player chooses.
        const std::string clock = text("/HUD/TopBar/TimeBox/Time");
        runUntil([] { return false; }, 1.1);
        EXPECT_NE(text("/HUD/TopBar/TimeBox/Time"), clock);
        EXPECT_EQ(pressable("/HUD/CrashPanel/Box/FreeContinueButton"), c.freeOffered);
        EXPECT_EQ(pressable("/HUD/CrashPanel/Box/CoinContinueButton"), c.coinsOffered);
    }
}

TEST_F(LevelFlow, TheCoinContinueMovesTheCarToTheLastGateForFiveHundred) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 500);
    playLevel(true, 7);
    platform::Input::feedKey(platform::Key::Up, true);
    bool crashed = runUntil([&] { return shown(kCrash); }, 20.0);
    platform::Input::feedKey(platform::Key::Up, false);
    ASSERT_TRUE(crashed);
    ASSERT_EQ(game().last_checkPointPosistion.get(), find("/EasyLevels/Level7/Gates/Gate1"));
    int wallet = PrefStore::getInt("TotalCoins");

    press("/HUD/CrashPanel/Box/CoinContinueButton");
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), wallet - 500);
    EXPECT_FALSE(shown(kCrash));
    EXPECT_TRUE(shown("/HUD/DrivingControls"));
    platform::Vec3 gate = find("/EasyLevels/Level7/Gates/Gate1")->transform().position();
    platform::Vec3 at = car().transform().position();
    EXPECT_NEAR(at.x, gate.x, 0.5f);
    EXPECT_NEAR(at.z, gate.z, 1.0f);
    // Put back inside the passed gate, the car does not count it twice.
    world.stepFrames(10);
    EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"), "1/5");
    // The free continue is on the same panel and costs nothing.
    platform::Input::feedKey(platform::Key::Up, true);
    crashed = runUntil([&] { return shown(kCrash); }, 20.0);
    platform::Input::feedKey(platform::Key::Up, false);
    ASSERT_TRUE(crashed) << "no second crash";
    int before = PrefStore::getInt("TotalCoins");
    press("/HUD/CrashPanel/Box/FreeContinueButton");
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), before);
    EXPECT_FALSE(shown(kCrash));
}

// Behind the crash panel the player has no car to drive: keys, a controller and a finger on
// the gas button all stay off it until the continue gives it back; behind the pause panel the
// same.
TEST_F(LevelFlow, DrivingInputDoesNotReachTheCarBehindTheCrashOrPausePanel) {
    using platform::Input;
    using platform::Key;
    PrefStore::setInt("WelcomeReward", 1);
    playLevel(true, 7);
    auto* controller = car().getComponent<platform::CarController>();
    ASSERT_NE(controller, nullptr);
    // Where the gas button is while the controls are up.
    const platform::Rect gas = find("/HUD/DrivingControls/ButtonsLayout/Throttle")
                                   ->getComponent<platform::UiRect>()
                                   ->windowRect();
    Input::feedKey(Key::Up, true);
    ASSERT_TRUE(runUntil([&] { return shown(kCrash); }, 20.0)) << "no crash in the slalom";

    Input::feedKey(Key::Left, true);
    platform::GamepadState pad;
    pad.connected = true;
    pad.rightTrigger = 1.0f;
    pad.leftX = -1.0f;
    Input::feedGamepad(pad);
    Input::feedTouch(1, gas.center());
    world.runFor(1.0);
    const platform::DriveInput held = controller->lastInput();
    EXPECT_EQ(held.throttle, 0.0f);
    EXPECT_EQ(held.brake, 0.0f);
    EXPECT_EQ(held.steer, 0.0f);
    Input::feedTouchEnd(1);
    Input::feedGamepad(platform::GamepadState{});
    Input::feedKey(Key::Left, false);

    // Continued, the car takes the held key again.
    press("/HUD/CrashPanel/Box/FreeContinueButton");
    ASSERT_FALSE(shown(kCrash));
    world.stepFrames(3);
    EXPECT_EQ(controller->lastInput().throttle, 1.0f);

    // Behind the pause panel too, for the steps that still run ten thousand times slower.
    press("/HUD/TopBar/PauseButton");
    ASSERT_TRUE(shown(kPause));
    const double paused = platform::Time::time();
    runUntil([&] { return platform::Time::time() > paused + 0.03; }, 0.1); // a step or more
    EXPECT_EQ(controller->lastInput().throttle, 0.0f);
    Input::feedKey(Key::Up, false);
}

TEST_F(LevelFlow, TheCarDrivenWearsThePaintAndRimsBoughtInTheShowroom) {
    PrefStore::setInt("WelcomeReward", 1);
    PrefStore::setInt("TotalCoins", 5000);
    PrefStore::setInt("TutHand", 1);
    open("MainMenu");
    press("/Canvas/MainPanel/PlayButton");
    // Car 2 bought and shown, then blue paint and rim 3 bought and chosen for it.
    press("/Canvas/CarPanel/NextButton");
    press("/Canvas/CarPanel/BuyButton");
    press("/Canvas/CarPanel/Paint/LockColor1");
    press("/Canvas/CarPanel/Paint/ColorSet_Car2/Blue");
    press("/Canvas/CarPanel/Rims/LockRim3");
    press("/Canvas/CarPanel/Rims/Rim3");
    ASSERT_EQ(PrefStore::getString("car2_color"), "blue");
    ASSERT_EQ(PrefStore::getInt("SelectedRim"), 3);
    press("/Canvas/CarPanel/SelectButton");
    press("/Canvas/ModePanel/EasyButton");
    press("/Canvas/EasyLevelPanel/Page1/Level1");
    press("/Canvas/ControlPanel/Box/ButtonsButton");
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    world.stepFrames(1);

    ASSERT_EQ(game().activecar.get(), find("/Cars/Car2"));
    auto paint = [&](const std::string& car) {
        return find(car + "/Body/Paint")
            ->getComponent<platform::Renderer>()
            ->drawMaterial()
            .color();
    };
    platform::Color blue = paint("/Cars/Car2");
    EXPECT_EQ(blue.r, 0.0f);
    EXPECT_EQ(blue.g, 0.0f);
    EXPECT_EQ(blue.b, 1.0f);
    // Car 1 was never painted: it keeps its own colour.
    EXPECT_NE(paint("/Cars/Car1").b, 1.0f);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(find("/Cars/Car2/Rims/RimSet" + std::to_string(k))->activeSelf(), k == 3) << k;
    }
}

// The shipped clips heard where a player expects them: clicks, the horn, a crash, a park and
// its success, a time-over.
class LevelSounds : public LevelFlow {
  protected:
    void SetUp() override {
        LevelFlow::SetUp();
        platform::Audio::setBackend(audio);
    }
    void TearDown() override {
        platform::Audio::setBackend(nullptr);
        LevelFlow::TearDown();
    }
    std::shared_ptr<platform::RecordingAudioBackend> audio =
        std::make_shared<platform::RecordingAudioBackend>();
};

TEST_F(LevelSounds, ButtonsClickTheHornSoundsAndACrashBangsOnce) {
    playLevel(true, 7);
    // Welcome, play, select, easy, level, control: every press clicked.
    EXPECT_GE(audio->count("click"), 5);
    int clicks = audio->count("click");
    platform::Input::feedKey(platform::Key::H, true);
    world.stepFrames(2);
    platform::Input::feedKey(platform::Key::H, false);
    EXPECT_EQ(audio->count("horn"), 1);
    platform::Input::feedKey(platform::Key::Up, true);
    bool crashed = runUntil([&] { return shown(kCrash); }, 20.0);
    platform::Input::feedKey(platform::Key::Up, false);
    ASSERT_TRUE(crashed);
    world.stepFrames(30);
    EXPECT_EQ(audio->count("crash"), 1);
    // The horn is for driving, not for the crash panel.
    platform::Input::feedKey(platform::Key::H, true);
    world.stepFrames(2);
    platform::Input::feedKey(platform::Key::H, false);
    EXPECT_EQ(audio->count("horn"), 1);
    press("/HUD/CrashPanel/Box/ReplayButton");
    EXPECT_EQ(audio->count("click"), clicks + 1);
}

TEST_F(LevelSounds, AParkSoundsThenItsSuccessAndTimeOverItsOwn) {
    playLevel(true, 1);
    engageAutopilot("/EasyLevels/Level1");
    ASSERT_TRUE(runUntil([&] { return shown(kComplete); }, 45.0));
    EXPECT_EQ(audio->count("park"), 1);
    EXPECT_EQ(audio->count("success"), 1);
    EXPECT_EQ(audio->count("fail"), 0);

    press("/HUD/CompletePanel/Box/ReplayButton");
    ASSERT_TRUE(runUntil([&] { return shown(kFail); }, 50.0));
    EXPECT_EQ(audio->count("fail"), 1);
    EXPECT_EQ(audio->count("park"), 1);
}

TEST_F(LevelFlow, TheHudShowsTheSpeedAndTheGear) {
    playLevel(true, 1);
    EXPECT_EQ(text("/HUD/TopBar/SpeedBox/Speed"), "0");
    EXPECT_EQ(text("/HUD/TopBar/SpeedBox/Gear/Value"), "D");
    platform::Input::feedKey(platform::Key::Up, true);
    world.runFor(2.0);
    platform::Input::feedKey(platform::Key::Up, false);
    const int kmh = std::stoi(text("/HUD/TopBar/SpeedBox/Speed"));
    auto* cc = car().getComponent<platform::CarController>();
    EXPECT_GE(kmh, 10);
    EXPECT_NEAR(kmh, cc->forwardSpeedKmh(), 2.0);
    platform::Input::feedKey(platform::Key::Down, true);
    bool reversing = runUntil([&] { return cc->forwardSpeedKmh() < -3.0f; }, 10.0);
    platform::Input::feedKey(platform::Key::Down, false);
    ASSERT_TRUE(reversing);
    world.stepFrames(2);
    EXPECT_EQ(text("/HUD/TopBar/SpeedBox/Gear/Value"), "R");
}

TEST_F(LevelFlow, PauseThenHomeOpensTheMainPanelEvenAfterAnEarlierNext) {
    // Easy 1 parked and left through Next: the menu opens on the Easy level page.
    playLevel(true, 1);
    engageAutopilot("/EasyLevels/Level1");
    ASSERT_TRUE(runUntil([&] { return shown(kComplete); }, 45.0)) << "Easy 1 was not parked";
    press("/HUD/CompletePanel/Box/NextButton");
    ASSERT_EQ(sceneName(), "MainMenu");
    ASSERT_TRUE(shown("/Canvas/EasyLevelPanel"));
    EXPECT_FALSE(shown("/Canvas/EasyLevelPanel/Page1/Level1/Mark1"));

    press("/Canvas/EasyLevelPanel/Page1/Level2");
    press("/Canvas/ControlPanel/Box/ButtonsButton");
    ASSERT_TRUE(runUntil([this] { return sceneName() == "GamePlay"; }, 10.0));
    world.stepFrames(2);
    EXPECT_TRUE(shown("/EasyLevels/Level2"));
    press("/HUD/TopBar/PauseButton");
    EXPECT_TRUE(shown(kPause));
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 0.0001f);
    EXPECT_TRUE(GameplayNew::isPaused);

    press("/HUD/PausePanel/Box/HomeButton");
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_TRUE(shown("/Canvas/MainPanel"));
    EXPECT_FALSE(shown("/Canvas/EasyLevelPanel"));
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
}

TEST_F(LevelFlow, ResumeGivesTheCarBackAtFullSpeed) {
    playLevel(true, 1);
    press("/HUD/TopBar/PauseButton");
    press("/HUD/PausePanel/Box/ResumeButton");
    EXPECT_FALSE(shown(kPause));
    EXPECT_TRUE(shown("/HUD/DrivingControls"));
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
}

TEST_F(LevelFlow, TimeOverShowsTheFailPanelAtTheLimitAndFreezesTheCar) {
    playLevel(true, 1);
    ASSERT_EQ(game().levelTime(), 45);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), "00:44");
    double started = platform::Time::time();
    ASSERT_TRUE(runUntil([&] { return shown(kFail); }, 50.0));
    EXPECT_NEAR(platform::Time::time() - started, 45.0, 0.15);
    EXPECT_EQ(text("/HUD/TopBar/TimeBox/Time"), "00:00");
    EXPECT_TRUE(frozen());
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_FALSE(shown(kComplete));
    EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Easy_Done1"));
}

TEST_F(LevelFlow, TheAdvertIsAskedForOncePerAttempt) {
    playLevel(true, 1);
    EXPECT_EQ(ads().videoRequests(), 0);
    EXPECT_TRUE(game().adPending());
    // Pause, resume, pause again and run out of time: one attempt, one advert.
    press("/HUD/TopBar/PauseButton");
    press("/HUD/PausePanel/Box/ResumeButton");
    press("/HUD/TopBar/PauseButton");
    press("/HUD/PausePanel/Box/ResumeButton");
    ASSERT_TRUE(runUntil([&] { return shown(kFail); }, 50.0));
    EXPECT_EQ(ads().videoRequests(), 1);

    // A replay is a new attempt with a new gate.
    press("/HUD/FailPanel/Box/ReplayButton");
    ASSERT_EQ(sceneName(), "GamePlay");
    ASSERT_TRUE(GameplayNew::instance);
    EXPECT_TRUE(game().adPending());
    EXPECT_EQ(ads().videoRequests(), 1);
    press("/HUD/TopBar/PauseButton");
    EXPECT_EQ(ads().videoRequests(), 2);
    press("/HUD/PausePanel/Box/HomeButton");
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_EQ(ads().videoRequests(), 2);
}

} // namespace
} // namespace flows

namespace flows {
namespace {

struct LevelCase {
    bool easy;
    int level;
};
// Named in the test list, not dumped as bytes.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << (c.easy ? "Easy " : "Hard ") << c.level;
}

class EveryLevel : public LevelFlow, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EveryLevel, ParksWithTheAutopilotInTimeAndMarksTheLevelDone) {
    const LevelCase c = GetParam();
    const std::string difficulty = c.easy ? "Easy" : "Hard";
    const std::string root =
        (c.easy ? "/EasyLevels/Level" : "/HardLevels/Level") + std::to_string(c.level);
    playLevel(c.easy, c.level);
    ASSERT_EQ(game().activeLevel(), find(root));
    int limit = game().levelTime();
    double started = platform::Time::time();
    engageAutopilot(root);
    int crashes = 0;
    bool done = runUntil(
        [&] {
            if (shown(kCrash)) {
                ++crashes;
                return true;
            }
            return shown(kComplete) || shown(kFail);
        },
        limit + 5.0);
    ASSERT_TRUE(done);
    ASSERT_EQ(crashes, 0) << "the autopilot hit an obstacle at " << car().transform().position().x
                          << ", " << car().transform().position().z;
    ASSERT_TRUE(shown(kComplete)) << "time over";
    EXPECT_LE(platform::Time::time() - started, limit);
    EXPECT_EQ(text("/HUD/TopBar/GatesBox/Checkpoints"),
              std::to_string(GameplayNew::chkpoint) + "/" + std::to_string(GameplayNew::chkpoint));
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_" + difficulty + "_Done" + std::to_string(c.level)),
              1);

    press("/HUD/CompletePanel/Box/NextButton");
    ASSERT_EQ(sceneName(), "MainMenu");
    EXPECT_EQ(PrefStore::getInt("Panel_Next"), c.easy ? 1 : 2);
    const std::string page = "/Canvas/" + difficulty + "LevelPanel";
    EXPECT_TRUE(shown(page));
    EXPECT_FALSE(shown("/Canvas/MainPanel"));
    const std::string button =
        page + (c.level > 5 ? "/Page2/Level" : "/Page1/Level") + std::to_string(c.level);
    // Hard level N carries mark N + 9.
    const std::string mark = button + "/Mark" + std::to_string(c.level + (c.easy ? 0 : 9));
    EXPECT_FALSE(find(mark)->activeSelf());
    for (int n = 1; n <= 18; ++n) {
        if (n != c.level + (c.easy ? 0 : 9)) {
            int levelNo = n > 9 ? n - 9 : n;
            std::string other = std::string("/Canvas/") + (n > 9 ? "Hard" : "Easy") + "LevelPanel" +
                                (levelNo > 5 ? "/Page2/Level" : "/Page1/Level") +
                                std::to_string(levelNo) + "/Mark" + std::to_string(n);
            EXPECT_TRUE(find(other)->activeSelf()) << other;
        }
    }
}

std::vector<LevelCase> allLevels() {
    std::vector<LevelCase> v;
    for (bool easy : {true, false}) {
        for (int n = 1; n <= 9; ++n) {
            v.push_back({easy, n});
        }
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(DifficultyLevels, EveryLevel, ::testing::ValuesIn(allLevels()),
                         [](const ::testing::TestParamInfo<LevelCase>& p) {
                             return std::string(p.param.easy ? "Easy" : "Hard") +
                                    std::to_string(p.param.level);
                         });

} // namespace
} // namespace flows

namespace flows {
namespace {

// No course can be won by driving straight from the start into the bay: its gates and
// obstacles force the route. The level's own autopilot, with its route taken away, heads
// straight for the bay and must not complete the level.
class StraightLine : public LevelFlow, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(StraightLine, AStraightRunFromStartToBayDoesNotCompleteTheLevel) {
    const LevelCase c = GetParam();
    const std::string root =
        (c.easy ? "/EasyLevels/Level" : "/HardLevels/Level") + std::to_string(c.level);
    playLevel(c.easy, c.level);
    SceneObject* holder = find(root + "/Autopilot");
    ASSERT_NE(holder, nullptr);
    auto* pilot = holder->getComponent<platform::Autopilot>();
    ASSERT_NE(pilot, nullptr);
    pilot->route.clear();
    pilot->car = car().getComponent<platform::CarController>();
    pilot->setEnabled(true);
    // Until it stands in the bay, crashes or runs out of time; then a moment for the gauge.
    runUntil([&] { return pilot->parked() || shown(kCrash) || shown(kFail) || shown(kComplete); },
             game().levelTime() + 5.0);
    world.runFor(3.0);
    EXPECT_FALSE(shown(kComplete));
    EXPECT_LT(carpark::Checkpoint::count, GameplayNew::chkpoint);
}

// Easy 1, the first drive, is a straight road by design: driving it straight is its route.
std::vector<LevelCase> levelsWithARoute() {
    std::vector<LevelCase> v = allLevels();
    v.erase(v.begin()); // Easy 1
    return v;
}

INSTANTIATE_TEST_SUITE_P(DifficultyLevels, StraightLine, ::testing::ValuesIn(levelsWithARoute()),
                         [](const ::testing::TestParamInfo<LevelCase>& p) {
                             return std::string(p.param.easy ? "Easy" : "Hard") +
                                    std::to_string(p.param.level);
                         });

// Every slalom and chicane, between the two gates around it: the autopilot drives the level's
// route but straight from the first gate to the second, and hits an obstacle before it gets
// there. The table is the content's, one row per section.
struct Section {
    bool easy;
    int level;
    int gate; // the gate before the section, from 1
};
void PrintTo(const Section& c, std::ostream* out) {
    *out << (c.easy ? "Easy " : "Hard ") << c.level << " from gate " << c.gate;
}

class StraightLineSection : public LevelFlow, public ::testing::WithParamInterface<Section> {};

TEST_P(StraightLineSection, AStraightRunThroughTheSectionCrashesBeforeItsNextGate) {
    const Section c = GetParam();
    const std::string root =
        (c.easy ? "/EasyLevels/Level" : "/HardLevels/Level") + std::to_string(c.level);
    playLevel(c.easy, c.level);
    auto* pilot = find(root + "/Autopilot")->getComponent<platform::Autopilot>();
    SceneObject* gates = find(root + "/Gates");
    ASSERT_NE(pilot, nullptr);
    ASSERT_NE(gates, nullptr);
    ASSERT_LT(static_cast<std::size_t>(c.gate), gates->childCount());
    // The route point each gate stands on; the points between the two go.
    auto pointAt = [&](std::size_t gate) {
        const platform::Vec3 g = gates->child(gate)->transform().position();
        std::size_t best = 0;
        float bestDistance = 1e9f;
        for (std::size_t i = 0; i < pilot->route.size(); ++i) {
            const platform::Vec3 p = pilot->route[i]->transform().position();
            const float d = std::hypot(p.x - g.x, p.z - g.z);
            if (d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        EXPECT_LT(bestDistance, 0.5f) << "gate " << gate + 1 << " is on no route point";
        return best;
    };
    const std::size_t from = pointAt(static_cast<std::size_t>(c.gate - 1));
    const std::size_t to = pointAt(static_cast<std::size_t>(c.gate));
    ASSERT_LT(from + 1, to) << "no route points between the gates";
    pilot->route.erase(pilot->route.begin() + static_cast<std::ptrdiff_t>(from + 1),
                       pilot->route.begin() + static_cast<std::ptrdiff_t>(to));
    pilot->car = car().getComponent<platform::CarController>();
    pilot->setEnabled(true);
    runUntil([&] { return shown(kCrash) || shown(kFail) || shown(kComplete); },
             game().levelTime() + 5.0);
    world.runFor(3.0);
    EXPECT_TRUE(shown(kCrash)) << "driven straight from gate " << c.gate << " without a crash";
    EXPECT_FALSE(shown(kComplete));
    EXPECT_LE(carpark::Checkpoint::count, c.gate) << "the gate after the section was reached";
}

INSTANTIATE_TEST_SUITE_P(DifficultyLevels, StraightLineSection,
                         ::testing::Values(Section{true, 7, 1}, Section{true, 8, 1},
                                           Section{true, 9, 1}, Section{true, 9, 3},
                                           Section{false, 3, 1}, Section{false, 4, 1},
                                           Section{false, 4, 2}, Section{false, 8, 1},
                                           Section{false, 8, 2}, Section{false, 9, 1},
                                           Section{false, 9, 3}),
                         [](const ::testing::TestParamInfo<Section>& p) {
                             return std::string(p.param.easy ? "Easy" : "Hard") +
                                    std::to_string(p.param.level) + "Gate" +
                                    std::to_string(p.param.gate);
                         });

} // namespace
} // namespace flows
