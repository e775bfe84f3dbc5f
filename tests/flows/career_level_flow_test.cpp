// The shipped career level scene run headless: stored keys set as the career menus leave them,
// the level scene loaded as build index 1, then driven through its buttons, triggers and clock.
#include "ads/ads_manager.h"
#include "level/career_car.h"
#include "level/countdown_text.h"
#include "level/gameplay.h"
#include "level/safe_location_manager.h"
#include "level/tutorial.h"
#include "level_objects/career_gate.h"
#include "level_objects/fail_game.h"
#include "level_objects/precise_parking.h"
#include "level_objects/waypoint_arrow.h"
#include "platform/ads.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"
#include "prefs/settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace carpark;
using platform::PrefStore;
using platform::SceneObject;

namespace {

constexpr int kLevelScene = 1;

// Runs the level scene in a headless world. Tests write their stored keys and change settings()
// before calling open(), because the scene picks these up while it loads; what they change
// afterwards acts on the running level.
class CareerLevel : public ::testing::Test {
  protected:
    // Clears static state that would otherwise carry over from the test before: the advert state,
    // the current GamePlay, the crash flag and the loaded settings.
    void SetUp() override {
        AdsManager::resetProcessState();
        GamePlay::instance.reset();
        FailGame::count = false;
        // Tests edit the shared record in place, for example LevelsTime, so it is dropped here and
        // loaded afresh on next use.
        Settings::unloadInstance();
        platform::App::setReachability(platform::Reachability::ViaLocalAreaNetwork);
        ASSERT_TRUE(
            platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds/career.json"));
        // A player who has watched the tutorial, unless a test says otherwise.
        PrefStore::setString("Tutorial", "Watch");
    }
    // Undoes what a test may leave behind outside its world: a held key, a time scale of 0 from a
    // paused level, muted sound and a recording audio backend.
    void TearDown() override {
        platform::Input::feedKey(platform::Key::Up, false);
        platform::Time::setTimeScale(1.0f);
        platform::Audio::setPaused(false);
        platform::Audio::setBackend(nullptr);
        Settings::unloadInstance();
    }

    /// Loads the level scene as the career menus do and runs its first frames.
    void open() {
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(world.engine().loadSceneNow(kLevelScene));
        world.stepFrames(2);
        ASSERT_TRUE(GamePlay::instance);
    }

    GamePlay& game() { return *GamePlay::instance; }
    // Hands out the shared record itself, so a change made here is what the level reads when it
    // loads.
    Settings& settings() { return *Settings::Instance(); }

    SceneObject* find(std::string_view path) { return platform::Scenes::active().findPath(path); }
    // A path that leads nowhere fails the test and then reads as hidden, so the caller does not
    // dereference null.
    bool shown(std::string_view path) {
        SceneObject* o = find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    std::string text(std::string_view path) {
        SceneObject* o = find(path);
        auto* t = o ? o->getComponent<platform::Text>() : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return t ? t->text : "<missing>";
    }
    // Presses through the UI system, which can refuse and give a reason, so a covered or hidden
    // button fails the test. Two frames follow to let the press take effect before the caller
    // looks.
    void press(std::string_view path) {
        ASSERT_TRUE(platform::Adverts::waitOut(world.engine()));
        SceneObject* o = find(path);
        ASSERT_NE(o, nullptr) << path;
        std::string why;
        ASSERT_TRUE(platform::UiSystem::press(*o, &why)) << path << ": " << why;
        world.stepFrames(2);
    }
    // Steps frame by frame until done() holds. The condition is asked before the deadline and
    // before each step, so one that already holds costs no frame; the limit counts seconds of
    // Time::time().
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
    SceneObject& car() { return *game().activecar; }
    SceneObject* level(int n) { return find("/Levels/Level" + std::to_string(n)); }
    SceneObject* safeGroup(int n) {
        return find("/SafeLocations/SafeLocations" + std::to_string(n));
    }
    /// Stands the car still at a point with a heading (degrees about the vertical).
    void place(platform::Vec3 at, float yaw) {
        car().transform().setPosition(at);
        car().transform().setEulerAngles({0, yaw, 0});
        // The body is stopped and given the new pose, so that physics goes on from there instead
        // of from where the car was.
        if (auto* body = car().getComponent<platform::RigidBody>()) {
            body->setVelocity({0, 0, 0});
            body->syncFromTransform();
        }
    }

    testsupport::TestWorld world;
};

// Looks the instance up on each call, so it also works after a scene reload, and returns a marker
// text when there is no display to read.
std::string timeText() {
    const GamePlay* g = GamePlay::instance.get();
    return g && g->TimeDisplay ? g->TimeDisplay->text : "<no countdown text>";
}

// Level numbers start at 1 but LevelsTime at 0, so level 3 takes element 2. The stored number
// alone must select the subtree, the safe group, the gate count and the time limit.
TEST_F(CareerLevel, StoredLevelPicksSubtreeGroupGatesAndClock) {
    PrefStore::setString("Level", "3");
    open();
    for (int n = 1; n <= GamePlay::kLevelCount; ++n) {
        EXPECT_EQ(level(n)->activeSelf(), n == 3) << n;
        EXPECT_EQ(safeGroup(n)->activeSelf(), n == 3) << n;
    }
    EXPECT_EQ(PrefStore::getInt("CheckPoint"), 8);
    EXPECT_EQ(text("/HUD/CheckpointBox/Checkpoints"), "0/8");
    EXPECT_EQ(game().levelTime(), settings().LevelsTime[2]);
    // One second is already off after the opening frames, as the countdown takes its first tick at
    // once.
    EXPECT_EQ(timeText(), countdownText(settings().LevelsTime[2] - 1));
    // The first gate is armed: volume on, lit look shown.
    SceneObject* gate = level(3)->child(0);
    EXPECT_TRUE(gate->getComponent<platform::BoxCollider>()->enabled());
    EXPECT_TRUE(gate->child(0)->activeSelf());
    EXPECT_FALSE(gate->child(1)->activeSelf());
}

// Testing mode swaps only part of the level. The subtree shown and the arrow follow LevelToLoad,
// while the safe group, gate count, clock and armed gate still follow the stored level 3.
TEST_F(CareerLevel, TestingModeShowsAnotherSubtreeButKeepsTheStoredLevel) {
    PrefStore::setString("Level", "3");
    settings().TestingMode = true;
    settings().LevelToLoad = 5;
    open();
    EXPECT_TRUE(level(5)->activeSelf());
    EXPECT_FALSE(level(3)->activeSelf());
    EXPECT_TRUE(safeGroup(3)->activeSelf());
    EXPECT_FALSE(safeGroup(5)->activeSelf());
    EXPECT_EQ(PrefStore::getInt("CheckPoint"), 8);
    EXPECT_EQ(game().levelTime(), settings().LevelsTime[2]);
    // Level 3's first gate is armed even though its subtree is hidden.
    EXPECT_TRUE(level(3)->child(0)->getComponent<platform::BoxCollider>()->enabled());
    auto* arrow = find("/GameManager")->getComponent<WaypointArrow>();
    // The arrow counts levels from 0, so level 5 is index 4.
    EXPECT_EQ(arrow->activeLevel(), 4);
}

// Traces the clock from a limit of 30: the first tick shows 29 at once, 28 seconds later it shows
// 1, and the tick after that fails the level, about 29 seconds after the start.
TEST_F(CareerLevel, ThirtySecondsReadTwentyNineAtOnceAndFailAtTwentyNine) {
    PrefStore::setString("Level", "1");
    settings().LevelsTime[0] = 30;
    // Loads by hand instead of through open() to read the clock after a single frame.
    ASSERT_TRUE(world.engine().loadSceneNow(kLevelScene));
    world.stepFrames(1);
    EXPECT_EQ(timeText(), "00:29");
    world.runFor(28.0);
    EXPECT_EQ(timeText(), "00:01");
    EXPECT_TRUE(shown("/HUD/TimeBar"));
    EXPECT_FALSE(shown("/HUD/Fail"));
    // Crashed at 00:01: the countdown still fails the level, and closes the offer.
    find("/HUD/Continue")->setActive(true);
    // Slightly more than a second, so that the last tick is sure to fall inside it.
    world.runFor(1.2);
    EXPECT_FALSE(shown("/HUD/TimeBar"));
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_TRUE(shown("/HUD/Fail"));
    EXPECT_FALSE(shown("/HUD/Pause"));
    EXPECT_FALSE(shown("/HUD/Continue"));
}

// With 120 coins and timepassed at 35 the new balance is 2 * (120 + 35) = 310, and both coin
// labels must show it.
TEST_F(CareerLevel, FinishedParkPaysDoubleTheBalanceAndTheSecondsLeft) {
    PrefStore::setInt("Coins", 120);
    open();
    game().timepassed = 35;
    game().TimeBasedReward();
    EXPECT_EQ(PrefStore::getInt("Coins"), 310);
    EXPECT_EQ(text("/HUD/CoinBox/Coins"), "310");
    EXPECT_EQ(text("/HUD/Complete/Box/Wallet"), "310");
}

// 2 * (2,000,000,000 + 50) is 4,000,000,100, which does not fit an int; the balance must stop at
// 2,147,483,647 instead of wrapping.
TEST_F(CareerLevel, RewardSaturatesAtTheWalletLimit) {
    PrefStore::setInt("Coins", 2'000'000'000);
    open();
    game().timepassed = 50;
    game().TimeBasedReward();
    EXPECT_EQ(PrefStore::getInt("Coins"), 2147483647);
}

// The offer starts at 10 and drops by one a second: 9 after one second, 1 after nine, and the
// tenth tick closes it and fails the level.
TEST_F(CareerLevel, CrashOffersContinueAndTheTimerFailsAfterTenTicks) {
    open();
    // Setting this flag stands for a crash; the level notices it within the two frames that
    // follow.
    FailGame::count = true;
    world.stepFrames(2);
    ASSERT_TRUE(shown("/HUD/Continue"));
    EXPECT_EQ(text("/HUD/Continue/Box/Countdown"), "10");
    // Taken as a baseline, so that the checks below count just the requests made while the offer
    // runs out.
    const int videos = AdsManager::Instance().videoRequests();
    world.runFor(1.0);
    EXPECT_EQ(text("/HUD/Continue/Box/Countdown"), "9");
    world.runFor(8.0);
    EXPECT_EQ(text("/HUD/Continue/Box/Countdown"), "1");
    EXPECT_FALSE(shown("/HUD/Fail"));
    world.runFor(1.0);
    EXPECT_FALSE(shown("/HUD/Continue"));
    EXPECT_TRUE(shown("/HUD/Fail"));
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_EQ(AdsManager::Instance().videoRequests(), videos + 1);
    // The failed level's clock stands still; hidden, the timer asks for nothing more.
    std::string frozen = timeText();
    // Longer than the whole ten-second offer, so a timer still running while hidden would show up
    // as a second request.
    world.runFor(12.0);
    EXPECT_EQ(timeText(), frozen);
    EXPECT_EQ(AdsManager::Instance().videoRequests(), videos + 1);
}

// The first continue costs 25 and leaves 25 of the 50 coins. The second asks 50 and is refused, so
// the balance stays and the offer remains open, but the attempt counts and the next price is 75.
TEST_F(CareerLevel, ContinuesCostMoreEachTimeAndARefusalStillCounts) {
    PrefStore::setString("Level", "2");
    open();
    SafeLocationManager& service = *safeGroup(2)->getComponent<SafeLocationManager>();
    // Crashed a little past the third gate: the third gate's spot is the nearest.
    SceneObject* spot = safeGroup(2)->child(2);
    // Puts the car about 1.8 units from the third spot, which is child 2 counting from 0. Ending
    // up within 0.3 of it shows that the continue moved the car.
    place(spot->transform().position() + platform::Vec3{1.5f, 0, 1.0f}, 40);
    FailGame::count = true;
    world.stepFrames(2);
    press("/HUD/Continue/ContinueButton");
    EXPECT_EQ(PrefStore::getInt("Coins"), 25); // a fresh wallet reads 50
    EXPECT_FALSE(shown("/HUD/Continue"));
    EXPECT_LT(platform::distance(car().transform().position(), spot->transform().position()), 0.3f);
    EXPECT_EQ(text("/HUD/CoinBox/Coins"), "25");

    FailGame::count = true;
    world.stepFrames(2);
    EXPECT_EQ(text("/HUD/Continue/ContinueButton/Label"), "CONTINUE - 50 COINS");
    EXPECT_EQ(service.GetPrice(), 50);
    press("/HUD/Continue/ContinueButton");
    EXPECT_EQ(PrefStore::getInt("Coins"), 25);
    EXPECT_TRUE(shown("/HUD/Continue"));
    EXPECT_EQ(service.GetPrice(), 75);
}

// Attempts are counted from 0, so index 0 costs 25 and index 6 reaches 500. Later indices keep
// that price, and a negative one gets it too.
TEST(SafeLocationPrices, RiseWithEveryAttemptAndStayAtFiveHundred) {
    const int expected[] = {25, 50, 75, 100, 150, 250, 500, 500, 500};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(SafeLocationManager::priceFor(i), expected[i]) << i;
    }
    EXPECT_EQ(SafeLocationManager::priceFor(-1), 500);
}

// Drives the bay's grader through a near miss, leaving, a finished park and a repeated contact.
// The trigger methods are called directly, so the result depends on where place() puts the car and
// not on a physics step.
TEST_F(CareerLevel, ParkingBayGradesDistanceAndHeading) {
    auto audio = std::make_shared<platform::RecordingAudioBackend>();
    platform::Audio::setBackend(audio);
    open();
    SceneObject& bay = *level(1)->findChild("Bay");
    auto& grader = *bay.getComponent<PreciseParking>();
    auto& volume = *bay.getComponent<platform::Collider>();
    // Switched on by hand in place of passing the gates, after which the bay would be armed.
    volume.setEnabled(true);
    platform::Vec3 axis = bay.transform().forward();
    platform::Vec3 centre = bay.transform().position();
    const float yaw = bay.transform().eulerAngles().y;

    // 2.4 units off with a matching heading scores 0.4 + 1 = 1.4, which is not enough to finish.
    place(centre + axis * 2.4f, yaw);
    grader.onTriggerStay(*car().getComponent<platform::Collider>());
    auto* gauge = find("/HUD/ParkingGauge")->getComponent<platform::Slider>();
    EXPECT_TRUE(gauge->object().activeInHierarchy());
    EXPECT_NEAR(gauge->value(), 1.4f, 0.01f);
    EXPECT_FALSE(shown("/HUD/Complete"));

    grader.onTriggerExit(*car().getComponent<platform::Collider>());
    // Leaving the bay empties the gauge but keeps it on screen.
    EXPECT_EQ(gauge->value(), 0.0f);
    EXPECT_TRUE(gauge->object().activeInHierarchy());

    // At 2.0 units the score is 0.5 + 1 = 1.5, and that finishes the level.
    place(centre + axis * 2.0f, yaw);
    grader.onTriggerStay(*car().getComponent<platform::Collider>());
    EXPECT_TRUE(shown("/HUD/Complete"));
    EXPECT_FALSE(volume.enabled());
    // No balance was stored, so the reward starts from the fallback of 50 coins.
    EXPECT_EQ(PrefStore::getInt("Coins"), 2 * (50 + game().timepassed));
    // Another of the car's colliders still inside pays nothing more.
    const int paid = PrefStore::getInt("Coins");
    grader.onTriggerStay(*car().getComponent<platform::Collider>());
    EXPECT_EQ(PrefStore::getInt("Coins"), paid);
    // The sum means that one of the two sounds was played, and just once, despite the second
    // contact.
    EXPECT_EQ(audio->count("success") + audio->count("park"), 1);
    // The countdown ends at its next tick: time bar and controls go, no fail panel.
    world.runFor(1.1);
    EXPECT_FALSE(shown("/HUD/TimeBar"));
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    EXPECT_FALSE(shown("/HUD/Fail"));
    EXPECT_TRUE(shown("/HUD/Complete"));
}

// The score adds two parts. Distance 0 gives a full 1, 2 gives 0.5 and 4 gives nothing. For the
// second argument -1 counts as much as 1, so parking in reverse is as good, while 0.85 already
// gives nothing.
TEST(PreciseParkingScore, ClosenessAndAlignmentEachScoreUpToOne) {
    struct Case {
        float d, c, score;
    } cases[] = {{2.0f, 1.0f, 1.5f}, {2.4f, 1.0f, 1.4f},  {0.0f, -1.0f, 2.0f},
                 {5.0f, 1.0f, 1.0f}, {0.0f, 0.85f, 1.0f}, {4.0f, 0.0f, 0.0f}};
    for (const Case& k : cases) {
        EXPECT_NEAR(PreciseParking::score(k.d, k.c), k.score, 1e-4f) << k.d << " " << k.c;
    }
    // A well-aligned car 2.2 units off must still finish; the small slack allows for float
    // rounding.
    EXPECT_GE(PreciseParking::score(2.2f, 1.0f), PreciseParking::kFinishScore - 1e-5f);
}

// With the fail panel up, neither a perfect park nor a direct call for the reward may pay. The
// missing "Coins" key shows that not even the fallback balance was written.
TEST_F(CareerLevel, FailedLevelTakesNoParkAndPaysNothing) {
    open();
    find("/HUD/Fail")->setActive(true);
    SceneObject& bay = *level(1)->findChild("Bay");
    bay.getComponent<platform::Collider>()->setEnabled(true);
    place(bay.transform().position(), bay.transform().eulerAngles().y);
    bay.getComponent<PreciseParking>()->onTriggerStay(*car().getComponent<platform::Collider>());
    game().TimeBasedReward();
    EXPECT_FALSE(shown("/HUD/Complete"));
    EXPECT_FALSE(PrefStore::hasKey("Coins"));
}

// Passing gate k arms gate k + 1, and the last gate arms the bay. The enabled check at the top of
// each round therefore tests the work of the round before.
TEST_F(CareerLevel, GatesArmOneAfterAnotherCountAndLeadTheArrowOn) {
    open();
    const int n = PrefStore::getInt("CheckPoint");
    ASSERT_EQ(n, 4);
    auto* arrow = find("/GameManager")->getComponent<WaypointArrow>();
    world.stepFrames(1);
    EXPECT_EQ(arrow->Target, "Gate1");
    for (int k = 1; k <= n; ++k) {
        auto* gate = level(1)->findChild("Gate" + std::to_string(k))->getComponent<CareerGate>();
        EXPECT_TRUE(gate->object().getComponent<platform::Collider>()->enabled()) << k;
        gate->onTriggerEnter(*car().getComponent<platform::Collider>());
        EXPECT_EQ(text("/HUD/CheckpointBox/Checkpoints"),
                  std::to_string(k) + "/" + std::to_string(n));
        // The arrow picks up its new target on the next frame, so one is run before the name is
        // read.
        world.stepFrames(1);
        EXPECT_EQ(arrow->Target, k < n ? "Gate" + std::to_string(k + 1) : "Bay");
    }
    EXPECT_TRUE(level(1)->findChild("Bay")->getComponent<platform::Collider>()->enabled());
}

TEST_F(CareerLevel, AFirstLevelShowsTheControlsHelpOverTheTutorialThenTheTutorial) {
    // Takes back the "Watch" that SetUp() stored, which makes this a player who has not seen the
    // tutorial.
    PrefStore::deleteKey("Tutorial");
    prefs::loadAndApplySettings(); // a fresh store: the help not seen yet
    open();
    ASSERT_TRUE(shown("/HUD/ControlsHelpPanel"));
    ASSERT_TRUE(shown("/HUD/Tutorial/Intro"));
    // The help is read first: the tutorial's button under it takes no press.
    std::string why;
    // The press has to be refused because the help panel lies over the button; after the panel is
    // closed the same button works.
    EXPECT_FALSE(platform::UiSystem::press(*find("/HUD/Tutorial/Intro/Ready"), &why));
    press("/HUD/ControlsHelpPanel/Box/OkButton");
    EXPECT_FALSE(shown("/HUD/ControlsHelpPanel"));
    press("/HUD/Tutorial/Intro/Ready");
    EXPECT_FALSE(shown("/HUD/Tutorial/Intro"));
    prefs::GameSettings seen = prefs::settings(); // the other tests start past the help
    seen.controlsHelpSeen = true;
    prefs::applySettings(seen);
}

// Walks a new player through the intro and four pointing steps, then checks that the screen is
// restored and that a single countdown runs from the full limit.
TEST_F(CareerLevel, TutorialWalksFiveStepsThenStartsOneCountdown) {
    PrefStore::deleteKey("Tutorial");
    settings().LevelsTime[0] = 40;
    open();
    ASSERT_TRUE(shown("/HUD/Tutorial"));
    EXPECT_TRUE(shown("/HUD/Tutorial/Intro"));
    auto* controls = find("/HUD/DrivingControls")->getComponent<platform::CanvasGroup>();
    // The driving controls are on screen but take no input until the tutorial is over.
    EXPECT_FALSE(controls->interactable);
    // The intro types itself out.
    world.runFor(5.0);
    auto* typed = find("/HUD/Tutorial/Intro/Typed")->getComponent<platform::Text>();
    EXPECT_NE(typed->text.find("Pass every gate"), std::string::npos);

    // What each step points at glows with its step only.
    const char* targets[] = {"/HUD/TimeBar", "/HUD/CheckpointBox", "/HUD/CameraButton",
                             "/HUD/ControlsButton"};
    // Collects the targets whose highlight can really be seen: the image must be enabled and its
    // object active with its parents. Comparing the whole list also catches a glow left on from an
    // earlier step.
    auto glowing = [&] {
        std::vector<std::string> out;
        for (const char* t : targets) {
            platform::SceneObject* glow = find(std::string(t) + "/Highlight");
            auto* image = glow ? glow->getComponent<platform::Image>() : nullptr;
            EXPECT_NE(image, nullptr) << t;
            if (image && image->enabled() && glow->activeInHierarchy()) {
                out.push_back(t);
            }
        }
        return out;
    };
    EXPECT_TRUE(glowing().empty());

    press("/HUD/Tutorial/Intro/Ready");
    for (int step = 1; step <= 4; ++step) {
        EXPECT_EQ(glowing(), std::vector<std::string>{targets[step - 1]}) << step;
        EXPECT_FALSE(shown("/HUD/Tutorial/Next")) << step;
        // The Next button appears after a delay; it is still hidden when the step begins and must
        // be there 4.1 s later.
        world.runFor(4.1);
        ASSERT_TRUE(shown("/HUD/Tutorial/Next")) << step;
        if (step == 4) {
            EXPECT_EQ(text("/HUD/Tutorial/Next/Label"), "Start Game");
        }
        press("/HUD/Tutorial/Next");
    }
    EXPECT_EQ(PrefStore::getString("Tutorial"), "Watch");
    EXPECT_FALSE(shown("/HUD/Tutorial"));
    for (const char* shownAgain : {"/HUD/TimeBar", "/HUD/CheckpointBox", "/HUD/CameraButton",
                                   "/HUD/ControlsButton", "/HUD/PauseButton"}) {
        EXPECT_TRUE(shown(shownAgain)) << shownAgain;
    }
    EXPECT_TRUE(glowing().empty()) << "the last step's glow goes out with the tutorial";
    EXPECT_TRUE(controls->interactable);
    EXPECT_EQ(controls->alpha, 1.0f);
    // The walkthrough took more than 20 s; the countdown starts afresh, and only one counts.
    EXPECT_EQ(timeText(), "00:39");
    world.runFor(10.0);
    // Ten seconds take off ten. A second countdown running beside the first would have brought the
    // clock to 00:19.
    EXPECT_EQ(timeText(), "00:29");
}

TEST_F(CareerLevel, TheClockStandsStillWhileANewPlayerReadsTheTutorial) {
    PrefStore::deleteKey("Tutorial");
    settings().LevelsTime[0] = 30;
    open();
    ASSERT_TRUE(shown("/HUD/Tutorial/Intro"));
    // Lets the opening frames and a possible first tick pass, so the text kept here is the one
    // that has to stand still.
    world.runFor(1.5);
    const std::string atStart = timeText();
    // Far longer than the level's time on the intro and on a step.
    world.runFor(40.0);
    press("/HUD/Tutorial/Intro/Ready");
    // Together with the wait on the intro this makes 80 s of reading on a 30 s level, so a running
    // clock would have failed it.
    world.runFor(40.0);
    EXPECT_FALSE(shown("/HUD/Fail"));
    EXPECT_EQ(timeText(), atStart);
    for (int step = 1; step <= 4; ++step) {
        world.runFor(4.1);
        press("/HUD/Tutorial/Next");
    }
    ASSERT_FALSE(shown("/HUD/Tutorial"));
    world.runFor(10.0);
    // A fresh start reads 29, and ten seconds later 19.
    EXPECT_EQ(timeText(), "00:19");
}

TEST_F(CareerLevel, LoadingBarClimbsThenShowsFullAsTheSceneTakesOver) {
    open();
    find("/HUD/Fail")->setActive(true);
    press("/HUD/Fail/RestartButton");
    std::vector<std::string> seen;
    auto* percent = find("/HUD/Loading/Percent")->getComponent<platform::Text>();
    // Kept to recognise the moment when the reloaded scene has put its own GamePlay in place.
    platform::Ref<GamePlay> before = GamePlay::instance;
    ASSERT_TRUE(runUntil(
        [&] {
            // Checked before the label is read, because percent points into the old scene and must
            // not be used once the new one has taken over.
            if (GamePlay::instance.get() != before.get()) {
                return true;
            }
            // Records a text only when it changes, so the list holds the steps of the climb and
            // not one entry per frame.
            if (seen.empty() || seen.back() != percent->text) {
                seen.push_back(percent->text);
            }
            return false;
        },
        10.0));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), "100%");
    int last = -1;
    // Skips the first entry, which may date from before the climb, and the last, which is 100%.
    // The steps between may not fall or pass 89; stoi stops at the percent sign.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        int p = std::stoi(seen[i]);
        EXPECT_GE(p, last);
        EXPECT_LE(p, 89);
        last = p;
    }
}

