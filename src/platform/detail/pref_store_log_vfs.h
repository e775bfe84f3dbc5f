#pragma once
// A SQLite file system under the preference store that writes the log's frames into a shared
// mapping of the log instead of with a system call. A copy into a page whose mapping is
// already writable and dirty costs a commit nothing but the copy; a pwrite of the same bytes
// costs the committing thread the kernel's write path (dirtying, file times, a journal handle)
// every time. The log syncer makes the next pages writable ("arms" them) after each of its
// syncs, off the main thread; every write the mapping cannot take safely goes to the system as
// before. The page cache is the same either way, so a killed game keeps what it committed, and
// a sync of the file writes what was copied.
#include <cstdint>

struct sqlite3;

namespace platform::prefdb {

/// A mapped log, owned by its open file.
class LogMap;

class LogVfs {
  public:
    /// Registers the shim as SQLite's default file system, wrapping the previous default.
    /// Idempotent; the fault shim installs it first, so that it stays below and sees every write.
    static void install();
    /// The mapped log of db's main database, or null (no log open, or it could not be mapped).
    /// Valid until the connection closes its log (it stays open while the store is open).
    static LogMap* logOf(sqlite3* db);
    /// Makes the pages the next commits will write writable and dirty, without touching their
    /// bytes: 64 KiB from the end of the latest write on, inside the file. The log's size is
    /// taken from the file first (it grows outside SQLite too). Safe while a commit runs. False
    /// when the kernel cannot; commits then write through the system as before.
    static bool arm(LogMap* log);
    /// Takes the pages before the latest write out of this process's page tables (they stay in
    /// the page cache, with what was written). Safe while a commit runs.
    static void release(LogMap* log);
    /// Log writes made through a mapping and through the system since the process started.
    static std::uint64_t mappedWrites();
    static std::uint64_t plainWrites();
};

/// The file-control opcode through which a log hands out its LogMap (the fault shim above
/// passes it on unchanged).
inline constexpr int kLogMapFileControl = 0x43504c01;

} // namespace platform::prefdb
