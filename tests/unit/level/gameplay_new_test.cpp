/*
 * Plays attempts of a level in a small generated scene and checks what the controller does to
 * cars, panels, preferences and sounds. The fixture writes the scene files, clears the static
 * signals and loads the level by its build index; a test then raises signals or calls the
 * controller, advances frames or simulated time, and reads the scene back by path. Preferences and
 * statics such as Parking::count outlive a scene, so their values must be set up before a load,
 * while signals meant for the running attempt are raised after it.
 */
#include "level/gameplay_new.h"

#include "ads/ads_manager.h"
#include "garage/store.h"
#include "level_objects/level_signals.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace carpark;
using platform::PrefStore;
using platform::SceneObject;

namespace {

// Levels: three Easy (90 s, 5 gates / 60 s, 3 gates / 30 s, 2 gates) and ten Hard levels.
std::string carJson(int i) {
    // Gravity is off because the scene has no ground: a car stays where the controller puts it,
    // which the position checks rely on.
    return R"({"name":"Car)" + std::to_string(i) + R"(","layer":8,"position":[0,0.5,0],
        "components":[{"type":"RigidBody","useGravity":false},{"type":"BoxCollider"}]})";
}

// Levels start inactive, so one found active was switched on by the controller. The time and gate
// count end up in levelTime() and GameplayNew::chkpoint.
std::string levelJson(const std::string& name, int time, int gates) {
    return R"({"name":")" + name +
           R"(","active":false,"components":[{"type":"LevelStat","leveltime":)" +
           std::to_string(time) + R"(,"chkpoint":)" + std::to_string(gates) + "}]}";
}

// The position tells which marker was used: x carries the list's base plus the index, z is ten
// times the index. Easy index 1 gives x 101 and z 10.
std::string startJson(int i, float x) {
    return R"({"name":"Start)" + std::to_string(i) + R"(","position":[)" + std::to_string(x) +
           R"(,0.5,)" + std::to_string(i * 10) + R"(],"rotation":[0,90,0]})";
}

// Panels that the controller has to open are written with active false, so that seeing them active
// proves something.
std::string uiJson(const std::string& name, const std::string& type, bool active = true) {
    return R"({"name":")" + name + R"(","active":)" + (active ? "true" : "false") +
           R"(,"components":[{"type":")" + type + R"("}]})";
}

