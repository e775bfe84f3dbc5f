#pragma once
// Makes committed preference writes durable off the main thread. A commit puts its log pages in
// the kernel's hands (which survives the game being killed) and returns; this thread syncs the
// log to the disk within kSyncDelay plus the sync itself, so a power cut loses at most the
// latest commits, whole, never part of one. It also moves a grown log into the store file
// (a checkpoint), which waits for the disk twice and so must not happen in a frame.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace platform::prefdb {

/// How long a commit may wait before its log is synced (the syncer looks this often).
inline constexpr std::chrono::milliseconds kSyncDelay{50};
/// The log length (in pages) from which the syncer checkpoints it into the store file.
inline constexpr int kCheckpointPages = 1000;

class LogSyncer {
  public:
    LogSyncer() = default;
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;
    ~LogSyncer() { stop(); }

    /// Starts syncing the log of store file, whose connection db (serialized, as SQLite is
    /// built here) it checkpoints; db's own automatic checkpoints are switched off.
    void start(const std::filesystem::path& file, sqlite3* db);
    /// Syncs what is left and stops; nothing if not started.
    void stop();
    /// A commit has written its pages: sync them soon. An atomic increment: no lock, no call
    /// into the system.
    void committed() { m_committedCount.fetch_add(1, std::memory_order_release); }
    /// Waits until every commit so far is synced, at most timeout; false if not, or when a sync
    /// failed (the error is kept for lastError).
    bool waitDurable(std::chrono::milliseconds timeout);
    /// The last sync's error, empty while syncing works.
    std::string lastError();

  private:
    void run();
    /// Gives the log its full length soon after the store opens (zeros past its end, which
    /// SQLite never reads as frames): a commit then writes into space the file already has,
    /// instead of growing it page by page, which costs the committing thread the file system's
    /// block reservation.
    void reserveLog(sqlite3* db);

    void checkpointIfGrown();

    std::filesystem::path m_log;
    sqlite3* m_db = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_synced;
    std::atomic<std::uint64_t> m_committedCount{0};
    std::atomic<int> m_logPages{0};  // as SQLite reports after each commit
    std::uint64_t m_syncedCount = 0; // guarded by m_mutex
    bool m_stopping = false;         // guarded by m_mutex
    std::string m_error;             // guarded by m_mutex
    int m_fd = -1;                   // the syncing thread's own
};

} // namespace platform::prefdb
