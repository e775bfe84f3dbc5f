#include "platform/pref_store.h"

#include "platform/detail/commit_clock.h"
#include "platform/dispatch.h"
#include "platform/log.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<int, std::string>;

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
// Heterogeneous lookup: a read by string_view finds its entry without building a std::string.
template <class T>
using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;
using Mirror = KeyMap<Value>;

// Marks a database as ours, so a SQLite file of another program is not mistaken for a store.
constexpr int kApplicationId = 0x43505246;
constexpr int kTypeInt = 0;
constexpr int kTypeText = 1;

// A key with the wrong type must read as missing, so the type is stored beside the value
// instead of relying on SQLite's loose column typing.
constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL CHECK(type IN (0, 1)), "
    "value ANY NOT NULL) STRICT, WITHOUT ROWID;"
    "PRAGMA application_id = 1129337414;"
    "PRAGMA user_version = 1;";
static_assert(kApplicationId == 1129337414);

struct Statements {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
};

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
    sqlite3* db = nullptr;
    Statements stmts;
    int lockFd = -1;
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

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string errorText(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db && (rc & 0xff) == SQLITE_IOERR) {
        int sys = sqlite3_system_errno(db);
        if (sys != 0) {
            text += std::string(" (") + std::strerror(sys) + ")";
        }
    }
    return text;
}

bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

bool isBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void closeDb(sqlite3*& db) {
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

void finalizeStatements(Statements& st) {
    for (sqlite3_stmt** s : {&st.begin, &st.commit, &st.rollback, &st.upsert, &st.erase}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
}

int execSql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a query whose first column of the first row is an integer.
int queryInt(sqlite3* db, const char* sql, long long& out) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(st, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out = 0;
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return rc;
}

// Rows of the prefs table in one direction, until the first error; bad rows are skipped.
int readRows(sqlite3* db, const char* sql, Mirror& out, int& skipped) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!k) {
            ++skipped;
            continue;
        }
        std::string key(k, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        long long type = sqlite3_column_int64(st, 1);
        int valueType = sqlite3_column_type(st, 2);
        if (type == kTypeInt && valueType == SQLITE_INTEGER) {
            long long v = sqlite3_column_int64(st, 2);
            if (v < INT_MIN || v > INT_MAX) {
                ++skipped;
                continue;
            }
            out.insert_or_assign(std::move(key), Value{static_cast<int>(v)});
        } else if (type == kTypeText && valueType == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            std::string text(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
            out.insert_or_assign(std::move(key), Value{std::move(text)});
        } else {
            ++skipped;
        }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What can still be read of a damaged store: a scan from each end of the key order, so one
// broken page in the middle loses only the rows on it.
Mirror salvage(sqlite3* db) {
    // Lets SQLite read a file shorter than its header says (a truncated store) instead of
    // refusing it whole. Only reads run on this connection, and it is closed right after.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    execSql(db, "PRAGMA writable_schema = ON");
    Mirror rows;
    int skipped = 0;
    readRows(db, "SELECT key, type, value FROM prefs", rows, skipped);
    readRows(db, "SELECT key, type, value FROM prefs ORDER BY key DESC", rows, skipped);
    return rows;
}

enum class Health { Good, Empty, Damaged, NotOurs, Unwritable, Busy };

struct Inspection {
    Health health = Health::Good;
    std::string why;
};

Inspection inspect(sqlite3* db) {
    // Exclusive locking keeps the WAL index in process memory (no -shm file) and keeps other
    // SQLite clients out while we run; the flock above already keeps other games out.
    execSql(db, "PRAGMA locking_mode = EXCLUSIVE");
    long long tables = 0;
    int rc = queryInt(db, "SELECT count(*) FROM sqlite_schema", tables);
    if (rc != SQLITE_OK) {
        if (isDamage(rc)) {
            return {Health::Damaged, errorText(db, rc)};
        }
        if (isBusy(rc)) {
            return {Health::Busy, errorText(db, rc)};
        }
        return {Health::Unwritable, errorText(db, rc)};
    }
    long long appId = 0;
    rc = queryInt(db, "PRAGMA application_id", appId);
    if (rc != SQLITE_OK) {
        return {isDamage(rc) ? Health::Damaged : Health::Unwritable, errorText(db, rc)};
    }
    if (tables == 0 && appId == 0) {
        return {Health::Empty, "it holds no data"};
    }
    if (appId != kApplicationId) {
        return {Health::NotOurs, "it is a database of another kind"};
    }
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &st, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (line && std::strcmp(line, "ok") != 0) {
                verdict += verdict.empty() ? "" : "; ";
                verdict += line;
            }
        }
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        return {isDamage(rc) ? Health::Damaged : Health::Unwritable, errorText(db, rc)};
    }
    if (!verdict.empty()) {
        return {Health::Damaged, verdict};
    }
    rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &st, nullptr);
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
        return {Health::Damaged, "its table is missing or malformed: " + errorText(db, rc)};
    }
    return {Health::Good, {}};
}

