/*
 * Records level attempts, keeps the last and the best on disk, and plays them back. beginAttempt
 * snapshots the store and the level counters and starts recording; endAttempt closes the recording
 * with a hash of the end state, keeps it in s_last and saves it. For playback, applySetup restores
 * the snapshot and apply repeats the recorded button actions on the running controller;
 * watchLastAttempt does this in the game, playHeadless in a run driven to its end. While a replay
 * plays, the same begin and end calls follow it instead of recording, so the level code needs no
 * separate path.
 */
#include "level/replay_attempt.h"

#include "garage/store.h"
#include "level/controls_help.h"
#include "level/gameplay.h"
#include "level/gameplay_new.h"
#include "level/ghost_car.h"
#include "level/replay_controls.h"
#include "level/tutorial.h"
#include "level_objects/level_signals.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/replay_system.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace carpark::replay {
namespace {

namespace fs = std::filesystem;
using platform::PrefStore;
using platform::Replay;
using platform::ReplaySystem;

// The game's own start state, kept beside the store under keys no stored value can have.
constexpr const char* kSceneKey = "@scene";
// These names are written into saved replays; changing one makes applySetup miss the entry in
// older files.
constexpr const char* kCarKey = "@car";
constexpr const char* kSetKey = "@set";
constexpr const char* kLevelKey = "@level";
// The level signals outlive scenes, and the career's levels never reset some of them.
constexpr const char* kGatesKey = "@gates";
constexpr const char* kCoinsKey = "@coins";
constexpr const char* kParkedKey = "@parked";
constexpr const char* kCrashedKey = "@crashed";
// Steps reserved beyond the time limit: pauses, continues and the completion's wait.
constexpr int kSpareSeconds = 120;

// The latest finished recording, null until one ends. It is shared so that a playback can hold on
// to it while a newer attempt takes its place here.
std::shared_ptr<const Replay> s_last;
// The set and level being played. saveAttempt picks the best file from it, so it must be set
// before the attempt ends.
Attempt s_attempt;
// What the last replay played to, for a headless run.
PlayResult s_played;

// The '@' marks entries that applySetup must not write into the store, as they belong in static
// counters. The empty check comes first because front() needs at least one character.
bool isGameKey(std::string_view key) {
    return !key.empty() && key.front() == '@';
}

platform::ReplaySetting number(const char* key, int v) {
    platform::ReplaySetting s;
    s.key = key;
    s.number = v;
    return s;
}

// Has to be taken as the attempt begins: it lists the whole store and then the game's own entries,
// and values already changed by play would make the replay start from the wrong state.
std::vector<platform::ReplaySetting> snapshot(const Attempt& attempt) {
    std::vector<platform::ReplaySetting> out;
    for (PrefStore::Entry& e : PrefStore::entries()) {
        platform::ReplaySetting s;
        s.key = std::move(e.key);
        s.isText = e.isText;
        s.number = e.number;
        s.text = std::move(e.text);
        out.push_back(std::move(s));
    }
    out.push_back(number(kSceneKey, platform::Scenes::activeBuildIndex()));
    out.push_back(number(kCarKey, Store::carChoice()));
    out.push_back(number(kGatesKey, Checkpoint::count));
    out.push_back(number(kCoinsKey, CollectCoin::count));
    out.push_back(number(kParkedKey, Parking::count ? 1 : 0));
    out.push_back(number(kCrashedKey, FailGame::count ? 1 : 0));
    platform::ReplaySetting set;
    set.key = kSetKey;
    set.isText = true;
    set.text = attempt.set;
    out.push_back(std::move(set));
    out.push_back(number(kLevelKey, attempt.level));
    return out;
}

// Name and length go in before the bytes, so a renamed file changes the hash and content cannot
// shift unnoticed from one file to the next. An unreadable file adds nothing at all.
bool addFile(platform::Fnv64& h, const fs::path& file, const std::string& name) {
    std::string bytes, why;
    if (!platform::Resources::readFile(file, bytes, why)) {
        return false;
    }
    h.bytes(name.data(), name.size());
    h.value(static_cast<std::uint64_t>(bytes.size()));
    h.bytes(bytes.data(), bytes.size());
    return true;
}

// Applies a recorded level action through the running controller, as its button would.
void apply(const platform::ReplayAction& a) {
    // Either controller may be absent, since a level runs under one flow; an action for the
    // missing one is ignored.
    GameplayNew* easy = GameplayNew::instance.get();
    GamePlay* career = GamePlay::instance.get();
    switch (static_cast<Action>(a.kind)) {
    case Action::CameraView: {
        std::vector<platform::ChaseCamera*> cameras;
        for (const auto& root : platform::Scenes::active().roots()) {
            root->getComponentsInChildren(cameras, false);
        }
        // The recorded value is the view itself, not a step to the next one, so applying it does
        // not depend on the view before.
        for (platform::ChaseCamera* c : cameras) {
            c->view = a.value;
        }
        break;
    }
    case Action::Pause:
        if (easy) {
            easy->Pause();
        }
        break;
    case Action::Resume:
        if (easy) {
            easy->Resume();
        }
        break;
    case Action::FreeContinue:
        if (easy) {
            easy->Position_On_Ad();
        }
        break;
    case Action::PaidContinue:
        if (easy) {
            easy->setLastPosition();
        }
        break;
    case Action::CareerPause:
        if (career) {
            career->Pause();
        }
        break;
    case Action::CareerResume:
        if (career) {
            career->Resume();
        }
        break;
    case Action::CareerContinue:
        if (career) {
            career->ResumeFromHit();
        }
        break;
    case Action::HelpOpen:
    case Action::HelpClose: {
        std::vector<ControlsHelp*> helps;
        for (const auto& root : platform::Scenes::active().roots()) {
            // Includes inactive objects, because help that is closed may be switched off and must
            // still be found to open it.
            root->getComponentsInChildren(helps, true);
        }
        for (ControlsHelp* h : helps) {
            if (static_cast<Action>(a.kind) == Action::HelpOpen) {
                h->Open();
            } else {
                h->Close();
            }
        }
        break;
    }
    case Action::TutorialNext: {
        std::vector<Tutorial*> tutorials;
        for (const auto& root : platform::Scenes::active().roots()) {
            root->getComponentsInChildren(tutorials, false);
        }
        // Just the first tutorial found moves on, so one recorded press advances one tutorial.
        if (!tutorials.empty()) {
            tutorials.front()->NextItem();
        }
        break;
    }
    }
}

// The playback bar of the level scene, off until a replay plays.
ReplayControls* controls() {
    for (const auto& root : platform::Scenes::active().roots()) {
        if (auto* c = root->getComponentInChildren<ReplayControls>(true)) {
            return c;
        }
    }
    return nullptr;
}

// The best is decoded from its file and so is a different object from the watched replay even when
// both are the same run. End state, time and step count stand in for identity.
bool sameAttempt(const Replay& a, const Replay& b) {
    return a.finalHash == b.finalHash && a.seconds == b.seconds && a.steps.size() == b.steps.size();
}

// The ghost of the level's best beside the car, when the player wants one and a best of this
// content is kept; none while the best itself is watched.
void showGhost(const platform::CarController& car, const Attempt& attempt,
               std::uint64_t content, const Replay* watched) {
    if (!prefs::settings().ghostCar) {
        return;
    }
    auto best = std::make_shared<Replay>();
    std::string why;
    // A missing or unreadable best is normal on a first try, so the reason is dropped. The tests
    // run left to right, so the fields are read only after decoding worked. A best from other
    // content is refused because its path may not fit this level.
    if (!readReplay(bestFile(attempt), *best, why) || best->contentHash != content ||
        best->poses.empty() || (watched && sameAttempt(*best, *watched))) {
        return;
    }
    GhostCar::spawn(car.object(), std::move(best));
}

void saveAttempt(const Replay& r) {
    const fs::path folder = replayFolder();
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    // The error code is not looked at: if the folder is missing, the write below fails and logs
    // why.
    fs::create_directories(folder, ec);
    const std::string bytes = platform::encodeReplay(r);
    std::string why;
    if (!writeFileAtomically(folder / "last.replay", bytes, why)) {
        platform::Log::warning("replay: " + why);
        return;
    }
    // Failed attempts are kept as the last one but do not compete for best.
    if (r.outcome != "completed") {
        return;
    }
    const fs::path best = bestFile(s_attempt);
    Replay kept;
    // A best made with other content counts as none, so the first completed run on changed content
    // replaces it whatever its stars or time.
    const bool have = readReplay(best, kept, why) && kept.contentHash == r.contentHash;
    if (beats(r, have ? &kept : nullptr) && !writeFileAtomically(best, bytes, why)) {
        platform::Log::warning("replay: " + why);
    }
}

} // namespace