// The controller's fields hold absolute scene paths, and the tests look objects up by the same
// paths. Renaming an object means changing its JSON, the field that points to it and the lookups
// together.
std::string levelSceneJson() {
    std::ostringstream s;
    s << R"({"name":"GamePlay","objects":[
      {"name":"Controller","components":[{"type":"AudioSource"},{"type":"GameplayNew",
        "car1":"/Cars/Car1","car2":"/Cars/Car2","car3":"/Cars/Car3","car4":"/Cars/Car4",
        "car5":"/Cars/Car5","activecar":"/Cars/Car1","levels":"/Levels","levelhard":"/LevelsHard",
        "E_lvl_position":"/EasyStarts","H_lvl_position":"/HardStarts","failpanel":"/Canvas/Fail",
        "TimeDisplay":"/Canvas/Time","showcoin":"/Canvas/Coins","showTotalCoins":"/Canvas/Total",
        "pausepanel":"/Canvas/Pause","Completepanel":"/Canvas/Complete","drvpanel":"/Canvas/Drive",
        "counterPanel":"/Canvas/Crash","pic":"/Canvas/Gauge","chktext":"/Canvas/Gates",
        "tutHand":"/Canvas/Hand","controlPanel":"/Canvas/Controls","CollectSFX":"coin",
        "CheckPointSFX":"gate","btn_internerNotConnnect":"/Canvas/Crash/AdContinue",
        "coinContinuButton":"/Canvas/Crash/CoinContinue","last_checkPointPosistion":"/LastGate"}]},
      {"name":"LastGate","position":[7,0.5,-3]},
      {"name":"Cars","children":[)";
    for (int i = 1; i <= 5; ++i) {
        s << (i > 1 ? "," : "") << carJson(i);
    }
    // Order matters: a level number picks its child by position, counted from one, so level 2 is
    // Easy2.
    s << R"(]},{"name":"Levels","children":[)" << levelJson("Easy1", 90, 5) << ","
      << levelJson("Easy2", 60, 3) << "," << levelJson("Easy3", 30, 2) << "]},";
    s << R"({"name":"LevelsHard","children":[)";
    for (int i = 1; i <= 10; ++i) {
        s << (i > 1 ? "," : "") << levelJson("Hard" + std::to_string(i), 120, 4);
    }
    s << R"(]},{"name":"EasyStarts","children":[)";
    // Start markers count from zero while levels count from one, so marker i belongs to level i +
    // 1.
    for (int i = 0; i < 3; ++i) {
        s << (i > 0 ? "," : "") << startJson(i, 100.0f + static_cast<float>(i));
    }
    s << R"(]},{"name":"HardStarts","children":[)";
    for (int i = 0; i < 10; ++i) {
        s << (i > 0 ? "," : "") << startJson(i, 200.0f + static_cast<float>(i));
    }
    // The drive panel is the one panel that starts open. The two continue buttons are active
    // themselves inside the closed crash panel, so they appear as soon as it opens.
    s << R"(]},{"name":"Canvas","components":[{"type":"Canvas"}],"children":[)"
      << uiJson("Time", "Text") << "," << uiJson("Coins", "Text") << "," << uiJson("Total", "Text")
      << "," << uiJson("Gates", "Text") << "," << uiJson("Gauge", "Image") << ","
      << uiJson("Fail", "UiRect", false) << "," << uiJson("Pause", "UiRect", false) << ","
      << uiJson("Complete", "UiRect", false) << "," << uiJson("Drive", "UiRect") << ","
      << uiJson("Hand", "UiRect", false) << "," << uiJson("Controls", "UiRect", false) << ","
      << R"({"name":"Crash","active":false,"children":[)" << uiJson("AdContinue", "Button") << ","
      << uiJson("CoinContinue", "Button") << "]}]}]}";
    return s.str();
}

// The parent folders come first because an output stream does not create them. The temporary
// stream closes at the end of its statement, so the file is complete before anything reads it.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class GameplayNewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A tiny content folder: the level scene and an empty main menu, so that replay, next
        // and home really change scenes.
        const auto& root = content.path();
        // The content root moves to the temporary folder below, so the advert settings have to be
        // copied into it. The folder must exist first, since copy_file does not create it.
        std::filesystem::create_directories(root / "Resources");
        std::filesystem::copy_file(testsupport::contentRoot() / "Resources/ads.json",
                                   root / "Resources/ads.json");
        writeFile(root / "scenes/menu.json", R"({"name":"MainMenu","objects":[]})");
        writeFile(root / "scenes/level.json", levelSceneJson());
        // The order sets the build indexes: the menu is 0 and the level is 1, the number
        // startLevel loads.
        writeFile(root / "builds/test.json", R"({"scenes":[
            {"name":"MainMenu","file":"scenes/menu.json"},
            {"name":"GamePlay","file":"scenes/level.json"}]})");
        platform::Resources::setContentRoot(root);
        ASSERT_TRUE(platform::Scenes::loadBuildList(root / "builds/test.json"));

        audio = std::make_shared<platform::RecordingAudioBackend>();
        platform::Audio::setBackend(audio);
        platform::App::setReachability(platform::Reachability::ViaLocalAreaNetwork);
        // These statics live as long as the test program, so a value left by one test would
        // otherwise count in the next.
        Checkpoint::count = 0;
        CollectCoin::count = 0;
        Parking::count = false;
        FailGame::count = false;
        GameplayNew::chkpoint = 0;
        GameplayNew::isNext = false;
        GameplayNew::isPaused = false;
        Store::lastCount = 0;
        Store::instance.reset();
        // Marks the hand hint as already shown; the test for the hint deletes the key to bring it
        // back.
        PrefStore::setInt("TutHand", 1);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the root no longer points
        // into the temporary folder when content goes.
        platform::Resources::setContentRoot(testsupport::contentRoot());
        platform::Audio::setBackend(nullptr);
    }

    /// Loads the level scene and runs its first frame (start and the first steps).
    GameplayNew& startLevel(int difficulty, int level) {
        // Both preferences must be written before the load, as the controller picks its level
        // during the first frame. Difficulties other than 2 store the level under the Easy key,
        // including values such as 0 or 5 that name no list.
        PrefStore::setInt("Difficulty", difficulty);
        PrefStore::setInt(difficulty == 2 ? "CurrentLevel_Hard" : "CurrentLevel_Easy", level);
        EXPECT_TRUE(world.engine().loadSceneNow(1));
        // The gauge has to be empty before the first step, or the count of a hundred filling steps
        // would not hold.
        gauge()->setFillAmount(0);
        world.stepFrames(1);
        // The reference is good for this scene only; after a replay or another load, fetch the
        // controller again.
        return controller();
    }

    // There is no null check, so call this only while the level scene is the active one; the main
    // menu has no controller.
    GameplayNew& controller() { return *find("/Controller")->getComponent<GameplayNew>(); }
    // Inactive objects are found too, which lets the tests look at closed panels and unused
    // levels.
    SceneObject* find(std::string_view path) { return platform::Scenes::active().findPath(path); }
    std::string text(std::string_view path) {
        return find(path)->getComponent<platform::Text>()->text;
    }
    // Reads the object's own flag and not its parents': a button in the closed crash panel still
    // reads as active.
    bool active(std::string_view path) { return find(path)->activeSelf(); }
    platform::Image* gauge() { return find("/Canvas/Gauge")->getComponent<platform::Image>(); }
    platform::RigidBody* body(int car) {
        return find("/Cars/Car" + std::to_string(car))->getComponent<platform::RigidBody>();
    }
    // The total keeps growing over attempts, so compare it with a value taken earlier in the test.
    int videoRequests() { return AdsManager::Instance().videoRequests(); }

    testsupport::TestWorld world;
    testsupport::TempDir content;
    std::shared_ptr<platform::RecordingAudioBackend> audio;
};

