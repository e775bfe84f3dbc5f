// Attempts recorded and played again on the shipped levels: the replay ends in the same world,
// headless in-process and through `carpark replay`; "Watch replay" plays it in the level and
// leaves the store as it was; the best attempt is kept and drives the ghost car.
#include "career_fixture.h"
#include "flow_fixture.h"

#include "app/level_flow.h"
#include "level/gameplay.h"
#include "level/ghost_car.h"
#include "level/replay_attempt.h"
#include "platform/autopilot.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/replay_system.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using carpark::GameplayNew;
using platform::PrefStore;
using platform::SceneObject;
namespace replay = carpark::replay;

namespace flows {
namespace {

constexpr const char* kComplete = "/HUD/CompletePanel";
constexpr const char* kCrash = "/HUD/CrashPanel";
constexpr const char* kFail = "/HUD/FailPanel";

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

struct ProgramRun {
    int status = -1;
    std::string out;
};

// The program itself, as a player or a test script runs it.
ProgramRun carparkReplay(const std::filesystem::path& file) {
    ProgramRun r;
    std::string command = std::string("'") + CARPARK_BIN + "' replay '" + file.string() +
                          "' --content '" + testsupport::contentRoot().string() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        return r;
    }
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), p)) {
        r.out += buf.data();
    }
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// "Watch replay" in either flow: the level loads again behind its loading screen, its bar
// filling, no banner over it, the player's store untouched until the new level takes over.
template <class Flow>
class WatchFlow : public Flow {
  protected:
    void watch(const std::string& panel, const std::string& button) {
        platform::ReplaySystem& replays = *platform::ReplaySystem::current();
        const std::vector<platform::AdPosition> banners = this->bannersShown();
        this->press(button);
        EXPECT_TRUE(this->shown("/HUD/Loading"));
        EXPECT_FALSE(this->shown(panel));
        EXPECT_FALSE(replays.playing());
        EXPECT_FALSE(PrefStore::inScratch());
        // The old level's bar, until that level goes.
        platform::Ref<platform::Image> bar =
            this->find("/HUD/Loading/Track/Bar")->template getComponent<platform::Image>();
        float filled = 0;
        int framesUnderBanners = 0;
        ASSERT_TRUE(this->runUntil(
            [&] {
                if (const platform::Image* b = bar.get()) {
                    filled = std::max(filled, b->fillAmount());
                    framesUnderBanners += this->bannersShown().empty() ? 0 : 1;
                }
                return replays.playing();
            },
            10.0));
        EXPECT_GT(filled, 0.5f);
        EXPECT_EQ(framesUnderBanners, 0);
        EXPECT_TRUE(PrefStore::inScratch());
        this->world.stepFrames(1); // the level's first frame, which starts its objects
        EXPECT_FALSE(this->shown("/HUD/Loading"));
        EXPECT_FALSE(this->shown(panel));
        EXPECT_TRUE(this->shown("/ReplayBar"));
        EXPECT_EQ(this->bannersShown(), banners); // back as they were
    }
};

class ReplayFlow : public WatchFlow<DifficultyFlow> {
  protected:
    /// Watch replay on the complete or fail panel.
    void watch(const std::string& panel) {
        // The menus started the top banner; it must step aside for the loading screen.
        EXPECT_EQ(bannersShown(), std::vector<platform::AdPosition>{platform::AdPosition::Top});
        WatchFlow::watch(panel, panel + "/Box/WatchReplayButton");
    }
    SceneObject& car() { return *game().activecar; }
    void engageAutopilot(const std::string& level) {
        auto* pilot = find(level + "/Autopilot")->getComponent<platform::Autopilot>();
        pilot->car = car().getComponent<platform::CarController>();
        pilot->setEnabled(true);
    }
    /// Easy 3 driven by its autopilot through the menus, the camera view changed and a pause
    /// taken on the way, to its complete panel.
    void parkEasyThree() {
        playLevel(true, 3);
        if (shown("/HUD/ControlsHelpPanel")) {
            world.stepFrames(30); // read for a moment, the level's time standing still
            press("/HUD/ControlsHelpPanel/Box/OkButton");
        }
        engageAutopilot("/EasyLevels/Level3");
        world.runFor(2.0);
        press("/HUD/TopBar/CameraButton");
        press("/HUD/TopBar/PauseButton");
        world.stepFrames(20);
        press("/HUD/PausePanel/Box/ResumeButton");
        ASSERT_TRUE(runUntil([&] { return shown(kComplete) || shown(kFail) || shown(kCrash); },
                             60.0));
        ASSERT_TRUE(shown(kComplete));
    }
    std::filesystem::path replays() { return PrefStore::file().parent_path() / "replays"; }
};

