#pragma once
// The preference store's SQLite layer: owning handles for the connection and its statements,
// the table's form, and reading and writing its rows. Nothing here knows about files beside
// the database or about the in-memory mirror's pending writes.
#include "platform/detail/pref_store_intent.h"

#include <cstdint>
#include <span>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::prefdb {

using Value = std::variant<int, std::string>;

struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};
// Heterogeneous lookup: a read by string_view finds its entry without building a std::string.
template <class T> using KeyMap = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;
using Mirror = KeyMap<Value>;

/// An open connection; closes it when destroyed.
class Db {
  public:
    Db() = default;
    explicit Db(sqlite3* db) : m_db(db) {}
    Db(Db&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    Db& operator=(Db&& other) noexcept;
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db() { reset(); }

    sqlite3* get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    /// Closes the connection now (nothing if none).
    void reset();
    /// Closes the connection, returning SQLite's result (busy when statements are still open).
    int close();

  private:
    sqlite3* m_db = nullptr;
};

/// A prepared statement; finalized when destroyed.
class Statement {
  public:
    Statement() = default;
    Statement(Statement&& other) noexcept : m_st(std::exchange(other.m_st, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { reset(); }

    /// Prepares sql on db, replacing what this held; persistent for statements kept open.
    int prepare(sqlite3* db, const char* sql, bool persistent = false);
    sqlite3_stmt* get() const { return m_st; }
    void reset();

  private:
    sqlite3_stmt* m_st = nullptr;
};

/// The statements a store keeps prepared for its commits.
struct Statements {
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement upsert;
    Statement erase;

    int prepare(sqlite3* db);
    void reset();
};

/// SQLite's message for rc, with the system's error for an I/O failure.
std::string errorText(sqlite3* db, int rc);
/// The database file is damaged or is not a database.
bool isDamage(int rc);
/// Another connection holds the database.
bool isBusy(int rc);

/// Opens file with flags and the store's connection settings; empty on failure with rc set.
Db openDb(const std::filesystem::path& file, int flags, int& rc);
int execSql(sqlite3* db, const char* sql);
/// Runs a query whose first column of the first row is an integer (0 when there is no row).
int queryInt(sqlite3* db, const char* sql, long long& out);

/// The largest key and text the store takes. Far beyond anything the game writes; a stored value
/// larger than this is damage (or planted), and would make every read of it slow.
inline constexpr size_t kMaxKeyBytes = 1024;
inline constexpr size_t kMaxTextBytes = 64 * 1024;

/// The key of the store's own row that holds how far it has applied the commit log (a key the
/// game cannot mean: it starts with a control character).
inline constexpr std::string_view kIntentSeqKey = "\x01intent-seq";

/// Which form of the table a store has: 1 without row checksums (written before they were
/// added), 2 with them.
inline constexpr int kSchemaWithoutSums = 1;
inline constexpr int kSchemaWithSums = 2;

/// How rows are checked on read: against their checksum under the store's identity, or not at
/// all (a store of the form without checksums).
struct RowCheck {
    bool verify = true;
    std::uint64_t storeId = 0;
};

/// Rows left out while reading, by reason.
struct ReadReport {
    /// Not a reason: the number of the last commit-log record the store holds, from the row of
    /// the store's own under kIntentSeqKey, which is never read into a mirror.
    std::uint64_t intentSeq = 0;
    int unknownForm = 0;
    int badChecksum = 0;
    int oversized = 0;
    int total() const { return unknownForm + badChecksum + oversized; }
    /// "3 entries that fail their checksum, 1 of an unknown form" (empty when none).
    std::string describe() const;
};

/// Rows of the prefs table read by sql (key, type, value, sum), until the first error; rows of
/// an unknown form, failing their checksum or too large are counted in report and left out.
int readRows(sqlite3* db, const char* sql, const RowCheck& check, Mirror& out, ReadReport& report);
/// The checksum stored beside a row: key, type and value under the store's identity, so a
/// changed byte never reads as another value and a page of another store never passes.
std::int64_t rowSum(std::uint64_t storeId, std::string_view key, const Value& value);
/// A checksum of bytes under the store's identity, of the same kind as a row's.
std::uint64_t bytesSum(std::uint64_t storeId, const void* data, size_t size);
/// Writes value under key (with its checksum), or deletes the key when value is null.
int writeRow(const Statements& st, std::uint64_t storeId, std::string_view key, const Value* value);
/// A commit-log change for key holding value (null: deleted), viewing value's text.
IntentChange changeOf(std::string_view key, const Value* value);
/// What a commit-log change stores, in scratch; null for a deletion.
const Value* valueOf(const IntentChange& change, Value& scratch);
/// Applies consecutive commit-log records in one transaction: their changes in order, and the
/// last one's number under kIntentSeqKey, so that the store knows which records it holds. All of
/// them or none.
int applyRecords(sqlite3* db, const Statements& st, std::uint64_t storeId,
                 std::span<const IntentRecord> records);
/// Writes a set of rows in one transaction.
int writeAll(sqlite3* db, const Statements& st, std::uint64_t storeId, const Mirror& rows);
/// The store's identity and table form (0 and kSchemaWithoutSums for a store without one).
int readIdentity(sqlite3* db, std::uint64_t& storeId, int& schema);
/// Gives a store of the form without checksums its identity and a checksum on every row, in one
/// transaction; rows is what it holds.
int addChecksums(sqlite3* db, const Mirror& rows, std::uint64_t& storeId);
/// A new random store identity.
std::uint64_t newStoreId();
/// Runs a statement kept prepared, then resets it for its next use.
int runStep(const Statement& st);

/// Journal settings every connection to a store uses; with fresh, also creates the tables and
/// gives the store storeId.
int configure(sqlite3* db, bool fresh, std::uint64_t storeId = 0);

/// Marks a database as ours, so a SQLite file of another program is not mistaken for a store.
inline constexpr int kApplicationId = 0x43505246;
/// The query reading every row of a table of form schema, in key order or against it.
const char* selectAll(int schema, bool descending = false);

} // namespace platform::prefdb