TEST_F(GameplayNewTest, StartActivatesTheChosenEasyLevelAndPlacesTheCar) {
    // The store's choice counts from zero while the car names count from one, so 2 selects Car3.
    Store::lastCount = 2;
    GameplayNew& c = startLevel(1, 2);

    EXPECT_EQ(GameplayNew::instance.get(), &c);
    EXPECT_EQ(c.activecar.get(), find("/Cars/Car3"));
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(active("/Cars/Car" + std::to_string(i)), i == 3) << "car " << i;
    }
    EXPECT_TRUE(active("/Levels/Easy2"));
    EXPECT_FALSE(active("/Levels/Easy1"));
    EXPECT_FALSE(active("/Levels/Easy3"));
    EXPECT_EQ(c.activeLevel(), find("/Levels/Easy2"));
    platform::Vec3 p = find("/Cars/Car3")->transform().position();
    // Level 2 uses marker index 1: x is 100 + 1 and z is 1 * 10.
    EXPECT_NEAR(p.x, 101.0f, 1e-3f);
    EXPECT_NEAR(p.z, 10.0f, 1e-3f);
    EXPECT_NEAR(find("/Cars/Car3")->transform().eulerAngles().y, 90.0f, 0.1f);
    EXPECT_EQ(c.levelTime(), 60);
    EXPECT_EQ(GameplayNew::chkpoint, 3);
    // The first second is taken off at once: a 60 s level shows 00:59 after its first frame, while
    // levelTime() keeps the full 60.
    EXPECT_EQ(text("/Canvas/Time"), "00:59");
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
}