TEST_F(ReplayFlow, AParkedAttemptPlaysAgainToTheSameFinalStateInProcessAndThroughTheProgram) {
    // The first level ever: the controls help stops the time until it is closed, a stop the
    // replay must make at the same frames.
    carpark::prefs::GameSettings settings = carpark::prefs::settings();
    settings.controlsHelpSeen = false;
    carpark::prefs::setSettings(settings);
    parkEasyThree();
    std::shared_ptr<const platform::Replay> rec = replay::lastAttempt();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->outcome, "completed");
    EXPECT_GT(rec->steps.size(), 500u);
    // The help's opening and closing, the view change and the pause with its resume were
    // recorded as actions.
    ASSERT_EQ(rec->actions.size(), 5u);
    EXPECT_EQ(rec->actions[0].kind, static_cast<int>(replay::Action::HelpOpen));
    EXPECT_EQ(rec->actions[1].kind, static_cast<int>(replay::Action::HelpClose));
    EXPECT_EQ(rec->actions[2].kind, static_cast<int>(replay::Action::CameraView));
    EXPECT_EQ(rec->actions[3].kind, static_cast<int>(replay::Action::Pause));
    EXPECT_EQ(rec->actions[4].kind, static_cast<int>(replay::Action::Resume));
    // Run-length coded, a half-minute attempt is a few kilobytes.
    EXPECT_LT(platform::encodeReplay(*rec).size(), 64u * 1024u);

    const std::filesystem::path file = replays() / "last.replay";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string saved = readAll(file);

    replay::PlayResult again = replay::playHeadless(world.engine(), rec);
    ASSERT_TRUE(again.played) << again.why;
    EXPECT_EQ(again.outcome, "completed");
    EXPECT_EQ(platform::hashText(again.finalHash), platform::hashText(rec->finalHash));
    EXPECT_DOUBLE_EQ(again.seconds, rec->seconds);

    ProgramRun run = carparkReplay(file);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("completed in"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(platform::hashText(rec->finalHash)), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("as recorded"), std::string::npos) << run.out;

    // One byte changed in the middle: refused as altered, never played.
    std::string tampered = saved;
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x40);
    writeAll(replays() / "tampered.replay", tampered);
    run = carparkReplay(replays() / "tampered.replay");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("altered"), std::string::npos) << run.out;
    // Recorded with other content: a whole, checksummed file, refused all the same.
    platform::Replay other = *rec;
    other.contentHash ^= 1;
    writeAll(replays() / "other.replay", platform::encodeReplay(other));
    run = carparkReplay(replays() / "other.replay");
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("other content"), std::string::npos) << run.out;
}

TEST_F(ReplayFlow, WatchReplayPlaysTheAttemptInTheLevelAtItsSpeedsThenLeavesTheStoreAsItWas) {
    parkEasyThree();
    const int wallet = PrefStore::getInt("TotalCoins");
    ASSERT_GT(carpark::CollectCoin::count, 0); // coins that a second banking would pay again
    platform::ReplaySystem& replays = *platform::ReplaySystem::current();

    watch(kComplete);
    ASSERT_TRUE(replays.playing());
    EXPECT_EQ(text("/ReplayBar/Bar/Speed"), "1x");
    // The bar covers the level: its own buttons take no click while the attempt plays.
    EXPECT_FALSE(tryPress("/HUD/TopBar/PauseButton"));
    EXPECT_FALSE(shown("/HUD/PausePanel"));

    // Paused, the replay stands still; 4x then plays four recorded frames a frame.
    press("/ReplayBar/Bar/PauseButton");
    EXPECT_EQ(text("/ReplayBar/Bar/Speed"), "PAUSED");
    std::size_t at = replays.framesPlayed();
    world.stepFrames(30);
    EXPECT_EQ(replays.framesPlayed(), at);
    press("/ReplayBar/Bar/QuadrupleButton");
    EXPECT_EQ(text("/ReplayBar/Bar/Speed"), "4x");
    at = replays.framesPlayed();
    world.stepFrames(10);
    EXPECT_EQ(replays.framesPlayed(), at + 40);

    ASSERT_TRUE(runUntil([&] { return !replays.playing(); }, 30.0));
    // It ends where the attempt ended: on its complete panel, the car frozen in the bay.
    EXPECT_TRUE(shown(kComplete));
    EXPECT_FALSE(shown("/ReplayBar"));
    EXPECT_FALSE(PrefStore::inScratch());
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), wallet);
    EXPECT_EQ(PrefStore::getInt("CurrentLevel_Easy_Done3"), 1);
    // Played again, the attempt is still the one to watch and the panel's buttons work.
    EXPECT_TRUE(pressable("/HUD/CompletePanel/Box/WatchReplayButton"));
    press("/HUD/CompletePanel/Box/HomeButton");
    EXPECT_EQ(sceneName(), "MainMenu");
    world.reopenStore();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), wallet);
}

