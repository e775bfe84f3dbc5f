#pragma once
// The attempts of both flows' levels as replays: each attempt is recorded from its
// controller's start to its complete or fail panel; "Watch replay" plays the last one again in
// the level (its coins and progress thrown away after); the best completed attempt of each
// level is kept in the data folder and drives the ghost car; `carpark replay FILE` plays a saved
// one headless.
#include "platform/replay.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class CarController;
class Engine;
} // namespace platform

namespace carpark::replay {

/// The level actions recorded beside the car's input. Numbers are stored in replay files.
enum class Action : std::uint8_t {
    CameraView = 1, // the chase camera's next view
    Pause = 2,
    Resume = 3,
    FreeContinue = 4,  // difficulty flow: back to the last gate after the advert
    PaidContinue = 5,  // difficulty flow: the 500-coin continue
    CareerPause = 6,
    CareerResume = 7,
    CareerContinue = 8, // career flow: the paid continue to the nearest safe spot
    TutorialNext = 9,
    HelpOpen = 10, // the controls help, which stops the level's time while it is open
    HelpClose = 11,
};

/// Which level an attempt plays.
struct Attempt {
    std::string set; // "easy", "hard" or "career"
    int level = 0;   // 1-based
    int timeLimit = 0;
};

/// Called by a level controller at the end of its start: records the attempt (and shows the
/// ghost of the level's best), or, while a replay plays, hands the car to it.
void beginAttempt(platform::CarController& car, const Attempt& attempt);
/// Called when the complete (completed, with the stars it earned) or fail panel shows: the
/// recording ends there, is kept as the attempt to watch, saved as the last one and, when it
/// beats the level's best, as the best.
void endAttempt(bool completed, int stars = 0);
/// Notes a level action of the player's (nothing unless an attempt is recorded).
void recordAction(Action action, std::int32_t value = 0);
/// True while a recorded attempt plays: the controllers then show no adverts and read no keys.
bool playing();
/// True when there is an attempt to watch.
bool canWatch();
/// "Watch replay": plays the last attempt again in a fresh copy of its level at 1x with the
/// playback bar, then leaves the game on the same panel with the store as it was. `load` asks
/// for the level's scene by build index (a controller's load behind its loading screen); by
/// default it loads at the end of the frame. The store is put as the attempt found it only as
/// the old scene goes.
void watchLastAttempt(const std::function<void(int buildIndex)>& load = {});
/// The last finished attempt (null before one).
std::shared_ptr<const platform::Replay> lastAttempt();

/// What the level's world is in now: the bodies' hash with the level signals.
std::uint64_t levelStateHash();
/// The hash of the content an attempt at a build-list scene depends on: the scene, the
/// prefabs and the configuration record.
std::uint64_t contentHash(int buildIndex);

/// Where replays are kept: "replays" beside the preference store; empty when nothing is saved.
std::filesystem::path replayFolder();
/// The file of a level's best attempt ("best-easy-3.replay").
std::filesystem::path bestFile(const Attempt& attempt);
/// Whether a finished attempt beats the kept one: completed, with more stars, or as many and
/// sooner (or nothing usable is kept).
bool beats(const platform::Replay& candidate, const platform::Replay* kept);
/// Writes a file so that a crash leaves the old one or the new one, never half of either.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& bytes,
                         std::string& why);
/// Reads and decodes a replay file; false with the reason.
bool readReplay(const std::filesystem::path& file, platform::Replay& out, std::string& why);

/// Puts the store and the game's start state as they were when the attempt started (a replay
/// played headless, or watched under PrefStore::beginScratch). False when the replay does not
/// say which scene it plays.
bool applySetup(const platform::Replay& replay, int& buildIndex);

/// What a headless replay ends in.
struct PlayResult {
    bool played = false;
    std::string why;     // when not played
    std::string outcome; // "completed", "failed" or "unfinished"
    double seconds = 0;
    std::uint64_t finalHash = 0;
};
/// Plays a decoded replay in the engine (types registered, build list loaded, store open and
/// private): refuses one of other content, loads its level and runs every frame.
PlayResult playHeadless(platform::Engine& engine, std::shared_ptr<const platform::Replay> replay);

} // namespace carpark::replay