TEST_F(GameplayNewTest, StartActivatesTheChosenHardLevel) {
    startLevel(2, 10);
    EXPECT_TRUE(active("/LevelsHard/Hard10"));
    // Level 10 uses marker index 9, so x is 200 + 9.
    EXPECT_NEAR(find("/Cars/Car1")->transform().position().x, 209.0f, 1e-3f);
    EXPECT_EQ(GameplayNew::chkpoint, 4);
    EXPECT_EQ(text("/Canvas/Time"), "01:59");
}

TEST_F(GameplayNewTest, WithoutAStoreTheLevelDrivesCarOne) {
    GameplayNew& c = startLevel(1, 1);
    EXPECT_EQ(c.activecar.get(), find("/Cars/Car1"));
    EXPECT_TRUE(active("/Cars/Car1"));
    EXPECT_FALSE(active("/Cars/Car2"));
}

TEST_F(GameplayNewTest, ADifficultyOrLevelThatNamesNoLevelLeavesTheControllerIdle) {
    struct Case {
        int difficulty, level;
    };
    // Difficulties 0 and 3 have no list of levels. The others fall outside their list: Easy holds
    // levels 1 to 3, Hard 1 to 10.
    const Case cases[] = {{0, 1}, {3, 1}, {1, 0}, {1, 4}, {1, -2}, {2, 11}};
    for (const Case& k : cases) {
        SCOPED_TRACE("difficulty " + std::to_string(k.difficulty) + " level " +
                     std::to_string(k.level));
        // A marker value: it must still be there after the start, which shows that no level's gate
        // count was written over it.
        GameplayNew::chkpoint = 42;
        Checkpoint::count = 0;
        GameplayNew& c = startLevel(k.difficulty, k.level);
        EXPECT_EQ(c.activeLevel(), nullptr);
        // The car keeps its x of 0 from the scene; a start marker would have put it at 100 or
        // more.
        EXPECT_EQ(find("/Cars/Car1")->transform().position().x, 0.0f);
        EXPECT_EQ(text("/Canvas/Time"), "");
        EXPECT_EQ(GameplayNew::chkpoint, 42);
        world.stepFrames(2);
        // The step polling still runs.
        EXPECT_EQ(text("/Canvas/Gates"), "0/42");
        // An idle controller must not count down. A level with zero time fails within two frames,
        // so two seconds would be plenty to show a stray countdown.
        world.runFor(2.0);
        EXPECT_FALSE(active("/Canvas/Fail"));
    }
}

TEST_F(GameplayNewTest, HandHintShowsOnceForSevenSeconds) {
    PrefStore::deleteKey("TutHand");
    startLevel(1, 1);
    EXPECT_TRUE(active("/Canvas/Hand"));
    EXPECT_EQ(PrefStore::getInt("TutHand"), 1);
    // 6.8 s ends just short of the seven seconds, and the further 0.4 s passes them.
    world.runFor(6.8);
    EXPECT_TRUE(active("/Canvas/Hand"));
    world.runFor(0.4);
    EXPECT_FALSE(active("/Canvas/Hand"));

    // The next attempt never shows it.
    startLevel(1, 1);
    EXPECT_FALSE(active("/Canvas/Hand"));
}

TEST_F(GameplayNewTest, ControlSchemeIsAppliedEveryStepFromExactTexts) {
    using platform::MobileControlType;
    using platform::VehicleSettings;
    // Starts from another scheme, so that finding GyroTilt afterwards is the controller's doing.
    VehicleSettings::setMobileControlType(MobileControlType::TouchButtons);
    PrefStore::setString("Control", "Tilt");
    GameplayNew& c = startLevel(1, 1);
    EXPECT_EQ(VehicleSettings::mobileControlType(), MobileControlType::GyroTilt);

    // The call stores the preference; the steps that follow carry it over to the vehicle settings.
    c.steeringControl();
    EXPECT_EQ(PrefStore::getString("Control"), "Steering");
    world.stepFrames(2);
    EXPECT_EQ(VehicleSettings::mobileControlType(), MobileControlType::SteeringWheel);

    c.buttonsControl();
    world.stepFrames(2);
    EXPECT_EQ(VehicleSettings::mobileControlType(), MobileControlType::TouchButtons);

    // Lower case matches no scheme, so the one applied last, the touch buttons, stays in force.
    PrefStore::setString("Control", "tilt");
    world.stepFrames(2);
    EXPECT_EQ(VehicleSettings::mobileControlType(), MobileControlType::TouchButtons);
}