TEST_F(ReplayFlow, SkipRunsTheRestAtOnceAndTheFailPanelOffersTheReplayToo) {
    playLevel(true, 1);
    // Standing still until the clock runs out.
    ASSERT_TRUE(runUntil([&] { return shown(kFail); }, 120.0));
    ASSERT_TRUE(replay::lastAttempt());
    EXPECT_EQ(replay::lastAttempt()->outcome, "failed");
    watch(kFail);
    press("/ReplayBar/Bar/SkipButton");
    EXPECT_FALSE(platform::ReplaySystem::current()->playing());
    EXPECT_TRUE(shown(kFail));
    EXPECT_FALSE(shown("/ReplayBar"));
}

TEST_F(ReplayFlow, TheBestAttemptIsKeptReplacedOnlyByABetterOneAndDrivesTheGhost) {
    parkEasyThree();
    const std::filesystem::path best = replays() / "best-easy-3.replay";
    platform::Replay kept;
    std::string why;
    ASSERT_TRUE(replay::readReplay(best, kept, why)) << why;
    EXPECT_DOUBLE_EQ(kept.seconds, replay::lastAttempt()->seconds);
    // It keeps the stars the complete panel gave.
    EXPECT_EQ(kept.stars, game().earnedStars());
    const int stars = kept.stars;
    ASSERT_GE(stars, 2) << "the cases below need a best on fewer stars than the autopilot's";

    // A best quicker than anything the autopilot drives, on as many stars, stays.
    kept.seconds = 1.0;
    writeAll(best, platform::encodeReplay(kept));
    press("/HUD/CompletePanel/Box/ReplayButton");
    ASSERT_TRUE(GameplayNew::instance);

    // The second attempt has the ghost: see-through, casting no shadow, with nothing to touch.
    SceneObject* ghost = find("/GhostCar");
    ASSERT_NE(ghost, nullptr);
    std::vector<platform::Renderer*> looks;
    ghost->getComponentsInChildren(looks);
    ASSERT_FALSE(looks.empty());
    for (const platform::Renderer* r : looks) {
        EXPECT_LT(r->drawMaterial().color().a, 1.0f);
        EXPECT_FALSE(r->castShadows);
    }
    std::vector<platform::Collider*> colliders;
    ghost->getComponentsInChildren(colliders);
    EXPECT_TRUE(colliders.empty());
    EXPECT_EQ(ghost->getComponentInChildren<platform::RigidBody>(true), nullptr);

    // It drives the best's line while the car stands at the start.
    const platform::Vec3 start = car().transform().position();
    world.runFor(3.0);
    auto* g = ghost->getComponent<carpark::GhostCar>();
    const platform::Vec3 expected =
        g->poseAfter(platform::ReplaySystem::current()->attemptSteps()).position;
    EXPECT_NEAR(ghost->transform().position().x, expected.x, 0.5f);
    EXPECT_NEAR(ghost->transform().position().z, expected.z, 0.5f);
    EXPECT_GT(platform::length(ghost->transform().position() - start), 3.0f);
    EXPECT_LT(platform::length(car().transform().position() - start), 0.5f);

    engageAutopilot("/EasyLevels/Level3");
    ASSERT_TRUE(runUntil([&] { return shown(kComplete); }, 60.0));
    ASSERT_TRUE(replay::readReplay(best, kept, why)) << why;
    EXPECT_DOUBLE_EQ(kept.seconds, 1.0);
    // The attempt over, its ghost stays at the end of the best's line behind the panel.
    world.stepFrames(10);
    EXPECT_LT(platform::length(ghost->transform().position() - g->poseAfter(1u << 30).position),
              0.01f);

    // The best kept after one more attempt by the autopilot over `over`.
    auto againOver = [&](const platform::Replay& over) {
        writeAll(best, platform::encodeReplay(over));
        press("/HUD/CompletePanel/Box/ReplayButton");
        engageAutopilot("/EasyLevels/Level3");
        EXPECT_TRUE(runUntil([&] { return shown(kComplete); }, 60.0));
        platform::Replay after;
        EXPECT_TRUE(replay::readReplay(best, after, why)) << why;
        return after;
    };
    // A quicker best on fewer stars gives way to a slower attempt with more.
    kept.stars = stars - 1;
    kept = againOver(kept);
    EXPECT_DOUBLE_EQ(kept.seconds, replay::lastAttempt()->seconds);
    EXPECT_EQ(kept.stars, stars);

    // On as many stars, a slower best is replaced by this attempt.
    kept.seconds = 9999.0;
    kept = againOver(kept);
    EXPECT_DOUBLE_EQ(kept.seconds, replay::lastAttempt()->seconds);

    // Switched off in the settings, the next attempt has no ghost.
    carpark::prefs::GameSettings settings = carpark::prefs::settings();
    settings.ghostCar = false;
    carpark::prefs::setSettings(settings);
    press("/HUD/CompletePanel/Box/ReplayButton");
    EXPECT_EQ(find("/GhostCar"), nullptr);
    settings.ghostCar = true;
    carpark::prefs::setSettings(settings);
}

