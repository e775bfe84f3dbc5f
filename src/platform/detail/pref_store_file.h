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

/// An advisory lock on <store>.lock, released when destroyed (and by the kernel when the game dies).
class LockFile {
  public:
    enum class Result { Held, InUse, Unavailable };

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
inline constexpr const char* kCompanions[] = {"-wal", "-journal", "-shm"};

enum class Health { Good, Empty, Damaged, NotOurs, Unwritable, Busy };

struct Inspection {
    Health health = Health::Good;
    std::string why;
};

/// Checks an open connection: readable, ours, intact, with its table.
Inspection inspect(sqlite3* db);
/// Damage visible without SQLite (empty, not a database); checked first, because opening a file
/// that is no database would let SQLite discard a leftover journal beside it that we want to keep.
std::optional<std::string> headerProblem(const std::filesystem::path& file);
/// What can still be read of a damaged store.
Mirror salvage(sqlite3* db);
/// Reads a store we may not write, so the player still sees their progress; nothing is written.
bool loadReadOnly(const std::filesystem::path& file, Mirror& out);

struct MovedAside {
    std::filesystem::path file;
    std::vector<std::filesystem::path> companions;
};
/// Moves the store and its leftover log files to <file>.damaged-<timestamp>[-n], never over an
/// existing file.
std::optional<MovedAside> moveAside(const std::filesystem::path& file, std::string& error);
/// Builds a complete store holding rows under a temporary name and renames it into place.
bool createStore(const std::filesystem::path& file, const Mirror& rows, std::string& error);

std::string quoted(const std::filesystem::path& p);

} // namespace platform::prefdb