// Resuming restores the time scale but must not switch sound back on for a player who has turned
// it off.
TEST_F(CareerLevel, PauseAndResumeKeepSoundOffWhenAudioIsOff) {
    PrefStore::setString("Audio", "Off");
    open();
    EXPECT_TRUE(platform::Audio::paused());
    press("/HUD/PauseButton");
    EXPECT_EQ(platform::Time::timeScale(), 0.0f);
    EXPECT_TRUE(shown("/HUD/Pause"));
    EXPECT_FALSE(shown("/HUD/DrivingControls"));
    press("/HUD/Pause/ResumeButton");
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
    EXPECT_TRUE(platform::Audio::paused());
    EXPECT_FALSE(shown("/HUD/Pause"));
    // Gives the driving controls a moment to return, as they need not be back in the frame that
    // resumes.
    world.runFor(0.12);
    EXPECT_TRUE(shown("/HUD/DrivingControls"));
}

// The key stays held throughout, so the throttle can drop to 0 only because the controls were
// hidden.
TEST_F(CareerLevel, HiddenControlsLeaveTheCarWithoutInputFromAnyDevice) {
    open();
    platform::Input::feedKey(platform::Key::Up, true);
    world.stepFrames(3);
    auto* driving = car().getComponent<platform::CarController>();
    EXPECT_GT(driving->lastInput().throttle, 0.0f);
    find("/HUD/DrivingControls")->setActive(false);
    world.stepFrames(3);
    EXPECT_EQ(driving->lastInput().throttle, 0.0f);
}