// Watching an attempt with its own ghost beside it: the car drives again exactly as recorded,
// so the ghost should cover it. It stands where the car stood after as many steps, exactly on
// the steps whose poses were kept and within what blending between them costs elsewhere; a
// ghost a step behind would trail the car by the distance it drives in a step.
TEST_F(ReplayFlow, TheGhostStandsWhereTheRecordedCarStoodAfterAsManySteps) {
    parkEasyThree();
    std::shared_ptr<const platform::Replay> rec = replay::lastAttempt();
    ASSERT_TRUE(rec);
    watch(kComplete);
    platform::ReplaySystem& replays = *platform::ReplaySystem::current();
    SceneObject& ghost = carpark::GhostCar::spawn(car(), rec).object();
    float worst = 0, worstKept = 0, travelled = 0;
    std::size_t kept = 0;
    platform::Vec3 last = car().transform().position();
    while (replays.playing()) {
        world.stepFrames(1);
        const std::size_t steps = replays.attemptSteps();
        const platform::Vec3 at = car().transform().position();
        travelled += platform::length(at - last);
        last = at;
        // The ghost's start is where the car stood when it was made, a step or so in.
        if (!replays.playing() || steps < 2 * platform::Replay::kPoseEvery) {
            continue;
        }
        const float apart = platform::length(ghost.transform().position() - at);
        worst = std::max(worst, apart);
        if ((steps + 1) % platform::Replay::kPoseEvery == 0) {
            worstKept = std::max(worstKept, apart);
            ++kept;
        }
    }
    ASSERT_GT(travelled, 20.0f) << "the attempt drove too little to tell";
    ASSERT_GT(kept, 20u);
    EXPECT_LT(worstKept, 1e-3f);
    EXPECT_LT(worst, 0.02f);
}

// How a wheel's look stands within its car's, against how it stood at the start: steered about
// the car's up (degrees, positive to the right) and rolled about its axle (radians, added up
// frame by frame, positive rolling forwards).
class WheelWatch {
  public:
    WheelWatch(const SceneObject& car, const SceneObject& front, const SceneObject& rear)
        : m_car(car), m_front(front), m_rear(rear), m_frontStart(relative(front)),
          m_rearLast(relative(rear)) {}
    float steer() const {
        const platform::Vec3 axle = relative(m_front) * m_frontStart.inverse() * platform::Vec3{1, 0, 0};
        return std::atan2(-axle.z, axle.x) * 180.0f / 3.14159265f;
    }
    float roll() {
        const platform::Quat now = relative(m_rear);
        const platform::Vec3 top = now * m_rearLast.inverse() * platform::Vec3{0, 1, 0};
        m_roll += std::atan2(top.z, top.y);
        m_rearLast = now;
        return m_roll;
    }

