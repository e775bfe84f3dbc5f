#include "platform/pref_store.h"

#include "platform/detail/commit_clock.h"
#include "platform/detail/pref_store_file.h"
#include "platform/detail/pref_store_intent.h"
#include "platform/detail/pref_store_sync.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/save_notice.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace prefdb;

// The committed value a key had before its first write of a transaction. Kept as plain fields
// rather than a Value so that its text keeps its capacity from one transaction to the next.
struct PendingSlot {
    bool live = false;
    bool present = false;
    bool isText = false;
    int number = 0;
    std::string text;
};

struct State {
    fs::path file;
    Db db;
    Statements stmts;
    IntentLog intent;
    LogSyncer syncer;
    LockFile lock;
    Mirror mirror;
    // Keys written since the last commit, with the committed value each had before: what a
    // failed commit puts back. A slot outlives its commit and is reused by the next write of
    // its key, so a write of a known key allocates nothing.
    KeyMap<PendingSlot> slots;
    std::vector<std::pair<const std::string*, PendingSlot*>> pending;
    std::vector<IntentChange> changes; // a commit's record, kept for its capacity
    std::uint64_t storeId = 0;
    bool toldMemoryOnly = false;
    // Another running game holds the store.
    bool inUse = false;
    // Why nothing is saved, while running on memory only or after a failed commit.
    std::string problem;
    // The background sync's last error, once reported.
    std::string syncError;
    int failedCommits = 0;
    std::chrono::milliseconds lockWait{3000};
    bool useCommitLog = true;
    // The store could not take the commit log in, and the log was said to hold the changes.
    bool toldKept = false;
    // Writes stay in memory and are thrown away at the end (a replay being watched).
    bool scratch = false;
};

State& state() {
    static State s;
    return s;
}

void tellMemoryOnly(State& s, const std::string& why) {
    Log::error("preferences: cannot save to " + quoted(s.file) + ": " + why +
               "; the game goes on, but nothing is saved: changes are kept for this session only");
    s.toldMemoryOnly = true;
    s.problem = why;
    SaveNotice::show("Progress will not be saved this session: " + why + ".");
}

// The cause of a failed commit in the player's words.
std::string causeOf(int rc, const std::string& why) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_READONLY:
        return "the save file can no longer be written";
    case SQLITE_IOERR:
        return "the disk reported an error (" + why + ")";
    default:
        return why;
    }
}

fs::path intentFile(const fs::path& file) {
    return file.string() + "-intent";
}

void applyToMirror(Mirror& mirror, const IntentRecord& record) {
    Value scratch;
    for (const IntentChange& c : record.changes) {
        if (const Value* value = valueOf(c, scratch)) {
            mirror.insert_or_assign(std::string(c.key), *value);
        } else {
            mirror.erase(std::string(c.key));
        }
    }
}

// Opens the commit log beside the store and moves into the store the records a killed game left
// in it after the store's last (applied). Without a log the store still works, each commit
// through SQLite; false only when records are there that cannot be moved: the store must then
// not be written, or a later commit would land before them.
bool openIntent(State& s, sqlite3* db, std::uint64_t applied, std::string& error) {
    if (!s.useCommitLog) {
        return true;
    }
    std::vector<IntentRecord> replay;
    std::string why;
    if (!s.intent.open(intentFile(s.file), s.storeId, applied, replay, why)) {
        Log::warning("preferences: " + why + "; every change is saved straight into " +
                     quoted(s.file));
        return true;
    }
    int rc = applyRecords(db, s.stmts, s.storeId, replay);
    if (rc == SQLITE_OK) {
        for (const IntentRecord& record : replay) {
            applyToMirror(s.mirror, record);
        }
    }
    int logged = 0, moved = 0;
    if (rc == SQLITE_OK && !replay.empty()) {
        // On the disk before the log's room is written again (a checkpoint syncs both files).
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &moved);
    }
    if (rc != SQLITE_OK) {
        s.intent.close();
        error = causeOf(rc, errorText(db, rc)) + ", and the last changes wait in " +
                quoted(intentFile(s.file));
        return false;
    }
    if (!replay.empty()) {
        Log::info("preferences: saved " + std::to_string(replay.size()) +
                  " changes that were kept in " + quoted(intentFile(s.file)) + " into " +
                  quoted(s.file));
    }
    s.intent.durable(s.intent.lastSeq());
    return true;
}