TEST_F(GameplayNewTest, CountdownReachesZeroAndThenOpensTheFailPanel) {
    startLevel(1, 1); // 90 s
    EXPECT_EQ(text("/Canvas/Time"), "01:29");
    // The display starts at 89 and 29 whole seconds pass, which leaves 60. After 89.5 s in all, 89
    // have passed and it reads zero.
    world.runFor(29.5);
    EXPECT_EQ(text("/Canvas/Time"), "01:00");
    world.runFor(60.0); // 89.5 s
    EXPECT_EQ(text("/Canvas/Time"), "00:00");
    // Showing zero is not yet failing: the panel opens one tick later, at 90 s, so the player gets
    // the level's full time.
    EXPECT_FALSE(active("/Canvas/Fail"));
    EXPECT_FALSE(body(1)->isKinematic());
    world.runFor(0.6); // 90.1 s
    EXPECT_TRUE(active("/Canvas/Fail"));
    EXPECT_FALSE(active("/Canvas/Drive"));
    EXPECT_TRUE(body(1)->isKinematic());
}

TEST_F(GameplayNewTest, ZeroTimeFailsOnTheNextStep) {
    std::string scene = levelSceneJson();
    // The 14 characters replaced are the quoted key, the colon and the two digits. Only Easy3 has
    // a time of 30, so the first match is the right one, and the file must be rewritten before
    // startLevel reads it.
    scene.replace(scene.find("\"leveltime\":30"), 14, "\"leveltime\":0");
    writeFile(content.path() / "scenes/level.json", scene);
    startLevel(1, 3);
    EXPECT_EQ(text("/Canvas/Time"), "00:00");
    world.stepFrames(2);
    EXPECT_TRUE(active("/Canvas/Fail"));
}

TEST_F(GameplayNewTest, HudShowsGatesCoinsAndWallet) {
    PrefStore::setInt("TotalCoins", 740);
    startLevel(1, 1);
    Checkpoint::count = 3;
    CollectCoin::count = 100;
    // The HUD is refreshed by polling, so changed counts need some frames to reach the texts.
    world.stepFrames(3);
    EXPECT_EQ(text("/Canvas/Gates"), "3/5");
    EXPECT_EQ(text("/Canvas/Coins"), "100");
    EXPECT_EQ(text("/Canvas/Total"), "740");
}

TEST_F(GameplayNewTest, OneAdvertPerAttemptAndAReplayAsksAgain) {
    GameplayNew& c = startLevel(1, 1);
    int before = videoRequests();
    c.Pause();
    EXPECT_EQ(videoRequests(), before + 1);
    c.Resume();
    c.Pause();
    c.LevelComplete();
    // The first pause used up this attempt's advert, so neither the second pause nor the
    // completion asks for another.
    EXPECT_EQ(videoRequests(), before + 1);
    EXPECT_FALSE(c.adPending());

    c.Replay();
    // The scene change takes effect in the frames after the call. The old controller belongs to
    // the scene that is left, hence the fresh lookup below.
    world.stepFrames(2);
    GameplayNew& again = controller();
    EXPECT_EQ(platform::Scenes::active().name(), "GamePlay");
    EXPECT_TRUE(again.adPending());
    again.LevelComplete();
    EXPECT_EQ(videoRequests(), before + 2);
}