// Damage visible without SQLite: checked first, because opening a file that is no database
// would let SQLite discard a leftover journal beside it that we want to keep.
std::optional<std::string> headerProblem(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    if (fs::file_size(file, ec) == 0 && !ec) {
        return "the file is empty";
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        return std::nullopt;
    }
    char magic[16] = {};
    size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    if (n != sizeof magic || std::memcmp(magic, "SQLite format 3", 16) != 0) {
        return "it is not a database";
    }
    return std::nullopt;
}

sqlite3* openDb(const fs::path& file, int flags, int& rc) {
    sqlite3* db = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (db) {
        sqlite3_extended_result_codes(db, 1);
        // Refuses writes that could corrupt the file on purpose (writable_schema and the like).
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // A file we may still move aside must not be checkpointed into when it is closed.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (rc != SQLITE_OK) {
        closeDb(db);
    }
    return db;
}

// WAL with synchronous=FULL: a commit appends its pages to the log and syncs that one file,
// which is one fsync per commit against the two or three of a rollback journal, and a crash at
// any moment leaves either the whole transaction in the log or none of it.
int configure(sqlite3* db, bool fresh) {
    int rc = execSql(db, "PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK) {
        rc = execSql(db, "PRAGMA synchronous = FULL");
    }
    if (rc == SQLITE_OK && fresh) {
        rc = execSql(db, kSchema);
    }
    if (rc == SQLITE_OK) {
        // Whether WAL mode took: a failed switch reports OK but answers with the old mode.
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr);
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (!mode || std::strcmp(mode, "wal") != 0) {
                rc = SQLITE_READONLY;
            }
        }
        sqlite3_finalize(st);
    }
    return rc;
}

int prepareStatements(sqlite3* db, Statements& st) {
    struct {
        sqlite3_stmt** out;
        const char* sql;
    } const list[] = {
        {&st.begin, "BEGIN IMMEDIATE"},
        {&st.commit, "COMMIT"},
        {&st.rollback, "ROLLBACK"},
        {&st.upsert, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&st.erase, "DELETE FROM prefs WHERE key = ?1"},
    };
    for (const auto& item : list) {
        int rc = sqlite3_prepare_v3(db, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.out, nullptr);
        if (rc != SQLITE_OK) {
            finalizeStatements(st);
            return rc;
        }
    }
    return SQLITE_OK;
}