// Takes a healthy, examined connection into use: journal settings, the mirror, statements. A
// store of the form without checksums gains them now, in one transaction.
bool attach(State& s, Db db, Examined* found, std::string& error) {
    int rc = configure(db.get(), false);
    int schema = kSchemaWithSums;
    if (rc == SQLITE_OK && found) {
        s.mirror = std::move(found->rows);
        s.storeId = found->storeId;
        schema = found->schema;
        if (found->report.unknownForm > 0) {
            Log::warning("preferences: " + quoted(s.file) + ": skipped " +
                         found->report.describe());
        }
    } else if (rc == SQLITE_OK) {
        rc = readIdentity(db.get(), s.storeId, schema);
    }
    if (rc == SQLITE_OK && schema == kSchemaWithoutSums) {
        rc = addChecksums(db.get(), s.mirror, s.storeId);
        if (rc == SQLITE_OK) {
            Log::info("preferences: " + quoted(s.file) + ": gave its " +
                      std::to_string(s.mirror.size()) + " entries their checksums");
        }
    }
    if (rc == SQLITE_OK) {
        rc = s.stmts.prepare(db.get());
    }
    if (rc == SQLITE_OK && !openIntent(s, db.get(), found ? found->report.intentSeq : 0, error)) {
        return false;
    }
    if (rc != SQLITE_OK) {
        error = errorText(db.get(), rc);
        return false;
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    s.db = std::move(db);
    s.syncer.start(s.file, s.db.get(), s.intent.isOpen() ? &s.intent : nullptr, &s.stmts,
                   s.storeId);
    return true;
}

// Opens a store just built by createStore; its rows are already in the mirror.
bool attachNew(State& s, std::string& error) {
    int rc = SQLITE_OK;
    Db db = openDb(s.file, SQLITE_OPEN_READWRITE, rc);
    if (!db) {
        error = errorText(nullptr, rc);
        return false;
    }
    execSql(db.get(), "PRAGMA locking_mode = EXCLUSIVE");
    return attach(s, std::move(db), nullptr, error);
}

fs::path recoveredFile(const fs::path& file) {
    return file.string() + ".recovered";
}

bool anyOf(const fs::path& file) {
    std::error_code ec;
    bool found = fs::exists(fs::symlink_status(file, ec));
    for (const char* c : kCompanions) {
        found = found || fs::exists(fs::symlink_status(file.string() + c, ec));
    }
    return found;
}

// The fresh store is made whole and durable beside the damaged one before that moves, so a game
// cut off at any moment leaves the damaged store in place (and starts over) or the fresh store
// ready to be put in place (finishRecovery), never an empty store and the rows only aside.
bool replaceDamaged(State& s, const std::string& why, Mirror rows) {
    std::string error;
    s.mirror = std::move(rows);
    fs::path rebuilt = recoveredFile(s.file);
    if (!createStore(rebuilt, s.mirror, error)) {
        Log::error("preferences: " + quoted(s.file) + " is damaged (" + why +
                   ") and no fresh store could be made beside it (" + error +
                   "); it is left untouched");
        tellMemoryOnly(s, error);
        return false;
    }
    std::optional<MovedAside> moved = moveAside(s.file, error);
    if (!moved) {
        std::error_code ec;
        fs::remove(rebuilt, ec);
        Log::error("preferences: " + quoted(s.file) + " is damaged (" + why +
                   ") and could not be moved aside (" + error + "); it is left untouched");
        tellMemoryOnly(s, "the damaged file is in the way");
        return false;
    }
    std::string message = "preferences: " + quoted(s.file) + " is damaged (" + why +
                          "); moved it to " + quoted(moved->file);
    for (const fs::path& c : moved->companions) {
        message += " with " + quoted(c);
    }
    message +=
        "; carried " + std::to_string(s.mirror.size()) + " readable entries into a fresh store";
    Log::error(message);
    if (!putInPlace(rebuilt, s.file, error) || !attachNew(s, error)) {
        tellMemoryOnly(s, error);
        return false;
    }
    return true;
}

// A recovery cut off after its fresh store was made durable: what is left of the damaged store
// goes aside and the fresh one takes its place.
bool finishRecovery(State& s) {
    fs::path rebuilt = recoveredFile(s.file);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(rebuilt, ec))) {
        return true;
    }
    std::string error;
    std::string left;
    if (anyOf(s.file)) {
        std::optional<MovedAside> moved = moveAside(s.file, error);
        if (!moved) {
            tellMemoryOnly(s, "an interrupted recovery cannot be finished: " + error);
            return false;
        }
        left = "; moved the damaged store's remains to " + quoted(moved->file);
    }
    if (!putInPlace(rebuilt, s.file, error)) {
        tellMemoryOnly(s, "an interrupted recovery cannot be finished: " + error);
        return false;
    }
    Log::warning("preferences: " + quoted(s.file) +
                 ": finished the recovery of a damaged store that the game's end cut off, from " +
                 quoted(rebuilt) + left);
    return true;
}

