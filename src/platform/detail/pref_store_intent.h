#pragma once
// The commit log in front of the store: a commit's changes are copied, checksummed, into a small
// file of the store's own that this process maps shared, which keeps them through the game being
// killed the moment the copy ends, without a call into the system or into SQLite. The store's
// own thread then moves each record into SQLite as one transaction, in order, and once SQLite has
// synced it, the record's room is used again.
//
// One writer (the game's thread) and one reader (the store's thread), no lock between them: the
// writer publishes how far it has written, the reader how far the store has made records durable.
//
// Records are whole or absent: each carries the store's identity, its sequence number and a
// checksum, so after a kill or a power cut only whole records of this store count, and only a run
// of consecutive numbers following the last one the store holds is replayed.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::prefdb {

/// One change of a commit: an integer or a text stored under key, or key deleted.
struct IntentChange {
    enum class Kind : std::uint8_t { Int = 0, Text = 1, Erase = 2 };
    Kind kind = Kind::Int;
    std::string_view key;
    int number = 0;
    std::string_view text;
};

/// A record read back: its sequence number and its changes, whose keys and texts are views into
/// the log's mapping (valid until the record is made durable) or, for a record replayed at open,
/// into bytes the record owns.
struct IntentRecord {
    std::uint64_t seq = 0;
    std::vector<IntentChange> changes;
    std::vector<char> owned;
};

class IntentLog {
  public:
    /// The log's size: a few thousand commits, far more than a game makes between two syncs.
    static constexpr std::size_t kBytes = 256 * 1024;
    /// Records start on this boundary, so a scan after a crash looks at few places.
    static constexpr std::size_t kAlign = 64;

    IntentLog() = default;
    IntentLog(const IntentLog&) = delete;
    IntentLog& operator=(const IntentLog&) = delete;
    ~IntentLog() { close(); }

    /// Opens file (created at kBytes, zeros written through the system so that its blocks exist
    /// and a copy into it never needs room on the disk), maps it, and reads back the records of
    /// store storeId numbered after applied, in order: what the store must replay. False with
    /// error when it cannot be made, opened (a link is refused) or mapped; the store then
    /// commits through SQLite alone.
    bool open(const std::filesystem::path& file, std::uint64_t storeId, std::uint64_t applied,
              std::vector<IntentRecord>& replay, std::string& error);
    void close();
    bool isOpen() const { return m_base != nullptr; }

    /// Makes every page of the mapping writable and dirty now, from any thread, so that a copy
    /// into it takes no page fault: the kernel cleans pages it writes back, and the next write
    /// into a clean page costs the writer a fault (tens of microseconds on a busy machine).
    void arm() const;

    /// Waits until the log's pages are on the disk (from any thread): while the store cannot
    /// take the records in, this keeps them through a power cut. False when the sync failed.
    bool sync() const;

    // The writer's side (the game's thread).

    /// Copies a commit's changes in as the record numbered after the last, and publishes it.
    /// False when the log has no room for it now (the store's thread is behind, or failing),
    /// or a key or text is larger than the store reads back: nothing is written then.
    bool append(std::span<const IntentChange> changes);
    /// Bytes holding records not yet made durable (the writer's view).
    std::size_t used() const {
        return static_cast<std::size_t>(m_writePos - m_freePos.load(std::memory_order_acquire));
    }
    /// The number of the last record appended (or replayed at open).
    std::uint64_t lastSeq() const { return m_writtenSeq.load(std::memory_order_acquire); }

    // The reader's side (the store's thread).

    /// Reads the next record appended and not yet read into out; false when there is none.
    bool next(IntentRecord& out);
    /// Where the reader stands, to come back to with rewind when records read since could not
    /// be applied (they are read again by the next try).
    struct ReadMark {
        std::uint64_t pos = 0;
        std::uint64_t seq = 0;
        std::size_t ends = 0;
    };
    ReadMark mark() const { return {m_readPos, m_readSeq, m_readEnds.size()}; }
    void rewind(const ReadMark& mark);
    /// Every record up to seq is durable in the store: their room may be written again.
    void durable(std::uint64_t seq);
    /// The number of the last record made durable.
    std::uint64_t durableSeq() const { return m_durableSeq.load(std::memory_order_acquire); }

  private:
    int m_fd = -1;
    char* m_base = nullptr;
    std::uint64_t m_storeId = 0;

    // Positions count bytes from the log's start over its whole life (the place in the file is
    // a position modulo kBytes), so that full and empty are told apart without a flag.
    std::uint64_t m_writePos = 0;               // the writer's own
    std::atomic<std::uint64_t> m_writtenSeq{0}; // writer -> reader: the last whole record
    std::uint64_t m_readPos = 0;                  // the reader's own
    std::uint64_t m_readSeq = 0;                  // the reader's own
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_readEnds; // reader's: seq, end pos
    std::atomic<std::uint64_t> m_freePos{0};    // reader -> writer: room before this is free
    std::atomic<std::uint64_t> m_durableSeq{0}; // reader -> anyone
};

} // namespace platform::prefdb