TEST_F(GameplayNewTest, AdvertGateWritesTheLogLine) {
    GameplayNew& c = startLevel(1, 1);
    // Recording begins after the start, so only lines written by the two calls below are counted.
    testsupport::LogRecorder log;
    c.adShow();
    c.adShow();
    int lines = 0;
    for (auto& [level, line] : log.lines) {
        lines += line == "ad show" ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
}

TEST_F(GameplayNewTest, CrashPanelButtonsFollowNetworkAndWallet) {
    struct Case {
        int coins;
        platform::Reachability net;
        bool adButton, coinButton;
    };
    // The coin button turns on at exactly 500 coins, with 499 just below. The advert button
    // depends on the network alone, and a carrier connection counts as online.
    const Case cases[] = {
        {499, platform::Reachability::NotReachable, false, false},
        {500, platform::Reachability::ViaLocalAreaNetwork, true, true},
        {500, platform::Reachability::NotReachable, false, true},
        {0, platform::Reachability::ViaCarrierNetwork, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.coins);
        PrefStore::setInt("TotalCoins", k.coins);
        platform::App::setReachability(k.net);
        startLevel(1, 1);
        FailGame::count = true;
        world.stepFrames(3);
        EXPECT_TRUE(active("/Canvas/Crash"));
        EXPECT_FALSE(active("/Canvas/Drive"));
        // Opening the panel uses up the signal; left set, it would ask for the panel again on a
        // later step.
        EXPECT_FALSE(FailGame::count);
        // Unlike parking or running out of time, a crash does not freeze the car's body.
        EXPECT_FALSE(body(1)->isKinematic());
        EXPECT_EQ(find("/Canvas/Crash/AdContinue")->getComponent<platform::Button>()->interactable,
                  k.adButton);
        EXPECT_EQ(
            find("/Canvas/Crash/CoinContinue")->getComponent<platform::Button>()->interactable,
            k.coinButton);
    }
}

TEST_F(GameplayNewTest, PaidContinueChargesAndMovesToTheLastGate) {
    // Exactly the price of a continue, so the wallet must end at 500 - 500 = 0.
    PrefStore::setInt("TotalCoins", 500);
    GameplayNew& c = startLevel(1, 1);
    FailGame::count = true;
    world.stepFrames(2);
    c.setLastPosition();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 0);
    platform::Vec3 p = find("/Cars/Car1")->transform().position();
    EXPECT_NEAR(p.x, 7.0f, 1e-3f);
    EXPECT_NEAR(p.z, -3.0f, 1e-3f);
    EXPECT_FALSE(active("/Canvas/Crash"));
    EXPECT_TRUE(active("/Canvas/Drive"));
}

TEST_F(GameplayNewTest, ScrapesWhileTheCrashPanelIsOpenDoNotReopenItAfterAContinue) {
    PrefStore::setInt("TotalCoins", 500);
    GameplayNew& c = startLevel(1, 1);
    FailGame::count = true;
    world.stepFrames(2);
    ASSERT_TRUE(active("/Canvas/Crash"));
    // No frame runs between this signal and the continue, so the polling has no chance to clear it
    // first. If it survived, the next step would reopen the panel over the moved car.
    FailGame::count = true; // the car still grinds along the cone it hit
    c.setLastPosition();
    world.stepFrames(2);
    EXPECT_FALSE(active("/Canvas/Crash"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 0);
}

TEST_F(GameplayNewTest, PaidContinueWithoutEnoughCoinsChargesNothingAndStays) {
    PrefStore::setInt("TotalCoins", 499);
    GameplayNew& c = startLevel(1, 1);
    platform::Vec3 before = find("/Cars/Car1")->transform().position();
    FailGame::count = true;
    world.stepFrames(2);
    c.setLastPosition();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 499);
    // An exact comparison works although two frames have passed, because without gravity nothing
    // moves the car.
    EXPECT_EQ(find("/Cars/Car1")->transform().position(), before);
    EXPECT_TRUE(active("/Canvas/Crash"));
}