// The stored text selects the scheme on load, and choosing another in the level changes both the
// stored text and the active scheme at once.
TEST_F(CareerLevel, TheChosenControlSchemeIsTheOneShown) {
    PrefStore::setString("ControlType", "Tilt");
    open();
    EXPECT_EQ(platform::VehicleSettings::mobileControlType(),
              platform::MobileControlType::GyroTilt);
    game().Steering();
    EXPECT_EQ(PrefStore::getString("ControlType"), "Steering");
    EXPECT_EQ(platform::VehicleSettings::mobileControlType(),
              platform::MobileControlType::SteeringWheel);
}

// Starts from a paused level, where the time scale is 0, and must still get the next scene loaded.
TEST_F(CareerLevel, NextFromAPausedScreenLoadsTheNextLevel) {
    PrefStore::setString("Level", "7");
    open();
    press("/HUD/PauseButton");
    game().Next();
    EXPECT_EQ(PrefStore::getString("Level"), "8");
    // The instance is tested first because it may be empty while one scene replaces the other.
    ASSERT_TRUE(runUntil(
        [] { return GamePlay::instance && GamePlay::instance->storedLevel() == 8; }, 10.0));
    EXPECT_TRUE(level(8)->activeSelf());
}

// Level 14 is the last, so the stored number stays as it is and the menu at build index 0 is
// loaded instead of a level.
TEST_F(CareerLevel, NextFromTheLastLevelReturnsToTheMenu) {
    PrefStore::setString("Level", "14");
    open();
    find("/HUD/Complete")->setActive(true);
    press("/HUD/Complete/NextButton");
    EXPECT_EQ(PrefStore::getString("Level"), "14");
    ASSERT_TRUE(runUntil([] { return platform::Scenes::activeBuildIndex() == 0; }, 10.0));
}