// Completion comes first, then stars, then time: three stars in 70 s beat two stars in 40 s. With
// equal stars only a strictly shorter time wins, so a tie leaves the kept file alone.
bool beats(const Replay& candidate, const Replay* kept) {
    if (candidate.outcome != "completed") {
        return false;
    }
    if (!kept || kept->outcome != "completed") {
        return true;
    }
    // A best kept before stars were recorded earned at least the one every park earns.
    const int keptStars = std::max(kept->stars, 1);
    if (candidate.stars != keptStars) {
        return candidate.stars > keptStars;
    }
    return candidate.seconds < kept->seconds;
}

fs::path replayFolder() {
    const fs::path& store = PrefStore::file();
    // Without an open store there is no place for replays. The empty path tells saveAttempt to
    // skip saving and makes readReplay fail.
    if (store.empty() || !PrefStore::isOpen()) {
        return {};
    }
    return store.parent_path() / "replays";
}

fs::path bestFile(const Attempt& attempt) {
    const fs::path folder = replayFolder();
    if (folder.empty()) {
        return {};
    }
    // Only the set's own names and a number go into the name: nothing read from outside.
    const std::string set = attempt.set == "easy" || attempt.set == "hard" ? attempt.set : "career";
    return folder / ("best-" + set + "-" + std::to_string(attempt.level) + ".replay");
}