void forgetPending(State& s) {
    for (auto& entry : s.pending) {
        entry.second->live = false;
    }
    s.pending.clear();
}

void restoreMirror(State& s) {
    for (auto& [key, slot] : s.pending) {
        if (!slot->present) {
            s.mirror.erase(*key);
        } else if (slot->isText) {
            s.mirror.insert_or_assign(*key, Value{std::move(slot->text)});
        } else {
            s.mirror.insert_or_assign(*key, Value{slot->number});
        }
    }
    forgetPending(s);
}

void afterWrite() {
    if (DispatchScope::active()) {
        DispatchScope::markDirty();
    } else {
        PrefStore::commit();
    }
}

// What a write puts under a key: nothing (a delete), an integer or a text.
using Incoming = std::variant<std::monostate, int, std::string_view>;

bool sameValue(const Value& have, const Incoming& want) {
    if (const int* i = std::get_if<int>(&want)) {
        const int* h = std::get_if<int>(&have);
        return h && *h == *i;
    }
    const std::string* h = std::get_if<std::string>(&have);
    return h && *h == std::get<std::string_view>(want);
}

void rememberBefore(State& s, std::string_view key, const Value* before) {
    auto at = s.slots.find(key);
    if (at == s.slots.end()) {
        at = s.slots.emplace(std::string(key), PendingSlot{}).first;
    }
    PendingSlot& slot = at->second;
    if (slot.live) {
        return;
    }
    slot.live = true;
    slot.present = before != nullptr;
    if (before) {
        if (const int* i = std::get_if<int>(before)) {
            slot.isText = false;
            slot.number = *i;
        } else {
            slot.isText = true;
            slot.text.assign(std::get<std::string>(*before));
        }
    }
    s.pending.emplace_back(&at->first, &slot);
}

void write(std::string_view key, const Incoming& value) {
    State& s = state();
    auto it = s.mirror.find(key);
    bool erase = std::holds_alternative<std::monostate>(value);
    if (it == s.mirror.end() ? erase : (!erase && sameValue(it->second, value))) {
        return;
    }
    rememberBefore(s, key, it == s.mirror.end() ? nullptr : &it->second);
    if (erase) {
        s.mirror.erase(it);
    } else if (const int* i = std::get_if<int>(&value)) {
        if (it != s.mirror.end()) {
            it->second = *i;
        } else {
            s.mirror.emplace(std::string(key), Value{*i});
        }
    } else {
        std::string_view text = std::get<std::string_view>(value);
        if (it == s.mirror.end()) {
            s.mirror.emplace(std::string(key), Value{std::string(text)});
        } else if (std::string* have = std::get_if<std::string>(&it->second)) {
            have->assign(text);
        } else {
            it->second = std::string(text);
        }
    }
    afterWrite();
}

} // namespace

void DispatchScope::endOfCallback() {
    s_dirty = false;
    PrefStore::commit();
}

// Every key of the mirror gets its pending slot now, so that the first write of a stored key
// in play allocates nothing.
static void prepareSlots(State& s) {
    s.slots.reserve(s.mirror.size());
    for (const auto& entry : s.mirror) {
        s.slots.try_emplace(entry.first);
    }
}

