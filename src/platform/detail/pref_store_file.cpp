#include "platform/detail/pref_store_file.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform::prefdb {
namespace fs = std::filesystem;

namespace {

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

void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

LockFile::Result LockFile::take(const fs::path& lockFile, std::chrono::milliseconds wait) {
    release();
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (m_fd < 0) {
        // No lock file in a directory we cannot write: we cannot write the store either.
        return Result::Unavailable;
    }
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            release();
            return Result::Unavailable;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            release();
            return Result::InUse;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Result::Held;
}

void LockFile::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

Inspection inspect(sqlite3* db) {
    // Exclusive locking keeps the WAL index in process memory (no -shm file) and keeps other
    // SQLite clients out while we run; the lock file already keeps other games out.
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
    Statement check;
    rc = check.prepare(db, "PRAGMA integrity_check(5)");
    std::string verdict;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
            const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
            if (line && std::strcmp(line, "ok") != 0) {
                verdict += verdict.empty() ? "" : "; ";
                verdict += line;
            }
        }
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    check.reset();
    if (rc != SQLITE_OK) {
        return {isDamage(rc) ? Health::Damaged : Health::Unwritable, errorText(db, rc)};
    }
    if (!verdict.empty()) {
        return {Health::Damaged, verdict};
    }
    Statement table;
    rc = table.prepare(db, kSelectAll);
    if (rc != SQLITE_OK) {
        return {Health::Damaged, "its table is missing or malformed: " + errorText(db, rc)};
    }
    return {Health::Good, {}};
}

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

// A scan from each end of the key order, so one broken page in the middle loses only the rows
// on it.
Mirror salvage(sqlite3* db) {
    // Lets SQLite read a file shorter than its header says (a truncated store) instead of
    // refusing it whole. Only reads run on this connection, and it is closed right after.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    execSql(db, "PRAGMA writable_schema = ON");
    Mirror rows;
    int skipped = 0;
    readRows(db, kSelectAll, rows, skipped);
    readRows(db, "SELECT key, type, value FROM prefs ORDER BY key DESC", rows, skipped);
    return rows;
}

bool loadReadOnly(const fs::path& file, Mirror& out) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2((fileUri(file) + "?immutable=1").c_str(), &raw,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Db db(raw);
    long long appId = 0;
    int skipped = 0;
    return rc == SQLITE_OK && queryInt(raw, "PRAGMA application_id", appId) == SQLITE_OK &&
           appId == kApplicationId && readRows(raw, kSelectAll, out, skipped) == SQLITE_OK;
}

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

// Built under a temporary name, so a crash while creating leaves either no store or a whole
// one, never an empty file that would read as damaged at the next start.
bool createStore(const fs::path& file, const Mirror& rows, std::string& error) {
    std::error_code ec;
    fs::path temp = file.string() + ".new";
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        fs::remove(temp.string() + suffix, ec); // only ever our own leftover from a crash here
    }
    int rc = SQLITE_OK;
    Db db = openDb(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, rc);
    if (db) {
        execSql(db.get(), "PRAGMA locking_mode = EXCLUSIVE");
        rc = configure(db.get(), true);
        if (rc == SQLITE_OK && !rows.empty()) {
            Statements st;
            rc = st.prepare(db.get());
            if (rc == SQLITE_OK) {
                rc = writeAll(db.get(), st, rows);
            }
        }
    }
    if (rc != SQLITE_OK) {
        error = errorText(db.get(), rc);
        db.reset();
        for (const char* suffix : {"", "-wal", "-journal"}) {
            fs::remove(temp.string() + suffix, ec);
        }
        return false;
    }
    // Closing checkpoints the log into the file (synced, synchronous=FULL) and removes the log.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    rc = db.close();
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

} // namespace platform::prefdb
