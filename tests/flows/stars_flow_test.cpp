// Stars in both flows on the shipped content: a parked level's results on its complete panel,
// the record kept and shown on the level page and the main menu's total, a better record never
// lowered, and a store written before there were records loading with all its progress.
#include "career_fixture.h"
#include "flow_fixture.h"

#include "level/countdown_text.h"
#include "level/gameplay.h"
#include "level/level_score.h"
#include "level/level_stars.h"
#include "level_objects/precise_parking.h"
#include "platform/autopilot.h"
#include "platform/physics.h"
#include "platform/vehicle.h"

#include <filesystem>

using platform::PrefStore;
using platform::SceneObject;

namespace flows {
namespace {

// Plays a level in each of two flows through the real screens, then follows its result outwards:
// the result panel, the record in PrefStore, the level page, and the star total on the main menu.
// The expected texts are mostly built from the live result with the game's own formatting
// functions, so retuning a level does not break them. DifficultyStars lets the autopilot drive the
// car in, while CareerStars places the car and calls the bay's handler itself. Stars are counted
// by exact colour, so kLit must equal the tint the game gives a lit star.
constexpr platform::Color kLit{1.0f, 0.8f, 0.2f, 1.0f};

/// How many of the three stars under path are lit.
int litStars(FlowFixture& f, const std::string& path) {
    int lit = 0;
    for (int i = 1; i <= 3; ++i) {
        SceneObject* star = platform::Scenes::active().findPath(path + "/Star" + std::to_string(i));
        EXPECT_NE(star, nullptr) << path;
        auto* image = star ? star->getComponent<platform::Image>() : nullptr;
        // A star with no image, or with a tint even slightly off kLit, counts as unlit.
        lit += image && image->color == kLit ? 1 : 0;
    }
    (void)f;
    return lit;
}

class DifficultyStars : public DifficultyFlow {
  protected:
    /// Easy 3 parked by its own autopilot, up to the complete panel.
    void parkEasyThree() {
        playLevel(true, 3);
        SceneObject* holder = find("/EasyLevels/Level3/Autopilot");
        ASSERT_NE(holder, nullptr);
        auto* pilot = holder->getComponent<platform::Autopilot>();
        // The car is assigned before the pilot is enabled, so its first step already has something
        // to drive.
        pilot->car = game().activecar->getComponent<platform::CarController>();
        pilot->setEnabled(true);
        // The limit turns a pilot that never parks into a failure instead of an endless run.
        ASSERT_TRUE(runUntil([&] { return shown(kComplete); }, 60.0)) << "Easy 3 not parked";
        ASSERT_TRUE(game().result().has_value());
    }
    static constexpr const char* kComplete = "/HUD/CompletePanel";
    static constexpr const char* kResults = "/HUD/CompletePanel/Box/Results";
    static constexpr const char* kBadge = "/Canvas/EasyLevelPanel/Page1/Level3";
};

TEST_F(DifficultyStars, AParkShowsItsResultsAndTheRecordReachesTheLevelPageAndTheTotal) {
    parkEasyThree();
    const carpark::LevelResult r = *game().result();
    // The bars come from the level itself, so the expected stars follow its settings rather than a
    // number fixed here.
    const carpark::StarThresholds bars =
        game().activeLevel()->getComponent<carpark::LevelStars>()->thresholds();
    const int stars = game().earnedStars();
    EXPECT_EQ(stars, carpark::starsFor(r, bars));
    EXPECT_GT(r.timeLeft, 0);
    EXPECT_EQ(r.hits, 0);
    EXPECT_GT(r.precision, 0.5f) << "the autopilot parks well";

    const std::string k = kResults;
    EXPECT_EQ(text(k + "/TimeLeft/Value"), carpark::countdownText(r.timeLeft));
    EXPECT_EQ(text(k + "/Coins/Value"), "+" + std::to_string(carpark::CollectCoin::count));
    EXPECT_EQ(text(k + "/Hits/Value"), "0");
    EXPECT_EQ(text(k + "/Precision/Value"), carpark::percentText(r.precision));
    EXPECT_EQ(text(k + "/NextStar"), carpark::nextStarText(r, bars));
    EXPECT_EQ(litStars(*this, k + "/Stars"), stars);

    EXPECT_EQ(PrefStore::getInt("cp.stars.easy.3"), stars);
    const int tenths = PrefStore::getInt("cp.time.easy.3");
    // The record holds whole tenths of a second. A run of 12.37 s may be stored as 123 or 124, at
    // most 0.1 away either way, and 0.11 allows for both.
    EXPECT_NEAR(tenths / 10.0, r.seconds, 0.11);

    press("/HUD/CompletePanel/Box/NextButton");
    ASSERT_TRUE(shown("/Canvas/EasyLevelPanel"));
    EXPECT_EQ(litStars(*this, std::string(kBadge) + "/Stars"), stars);
    // Integer division and remainder split the tenths: 123 gives "BEST 12.3 s".
    EXPECT_EQ(text(std::string(kBadge) + "/Best"),
              "BEST " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s");
    // Level 2 was not parked here, so its badge shows that the record went to level 3 alone.
    EXPECT_EQ(litStars(*this, "/Canvas/EasyLevelPanel/Page1/Level2/Stars"), 0);
    EXPECT_EQ(text("/Canvas/EasyLevelPanel/Page1/Level2/Best"), "");

    press("/Canvas/EasyLevelPanel/BackButton");
    press("/Canvas/ModePanel/BackButton");
    press("/Canvas/CarPanel/BackButton");
    // The total equals this one level's stars because no other record was written.
    EXPECT_EQ(text("/Canvas/MainPanel/StarBar/Total"), std::to_string(stars) + " / 54 stars");
}

TEST_F(DifficultyStars, AWorseRunLeavesABetterRecordAsItIs) {
    // The better record has to be in place before the park, since finishing the level is what
    // could overwrite it.
    PrefStore::setInt("cp.stars.easy.3", 3);
    PrefStore::setInt("cp.time.easy.3", 20); // 2.0 s: faster than anyone drives it
    parkEasyThree();
    world.reopenStore(); // what was committed
    EXPECT_EQ(PrefStore::getInt("cp.stars.easy.3"), 3);
    EXPECT_EQ(PrefStore::getInt("cp.time.easy.3"), 20);
    // The panel shows this run's own stars, not the record.
    EXPECT_EQ(litStars(*this, std::string(kResults) + "/Stars"), game().earnedStars());
}

/// The store a player has from before records existed, as the game wrote it then: Easy 1
/// done, 600 coins, the career's first 100.
void loadOldStore(testsupport::TestWorld& world) {
    // The store is closed before its file is replaced, and opened again only once the old one is
    // in place.
    PrefStore::close();
    const auto fixture = testsupport::contentRoot() / ".." / "tests" / "flows" / "data" /
                         "progress_before_records.db";
    const auto file = world.dataDir().path() / "prefs.db";
    // copy_file fails when the target exists, so the current file goes first. Working on a copy
    // keeps the fixture unchanged.
    std::filesystem::remove(file);
    ASSERT_TRUE(std::filesystem::copy_file(fixture, file));
    ASSERT_TRUE(PrefStore::open(file));
}

TEST_F(DifficultyStars, AStoreFromBeforeRecordsLoadsWithAllItsProgress) {
    loadOldStore(world);
    const std::pair<const char*, int> before[] = {
        {"TotalCoins", 600}, {"WelcomeReward", 1},     {"CurrentLevel_Easy_Done1", 1},
        {"Difficulty", 1},   {"CurrentLevel_Easy", 1}, {"Panel_Next", 1},
        {"TutHand", 1},      {"Coins", 100},           {"RemoveAds", 0}};
    for (const auto& [key, value] : before) {
        // The fallback of -1 tells a missing key from a stored 0, which matters for RemoveAds.
        // Checking before the menu opens separates a wrong fixture from a menu that changes
        // values.
        ASSERT_EQ(PrefStore::getInt(key, -1), value) << key << " in the old store";
    }
    open("MainMenu");
    EXPECT_FALSE(shown("/Canvas/WelcomePanel")) << "the bonus was granted long ago";
    EXPECT_EQ(text("/Canvas/MainPanel/CoinBar/Coins"), "600");
    EXPECT_EQ(text("/Canvas/MainPanel/StarBar/Total"), "0 / 54 stars");
    press("/Canvas/MainPanel/PlayButton");
    press("/Canvas/CarPanel/SelectButton");
    press("/Canvas/ModePanel/EasyButton");
    // Level 1 stays done; it has no stars or time until it is parked again.
    EXPECT_FALSE(shown("/Canvas/EasyLevelPanel/Page1/Level1/Mark1"));
    EXPECT_TRUE(shown("/Canvas/EasyLevelPanel/Page1/Level2/Mark2"));
    EXPECT_EQ(litStars(*this, "/Canvas/EasyLevelPanel/Page1/Level1/Stars"), 0);
    EXPECT_EQ(text("/Canvas/EasyLevelPanel/Page1/Level1/Best"), "");
    for (const auto& [key, value] : before) {
        // The same list again: walking through the menus must not have rewritten or dropped any of
        // these values.
        EXPECT_EQ(PrefStore::getInt(key, -1), value) << key << " after the menu";
    }
    EXPECT_EQ(PrefStore::getString("Control"), "Button");
}

class CareerStars : public CareerFlow {
  protected:
    // Needs an open career level, because the car is reached through GamePlay::instance.
    SceneObject& car() { return *carpark::GamePlay::instance->activecar; }
    /// Stands the car still on the bay's axis, dist metres from its pivot, lined up.
    void parkAt(float dist) {
        SceneObject& bay = *find("/Levels/Level1")->findChild("Bay");
        bay.getComponent<platform::Collider>()->setEnabled(true);
        // The offset runs only along the bay's forward axis, so there is no sideways error and
        // dist alone sets how far off the park is.
        car().transform().setPosition(bay.transform().position() +
                                      bay.transform().forward() * dist);
        car().transform().setEulerAngles({0, bay.transform().eulerAngles().y, 0});
        // The body is synced after both position and rotation are set, so physics takes over the
        // final pose; zero velocity makes the car count as standing still.
        if (auto* body = car().getComponent<platform::RigidBody>()) {
            body->setVelocity({0, 0, 0});
            body->syncFromTransform();
        }
        // The handler is called directly, with no physics step in between, so this single call
        // must complete the park.
        bay.getComponent<carpark::PreciseParking>()->onTriggerStay(
            *car().getComponent<platform::Collider>());
    }
};

TEST_F(CareerStars, AGradedParkShowsItsResultsAndTheCareerPagesShowTheRecord) {
    // These choices and the 120 coins are stored before the level opens, so that it starts from
    // them.
    PrefStore::setString("Mode", "Career");
    PrefStore::setString("Level", "1");
    PrefStore::setString("Tutorial", "Watch");
    PrefStore::setInt("Coins", 120);
    openIndex(1);
    ASSERT_TRUE(carpark::GamePlay::instance);
    world.runFor(3.0);
    parkAt(1.0f); // 0.75 + 1.0 of 2
    ASSERT_TRUE(shown("/HUD/Complete"));
    carpark::GamePlay& game = *carpark::GamePlay::instance;
    ASSERT_TRUE(game.result().has_value());
    const carpark::LevelResult r = *game.result();
    // (0.75 + 1.0) / 2 = 0.875, with a little room for float error.
    EXPECT_NEAR(r.precision, 0.875f, 0.01f);
    // The time left is added to the wallet, the sum is doubled, and the starting 120 is taken off
    // to leave the gain. With 50 left: 2 * 170 - 120 = 220. Despite its name, timepassed holds the
    // time left, as the TimeLeft check below shows.
    EXPECT_EQ(r.coins, 2 * (120 + game.timepassed) - 120);
    const std::string k = "/HUD/Complete/Box/Results";
    EXPECT_EQ(text(k + "/Precision/Value"), carpark::percentText(r.precision));
    EXPECT_EQ(text(k + "/Coins/Value"), "+" + std::to_string(r.coins));
    EXPECT_EQ(text(k + "/TimeLeft/Value"), carpark::countdownText(game.timepassed));
    EXPECT_EQ(litStars(*this, k + "/Stars"), game.earnedStars());
    EXPECT_EQ(game.earnedStars(), 3) << "an early, straight park with no hits";
    EXPECT_EQ(PrefStore::getInt("cp.stars.career.1"), 3);
    // More than 30 tenths, because the level ran for 3 seconds before the park.
    EXPECT_GT(PrefStore::getInt("cp.time.career.1"), 30);

    openMenu();
    // 42 is three stars for each of the 14 career levels.
    EXPECT_EQ(text("/UI/MainMenu/StarBar/Total"), "3 / 42 stars");
    press("/UI/MainMenu/Play");
    press("/UI/CarSelection/Select");
    press("/UI/ModeSelection/Career");
    ASSERT_TRUE(shown("/UI/LevelSelection"));
    EXPECT_EQ(litStars(*this, "/UI/LevelSelection/Page1/1/Stars"), 3);
    EXPECT_NE(text("/UI/LevelSelection/Page1/1/Best"), "");
    // A level never parked shows no stars under its padlock.
    EXPECT_FALSE(shown("/UI/LevelSelection/Page1/2/Stars"));
}

} // namespace
} // namespace flows