// Opens a store whose file is there; the lock is held.
static bool openExisting(State& s) {
    const fs::path& file = s.file;
    std::error_code ec;
    bool withLog = fs::file_size(file.string() + "-wal", ec) > 0 && !ec;
    std::optional<HeaderProblem> problem = headerProblem(file, withLog);
    if (problem && !problem->readable) {
        return replaceDamaged(s, problem->why, {});
    }

    int rc = SQLITE_OK;
    Db db = openDb(file, SQLITE_OPEN_READWRITE, rc);
    if (!db) {
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, errorText(nullptr, rc));
            return false;
        }
        return replaceDamaged(s, "it cannot be opened: " + errorText(nullptr, rc), {});
    }
    if (problem) {
        // Cut short or grown: read what the pages still hold.
        Mirror rows = salvage(db.get());
        db.reset();
        return replaceDamaged(s, problem->why, std::move(rows));
    }
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        db.reset();
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, "the file is read-only");
            return false;
        }
        return replaceDamaged(s, "it is read-only and cannot be read", {});
    }

    Examined found = examine(db.get());
    if (found.inspection.health == Health::Damaged && withLog) {
        // Damage seen only through the log: a log of another store (copied beside this one, or
        // left from another store's killed run) must not be replayed into it.
        int aloneRc = SQLITE_OK;
        Db alone = openWithoutLog(file, aloneRc);
        if (alone && examine(alone.get()).inspection.health == Health::Good) {
            alone.reset();
            db.reset();
            std::string error;
            std::optional<fs::path> moved = moveLogAside(file, error);
            if (!moved) {
                tellMemoryOnly(s,
                               "a log that does not belong to it cannot be moved aside: " + error);
                return false;
            }
            Log::error("preferences: " + quoted(fs::path(file.string() + "-wal")) +
                       " does not belong to " + quoted(file) + " (" + found.inspection.why +
                       "); moved it to " + quoted(*moved) + " without replaying it");
            db = openDb(file, SQLITE_OPEN_READWRITE, rc);
            if (!db) {
                tellMemoryOnly(s, errorText(nullptr, rc));
                return false;
            }
            found = examine(db.get());
        }
    }

    const std::string& why = found.inspection.why;
    switch (found.inspection.health) {
    case Health::Busy:
        db.reset();
        Log::error("preferences: " + quoted(file) +
                   " is in use by another running game; close it and start again");
        s.inUse = true;
        s.toldMemoryOnly = true;
        s.problem = "another running game is using it";
        return false;
    case Health::Unwritable:
        db.reset();
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, why);
            return false;
        }
        return replaceDamaged(s, "it cannot be read: " + why, {});
    case Health::Damaged: {
        Mirror rows = salvage(db.get());
        db.reset();
        return replaceDamaged(s, why, std::move(rows));
    }
    case Health::Empty:
        db.reset();
        return replaceDamaged(s, "the file holds no store", {});
    case Health::NotOurs:
        db.reset();
        return replaceDamaged(s, why, {});
    case Health::Good:
        break;
    }

    std::string error;
    if (!attach(s, std::move(db), &found, error)) {
        s.mirror.clear();
        loadReadOnly(file, s.mirror);
        tellMemoryOnly(s, error);
        return false;
    }
    return true;
}

// The home folder the system records for the user, for a game started without HOME.
static fs::path homeFromUserDatabase() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/') {
        return {};
    }
    return found->pw_dir;
}

static bool openFile(const fs::path& file) {
    PrefStore::close();
    State& s = state();
    s.file = file;
    s.toldMemoryOnly = false;
    s.failedCommits = 0;
    s.inUse = false;
    s.problem.clear();
    if (file.empty()) {
        tellMemoryOnly(
            s, "there is no home folder to keep it in (HOME is not set and the user has no entry)");
        return false;
    }
    fs::path dir = file.parent_path();
    createFolder(dir);
    if (std::optional<std::string> problem = folderProblem(dir)) {
        tellMemoryOnly(s, *problem);
        return false;
    }

    switch (s.lock.take(file.string() + ".lock", s.lockWait)) {
    case LockFile::Result::InUse:
        Log::error("preferences: " + quoted(file) +
                   " is in use by another running game; close it and start again");
        s.inUse = true;
        s.toldMemoryOnly = true;
        s.problem = "another running game is using it";
        return false;
    case LockFile::Result::Link:
        tellMemoryOnly(s,
                       "its lock file " + quoted(fs::path(file.string() + ".lock")) + " is a link");
        return false;
    case LockFile::Result::Unavailable: // a folder we cannot write: opening the store says so
    case LockFile::Result::Held:
        break;
    }
    if (!finishRecovery(s)) {
        return false;
    }

    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        return openExisting(s);
    }
    // Logs without their store (a crash while moving a damaged one aside) would be replayed into
    // the new one: keep them aside too.
    if (anyOf(file)) {
        return replaceDamaged(s, "only its log files were found", {});
    }
    std::string error;
    if (!createStore(file, {}, error) || !attachNew(s, error)) {
        tellMemoryOnly(s, error);
        return false;
    }
    return true;
}

bool PrefStore::open(const fs::path& file) {
    bool durable = openFile(file);
    prepareSlots(state());
    return durable;
}