TEST_F(GameplayNewTest, FreeContinueMovesWithoutCharging) {
    PrefStore::setInt("TotalCoins", 80);
    GameplayNew& c = startLevel(1, 1);
    // With 80 coins the paid continue would refuse, so the move can only come from the free one,
    // which works without a crash panel being open.
    c.Position_On_Ad();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 80);
    EXPECT_NEAR(find("/Cars/Car1")->transform().position().x, 7.0f, 1e-3f);
    EXPECT_TRUE(active("/Canvas/Drive"));
}

TEST_F(GameplayNewTest, ParkedCarFreezesFillsInHundredStepsAndCompletes) {
    GameplayNew& c = startLevel(1, 3);
    int adsBefore = videoRequests();
    // Raised after the start, because starting a level drops a parked signal that is already set.
    Parking::count = true;
    // Calling onStep directly counts the steps exactly, whatever the frame rate. This is call 1,
    // the loop makes calls 2 to 99, and the one after it is the hundredth.
    c.onStep();
    EXPECT_TRUE(body(1)->isKinematic());
    for (int i = 2; i <= 99; ++i) {
        c.onStep();
    }
    EXPECT_LT(gauge()->fillAmount(), 1.0f);
    c.onStep();
    EXPECT_EQ(gauge()->fillAmount(), 1.0f);

    // Completion comes about 1.5 s after the gauge is full: nothing at 1.4 s, everything at 1.6 s.
    world.runFor(1.4);
    EXPECT_FALSE(active("/Canvas/Complete"));
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 0);
    world.runFor(0.2);
    EXPECT_TRUE(active("/Canvas/Complete"));
    EXPECT_FALSE(active("/Canvas/Drive"));
    EXPECT_FALSE(Parking::count);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 1);
    EXPECT_EQ(videoRequests(), adsBefore + 1);
    EXPECT_EQ(gauge()->fillAmount(), 1.0f);
}

TEST_F(GameplayNewTest, AParkedSignalLeftByAnEarlierAttemptDoesNotCompleteTheNext) {
    // The car touched the bay and the player left before the completion.
    Parking::count = true;
    // Five seconds would be enough for the gauge to fill and the level to complete if the old
    // signal still counted.
    startLevel(1, 2);
    world.runFor(5.0);
    EXPECT_FALSE(active("/Canvas/Complete"));
    EXPECT_FALSE(body(1)->isKinematic());
    EXPECT_EQ(gauge()->fillAmount(), 0.0f);
    EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Easy_Done2"));
}

TEST_F(GameplayNewTest, TimeOverAfterParkingDoesNothing) {
    // Easy 3 has 30 s. Parked once the gauge is filling, and again once complete.
    for (double parkAt : {28.5, 5.0}) {
        SCOPED_TRACE(parkAt);
        GameplayNew& c = startLevel(1, 3);
        int adsBefore = videoRequests();
        world.runFor(parkAt);
        Parking::count = true;
        world.runFor(40.0);
        EXPECT_TRUE(active("/Canvas/Complete"));
        EXPECT_FALSE(active("/Canvas/Fail"));
        EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 1);
        EXPECT_EQ(videoRequests(), adsBefore + 1);
        EXPECT_EQ(&c, &controller());
        // Removes the progress written in this pass, so the next one has to write it itself.
        PrefStore::deleteKey("CurrentLevel_Easy_Done3");
    }
}

TEST_F(GameplayNewTest, TimeOverStillFailsBehindTheCrashPanel) {
    startLevel(1, 3);
    FailGame::count = true;
    // The countdown goes on behind the open crash panel, and 31 s takes it past the level's 30 s.
    world.runFor(31.0);
    EXPECT_TRUE(active("/Canvas/Crash"));
    EXPECT_TRUE(active("/Canvas/Fail"));
    EXPECT_TRUE(body(1)->isKinematic());
}

