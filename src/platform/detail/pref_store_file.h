#pragma once
// The preference store's files: the lock that keeps a second game out, the checks made before a
// store is used, what is read from a damaged one, moving damage aside and building a fresh store
// that appears whole.
#include "platform/detail/pref_store_db.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::prefdb {

/// An advisory lock on <store>.lock, released when destroyed (and by the kernel when the game
/// dies).
class LockFile {
  public:
    enum class Result { Held, InUse, Link, Unavailable };

    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile() { release(); }

    /// Takes the lock, waiting up to wait for another game to let it go.
    Result take(const std::filesystem::path& lockFile, std::chrono::milliseconds wait);
    void release();

  private:
    int m_fd = -1;
};

/// The leftover files a store may have beside it.
inline constexpr const char* kCompanions[] = {"-wal", "-journal", "-shm", "-intent"};

enum class Health { Good, Empty, Damaged, NotOurs, Unwritable, Busy };

struct Inspection {
    Health health = Health::Good;
    std::string why;
};

/// What a look at a store found: its health and, when it is readable, its form and rows.
struct Examined {
    Inspection inspection;
    int schema = kSchemaWithSums;
    std::uint64_t storeId = 0;
    Mirror rows;
    ReadReport report;
};

/// Checks an open connection: readable, ours, intact, with its table, and every row passing its
/// checksum and within the size limits (a row that does not makes the store damaged).
Examined examine(sqlite3* db);
/// Damage visible without SQLite: empty, not a database, or a size that does not match the page
/// count its header records (a file cut short). Checked first, because opening a file that is no
/// database would let SQLite discard a leftover journal beside it that we want to keep. withLog:
/// a log lies beside it, so a checkpoint that was cut off may have left the file short.
struct HeaderProblem {
    std::string why;
    // SQLite can still read what its pages hold (a file cut short or grown, not one of another
    // kind).
    bool readable = false;
};
std::optional<HeaderProblem> headerProblem(const std::filesystem::path& file, bool withLog);
/// What can still be read of a damaged store: rows that pass their checksum.
Mirror salvage(sqlite3* db);
/// Opens the store file alone, without its log, for reading only.
Db openWithoutLog(const std::filesystem::path& file, int& rc);
/// Reads a store we may not write, so the player still sees their progress; nothing is written.
bool loadReadOnly(const std::filesystem::path& file, Mirror& out);
/// A reason not to keep the store in dir (another user's folder, or one others may write to), or
/// nothing when it is fine; careful programs refuse such a place for their private files.
std::optional<std::string> folderProblem(const std::filesystem::path& dir);
/// Creates the data folder and any missing parents, private to the user.
void createFolder(const std::filesystem::path& dir);

struct MovedAside {
    std::filesystem::path file;
    std::vector<std::filesystem::path> companions;
};
/// Moves the store and its leftover log files to <file>.damaged-<timestamp>[-n], never over an
/// existing file.
std::optional<MovedAside> moveAside(const std::filesystem::path& file, std::string& error);
/// Moves a log that does not belong to its store aside, to <file>.foreign-<timestamp>-wal.
std::optional<std::filesystem::path> moveLogAside(const std::filesystem::path& file,
                                                  std::string& error);
/// Builds a complete store holding rows under a temporary name, makes it durable and renames
/// it to target (never over an existing file).
bool createStore(const std::filesystem::path& target, const Mirror& rows, std::string& error);
/// Renames from to to, refusing to replace an existing file, and syncs the folder.
bool putInPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                std::string& error);

std::string quoted(const std::filesystem::path& p);

} // namespace platform::prefdb