// Stores a level, a rim and a car that the content does not have. No level subtree may be shown,
// the first car is used with rim set 0, and the fail panel's restart button must still respond.
TEST_F(CareerLevel, StoredIndicesOutsideTheContentAreBounded) {
    struct Case {
        const char* level;
        bool wired;
    } cases[] = {{"15", true}, {"0", true}, {"abc", true}, {"", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        PrefStore::setString("Level", k.level);
        PrefStore::setInt("SelectedRim", 9);
        PrefStore::setInt("Vehicle", 12);
        open();
        for (int n = 1; n <= GamePlay::kLevelCount; ++n) {
            EXPECT_FALSE(level(n)->activeSelf()) << n;
        }
        // The first car, with its rims as the scene has them.
        EXPECT_EQ(game().activecar.get(), find("/SelectionObjects/Car1"));
        EXPECT_TRUE(find("/SelectionObjects/Car1/Rims/RimSet0")->activeSelf());
        game().ResumeFromHit(); // no service is active: nothing happens
        // With no time limit the level fails at once; its buttons still work.
        EXPECT_TRUE(shown("/HUD/Fail"));
        press("/HUD/Fail/RestartButton");
        EXPECT_TRUE(shown("/HUD/Loading"));
        // Lets the restart run on before the next round stores new keys and loads the scene again.
        world.runFor(1.0);
    }
}

// In endless mode the time bar and the level subtrees stay hidden, and five seconds of driving
// must not bring up the fail panel.
TEST_F(CareerLevel, OutsideCareerTheClockNeverRuns) {
    PrefStore::setString("Mode", "Endless");
    open();
    EXPECT_FALSE(shown("/HUD/TimeBar"));
    for (int n = 1; n <= GamePlay::kLevelCount; ++n) {
        EXPECT_FALSE(level(n)->activeSelf());
    }
    EXPECT_TRUE(shown("/EndlessArea/Obstacles"));
    world.runFor(5.0);
    EXPECT_FALSE(shown("/HUD/Fail"));
    EXPECT_TRUE(shown("/HUD/DrivingControls"));
    // A crash in the endless area relocates through the area's own service.
    FailGame::count = true;
    world.stepFrames(2);
    press("/HUD/Continue/ContinueButton");
    EXPECT_FALSE(shown("/HUD/Continue"));
    // The first continue costs 25 here as well, taken from the fallback balance of 50.
    EXPECT_EQ(PrefStore::getInt("Coins"), 25);
}

// The stored car index counts from 0, so 2 means Car3, and the chase camera has to follow that
// car.
TEST_F(CareerLevel, StoredCarRimsAndGarageChoicesAreDriven) {
    PrefStore::setInt("Vehicle", 2);
    PrefStore::setInt("SelectedRim", 2);
    open();
    EXPECT_EQ(game().activecar.get(), find("/SelectionObjects/Car3"));
    EXPECT_FALSE(find("/SelectionObjects/Car1")->activeSelf());
    EXPECT_EQ(find("/MainCamera")->getComponent<platform::ChaseCamera>()->target.get(),
              find("/SelectionObjects/Car3"));
    SceneObject* rims = find("/SelectionObjects/Car3/Rims");
    // Checks the rim sets up to the chosen one: 0 and 1 hidden, 2 shown.
    for (std::size_t i = 0; i < rims->childCount(); ++i) {
        if (i < 2) {
            EXPECT_FALSE(rims->child(i)->activeSelf()) << i;
        } else if (i == 2) {
            EXPECT_TRUE(rims->child(i)->activeSelf());
        }
    }
}

// Loads the scene once to learn the car's name, acceleration and engine power, stores garage
// choices based on them, then loads it again to see them applied.
TEST_F(CareerLevel, GaragePaintWheelsAndUpgradesReachTheCar) {
    PrefStore::setInt("Vehicle", 1);
    open();
    auto* base = find("/SelectionObjects/Car2")->getComponent<platform::CarController>();
    const float power = base->enginePower;
    auto* garage = find("/SelectionObjects/Car2")->getComponent<CareerCar>();
    // Copied into a string of its own, as it is used to build the keys for the second load.
    const std::string name = garage->vehicleName;
    PrefStore::setInt(name + "-Color-", 2);
    PrefStore::setInt(name + "-Wheel-", 3);
    PrefStore::setInt(name + "-Acceleration-", garage->Acceleration + 20);
    world.engine().loadSceneNow(kLevelScene);
    world.stepFrames(2);
    // Looked up again because the reload replaces the car; the earlier pointers belong to the
    // first scene.
    garage = find("/SelectionObjects/Car2")->getComponent<CareerCar>();
    EXPECT_EQ(garage->Body->drawMaterial().color(), garage->Colors[2]);
    EXPECT_TRUE(find("/SelectionObjects/Car2/Rims/RimSet3")->activeSelf());
    EXPECT_FALSE(find("/SelectionObjects/Car2/Rims/RimSet0")->activeSelf());
    // 20 points of acceleration above the car's own figure give 20 percent more engine power,
    // hence the factor 1.2.
    EXPECT_NEAR(
        find("/SelectionObjects/Car2")->getComponent<platform::CarController>()->enginePower,
        power * 1.2f, 0.01f);
}

} // namespace