void PrefStore::close() {
    State& s = state();
    if (s.scratch) {
        endScratch();
    }
    if (!s.pending.empty()) {
        commit();
    }
    s.syncer.stop();
    if (s.db && s.syncer.failing()) {
        Log::error("preferences: the last changes could not be saved into " + quoted(s.file) +
                   "; they are kept in " + quoted(intentFile(s.file)) + " for the next start");
    } else if (s.intent.isOpen() && s.intent.durableSeq() == s.intent.lastSeq()) {
        // Everything in it is in the store and on the disk: nothing is left beside the store.
        std::error_code ec;
        fs::remove(intentFile(s.file), ec);
    }
    s.intent.close();
    s.stmts.reset();
    s.db.reset();
    s.lock.release();
    s.mirror.clear();
    s.pending.clear();
    s.slots.clear();
}

bool PrefStore::isOpen() {
    return static_cast<bool>(state().db);
}

const fs::path& PrefStore::file() {
    return state().file;
}

void PrefStore::setLockWait(std::chrono::milliseconds wait) {
    state().lockWait = wait;
}

void PrefStore::useCommitLog(bool use) {
    state().useCommitLog = use;
}

fs::path PrefStore::defaultFile(const fs::path& dataDir) {
    constexpr const char* kName = "preferences.db";
    if (!dataDir.empty()) {
        return dataDir / kName;
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') {
        return fs::path(xdg) / "carpark" / kName;
    }
    const char* home = std::getenv("HOME");
    fs::path base = home && *home == '/' ? fs::path(home) : homeFromUserDatabase();
    if (base.empty()) {
        return {}; // open refuses it: no shared place stands in for a home
    }
    return base / ".local" / "share" / "carpark" / kName;
}