  private:
    platform::Quat relative(const SceneObject& wheel) const {
        return m_car.transform().rotation().inverse() * wheel.transform().rotation();
    }
    const SceneObject& m_car;
    const SceneObject& m_front;
    const SceneObject& m_rear;
    platform::Quat m_frontStart;
    platform::Quat m_rearLast;
    float m_roll = 0;
};

struct WheelSample {
    double at;
    float steer, roll;
};

TEST_F(ReplayFlow, TheGhostsWheelsSteerAndRollAsTheRecordedCarsDid) {
    playLevel(true, 3);
    if (shown("/HUD/ControlsHelpPanel")) {
        press("/HUD/ControlsHelpPanel/Box/OkButton");
    }
    platform::ReplaySystem& replays = *platform::ReplaySystem::current();
    auto* controller = car().getComponent<platform::CarController>();
    ASSERT_EQ(controller->wheelObjects.size(), 4u);
    const std::string front = controller->wheelObjects[0]->name();
    const std::string rear = controller->wheelObjects[2]->name();
    // The recorded car, frame by frame, from a standstill to the bay.
    std::vector<WheelSample> recorded;
    {
        WheelWatch watch(car(), *controller->wheelObjects[0], *controller->wheelObjects[2]);
        engageAutopilot("/EasyLevels/Level3");
        while (!shown(kComplete) && replays.attemptSeconds() < 60.0) {
            world.stepFrames(1);
            recorded.push_back({replays.attemptSeconds(), watch.steer(), watch.roll()});
        }
    }
    ASSERT_TRUE(shown(kComplete));
    const auto [least, most] = std::minmax_element(
        recorded.begin(), recorded.end(),
        [](const WheelSample& a, const WheelSample& b) { return a.steer < b.steer; });
    ASSERT_GT(std::max(-least->steer, most->steer), 5.0f) << "the route has no turn to watch";
    ASSERT_GT(recorded.back().roll, 20.0f);

    // Its ghost in the next attempt, the player's car standing at the start.
    press("/HUD/CompletePanel/Box/ReplayButton");
    SceneObject* ghost = find("/GhostCar");
    ASSERT_NE(ghost, nullptr);
    SceneObject* ghostFront = find("/GhostCar/" + front);
    SceneObject* ghostRear = find("/GhostCar/" + rear);
    ASSERT_NE(ghostFront, nullptr);
    ASSERT_NE(ghostRear, nullptr);
    ASSERT_NE(ghostFront->getComponentInChildren<platform::Renderer>(), nullptr);
    WheelWatch watch(*ghost, *ghostFront, *ghostRear);
    // The ghost blends between poses kept every 0.1 s: at each
    // moment its wheels stand within what the car's did from 0.15 s before to 0.1 s after.
    constexpr std::size_t kBefore = 9, kAfter = 6;
    std::size_t compared = 0, off = 0;
    std::ostringstream first;
    for (std::size_t k = 0; k < recorded.size(); ++k) {
        // The frames of both attempts fall at the same times from their starts; the car was
        // watched from its first frame driving, the ghost from the first after the press.
        if (recorded[k].at < replays.attemptSeconds() + 1e-6) {
            continue;
        }
        world.stepFrames(1);
        const float steer = watch.steer();
        const float roll = watch.roll();
        ASSERT_NEAR(replays.attemptSeconds(), recorded[k].at, 1e-6) << "frame " << k;
        if (k < kBefore || k + kAfter >= recorded.size()) {
            continue;
        }
        const WheelSample& now = recorded[k];
        float steerLo = now.steer, steerHi = steerLo, rollLo = now.roll, rollHi = rollLo;
        for (std::size_t j = k - kBefore; j <= k + kAfter; ++j) {
            steerLo = std::min(steerLo, recorded[j].steer);
            steerHi = std::max(steerHi, recorded[j].steer);
            rollLo = std::min(rollLo, recorded[j].roll);
            rollHi = std::max(rollHi, recorded[j].roll);
        }
        if (steer < steerLo - 0.5f || steer > steerHi + 0.5f || roll < rollLo - 0.05f ||
            roll > rollHi + 0.05f) {
            if (off++ == 0) {
                first << "at " << now.at << " s the ghost's wheels are steered " << steer
                      << " and rolled " << roll << "; the car's were steered " << steerLo
                      << " to " << steerHi << " and rolled " << rollLo << " to " << rollHi;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 300u);
    EXPECT_EQ(off, 0u) << first.str();
}

TEST_F(ReplayFlow, WatchingAnAttemptThatIsNotTheBestShowsTheBestsGhost) {
    parkEasyThree();
    // Watching the best itself: no ghost of it beside it.
    watch(kComplete);
    EXPECT_EQ(find("/GhostCar"), nullptr);
    press("/ReplayBar/Bar/SkipButton");

    // A best kept quicker than the next attempt, which is then not the best.
    const std::filesystem::path best = replays() / "best-easy-3.replay";
    platform::Replay kept;
    std::string why;
    ASSERT_TRUE(replay::readReplay(best, kept, why)) << why;
    kept.seconds = 1.0;
    writeAll(best, platform::encodeReplay(kept));
    press("/HUD/CompletePanel/Box/ReplayButton");
    engageAutopilot("/EasyLevels/Level3");
    ASSERT_TRUE(runUntil([&] { return shown(kComplete); }, 60.0));

    watch(kComplete);
    SceneObject* ghost = find("/GhostCar");
    ASSERT_NE(ghost, nullptr);
    const platform::Vec3 from = ghost->transform().position();
    world.runFor(3.0);
    EXPECT_GT(platform::length(ghost->transform().position() - from), 3.0f);
    press("/ReplayBar/Bar/SkipButton");

    // The switch holds while watching too.
    carpark::prefs::GameSettings settings = carpark::prefs::settings();
    settings.ghostCar = false;
    carpark::prefs::setSettings(settings);
    watch(kComplete);
    EXPECT_EQ(find("/GhostCar"), nullptr);
    press("/ReplayBar/Bar/SkipButton");
    settings.ghostCar = true;
    carpark::prefs::setSettings(settings);
}

// The career flow's level scene, entered with the keys its menus leave.
class CareerReplay : public WatchFlow<CareerFlow> {};

TEST_F(CareerReplay, AParkedCareerAttemptReplaysToItsStateAndWatchReplayLeavesTheWallet) {
    PrefStore::setString("Mode", "Career");
    PrefStore::setString("Level", "1");
    PrefStore::setInt("Vehicle", 0);
    PrefStore::setString("Tutorial", "Watch");
    PrefStore::setString("ControlType", "Button");
    openIndex(1);
    carpark::GamePlay* game = carpark::GamePlay::instance.get();
    ASSERT_NE(game, nullptr);
    ASSERT_NE(carpark::app::startAutopilot(*game->activeLevel(), *game->activecar), nullptr);
    ASSERT_TRUE(runUntil([&] { return shown("/HUD/Complete") || shown("/HUD/Fail"); }, 90.0));
    ASSERT_TRUE(shown("/HUD/Complete"));
    std::shared_ptr<const platform::Replay> rec = replay::lastAttempt();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->outcome, "completed");
    const int wallet = PrefStore::getInt("Coins");

    replay::PlayResult again = replay::playHeadless(world.engine(), rec);
    ASSERT_TRUE(again.played) << again.why;
    EXPECT_EQ(again.outcome, "completed");
    EXPECT_EQ(platform::hashText(again.finalHash), platform::hashText(rec->finalHash));
    // The headless run put the attempt's own store back; the watch below starts from it.
    PrefStore::setInt("Coins", wallet);

    // Behind its loading screen, as Restart's load.
    watch("/HUD/Complete", "/HUD/Complete/WatchReplayButton");
    platform::ReplaySystem& replays = *platform::ReplaySystem::current();
    ASSERT_TRUE(replays.playing());
    press("/ReplayBar/Bar/QuadrupleButton");
    ASSERT_TRUE(runUntil([&] { return !replays.playing(); }, 60.0));
    EXPECT_TRUE(shown("/HUD/Complete"));
    // The park's reward was paid once, the first time.
    EXPECT_EQ(PrefStore::getInt("Coins"), wallet);
}

} // namespace
} // namespace flows
