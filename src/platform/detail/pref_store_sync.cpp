#include "platform/detail/pref_store_sync.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::prefdb {

void LogSyncer::start(const std::filesystem::path& file, sqlite3* db) {
    stop();
    m_log = file.string() + "-wal";
    m_db = db;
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
    m_error.clear();
    m_thread = std::thread([this] {
        reserveLog(m_db);
        run();
    });
}

void LogSyncer::reserveLog(sqlite3* db) {
    // On this thread, not in the start-up frame. Only past the end, each piece while holding the
    // connection, so no commit writes meanwhile: what the log holds is never touched. A failure
    // (a full disk) only leaves the log shorter.
    sqlite3_int64 pageSize = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        pageSize = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    if (pageSize <= 0) {
        return;
    }
    // The log's header, then a frame (header and page) for each page until the syncer
    // checkpoints it, with some room for a checkpoint that has to wait.
    constexpr sqlite3_int64 kWalHeader = 32, kFrameHeader = 24;
    const auto want =
        static_cast<off_t>(kWalHeader + (kCheckpointPages + 100) * (kFrameHeader + pageSize));
    int fd = ::open(m_log.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    // Small pieces: a commit that comes meanwhile waits for one of them at most.
    static const char zeros[16 * 1024] = {};
    for (bool more = fd >= 0; more;) {
        sqlite3_mutex* connection = sqlite3_db_mutex(db);
        sqlite3_mutex_enter(connection);
        struct stat info {};
        more = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < want;
        if (more) {
            auto n = std::min<off_t>(static_cast<off_t>(sizeof zeros), want - info.st_size);
            more = ::pwrite(fd, zeros, static_cast<size_t>(n), info.st_size) > 0;
        }
        sqlite3_mutex_leave(connection);
    }
    if (fd >= 0) {
        ::close(fd);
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

bool LogSyncer::waitDurable(std::chrono::milliseconds timeout) {
    m_wake.notify_one();
    std::unique_lock lock(m_mutex);
    std::uint64_t target = m_committedCount.load(std::memory_order_acquire);
    bool done = m_synced.wait_for(lock, timeout,
                                  [&] { return m_syncedCount >= target || !m_error.empty(); });
    return done && m_error.empty();
}

std::string LogSyncer::lastError() {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void LogSyncer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Commits do not wake this thread (that would cost them a system call): it looks.
        m_wake.wait_for(lock, kSyncDelay, [&] {
            return m_stopping || m_syncedCount < m_committedCount.load(std::memory_order_acquire);
        });
        std::uint64_t target = m_committedCount.load(std::memory_order_acquire);
        if (m_syncedCount >= target) {
            if (m_stopping) {
                break;
            }
            continue;
        }
        lock.unlock();
        if (m_fd < 0) {
            // Our own descriptor of the log: a sync is per file, whoever wrote the pages, and
            // the log stays the same file while the store is open.
            m_fd = ::open(m_log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        }
        std::string error;
        if (m_fd < 0) {
            error = "cannot open " + m_log.string() + " to sync it: " + std::strerror(errno);
        } else if (::fdatasync(m_fd) != 0) {
            error = "cannot sync " + m_log.string() + ": " + std::strerror(errno);
        }
        if (error.empty()) {
            checkpointIfGrown();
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

} // namespace platform::prefdb

namespace platform::prefdb {

void LogSyncer::checkpointIfGrown() {
    if (m_logPages.load(std::memory_order_relaxed) < kCheckpointPages) {
        return;
    }
    // Passive: it copies what it can and gives up while the main thread holds a transaction,
    // to try again after the next sync. A failure leaves the log as it is, whole.
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

} // namespace platform::prefdb
