#include "platform/detail/pref_store_sync.h"

#include "platform/detail/pref_store_db.h"
#include "platform/detail/pref_store_intent.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::prefdb {

void LogSyncer::start(const std::filesystem::path& file, sqlite3* db, IntentLog* intent,
                      const Statements* st, std::uint64_t storeId) {
    stop();
    m_log = file.string() + "-wal";
    m_db = db;
    m_intent = intent;
    m_st = st;
    m_storeId = storeId;
    m_appliedSeq = intent ? intent->durableSeq() : 0;
    m_failure = 0;
    // In place of SQLite's automatic checkpoint, which would run in the committing frame.
    sqlite3_wal_hook(
        db,
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<LogSyncer*>(self)->m_logPages.store(pages, std::memory_order_relaxed);
            return SQLITE_OK;
        },
        this);
    m_logPages = 0;
    m_committedCount = 0;
    m_syncedCount = 0;
    m_stopping = false;
    m_urgent = false;
    m_error.clear();
    m_reservedFrames = 0;
    m_thread = std::thread([this] {
        // Named, so that a debugger, a profiler or an allocation count can tell them apart.
        pthread_setname_np(pthread_self(), "prefs-sync");
        readPageSize();
        // The header, then a frame (header and page) for each page until the syncer
        // checkpoints the log, with some room for a checkpoint that has to wait.
        reserveLog(kCheckpointPages + 100);
        if (m_intent) {
            m_armStop = false;
            m_armThread = std::thread([this] {
                pthread_setname_np(pthread_self(), "prefs-arm");
                armLoop();
            });
        }
        run();
        if (m_armThread.joinable()) {
            {
                std::lock_guard lock(m_armMutex);
                m_armStop = true;
            }
            m_armWake.notify_one();
            m_armThread.join();
        }
    });
}

