#pragma once
// The persistent preference store: 32-bit integers and texts by key, on SQLite. Reads come from
// an in-memory mirror; the writes of one dispatched callback commit as one durable transaction
// at its end (see dispatch.h), so a purchase's charge and ownership land together or not at all.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class PrefStore {
  public:
    /// Opens (or creates) the store in file. A damaged or unreadable database is moved aside
    /// beside it with a logged error naming both files, the entries that can still be read are
    /// carried into a fresh store, and that store is used. False when nothing can be saved: the
    /// file is in use by another running game (isInUse), or it cannot be written (read-only
    /// directory or file, full disk, a data folder of another user or open to others, no home);
    /// the game then runs on memory-only preferences, holding whatever could be read, and the
    /// player is told on the screen that nothing is saved.
    static bool open(const std::filesystem::path& file);
    /// Commits what is pending and closes the store.
    static void close();
    /// True while writes reach a durable store; false when running on memory only.
    static bool isOpen();
    /// The file given to the last open (empty before any).
    static const std::filesystem::path& file();
    /// How long open waits for another game holding the store to let go (default 3 s).
    static void setLockWait(std::chrono::milliseconds wait);
    /// The store file under the user's data directory ($XDG_DATA_HOME or ~/.local/share, the
    /// home taken from the user database when HOME is unset), or under dataDir when it is not
    /// empty. Empty when there is no home at all, which open refuses.
    static std::filesystem::path defaultFile(const std::filesystem::path& dataDir = {});

    /// The stored integer, or def when the key is missing or holds a text.
    static int getInt(std::string_view key, int def = 0);
    static void setInt(std::string_view key, int value);
    /// The stored text, or def when the key is missing or holds an integer.
    static std::string getString(std::string_view key, std::string_view def = {});
    static void setString(std::string_view key, std::string_view value);
    static bool hasKey(std::string_view key);
    static void deleteKey(std::string_view key);

    /// Commits the pending writes as one transaction: one record in the commit log beside the
    /// store (kept from then on, even if the game is killed; the store takes it in soon after),
    /// or, when the log is full or not used, straight into SQLite. On failure the mirror returns
    /// to the last committed state, the error is logged and false returned; nothing is
    /// half-applied. When running on memory only the writes stay in the mirror and false is
    /// returned.
    static bool commit();
    /// Writes made since the last commit.
    static bool hasPending();
    /// From here writes change only the memory, and commits report success without saving;
    /// endScratch puts every value back as it was at beginScratch (which commits first). For
    /// an attempt played again, whose coins and progress were won already.
    static void beginScratch();
    static void endScratch();
    static bool inScratch();
    /// Every stored value, by key.
    struct Entry {
        std::string key;
        bool isText = false;
        int number = 0;
        std::string text;
    };
    static std::vector<Entry> entries();
    /// Waits until every commit so far is on the disk, at most timeout. A commit returns once
    /// its change survives the game being killed; the disk has it one sync later (see
    /// docs/reliability.md). False after the timeout, when a sync failed, or on memory only.
    static bool waitDurable(std::chrono::milliseconds timeout);
    /// Why progress is not being saved (the last commit failed, or no store could be opened for
    /// writing), in words for the player; empty while saving works.
    static const std::string& saveProblem();
    /// True when open found the store held by another running game, which must not start twice.
    static bool isInUse();
    /// Whether the stores opened from now on keep a commit log beside them (the default): a
    /// commit then costs the game's thread a copy into memory, and holds on a full disk until
    /// the log's room is used up. Without it every commit goes into SQLite at once and a full
    /// disk fails it (tests of the game's handling of a failed save).
    static void useCommitLog(bool use);
    /// Forgets every entry in memory and on disk (tests only).
    static void clearAll();
};

} // namespace platform