int runStep(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int writeRow(const Statements& st, std::string_view key, const Value* value) {
    if (!value) {
        sqlite3_bind_text(st.erase, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        return runStep(st.erase);
    }
    sqlite3_bind_text(st.upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(value)) {
        sqlite3_bind_int(st.upsert, 2, kTypeInt);
        sqlite3_bind_int(st.upsert, 3, *i);
    } else {
        const std::string& text = std::get<std::string>(*value);
        sqlite3_bind_int(st.upsert, 2, kTypeText);
        sqlite3_bind_text(st.upsert, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    return runStep(st.upsert);
}

// Writes a set of rows in one transaction; used to carry salvaged rows into a fresh store.
int writeAll(sqlite3* db, const Statements& st, const Mirror& rows) {
    int rc = runStep(st.begin);
    for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
        rc = writeRow(st, it->first, &it->second);
    }
    if (rc == SQLITE_OK) {
        rc = runStep(st.commit);
    }
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
        runStep(st.rollback);
    }
    return rc;
}

enum class LockResult { Held, InUse, Unavailable };

LockResult takeLock(const fs::path& lockFile, std::chrono::milliseconds wait, int& fd) {
    fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        // No lock file in a directory we cannot write: we cannot write the store either.
        return LockResult::Unavailable;
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            fd = -1;
            return LockResult::Unavailable;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            fd = -1;
            return LockResult::InUse;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return LockResult::Held;
}

void releaseLock(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool renameNoReplace(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    // The file system cannot refuse to replace; check first (a race here needs two games, which
    // the lock already rules out).
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

const char* const kCompanions[] = {"-wal", "-journal", "-shm"};

struct MovedAside {
    fs::path file;
    std::vector<fs::path> companions;
};

// Moves the store and its leftover log files to <file>.damaged-<timestamp>[-n], never over an
// existing file.
std::optional<MovedAside> moveAside(const fs::path& file, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code ec;
    for (int n = 1; n < 100; ++n) {
        std::string base = file.string() + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        bool taken = fs::exists(fs::symlink_status(base, ec));
        for (const char* c : kCompanions) {
            taken = taken || fs::exists(fs::symlink_status(base + c, ec));
        }
        if (taken) {
            continue;
        }
        bool hasMain = fs::exists(fs::symlink_status(file, ec));
        if (hasMain && !renameNoReplace(file, base)) {
            if (errno == EEXIST) {
                continue;
            }
            error = std::strerror(errno);
            return std::nullopt;
        }
        MovedAside moved{base, {}};
        for (const char* c : kCompanions) {
            fs::path from = file.string() + c;
            if (!fs::exists(fs::symlink_status(from, ec))) {
                continue;
            }
            if (renameNoReplace(from, base + c)) {
                moved.companions.emplace_back(base + c);
            } else {
                // Left beside a fresh store it would be replayed into it: refuse to go on.
                error = "could not move " + quoted(from) + ": " + std::strerror(errno);
                return std::nullopt;
            }
        }
        return moved;
    }
    error = "no free name to move it to";
    return std::nullopt;
}

// Percent-encodes a path for a file: URI.
std::string fileUri(const fs::path& file) {
    std::string uri = "file:";
    for (unsigned char c : fs::absolute(file).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            uri += buf;
        }
    }
    return uri;
}

// Reads a store we may not write (read-only directory or file) so the player still sees their
// progress; nothing is recovered or written back.
bool loadReadOnly(const fs::path& file, Mirror& out) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2((fileUri(file) + "?immutable=1").c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    bool ok = false;
    if (rc == SQLITE_OK) {
        long long appId = 0;
        int skipped = 0;
        ok = queryInt(db, "PRAGMA application_id", appId) == SQLITE_OK && appId == kApplicationId &&
             readRows(db, "SELECT key, type, value FROM prefs", out, skipped) == SQLITE_OK;
    }
    sqlite3_close_v2(db);
    return ok;
}

void tellMemoryOnly(State& s, const std::string& why) {
    Log::error("preferences: cannot save to " + quoted(s.file) + ": " + why +
               "; the game goes on, but changes are kept for this session only");
    s.toldMemoryOnly = true;
}

void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Builds a complete store (schema and rows) under a temporary name and renames it into place,
// so a crash while creating leaves either no store or a whole one, never an empty file that
// would read as damaged at the next start.
bool createStore(const fs::path& file, const Mirror& rows, std::string& error) {
    std::error_code ec;
    fs::path temp = file.string() + ".new";
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        fs::remove(temp.string() + suffix, ec); // only ever our own leftover from a crash here
    }
    int rc = SQLITE_OK;
    sqlite3* db = openDb(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
    Statements st;
    if (db) {
        execSql(db, "PRAGMA locking_mode = EXCLUSIVE");
        rc = configure(db, true);
        if (rc == SQLITE_OK && !rows.empty()) {
            rc = prepareStatements(db, st);
            if (rc == SQLITE_OK) {
                rc = writeAll(db, st, rows);
            }
            finalizeStatements(st);
        }
    }
    if (rc != SQLITE_OK) {
        error = errorText(db, rc);
        closeDb(db);
        for (const char* suffix : {"", "-wal", "-journal"}) {
            fs::remove(temp.string() + suffix, ec);
        }
        return false;
    }
    // Closing checkpoints the log into the file (synced, synchronous=FULL) and removes the log.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    rc = sqlite3_close(db);
    if (rc != SQLITE_OK || fs::exists(temp.string() + "-wal", ec)) {
        error = "could not finish the new store: " + std::string(sqlite3_errstr(rc));
        return false;
    }
    if (!renameNoReplace(temp, file)) {
        error = "could not put the new store in place: " + std::string(std::strerror(errno));
        fs::remove(temp, ec);
        return false;
    }
    syncDirectory(file.parent_path());
    return true;
}

// Takes a healthy, inspected connection into use: journal settings, the mirror, statements.
bool attach(State& s, sqlite3* db, bool loadRows, std::string& error) {
    int rc = configure(db, false);
    if (rc == SQLITE_OK && loadRows) {
        int skipped = 0;
        rc = readRows(db, "SELECT key, type, value FROM prefs", s.mirror, skipped);
        if (skipped > 0) {
            Log::warning("preferences: " + quoted(s.file) + ": skipped " + std::to_string(skipped) +
                         " entries of an unknown form");
        }
    }
    if (rc == SQLITE_OK) {
        rc = prepareStatements(db, s.stmts);
    }
    if (rc != SQLITE_OK) {
        error = errorText(db, rc);
        closeDb(db);
        return false;
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    s.db = db;
    return true;
}

// Opens a store just built by createStore; its rows are already in the mirror.
bool attachNew(State& s, std::string& error) {
    int rc = SQLITE_OK;
    sqlite3* db = openDb(s.file, SQLITE_OPEN_READWRITE, rc);
    if (!db) {
        error = errorText(nullptr, rc);
        return false;
    }
    execSql(db, "PRAGMA locking_mode = EXCLUSIVE");
    return attach(s, db, false, error);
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
    if (takeLock(lockFile, s.lockWait, s.lockFd) == LockResult::InUse) {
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
    sqlite3* db = openDb(file, SQLITE_OPEN_READWRITE, rc);
    if (!db) {
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, errorText(nullptr, rc));
            return false;
        }
        return replaceDamaged(s, "it cannot be opened: " + errorText(nullptr, rc), {});
    }

    Inspection found = inspect(db);
    switch (found.health) {
    case Health::Busy:
        closeDb(db);
        Log::error("preferences: " + quoted(file) + " is in use by another running game; close it and start again");
        s.toldMemoryOnly = true;
        return false;
    case Health::Unwritable:
        closeDb(db);
        if (loadReadOnly(file, s.mirror)) {
            tellMemoryOnly(s, found.why);
            return false;
        }
        return replaceDamaged(s, "it cannot be read: " + found.why, {});
    case Health::Damaged: {
        Mirror rows = salvage(db);
        closeDb(db);
        return replaceDamaged(s, found.why, std::move(rows));
    }
    case Health::Empty:
        closeDb(db);
        return replaceDamaged(s, "the file holds no store", {});
    case Health::NotOurs:
        closeDb(db);
        return replaceDamaged(s, found.why, {});
    case Health::Good: break;
    }

    if (!attach(s, db, true, error)) {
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
    finalizeStatements(s.stmts);
    closeDb(s.db);
    releaseLock(s.lockFd);
    s.mirror.clear();
    s.pending.clear();
    s.slots.clear();
}

bool PrefStore::isOpen() { return state().db != nullptr; }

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
        std::string why = errorText(s.db, rc);
        if (!sqlite3_get_autocommit(s.db)) {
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
        int rc = execSql(s.db, "DELETE FROM prefs");
        if (rc != SQLITE_OK) {
            Log::error("preferences: could not clear " + quoted(s.file) + ": " + errorText(s.db, rc));
        }
    }
}

} // namespace platform
