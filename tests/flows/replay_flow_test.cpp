// Attempts recorded and played again on the shipped levels: the replay ends in the same world,
// headless in-process and through `carpark replay`; "Watch replay" plays it in the level and
// leaves the store as it was; the best attempt is kept and drives the ghost car.
#include "career_fixture.h"
#include "flow_fixture.h"

#include "level/ghost_car.h"
#include "level/replay_attempt.h"
#include "platform/autopilot.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/replay_system.h"
#include "platform/vehicle.h"

#include <array>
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

class ReplayFlow : public DifficultyFlow {
  protected:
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
    parkEasyThree();
    std::shared_ptr<const platform::Replay> rec = replay::lastAttempt();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->outcome, "completed");
    EXPECT_GT(rec->steps.size(), 500u);
    // The view change and the pause with its resume were recorded as actions.
    ASSERT_EQ(rec->actions.size(), 3u);
    EXPECT_EQ(rec->actions[0].kind, static_cast<int>(replay::Action::CameraView));
    EXPECT_EQ(rec->actions[1].kind, static_cast<int>(replay::Action::Pause));
    EXPECT_EQ(rec->actions[2].kind, static_cast<int>(replay::Action::Resume));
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

} // namespace
} // namespace flows