void LogSyncer::readPageSize() {
    sqlite3_stmt* st = nullptr;
    m_pageSize = 0;
    if (sqlite3_prepare_v2(m_db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        m_pageSize = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
}

void LogSyncer::reserveLog(int frames) {
    // On this thread, not in a frame. A failure (a full disk) only leaves the log shorter.
    if (m_pageSize <= 0 || frames <= m_reservedFrames) {
        return;
    }
    constexpr sqlite3_int64 kWalHeader = 32, kFrameHeader = 24;
    const auto want = static_cast<off_t>(kWalHeader + frames * (kFrameHeader + m_pageSize));
    int fd = ::open(m_log.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= want;
    // Allocating needs no lock against a commit: it keeps every byte the log holds, even one
    // written meanwhile, and what it adds reads as zeros, which SQLite never reads as frames.
    whole = whole || ::fallocate(fd, 0, 0, want) == 0;
    // A file system that cannot allocate gets zeros written past the end, each piece while
    // holding the connection, so that no commit writes there meanwhile.
    static const char zeros[16 * 1024] = {};
    for (bool more = !whole && (errno == EOPNOTSUPP || errno == ENOSYS); more;) {
        sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
        sqlite3_mutex_enter(connection);
        more = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        whole = more && info.st_size >= want;
        more = more && !whole;
        if (more) {
            auto n = std::min<off_t>(static_cast<off_t>(sizeof zeros), want - info.st_size);
            more = ::pwrite(fd, zeros, static_cast<size_t>(n), info.st_size) > 0;
        }
        sqlite3_mutex_leave(connection);
    }
    ::close(fd);
    if (whole) {
        m_reservedFrames = frames;
    }
}

void LogSyncer::keepRoom() {
    // Room for the commits of a few syncs more, up to the length at which the log is
    // checkpointed whatever comes: a commit past the file's end would grow it page by page.
    constexpr int kRoomFrames = 256;
    int frames = m_logPages.load(std::memory_order_relaxed);
    if (frames + kRoomFrames / 2 > m_reservedFrames) {
        reserveLog(std::min(frames + kRoomFrames, kCheckpointHardPages + 100));
    }
}

void LogSyncer::stop() {
    if (!m_thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_wal_hook(m_db, nullptr, nullptr);
    m_db = nullptr;
}

void LogSyncer::hurry() {
    {
        std::lock_guard lock(m_mutex);
        m_urgent = true;
    }
    m_wake.notify_one();
}

bool LogSyncer::waitDurable(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_urgent = true;
    m_wake.notify_one();
    std::uint64_t target = m_committedCount.load(std::memory_order_acquire);
    bool done = m_synced.wait_for(lock, timeout,
                                  [&] { return m_syncedCount >= target || !m_error.empty(); });
    return done && m_error.empty() && !failing();
}

std::string LogSyncer::lastError() {
    std::lock_guard lock(m_mutex);
    return m_error;
}

int LogSyncer::applyIntents() {
    if (!m_intent) {
        return SQLITE_OK;
    }
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    int rc = SQLITE_OK;
    // Between the game thread's own statements of a transaction nothing is moved: its
    // transaction would take the record in, or fail on it.
    if (sqlite3_get_autocommit(m_db)) {
        // Everything new in one transaction: a burst of commits costs SQLite one commit.
        const IntentLog::ReadMark start = m_intent->mark();
        size_t count = 0;
        for (;; ++count) {
            if (count == m_batch.size()) {
                m_batch.emplace_back();
            }
            if (!m_intent->next(m_batch[count])) {
                break;
            }
        }
        rc = applyRecords(m_db, *m_st, m_storeId, std::span(m_batch.data(), count));
        if (rc == SQLITE_OK && count > 0) {
            m_appliedSeq = m_batch[count - 1].seq;
        } else if (rc != SQLITE_OK) {
            // The records stay in the log, to be read again by the next try.
            m_intent->rewind(start);
        }
        m_failure.store(rc, std::memory_order_release);
    }
    sqlite3_mutex_leave(connection);
    return rc;
}

void LogSyncer::run() {
    using Clock = std::chrono::steady_clock;
    auto lastCommitSeen = Clock::now();
    auto lastTry = Clock::now();
    std::uint64_t seenCount = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Commits do not wake this thread (that would cost them a system call): it looks, once
        // every kSyncDelay, so that a run of commits meets one sync in that time and not one
        // after another (each cleans the pages the next commits write, and writes them again).
        m_wake.wait_for(lock, kSyncDelay, [&] { return m_stopping || m_urgent; });
        m_urgent = false;
        std::uint64_t target = m_committedCount.load(std::memory_order_acquire);
        auto now = Clock::now();
        if (target != seenCount) {
            seenCount = target;
            lastCommitSeen = now;
        }
        // A store that refused the commit log is tried again now and then, commits or not, so
        // that the kept changes go in once the disk has room.
        const bool retry = failing() && now - lastTry >= kRetryFailing;
        if (m_syncedCount >= target && !retry) {
            if (m_stopping) {
                break;
            }
            lock.unlock();
            checkpointIfDue(now - lastCommitSeen >= kCheckpointQuiet);
            lock.lock();
            continue;
        }
        lock.unlock();
        // The commit log's records go into the store first; what this sync covers is what
        // went in before it starts.
        applyIntents(); // a failure is the game thread's to report, at its next commit
        lastTry = Clock::now();
        std::string error;
        if (failing() && !m_intent->sync()) {
            error = "cannot sync the kept changes: " + std::string(std::strerror(errno));
        }
        std::uint64_t covered = 0;
        {
            sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
            sqlite3_mutex_enter(connection);
            covered = m_appliedSeq;
            sqlite3_mutex_leave(connection);
        }
        if (m_fd < 0) {
            // Our own descriptor of the log: a sync is per file, whoever wrote the pages, and
            // the log stays the same file while the store is open.
            m_fd = ::open(m_log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        if (error.empty() && m_fd < 0) {
            error = "cannot open " + m_log.string() + " to sync it: " + std::strerror(errno);
        } else if (error.empty() && ::fdatasync(m_fd) != 0) {
            error = "cannot sync " + m_log.string() + ": " + std::strerror(errno);
        }
        if (error.empty() && m_intent) {
            sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
            sqlite3_mutex_enter(connection);
            m_intent->durable(covered);
            sqlite3_mutex_leave(connection);
        }
        if (error.empty()) {
            keepRoom();
            checkpointIfDue(false);
        }

        lock.lock();
        m_error = error;
        if (error.empty()) {
            m_syncedCount = target;
        }
        m_synced.notify_all();
        if (!error.empty() && m_stopping) {
            break;
        }
        if (!error.empty()) {
            // Try again at the next commit rather than spinning on a failing disk.
            m_syncedCount = target;
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LogSyncer::armLoop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_armMutex);
    std::uint64_t seen = m_committedCount.load(std::memory_order_relaxed);
    auto lastCommit = Clock::now();
    while (!m_armStop) {
        lock.unlock();
        m_intent->arm();
        lock.lock();
        // Often while commits come, as the kernel may clean a page any time it writes pages
        // back; now and then while all is quiet.
        auto now = Clock::now();
        if (std::uint64_t count = m_committedCount.load(std::memory_order_relaxed); count != seen) {
            seen = count;
            lastCommit = now;
        }
        auto wait = now - lastCommit < kSyncDelay ? kRearmBusy : kRearmInterval;
        m_armWake.wait_for(lock, wait, [&] { return m_armStop; });
    }
}

} // namespace platform::prefdb

namespace platform::prefdb {

void LogSyncer::checkpointIfDue(bool quiet) {
    int pages = m_logPages.load(std::memory_order_relaxed);
    if (pages < (quiet ? kCheckpointPages : kCheckpointHardPages)) {
        return;
    }
    // Called right after a sync or with every commit synced, so SQLite's own sync of the log
    // inside finds little or nothing left to write. Passive, and only between the main
    // thread's transactions; a failure leaves the log as it is, whole, to try again later.
    sqlite3_mutex* connection = sqlite3_db_mutex(m_db);
    sqlite3_mutex_enter(connection);
    int logged = 0, moved = 0;
    if (sqlite3_get_autocommit(m_db) &&
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &moved) ==
            SQLITE_OK &&
        logged == moved) {
        restartLog();
    }
    sqlite3_mutex_leave(connection);
}

void LogSyncer::restartLog() {
    // A write transaction that changes nothing: it rewrites the schema version the store
    // already has (page 1, never a row), so SQLite starts the log over here.
    long long version = 0;
    if (queryInt(m_db, "PRAGMA user_version", version) == SQLITE_OK) {
        std::string sql = "PRAGMA user_version = " + std::to_string(version);
        sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
    }
}

} // namespace platform::prefdb