bool writeFileAtomically(const fs::path& file, const std::string& bytes, std::string& why) {
    // The temporary file sits in the target's own folder, because rename replaces a file in one
    // step only within a file system. Readers find the old file or the complete new one.
    const fs::path temp = fs::path(file).concat(".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = temp.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal may interrupt the call before it writes anything; that is retried rather than
        // treated as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            why = temp.string() + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        // A write may take fewer bytes than asked for, so the loop continues from where it
        // stopped.
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the final name on
    // a file with missing content.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temp.c_str(), file.c_str()) != 0) {
        why = file.string() + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself survives a power cut once the folder is on the disk.
    if (int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool readReplay(const fs::path& file, Replay& out, std::string& why) {
    std::string bytes;
    std::string reason;
    if (file.empty() || !platform::Resources::readFile(file, bytes, reason)) {
        why = file.string() + " " + reason;
        return false;
    }
    if (!platform::decodeReplay(bytes, out, reason)) {
        why = file.string() + ": " + reason;
        return false;
    }
    return true;
}

std::uint64_t contentHash(int buildIndex) {
    platform::Fnv64 h;
    const auto& list = platform::Scenes::buildList();
    // An index outside the build list leaves the scene out but still hashes the shared files.
    if (buildIndex >= 0 && static_cast<std::size_t>(buildIndex) < list.size()) {
        const fs::path& scene = list[static_cast<std::size_t>(buildIndex)].file;
        addFile(h, platform::Resources::contentRoot() / scene, scene.generic_string());
    }
    const fs::path root = platform::Resources::contentRoot();
    std::vector<fs::path> prefabs;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / "prefabs", ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            prefabs.push_back(it->path());
        }
    }
    // Directory iteration has no guaranteed order; sorting gives the same content the same hash on
    // each run.
    std::sort(prefabs.begin(), prefabs.end());
    for (const fs::path& p : prefabs) {
        // The path relative to the content root is hashed, so the folder the game is installed in
        // makes no difference.
        addFile(h, p, p.lexically_relative(root).generic_string());
    }
    addFile(h, root / "Resources" / "Settings.json", "Resources/Settings.json");
    return h.digest();
}

std::uint64_t levelStateHash() {
    platform::Fnv64 h;
    // The counters are static and not part of the scene, so they are added to the world's hash.
    // Their order and widths are part of the result: changing either makes new hashes differ from
    // those stored in replays.
    h.value(platform::worldStateHash(platform::Scenes::active()));
    h.value(static_cast<std::int32_t>(Checkpoint::count));
    h.value(static_cast<std::int32_t>(CollectCoin::count));
    h.value(static_cast<std::uint8_t>(Parking::count ? 1 : 0));
    h.value(static_cast<std::uint8_t>(FailGame::count ? 1 : 0));
    return h.digest();
}

void beginAttempt(platform::CarController& car, const Attempt& attempt) {
    ReplaySystem* system = ReplaySystem::current();
    if (!system) {
        return;
    }
    // A replay is running: the car is handed to it and nothing new is recorded, so watching does
    // not overwrite the last attempt.
    if (system->playing()) {
        system->attachCar(car);
        // Watched in the window: the playback bar covers the level's screen, and the best
        // drives beside an attempt that was not the best.
        if (platform::Engine::current().framePacer()) {
            if (ReplayControls* bar = controls()) {
                bar->object().setActive(true);
            }
            if (const Replay* watched = system->playingReplay()) {
                showGhost(car, attempt, watched->contentHash, watched);
            }
        }
        return;
    }
    s_attempt = attempt;
    const int scene = platform::Scenes::activeBuildIndex();
    Replay head;
    // Kept in a local because head is moved into the system below, while showGhost still needs the
    // hash afterwards.
    const std::uint64_t content = contentHash(scene);
    head.contentHash = content;
    head.setup = snapshot(attempt);
    // A negative limit counts as 0. A limit of 60 s reserves 180 s, about 9000 steps at a step of
    // 0.02 s.
    const int seconds = std::max(attempt.timeLimit, 0) + kSpareSeconds;
    system->beginRecording(car, std::move(head),
                           static_cast<std::size_t>(static_cast<double>(seconds) /
                                                    platform::Time::fixedDeltaTime()));
    showGhost(car, attempt, content, nullptr);
}

void endAttempt(bool completed, int stars) {
    ReplaySystem* system = ReplaySystem::current();
    if (!system) {
        return;
    }
    // Time and end state are read before finishRecording, since the attempt's step count does not
    // outlast the attempt.
    const double seconds = system->attemptSeconds();
    const std::uint64_t hash = levelStateHash();
    const std::string outcome = completed ? "completed" : "failed";
    // During playback the outcome goes to s_played, where playHeadless picks it up; s_last and the
    // files stay as they are.
    if (system->playing()) {
        s_played.outcome = outcome;
        s_played.seconds = seconds;
        s_played.finalHash = hash;
        return;
    }
    if (!system->recording()) {
        return;
    }
    auto r = std::make_shared<Replay>(system->finishRecording(outcome, seconds, hash));
    // A completed run stores 1 to 3 stars whatever was passed in, a failed one 0, matching the
    // rule in beats that every park earns at least one.
    r->stars = completed ? std::clamp(stars, 1, 3) : 0;
    // Set before saving, so the attempt can still be watched when the disk write fails.
    s_last = r;
    saveAttempt(*r);
}

void recordAction(Action action, std::int32_t value) {
    if (ReplaySystem* system = ReplaySystem::current()) {
        // The action's number is what a replay stores and apply casts back, so existing values of
        // Action must not be renumbered.
        system->recordAction(static_cast<std::uint8_t>(action), value);
    }
}

bool playing() {
    const ReplaySystem* system = ReplaySystem::current();
    return system && system->playing();
}

bool canWatch() {
    return s_last != nullptr && !playing();
}

std::shared_ptr<const Replay> lastAttempt() {
    return s_last;
}

// Restores the state an attempt started from and returns its scene through buildIndex. Without a
// scene number it returns false before touching the store; the range of the index is left to the
// caller.
bool applySetup(const Replay& replay, int& buildIndex) {
    const platform::ReplaySetting* scene = replay.setting(kSceneKey);
    if (!scene || scene->isText) {
        return false;
    }
    buildIndex = scene->number;
    // Values stored since the attempt started are not part of it.
    for (const PrefStore::Entry& e : PrefStore::entries()) {
        if (!replay.setting(e.key)) {
            PrefStore::deleteKey(e.key);
        }
    }
    for (const platform::ReplaySetting& s : replay.setup) {
        if (isGameKey(s.key)) {
            continue;
        }
        if (s.isText) {
            PrefStore::setString(s.key, s.text);
        } else {
            PrefStore::setInt(s.key, s.number);
        }
    }
    // A missing or text entry yields the default: the counters fall back to 0, while the car
    // choice stays as it is now.
    auto numberOf = [&](const char* key, int def) {
        const platform::ReplaySetting* s = replay.setting(key);
        return s && !s->isText ? s->number : def;
    };
    Store::lastCount = numberOf(kCarKey, Store::lastCount);
    Checkpoint::count = numberOf(kGatesKey, 0);
    CollectCoin::count = numberOf(kCoinsKey, 0);
    Parking::count = numberOf(kParkedKey, 0) != 0;
    FailGame::count = numberOf(kCrashedKey, 0) != 0;
    if (const platform::ReplaySetting* set = replay.setting(kSetKey); set && set->isText) {
        s_attempt.set = set->text;
    }
    if (const platform::ReplaySetting* level = replay.setting(kLevelKey); level && !level->isText) {
        s_attempt.level = level->number;
    }
    return true;
}

void watchLastAttempt(const std::function<void(int buildIndex)>& load) {
    ReplaySystem* system = ReplaySystem::current();
    std::shared_ptr<const Replay> replay = s_last;
    if (!system || !replay || system->playing()) {
        return;
    }
    // The scene is checked before anything is scheduled, because the start callback below ignores
    // what applySetup returns.
    const platform::ReplaySetting* scene = replay->setting(kSceneKey);
    if (!scene || scene->isText || scene->number < 0 ||
        static_cast<std::size_t>(scene->number) >= platform::Scenes::buildList().size()) {
        return;
    }
    system->playAfterLoad(
        replay, apply,
        [] {
            PrefStore::endScratch();
            if (ReplayControls* bar = controls()) {
                bar->object().setActive(false);
            }
        },
        [replay] {
            // The attempt's coins and progress were won already: the store goes back as it
            // is now once the playback ends.
            PrefStore::beginScratch();
            // Must follow beginScratch: applySetup deletes and overwrites stored keys, and those
            // changes have to be undone by endScratch. The index it returns is not needed, as the
            // scene number was already read above.
            int index = -1;
            applySetup(*replay, index);
        });
    // A caller can pass its own way of loading, such as a loading screen; an empty function means
    // a direct load.
    if (load) {
        load(scene->number);
    } else {
        platform::Scenes::load(scene->number);
    }
}

// Plays a replay to its end and returns the outcome reached, so that it can be compared with the
// recorded one. Each refusal fills why and returns before playback starts.
PlayResult playHeadless(platform::Engine& engine, std::shared_ptr<const Replay> replay) {
    PlayResult result;
    ReplaySystem* system = engine.system<ReplaySystem>();
    int scene = -1;
    if (!system || !replay) {
        result.why = "the engine has no replay system";
        return result;
    }
    if (!applySetup(*replay, scene) || scene < 0 ||
        static_cast<std::size_t>(scene) >= platform::Scenes::buildList().size()) {
        result.why = "it names no level scene of this game";
        return result;
    }
    // Recorded input fits only the content it was driven on; a moved wall would send the car
    // elsewhere.
    if (replay->contentHash != contentHash(scene)) {
        result.why = "it was recorded with other content (content version " +
                     platform::hashText(replay->contentHash) + ", this game's is " +
                     platform::hashText(contentHash(scene)) +
                     "); played here it would not go as recorded";
        return result;
    }
    // Compared exactly, because input is kept per physics step and even a slightly different step
    // length makes the car drift from the recorded path.
    if (replay->fixedStep != platform::Time::fixedDeltaTime()) {
        result.why = "it was recorded with another physics step";
        return result;
    }
    if (!engine.loadSceneNow(scene)) {
        result.why = "its level scene cannot be loaded";
        return result;
    }
    // Cleared before playing so that an earlier playback's result cannot be taken for this one. If
    // the level ends, endAttempt overwrites "unfinished".
    s_played = PlayResult{};
    s_played.outcome = "unfinished";
    system->beginPlaying(replay, apply);
    const bool ran = system->playToEnd(engine);
    system->stopPlaying();
    result = s_played;
    result.played = ran;
    if (!ran) {
        result.why = "the game stopped before the replay's end";
    }
    // The level never reported an end, so time and state are taken from the world as playback left
    // it, with the time counted from the replay's own start.
    if (result.outcome == "unfinished") {
        result.seconds = platform::Time::time() - replay->startTime;
        result.finalHash = levelStateHash();
    }
    return result;
}

} // namespace carpark::replay
