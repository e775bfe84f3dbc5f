#include "platform/pref_store.h"

#include "platform/detail/commit_clock.h"
#include "platform/detail/pref_store_file.h"
#include "platform/dispatch.h"
#include "platform/log.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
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
    LockFile lock;
    Mirror mirror;
    // Keys written since the last commit, with the committed value each had before: what a
    // failed commit puts back. A slot outlives its commit and is reused by the next write of
    // its key, so a write of a known key allocates nothing.
    KeyMap<PendingSlot> slots;
    std::vector<std::pair<const std::string*, PendingSlot*>> pending;
    bool toldMemoryOnly = false;
    int failedCommits = 0;
    std::chrono::milliseconds lockWait{3000};
};

State& state() {
    static State s;
    return s;
}

void tellMemoryOnly(State& s, const std::string& why) {
    Log::error("preferences: cannot save to " + quoted(s.file) + ": " + why +
               "; the game goes on, but changes are kept for this session only");
    s.toldMemoryOnly = true;
}

// Takes a healthy, inspected connection into use: journal settings, the mirror, statements.
bool attach(State& s, Db db, bool loadRows, std::string& error) {
    int rc = configure(db.get(), false);
    if (rc == SQLITE_OK && loadRows) {
        int skipped = 0;
        rc = readRows(db.get(), kSelectAll, s.mirror, skipped);
        if (skipped > 0) {
            Log::warning("preferences: " + quoted(s.file) + ": skipped " + std::to_string(skipped) +
                         " entries of an unknown form");
        }
    }
    if (rc == SQLITE_OK) {
        rc = s.stmts.prepare(db.get());
    }
    if (rc != SQLITE_OK) {
        error = errorText(db.get(), rc);
        return false;
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    s.db = std::move(db);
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
    return attach(s, std::move(db), false, error);
}

bool replaceDamaged(State& s, const std::string& why, Mirror rows) {
    std::string error;
    std::optional<MovedAside> moved = moveAside(s.file, error);
    s.mirror = std::move(rows);
    if (!moved) {
        Log::error("preferences: " + quoted(s.file) + " is damaged (" + why +
                   ") and could not be moved aside (" + error + "); it is left untouched");
        tellMemoryOnly(s, "the damaged file is in the way");
        return false;
    }
    std::string message = "preferences: " + quoted(s.file) + " is damaged (" + why + "); moved it to " +
                          quoted(moved->file);
    for (const fs::path& c : moved->companions) {
        message += " with " + quoted(c);
    }
    message += "; carried " + std::to_string(s.mirror.size()) + " readable entries into a fresh store";
    Log::error(message);
    if (!createStore(s.file, s.mirror, error) || !attachNew(s, error)) {
        tellMemoryOnly(s, error);
        return false;
    }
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

static bool openFile(const fs::path& file) {
    PrefStore::close();
    State& s = state();
    s.file = file;
    s.toldMemoryOnly = false;
    s.failedCommits = 0;
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
    }

    fs::path lockFile = file.string() + ".lock";
    if (s.lock.take(lockFile, s.lockWait) == LockFile::Result::InUse) {
        Log::error("preferences: " + quoted(file) + " is in use by another running game; close it and start again");
        s.toldMemoryOnly = true;
        return false;
    }

    std::string error;
    if (!fs::exists(fs::symlink_status(file, ec))) {
        // Logs without their store (a crash while moving a damaged one aside) would be replayed
        // into the new one: keep them aside too.
        bool orphans = false;
        for (const char* c : kCompanions) {
            orphans = orphans || fs::exists(fs::symlink_status(file.string() + c, ec));
        }
        if (orphans) {
            return replaceDamaged(s, "only its log files were found", {});
        }
        if (!createStore(file, {}, error) || !attachNew(s, error)) {
            tellMemoryOnly(s, error);
            return false;
        }
        return true;
    }
    if (std::optional<std::string> problem = headerProblem(file)) {
        return replaceDamaged(s, *problem, {});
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

    Inspection found = inspect(db.get());
    switch (found.health) {
    case Health::Busy:
        db.reset();
        Log::error("preferences: " + quoted(file) + " is in use by another running game; close it and start again");
        s.toldMemoryOnly = true;
        return false;
    case Health::Unwritable:
        db.reset();
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, found.why);
            return false;
        }
        return replaceDamaged(s, "it cannot be read: " + found.why, {});
    case Health::Damaged: {
        Mirror rows = salvage(db.get());
        db.reset();
        return replaceDamaged(s, found.why, std::move(rows));
    }
    case Health::Empty:
        db.reset();
        return replaceDamaged(s, "the file holds no store", {});
    case Health::NotOurs:
        db.reset();
        return replaceDamaged(s, found.why, {});
    case Health::Good: break;
    }

    if (!attach(s, std::move(db), true, error)) {
        s.mirror.clear();
        loadReadOnly(file, s.mirror);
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
    if (!s.pending.empty()) {
        commit();
    }
    s.stmts.reset();
    s.db.reset();
    s.lock.release();
    s.mirror.clear();
    s.pending.clear();
    s.slots.clear();
}

bool PrefStore::isOpen() { return static_cast<bool>(state().db); }

const fs::path& PrefStore::file() { return state().file; }

void PrefStore::setLockWait(std::chrono::milliseconds wait) { state().lockWait = wait; }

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
    fs::path base = home && *home ? fs::path(home) : fs::temp_directory_path();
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

void PrefStore::setInt(std::string_view key, int value) { write(key, Incoming{value}); }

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

void PrefStore::deleteKey(std::string_view key) { write(key, Incoming{}); }

// Writes the pending changes as one transaction; a failed one is undone in the mirror too.
static bool commitPending(State& s) {
    if (!s.db) {
        // Memory only: the mirror keeps the writes, but nothing was saved.
        forgetPending(s);
        if (!s.toldMemoryOnly) {
            tellMemoryOnly(s, s.file.empty() ? "no store was opened" : "the store is not open");
        }
        return false;
    }
    int rc = runStep(s.stmts.begin);
    for (auto it = s.pending.begin(); rc == SQLITE_OK && it != s.pending.end(); ++it) {
        auto now = s.mirror.find(*it->first);
        rc = writeRow(s.stmts, *it->first, now == s.mirror.end() ? nullptr : &now->second);
    }
    if (rc == SQLITE_OK) {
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
        // A full disk fails every commit; say so at the first few and then ever more rarely.
        if ((s.failedCommits & (s.failedCommits - 1)) == 0) {
            Log::error("preferences: could not save " + std::to_string(lost) + " changes to " + quoted(s.file) +
                       ": " + why + "; they are undone (failure " + std::to_string(s.failedCommits) +
                       " in a row)");
        }
        return false;
    }
    if (s.failedCommits > 0) {
        Log::info("preferences: saving to " + quoted(s.file) + " works again");
        s.failedCommits = 0;
    }
    forgetPending(s);
    return true;
}

bool PrefStore::commit() {
    State& s = state();
    if (s.pending.empty()) {
        return true;
    }
    detail::CommitClock* clock = detail::g_commitClock;
    if (!clock) {
        return commitPending(s);
    }
    auto started = std::chrono::steady_clock::now();
    bool ok = commitPending(s);
    clock->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++clock->commits;
    return ok;
}

bool PrefStore::hasPending() { return !state().pending.empty(); }

void PrefStore::clearAll() {
    State& s = state();
    s.mirror.clear();
    s.pending.clear();
    s.slots.clear();
    if (s.db) {
        int rc = execSql(s.db.get(), "DELETE FROM prefs");
        if (rc != SQLITE_OK) {
            Log::error("preferences: could not clear " + quoted(s.file) + ": " + errorText(s.db.get(), rc));
        }
    }
}

} // namespace platform