int PrefStore::getInt(std::string_view key, int def) {
    const Mirror& m = state().mirror;
    auto it = m.find(key);
    if (it == m.end()) {
        return def;
    }
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

void PrefStore::setInt(std::string_view key, int value) {
    write(key, Incoming{value});
}

std::string PrefStore::getString(std::string_view key, std::string_view def) {
    const Mirror& m = state().mirror;
    auto it = m.find(key);
    if (it == m.end()) {
        return std::string(def);
    }
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(def);
}

void PrefStore::setString(std::string_view key, std::string_view value) {
    write(key, Incoming{value});
}

bool PrefStore::hasKey(std::string_view key) {
    const Mirror& m = state().mirror;
    return m.find(key) != m.end();
}

void PrefStore::deleteKey(std::string_view key) {
    write(key, Incoming{});
}

static bool committed(State& s);

// Writes the pending changes as one transaction (a record of the commit log, which the syncer
// moves into SQLite); a failed one is undone in the mirror too.
static bool commitPending(State& s) {
    if (!s.db) {
        // Memory only: the mirror keeps the writes, but nothing was saved.
        forgetPending(s);
        if (!s.toldMemoryOnly) {
            tellMemoryOnly(s, s.file.empty() ? "no store was opened" : "the store is not open");
        }
        return false;
    }
    if (s.intent.isOpen()) {
        if (int rc = s.syncer.failure(); rc != SQLITE_OK && !s.toldKept) {
            Log::error("preferences: cannot save into " + quoted(s.file) + ": " +
                       causeOf(rc, sqlite3_errstr(rc)) + "; the changes are kept in " +
                       quoted(intentFile(s.file)) + " until it can take them");
            s.toldKept = true;
        }
        s.changes.clear();
        for (const auto& entry : s.pending) {
            auto now = s.mirror.find(*entry.first);
            s.changes.push_back(
                changeOf(*entry.first, now == s.mirror.end() ? nullptr : &now->second));
        }
        if (s.intent.append(s.changes)) {
            if (s.intent.used() > IntentLog::kBytes / 2 && !s.syncer.failing()) {
                // A burst of commits: the syncer takes the log in now, before it is full and a
                // commit would have to move it all itself.
                s.syncer.hurry();
            }
            return committed(s);
        }
    }
    // Into SQLite on this thread, after every record of the commit log: there is no log, or
    // no room left in it (the store has not taken it in for a while: a full disk).
    int rc = s.syncer.applyIntents();
    // One key (a coin, most often) is one statement, a transaction of its own: a third of the
    // work of wrapping it in BEGIN and COMMIT.
    const bool single = s.pending.size() == 1;
    if (rc == SQLITE_OK && !single) {
        rc = runStep(s.stmts.begin);
    }
    for (auto it = s.pending.begin(); rc == SQLITE_OK && it != s.pending.end(); ++it) {
        auto now = s.mirror.find(*it->first);
        rc = writeRow(s.stmts, s.storeId, *it->first,
                      now == s.mirror.end() ? nullptr : &now->second);
    }
    if (rc == SQLITE_OK && !single) {
        rc = runStep(s.stmts.commit);
    }
    if (rc != SQLITE_OK) {
        std::string why = errorText(s.db.get(), rc);
        if (!sqlite3_get_autocommit(s.db.get())) {
            runStep(s.stmts.rollback);
        }
        size_t lost = s.pending.size();
        restoreMirror(s);
        ++s.failedCommits;
        s.problem = causeOf(rc, why);
        SaveNotice::show("Progress could not be saved: " + s.problem +
                         ". The last change was undone.");
        // A full disk fails every commit; say so at the first few and then ever more rarely.
        if ((s.failedCommits & (s.failedCommits - 1)) == 0) {
            Log::error("preferences: could not save " + std::to_string(lost) + " changes to " +
                       quoted(s.file) + ": " + why + "; they are undone (failure " +
                       std::to_string(s.failedCommits) + " in a row)");
        }
        return false;
    }
    return committed(s);
}

// A commit kept: the syncer makes it durable; problems it met meanwhile are told now.
static bool committed(State& s) {
    s.syncer.committed();
    if (s.toldKept && s.syncer.failure() == SQLITE_OK) {
        Log::info("preferences: " + quoted(s.file) + " takes the kept changes in again");
        s.toldKept = false;
    }
    if (std::string error = s.syncer.lastError(); !error.empty() && error != s.syncError) {
        // The change is kept by the system, but the disk would not confirm it.
        Log::error("preferences: " + error);
        SaveNotice::show("Progress may not survive a power cut: " + error + ".");
        s.syncError = error;
    }
    if (s.failedCommits > 0) {
        Log::info("preferences: saving to " + quoted(s.file) + " works again");
        s.failedCommits = 0;
        s.problem.clear();
    }
    forgetPending(s);
    return true;
}

bool PrefStore::commit() {
    State& s = state();
    if (s.pending.empty() || s.scratch) {
        return true;
    }
    detail::CommitClock* clock = detail::g_commitClock;
    if (!clock) {
        return commitPending(s);
    }
    auto started = std::chrono::steady_clock::now();
    bool ok = commitPending(s);
    clock->seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++clock->commits;
    return ok;
}

void PrefStore::beginScratch() {
    State& s = state();
    if (!s.scratch) {
        commit();
        s.scratch = true;
    }
}

void PrefStore::endScratch() {
    State& s = state();
    if (s.scratch) {
        restoreMirror(s);
        s.scratch = false;
    }
}

bool PrefStore::inScratch() {
    return state().scratch;
}

std::vector<PrefStore::Entry> PrefStore::entries() {
    std::vector<Entry> out;
    for (const auto& [key, value] : state().mirror) {
        Entry e;
        e.key = key;
        if (const int* i = std::get_if<int>(&value)) {
            e.number = *i;
        } else {
            e.isText = true;
            e.text = std::get<std::string>(value);
        }
        out.push_back(std::move(e));
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

bool PrefStore::hasPending() {
    return !state().pending.empty();
}

bool PrefStore::waitDurable(std::chrono::milliseconds timeout) {
    State& s = state();
    return s.db && s.syncer.waitDurable(timeout);
}

const std::string& PrefStore::saveProblem() {
    return state().problem;
}

bool PrefStore::isInUse() {
    return state().inUse;
}

void PrefStore::clearAll() {
    State& s = state();
    s.mirror.clear();
    s.pending.clear();
    s.slots.clear();
    if (s.db) {
        // The commit log's records first, or they would bring keys back; the store keeps its
        // note of how far it has taken the log in.
        int rc = s.syncer.applyIntents();
        Statement clear;
        if (rc == SQLITE_OK) {
            rc = clear.prepare(s.db.get(), "DELETE FROM prefs WHERE key <> ?1");
        }
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(clear.get(), 1, kIntentSeqKey.data(),
                              static_cast<int>(kIntentSeqKey.size()), SQLITE_STATIC);
            rc = runStep(clear);
        }
        if (rc != SQLITE_OK) {
            Log::error("preferences: could not clear " + quoted(s.file) + ": " +
                       errorText(s.db.get(), rc));
        }
    }
}

} // namespace platform
