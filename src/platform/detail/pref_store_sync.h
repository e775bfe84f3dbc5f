#pragma once
// Makes committed preference writes durable off the main thread. A commit puts one record in
// the mapped commit log (which survives the game being killed) and returns; this thread moves
// the records into SQLite and syncs its log to the disk within kSyncDelay plus the sync itself,
// so a power cut loses at most the latest commits, whole, never part of one. It also moves a grown log into the store file
// (a checkpoint), which waits for the disk twice and so must not happen in a frame.
#include "platform/detail/pref_store_intent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace platform::prefdb {

struct Statements;

/// How long a commit may wait before its log is synced (the syncer looks this often).
inline constexpr std::chrono::milliseconds kSyncDelay{50};
/// The log length (in pages) from which the syncer checkpoints it into the store file, once
/// commits have paused for kCheckpointQuiet: a checkpoint holds the connection for two syncs,
/// which a commit coming meanwhile would wait for.
inline constexpr int kCheckpointPages = 1000;
inline constexpr std::chrono::milliseconds kCheckpointQuiet{300};
/// The log length from which it checkpoints even while commits keep coming, so that the log
/// stays bounded.
inline constexpr int kCheckpointHardPages = 4 * kCheckpointPages;
/// How often the commit log's pages are armed again while all is quiet (the kernel cleans dirty
/// pages on its own after a while, and a cleaned page costs a commit a write fault), and while
/// commits come.
inline constexpr std::chrono::milliseconds kRearmInterval{1000};
inline constexpr std::chrono::milliseconds kRearmBusy{10};
/// How often the syncer tries again to move the commit log into a store that refused it.
inline constexpr std::chrono::milliseconds kRetryFailing{1000};

class LogSyncer {
  public:
    LogSyncer() = default;
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;
    ~LogSyncer() { stop(); }

    /// Starts syncing the log of store file, whose connection db (serialized, as SQLite is
    /// built here) it checkpoints; db's own automatic checkpoints are switched off. With intent,
    /// it also moves the commit log's records into the store (through st, under storeId) before
    /// each sync, and hands their room back once synced.
    void start(const std::filesystem::path& file, sqlite3* db, IntentLog* intent = nullptr,
               const Statements* st = nullptr, std::uint64_t storeId = 0);
    /// Syncs what is left and stops; nothing if not started.
    void stop();
    /// A commit was kept: make it durable soon. An atomic increment: no lock, no call into the
    /// system.
    void committed() { m_committedCount.fetch_add(1, std::memory_order_release); }
    /// Commits are coming faster than the syncer looks: look now (a system call, so only for a
    /// commit log filling up).
    void hurry();
    /// Waits until every commit so far is synced, at most timeout; false if not, or when a sync
    /// failed (the error is kept for lastError).
    bool waitDurable(std::chrono::milliseconds timeout);
    /// The last sync's error, empty while syncing works.
    std::string lastError();
    /// Moves every record of the commit log not yet in the store into it, in order and in one
    /// transaction; from either thread. SQLite's result when that fails (the records all stay
    /// in the log); SQLITE_OK also when a transaction of the caller's thread is open and nothing
    /// could be moved.
    int applyIntents();
    /// SQLite's result of the last try to move the commit log into the store, while it fails
    /// (SQLITE_OK once it works). The records stay in the log, which this thread then syncs
    /// itself, so that they survive a power cut too; it tries again every kRetryFailing.
    int failure() const { return m_failure.load(std::memory_order_acquire); }
    bool failing() const { return failure() != 0; }

  private:
    void run();
    void readPageSize();
    /// Gives the log room for frames frames (zeros past its end, which SQLite never reads as
    /// frames): a commit then writes into space the file already has, instead of growing it
    /// page by page, which costs the committing thread the file system's block reservation.
    void reserveLog(int frames);
    /// Reserves more when the log nears the end of its room.
    void keepRoom();

    /// Checkpoints when the log is long and commits have paused, or it is far too long.
    void checkpointIfDue(bool quiet);
    /// Starts the log again from its beginning after a complete checkpoint, on this thread: the
    /// first write of a new log syncs its header, which must not happen in a commit.
    void restartLog();
    /// Keeps the commit log's pages ready for the committing thread to copy into, on a thread
    /// of its own, so that it goes on while this one waits for a sync.
    void armLoop();

    std::filesystem::path m_log;
    sqlite3* m_db = nullptr;
    IntentLog* m_intent = nullptr; // its reader side is used under the connection's mutex
    const Statements* m_st = nullptr;
    std::uint64_t m_storeId = 0;
    std::uint64_t m_appliedSeq = 0;    // under the connection's mutex
    std::vector<IntentRecord> m_batch; // under the connection's mutex; kept for its capacity
    std::atomic<int> m_failure{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_synced;
    std::atomic<std::uint64_t> m_committedCount{0};
    std::atomic<int> m_logPages{0};  // as SQLite reports after each commit
    std::uint64_t m_syncedCount = 0; // guarded by m_mutex
    bool m_stopping = false;         // guarded by m_mutex
    bool m_urgent = false;           // someone waits for durability; guarded by m_mutex
    std::string m_error;             // guarded by m_mutex
    int m_fd = -1;                   // the syncing thread's own
    std::int64_t m_pageSize = 0;     // the syncing thread's own
    int m_reservedFrames = 0;        // the syncing thread's own

    std::thread m_armThread;
    std::mutex m_armMutex;
    std::condition_variable m_armWake;
    bool m_armStop = false; // guarded by m_armMutex
};

} // namespace platform::prefdb