TEST_F(GameplayNewTest, CompletingALevelPastNineWritesNoProgress) {
    GameplayNew& c = startLevel(2, 10);
    c.LevelComplete();
    for (int n = 0; n <= 10; ++n) {
        EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Hard_Done" + std::to_string(n)));
    }
    EXPECT_FALSE(PrefStore::hasKey("CurrentLevel_Hard_Done10"));
    // The level number is read again on completion: the scene still runs level 10, yet progress is
    // now written for 9.
    PrefStore::setInt("CurrentLevel_Hard", 9);
    c.LevelComplete();
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Hard_Done9"), 1);
}

TEST_F(GameplayNewTest, PauseSlowsTimeAndResumeRestoresIt) {
    GameplayNew& c = startLevel(1, 1);
    c.Pause();
    // Time is slowed to a ten-thousandth and not stopped, so the scale never reaches zero here.
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 0.0001f);
    EXPECT_TRUE(active("/Canvas/Pause"));
    EXPECT_FALSE(active("/Canvas/Drive"));
    EXPECT_TRUE(GameplayNew::isPaused);
    c.Resume();
    EXPECT_FLOAT_EQ(platform::Time::timeScale(), 1.0f);
    EXPECT_FALSE(active("/Canvas/Pause"));
    EXPECT_TRUE(active("/Canvas/Drive"));
    // Resume leaves the flag set; Next clears it, as the following test checks.
    EXPECT_TRUE(GameplayNew::isPaused);
}

TEST_F(GameplayNewTest, NextRecordsTheDifficultyAndOpensTheMainMenu) {
    struct Case {
        int difficulty;
        int panelNext;
    };
    // Difficulty 5 names no list, so the marker 77 must survive. Pause and Next still have to work
    // on a controller without a level.
    for (Case k : {Case{1, 1}, Case{2, 2}, Case{5, 77}}) {
        SCOPED_TRACE(k.difficulty);
        PrefStore::setInt("Panel_Next", 77);
        GameplayNew& c = startLevel(k.difficulty, 1);
        c.Pause();
        c.Next();
        EXPECT_TRUE(GameplayNew::isNext);
        EXPECT_FALSE(GameplayNew::isPaused);
        EXPECT_EQ(PrefStore::getInt("Panel_Next"), k.panelNext);
        world.stepFrames(2);
        EXPECT_EQ(platform::Scenes::active().name(), "MainMenu");
    }
}

TEST_F(GameplayNewTest, HomeKeepsThePausedFlag) {
    GameplayNew& c = startLevel(1, 1);
    c.Pause();
    c.Home();
    world.stepFrames(2);
    EXPECT_EQ(platform::Scenes::active().name(), "MainMenu");
    // Home differs from Next here, which clears the flag on its way to the same menu.
    EXPECT_TRUE(GameplayNew::isPaused);
}

TEST_F(GameplayNewTest, ControlPanelOpensAndCloses) {
    GameplayNew& c = startLevel(1, 1);
    c.controlOn();
    EXPECT_TRUE(active("/Canvas/Controls"));
    c.controlCanel();
    EXPECT_FALSE(active("/Canvas/Controls"));
    c.controlOn();
    // Choosing a scheme closes the panel as well, so no separate cancel is needed.
    c.tiltControl();
    EXPECT_FALSE(active("/Canvas/Controls"));
    EXPECT_EQ(PrefStore::getString("Control"), "Tilt");
}

TEST_F(GameplayNewTest, GateAndCoinSoundsPlayOnTheControllersSource) {
    GameplayNew& c = startLevel(1, 1);
    // Drops whatever played during the start, so entries 0 and 1 belong to the two calls below.
    // The clip names come from the controller's fields in the scene JSON.
    audio->plays.clear();
    c.CollectCheckPoint();
    c.CollectSound();
    ASSERT_EQ(audio->plays.size(), 2u);
    EXPECT_EQ(audio->plays[0].clip, "gate");
    EXPECT_EQ(audio->plays[1].clip, "coin");
}

} // namespace
