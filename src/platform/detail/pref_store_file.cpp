#include "platform/detail/pref_store_file.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

LockFile::Result LockFile::take(const fs::path& lockFile, std::chrono::milliseconds wait) {
    release();
    // Never through a link: one planted in the data folder would make us create or lock a file
    // elsewhere.
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0 && errno != ELOOP) {
        m_fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (m_fd < 0 && errno == ELOOP) {
        return Result::Link;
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

Inspection inspectFile(sqlite3* db) {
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
    return {Health::Good, {}};
}

Examined examine(sqlite3* db) {
    Examined found;
    found.inspection = inspectFile(db);
    if (found.inspection.health != Health::Good) {
        return found;
    }
    int rc = readIdentity(db, found.storeId, found.schema);
    if (rc != SQLITE_OK) {
        found.inspection = {Health::Damaged,
                            "its identity is missing or malformed: " + errorText(db, rc)};
        return found;
    }
    RowCheck check{found.schema == kSchemaWithSums, found.storeId};
    rc = readRows(db, selectAll(found.schema), check, found.rows, found.report);
    if (rc != SQLITE_OK) {
        found.inspection = {isDamage(rc) ? Health::Damaged : Health::Unwritable,
                            "its table cannot be read: " + errorText(db, rc)};
    } else if (found.report.badChecksum + found.report.oversized > 0) {
        found.inspection = {Health::Damaged, "it holds " + found.report.describe()};
    }
    return found;
}

std::optional<HeaderProblem> headerProblem(const fs::path& file, bool withLog) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        return std::nullopt;
    }
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        return std::nullopt;
    }
    if (size == 0) {
        return HeaderProblem{"the file is empty"};
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        return std::nullopt;
    }
    unsigned char header[100] = {};
    size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    if (n < 16 || std::memcmp(header, "SQLite format 3", 16) != 0) {
        return HeaderProblem{"it is not a database"};
    }
    if (n != sizeof header) {
        return HeaderProblem{"it is cut short inside its header"};
    }
    auto be32 = [&](int at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
    };
    std::uintmax_t pageSize = std::uint32_t{header[16]} << 8 | header[17];
    pageSize = pageSize == 1 ? 65536 : pageSize;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        return HeaderProblem{"its header records an impossible page size"};
    }
    if (size % pageSize != 0) {
        return HeaderProblem{"it is cut short or grown: " + std::to_string(size) +
                                 " bytes is not a whole number of " + std::to_string(pageSize) +
                                 "-byte pages",
                             true};
    }
    // The recorded page count is valid when the change counter matches its version stamp,
    // which every write by a current SQLite keeps so.
    std::uintmax_t pages = be32(28);
    if (pages == 0 || be32(24) != be32(92)) {
        return std::nullopt;
    }
    std::uintmax_t expected = pages * pageSize;
    // A checkpoint cut off while it grew the file leaves it short, with its log still beside it
    // to finish the job; it never leaves it longer.
    if (withLog ? size > expected : size != expected) {
        return HeaderProblem{"its size (" + std::to_string(size) + " bytes) does not match the " +
                                 std::to_string(pages) + " pages its header records",
                             true};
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
    // No -shm file beside a store we are about to move aside.
    execSql(db, "PRAGMA locking_mode = EXCLUSIVE");
    Mirror rows;
    RowCheck check;
    int schema = kSchemaWithSums;
    if (readIdentity(db, check.storeId, schema) != SQLITE_OK) {
        // Without the identity no row can be told from a changed one, so none is trusted.
        return rows;
    }
    check.verify = schema == kSchemaWithSums;
    ReadReport report;
    readRows(db, selectAll(schema), check, rows, report);
    readRows(db, selectAll(schema, true), check, rows, report);
    return rows;
}

Db openWithoutLog(const fs::path& file, int& rc) {
    // Immutable: SQLite reads the file as it is, without its log and without taking locks.
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2((fileUri(file) + "?immutable=1").c_str(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        db.reset();
    }
    return db;
}

bool loadReadOnly(const fs::path& file, Mirror& out) {
    int rc = SQLITE_OK;
    Db db = openWithoutLog(file, rc);
    if (!db) {
        return false;
    }
    Examined found = examine(db.get());
    if (found.inspection.health != Health::Good) {
        return false;
    }
    out = std::move(found.rows);
    return true;
}

std::optional<std::string> folderProblem(const fs::path& dir) {
    struct stat st {};
    if (::lstat(dir.empty() ? "." : dir.c_str(), &st) != 0) {
        return std::nullopt; // not there: creating the store says why
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the data folder " + quoted(dir) + " is not a folder";
    }
    if (st.st_uid != ::geteuid()) {
        return "the data folder " + quoted(dir) + " belongs to another user";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "the data folder " + quoted(dir) + " may be written by other users";
    }
    return std::nullopt;
}

void createFolder(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || fs::exists(fs::symlink_status(dir, ec))) {
        return;
    }
    createFolder(dir.parent_path() == dir ? fs::path{} : dir.parent_path());
    ::mkdir(dir.c_str(), 0700);
}

std::optional<MovedAside> moveAside(const fs::path& file, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code ec;
    for (int n = 1; n < 100; ++n) {
        std::string base =
            file.string() + ".damaged-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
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
            if (fs::is_regular_file(fs::symlink_status(from, ec)) && fs::file_size(from, ec) == 0 &&
                !ec && fs::remove(from, ec)) {
                continue; // an empty log holds nothing (opening the store to read it makes one)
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

std::optional<fs::path> moveLogAside(const fs::path& file, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code ec;
    for (int n = 1; n < 100; ++n) {
        fs::path to =
            file.string() + ".foreign-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + "-wal";
        if (renameNoReplace(file.string() + "-wal", to)) {
            syncDirectory(file.parent_path());
            return to;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    error = std::strerror(errno);
    return std::nullopt;
}

bool putInPlace(const fs::path& from, const fs::path& to, std::string& error) {
    if (!renameNoReplace(from, to)) {
        error = "could not put " + quoted(from) + " in place: " + std::strerror(errno);
        return false;
    }
    syncDirectory(to.parent_path());
    return true;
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
        std::uint64_t storeId = newStoreId();
        rc = configure(db.get(), true, storeId);
        if (rc == SQLITE_OK && !rows.empty()) {
            Statements st;
            rc = st.prepare(db.get());
            if (rc == SQLITE_OK) {
                rc = writeAll(db.get(), st, storeId, rows);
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
    if (!putInPlace(temp, file, error)) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

} // namespace platform::prefdb
