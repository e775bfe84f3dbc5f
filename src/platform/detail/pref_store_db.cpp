/*
 * Keeps preferences as typed rows in a SQLite database, each with a checksum seeded by the store's
 * random identity. A connection from openDb goes through configure, which sets the journal mode
 * and, for a fresh store, creates the tables and writes the identity. On a later start
 * readIdentity must run before readRows, since it yields the identity and table form that decide
 * how rows are checked on their way into a Mirror. Writes go through the prepared Statements:
 * applyRecords and writeAll open a transaction, call writeRow for each change and roll back on
 * failure. Results travel as SQLite codes with "done" turned into SQLITE_OK, so a sequence of
 * steps stops at its first error.
 */
#include "platform/detail/pref_store_db.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform::prefdb {
namespace {

// These codes are stored in the type column and also hashed by rowSum, so renumbering them would
// make existing rows unreadable. The CHECK in the schema admits just these two.
constexpr int kTypeInt = 0;
constexpr int kTypeText = 1;

// A key with the wrong type must read as missing, so the type is stored beside the value
// instead of relying on SQLite's loose column typing. The identity is written once, when the
// store is made, and never again, so no log of this store holds its page; it comes first so
// that a store cut short keeps it.
constexpr const char* kSchema = "CREATE TABLE identity(id INTEGER NOT NULL) STRICT;"
                                "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER "
                                "NOT NULL CHECK(type IN (0, 1)), "
                                "value ANY NOT NULL, sum INTEGER NOT NULL) STRICT, WITHOUT ROWID;"
                                "PRAGMA application_id = 1129337414;"
                                "PRAGMA user_version = 2;";
// The schema has to spell both numbers out inside its SQL text; this stops the build if the
// header's constants move away from them.
static_assert(kApplicationId == 1129337414 && kSchemaWithSums == 2);

// Stored checksums depend on both constants: with another value here, rows already on disk would
// fail their check.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a: every single changed byte changes the result (each step is a bijection of the state),
// and it is cheap enough to run over every row at open.
std::uint64_t mix(std::uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ p[i]) * kFnvPrime;
    }
    return h;
}

// Feeds the number in as eight bytes, lowest first, whatever the machine's own byte order, so a
// store gives the same sums everywhere. For example 258 (0x102) goes in as 2, 1 and six zeros.
std::uint64_t mixNumber(std::uint64_t h, std::uint64_t v) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    return mix(h, bytes, sizeof bytes);
}

int insertIdentity(sqlite3* db, std::uint64_t storeId) {
    Statement insert;
    int rc = insert.prepare(db, "INSERT INTO identity(id) VALUES(?1)");
    if (rc == SQLITE_OK) {
        // SQLite integers are signed, so the identity is stored by its bit pattern; readIdentity
        // casts it back to the same unsigned number.
        sqlite3_bind_int64(insert.get(), 1, static_cast<std::int64_t>(storeId));
        rc = sqlite3_step(insert.get());
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    return rc;
}

} // namespace

Db& Db::operator=(Db&& other) noexcept {
    // Without this test a self-move would close the connection and then keep nothing.
    if (this != &other) {
        reset();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void Db::reset() {
    if (m_db) {
        // Unlike sqlite3_close, the v2 call accepts a connection that still has open statements
        // and finishes closing once the last is finalized, so a Statement may outlive its Db.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int Db::close() {
    int rc = sqlite3_close(m_db);
    // When SQLite refuses because statements are open, the handle is kept: the caller may finalize
    // them and try again, and the destructor still closes it.
    if (rc == SQLITE_OK) {
        m_db = nullptr;
    }
    return rc;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        reset();
        m_st = std::exchange(other.m_st, nullptr);
    }
    return *this;
}

int Statement::prepare(sqlite3* db, const char* sql, bool persistent) {
    // The old statement is finalized first because SQLite overwrites the handle. After a failed
    // prepare the handle is null, so nothing is left to clean up.
    reset();
    return sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_st,
                              nullptr);
}

void Statement::reset() {
    // Finalizing null does nothing, so this may be called repeatedly. The code it returns repeats
    // the last step's error, which runStep has already reported, and is ignored.
    sqlite3_finalize(m_st);
    m_st = nullptr;
}

// Prepares the five statements or none of them. BEGIN IMMEDIATE takes the write lock at the start,
// so a competing writer shows up there and not halfway through a transaction.
int Statements::prepare(sqlite3* db) {
    struct {
        Statement* out;
        const char* sql;
    } const list[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&upsert,
         "INSERT INTO prefs(key, type, value, sum) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(key) "
         "DO UPDATE SET type = excluded.type, value = excluded.value, sum = excluded.sum"},
        {&erase, "DELETE FROM prefs WHERE key = ?1"},
    };
    for (const auto& item : list) {
        int rc = item.out->prepare(db, item.sql, true);
        if (rc != SQLITE_OK) {
            reset();
            return rc;
        }
    }
    return SQLITE_OK;
}

void Statements::reset() {
    for (Statement* s : {&begin, &commit, &rollback, &upsert, &erase}) {
        s->reset();
    }
}

std::string errorText(sqlite3* db, int rc) {
    // With a connection, the text describes its most recent call and not rc, so ask for it before
    // making another call on db. Without one, only the general text for rc is available.
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db && (rc & 0xff) == SQLITE_IOERR) {
        int sys = sqlite3_system_errno(db);
        if (sys != 0) {
            text += std::string(" (") + std::strerror(sys) + ")";
        }
    }
    return text;
}

bool isDamage(int rc) {
    // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT. Comparing rc directly would miss such variants.
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

bool isBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Db openDb(const std::filesystem::path& file, int flags, int& rc) {
    // Nothing here reads SQLite's memory statistics, which cost every allocation a mutex. Only
    // possible before SQLite starts (else it stays on).
    static const bool started = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)started;
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    // SQLite usually hands back a connection even when opening fails, so it is owned before rc is
    // looked at. The failure path below closes it, which leaves the caller only rc to explain the
    // error.
    Db db(raw);
    if (db) {
        sqlite3_extended_result_codes(raw, 1);
        // Refuses writes that could corrupt the file on purpose (writable_schema and the like).
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // A file we may still move aside must not be checkpointed into when it is closed.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    if (rc != SQLITE_OK) {
        db.reset();
    }
    return db;
}

// Runs several statements separated by semicolons, stopping at the first that fails, and discards
// result rows. A transaction opened in the same text stays open after such a failure.
int execSql(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int queryInt(sqlite3* db, const char* sql, long long& out) {
    Statement st;
    int rc = st.prepare(db, sql);
    if (rc == SQLITE_OK) {
        // On an error out keeps the caller's value; it is set only for a row or for an empty
        // result.
        rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(st.get(), 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out = 0;
            rc = SQLITE_OK;
        }
    }
    return rc;
}

std::string ReadReport::describe() const {
    std::string text;
    // Skips reasons with a count of zero and puts a comma only between parts. With badChecksum 3
    // and unknownForm 1 the text is "3 entries that fail their checksum, 1 entry of an unknown
    // form".
    auto add = [&](int n, const char* what) {
        if (n > 0) {
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        }
    };
    add(badChecksum,
        badChecksum == 1 ? "entry that fails its checksum" : "entries that fail their checksum");
    add(oversized, oversized == 1 ? "entry far larger than any the game writes"
                                  : "entries far larger than any the game writes");
    add(unknownForm, unknownForm == 1 ? "entry of an unknown form" : "entries of an unknown form");
    return text;
}

const char* selectAll(int schema, bool descending) {
    // The NULL stands in the checksum's place so that readRows finds the same four columns in both
    // forms. Such rows must be read with verify off, because a NULL checksum is counted as a bad
    // one.
    if (schema == kSchemaWithoutSums) {
        return descending ? "SELECT key, type, value, NULL FROM prefs ORDER BY key DESC"
                          : "SELECT key, type, value, NULL FROM prefs";
    }
    return descending ? "SELECT key, type, value, sum FROM prefs ORDER BY key DESC"
                      : "SELECT key, type, value, sum FROM prefs";
}

std::int64_t rowSum(std::uint64_t storeId, std::string_view key, const Value& value) {
    std::uint64_t h = mixNumber(kFnvOffset, storeId);
    // Lengths go in ahead of the bytes so that the border between key and text counts: key "ab"
    // with text "c" and key "a" with text "bc" give different sums.
    h = mixNumber(h, key.size());
    h = mix(h, key.data(), key.size());
    if (const int* i = std::get_if<int>(&value)) {
        h = mixNumber(h, kTypeInt);
        // The cast to 32 bits fixes how negatives are hashed: -1 goes in as 4294967295, not as a
        // sign-extended 64-bit number. Stored sums rely on this.
        h = mixNumber(h, static_cast<std::uint32_t>(*i));
    } else {
        const std::string& text = std::get<std::string>(value);
        h = mixNumber(h, kTypeText);
        h = mixNumber(h, text.size());
        h = mix(h, text.data(), text.size());
    }
    return static_cast<std::int64_t>(h);
}

std::uint64_t bytesSum(std::uint64_t storeId, const void* data, size_t size) {
    return mix(mixNumber(kFnvOffset, storeId), data, size);
}

int readRows(sqlite3* db, const char* sql, const RowCheck& check, Mirror& out, ReadReport& report) {
    Statement query;
    int rc = query.prepare(db, sql);
    if (rc != SQLITE_OK) {
        return rc;
    }
    sqlite3_stmt* st = query.get();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Sizes first, so an oversized value is refused without copying it.
        if (static_cast<size_t>(sqlite3_column_bytes(st, 0)) > kMaxKeyBytes ||
            (sqlite3_column_type(st, 2) == SQLITE_TEXT &&
             static_cast<size_t>(sqlite3_column_bytes(st, 2)) > kMaxTextBytes)) {
            ++report.oversized;
            continue;
        }
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!k) {
            ++report.unknownForm;
            continue;
        }
        // The byte count is taken after the text call, and the string is built with it, so a zero
        // byte inside a key does not cut it short.
        std::string key(k, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        long long type = sqlite3_column_int64(st, 1);
        int valueType = sqlite3_column_type(st, 2);
        Value value;
        // The recorded type and the actual storage class must agree. A row of type 0 holding the
        // text "5" is counted as an unknown form, where SQLite's own conversion would have given
        // 5.
        if (type == kTypeInt && valueType == SQLITE_INTEGER) {
            long long v = sqlite3_column_int64(st, 2);
            // A plain cast would wrap, turning 2147483648 into -2147483648, so such a number is
            // left out instead.
            if (v < INT_MIN || v > INT_MAX) {
                ++report.unknownForm;
                continue;
            }
            value = static_cast<int>(v);
        } else if (type == kTypeText && valueType == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            value = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
        } else {
            ++report.unknownForm;
            continue;
        }
        // The storage class is tested first because SQLite would convert another kind of value to
        // a number. The sum is then recomputed from the decoded key and value.
        if (check.verify && (sqlite3_column_type(st, 3) != SQLITE_INTEGER ||
                             sqlite3_column_int64(st, 3) != rowSum(check.storeId, key, value))) {
            ++report.badChecksum;
            continue;
        }
        // The store's own row comes after the checksum test, so a damaged number is never
        // reported. It stays out of the mirror, where it would look like a preference.
        if (key == kIntentSeqKey) {
            if (const std::string* seq = std::get_if<std::string>(&value)) {
                report.intentSeq = std::strtoull(seq->c_str(), nullptr, 10);
            }
            continue;
        }
        // Assigning over an existing key lets salvage read the table from both ends into one
        // mirror without trouble where the two scans overlap.
        out.insert_or_assign(std::move(key), std::move(value));
    }
    // On an error the rows read so far stay in out, which is what lets salvage keep those in front
    // of a broken page.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int runStep(const Statement& statement) {
    sqlite3_stmt* st = statement.get();
    int rc = sqlite3_step(st);
    // The reset ends the statement's run so it can be bound again. Bindings are cleared because
    // they may point into the caller's key and text, which need not live beyond this call.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int writeRow(const Statements& st, std::uint64_t storeId, std::string_view key,
             const Value* value) {
    if (!value) {
        // SQLITE_STATIC means SQLite does not copy the bytes; they have to stay valid until
        // runStep returns. Deleting a key that is not there also succeeds.
        sqlite3_bind_text(st.erase.get(), 1, key.data(), static_cast<int>(key.size()),
                          SQLITE_STATIC);
        return runStep(st.erase);
    }
    sqlite3_stmt* upsert = st.upsert.get();
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(value)) {
        sqlite3_bind_int(upsert, 2, kTypeInt);
        sqlite3_bind_int(upsert, 3, *i);
    } else {
        const std::string& text = std::get<std::string>(*value);
        sqlite3_bind_int(upsert, 2, kTypeText);
        sqlite3_bind_text(upsert, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    sqlite3_bind_int64(upsert, 4, rowSum(storeId, key, *value));
    return runStep(st.upsert);
}

IntentChange changeOf(std::string_view key, const Value* value) {
    IntentChange c;
    c.key = key;
    if (!value) {
        c.kind = IntentChange::Kind::Erase;
    } else if (const int* i = std::get_if<int>(value)) {
        c.kind = IntentChange::Kind::Int;
        c.number = *i;
    } else {
        c.kind = IntentChange::Kind::Text;
        c.text = std::get<std::string>(*value);
    }
    return c;
}

// The result points into scratch, so it lasts until scratch is next changed. A null result is what
// writeRow takes as a deletion.
const Value* valueOf(const IntentChange& change, Value& scratch) {
    switch (change.kind) {
    case IntentChange::Kind::Int:
        scratch = change.number;
        return &scratch;
    case IntentChange::Kind::Text:
        scratch = std::string(change.text);
        return &scratch;
    case IntentChange::Kind::Erase:
        break;
    }
    return nullptr;
}

int applyRecords(sqlite3* db, const Statements& st, std::uint64_t storeId,
                 std::span<const IntentRecord> records) {
    if (records.empty()) {
        return SQLITE_OK;
    }
    // If the transaction cannot start, rc keeps the loops and the commit below from running, so no
    // row is written outside a transaction.
    int rc = runStep(st.begin);
    Value value;
    for (const IntentRecord& record : records) {
        for (auto it = record.changes.begin(); rc == SQLITE_OK && it != record.changes.end();
             ++it) {
            rc = writeRow(st, storeId, it->key, valueOf(*it, value));
        }
    }
    if (rc == SQLITE_OK) {
        // Written in the same transaction as the changes, so the number never runs ahead of the
        // data. For records 7, 8 and 9 it becomes "9"; it is kept as text because a Value's int
        // cannot hold every 64-bit number.
        value = std::to_string(records.back().seq);
        rc = writeRow(st, storeId, kIntentSeqKey, &value);
    }
    if (rc == SQLITE_OK) {
        rc = runStep(st.commit);
    }
    // SQLite ends the transaction itself on some errors, and autocommit is then back on; a
    // rollback is needed only while it is off. The caller gets the first error, not the rollback's
    // result.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
        runStep(st.rollback);
    }
    return rc;
}

// Adds or replaces the given rows and leaves others in the table alone, so it makes an exact copy
// only in an empty store.
int writeAll(sqlite3* db, const Statements& st, std::uint64_t storeId, const Mirror& rows) {
    int rc = runStep(st.begin);
    for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
        rc = writeRow(st, storeId, it->first, &it->second);
    }
    if (rc == SQLITE_OK) {
        rc = runStep(st.commit);
    }
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
        runStep(st.rollback);
    }
    return rc;
}

// WAL with synchronous=NORMAL: a commit appends its pages to the log and returns without waiting
// for the disk (LogSyncer syncs the log right after, off the main thread). The log's checksummed
// frames make a crash or power cut at any moment leave either the whole transaction or none of it;
// checkpoints still sync the log before and the file after.
int configure(sqlite3* db, bool fresh, std::uint64_t storeId) {
    // The journal mode cannot be switched to WAL inside a transaction, so this comes before
    // anything is written. execSql drops the mode SQLite answers with, hence the separate query
    // further down.
    int rc = execSql(db, "PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK) {
        rc = execSql(db, "PRAGMA synchronous = NORMAL");
    }
    if (rc == SQLITE_OK && fresh) {
        rc = execSql(db, kSchema);
        if (rc == SQLITE_OK) {
            rc = insertIdentity(db, storeId);
        }
    }
    if (rc == SQLITE_OK) {
        // Whether WAL mode took: a failed switch reports OK but answers with the old mode.
        Statement mode;
        rc = mode.prepare(db, "PRAGMA journal_mode");
        if (rc == SQLITE_OK && sqlite3_step(mode.get()) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
            if (!name || std::strcmp(name, "wal") != 0) {
                rc = SQLITE_READONLY;
            }
        }
    }
    return rc;
}

} // namespace platform::prefdb

namespace platform::prefdb {

int readIdentity(sqlite3* db, std::uint64_t& storeId, int& schema) {
    long long version = 0;
    int rc = queryInt(db, "PRAGMA user_version", version);
    if (rc != SQLITE_OK) {
        return rc;
    }
    if (version == kSchemaWithoutSums) {
        schema = kSchemaWithoutSums;
        storeId = 0;
        return SQLITE_OK;
    }
    // Any other version, including 0 for a database that never set one, gives SQLITE_FORMAT, which
    // isDamage counts as damage.
    if (version != kSchemaWithSums) {
        return SQLITE_FORMAT;
    }
    Statement query;
    rc = query.prepare(db, "SELECT id FROM identity");
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(query.get());
        if (rc == SQLITE_ROW && sqlite3_column_type(query.get(), 0) == SQLITE_INTEGER) {
            storeId = static_cast<std::uint64_t>(sqlite3_column_int64(query.get(), 0));
            schema = kSchemaWithSums;
            // There must be exactly one identity. A second row, or an error while looking for one,
            // counts as corruption, since checksums could not be tied to a single store.
            rc = sqlite3_step(query.get()) == SQLITE_DONE ? SQLITE_OK : SQLITE_CORRUPT;
        } else {
            rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
        }
    }
    return rc;
}

int addChecksums(sqlite3* db, const Mirror& rows, std::uint64_t& storeId) {
    // Set before the transaction succeeds, so the caller may use storeId only when SQLITE_OK comes
    // back.
    storeId = newStoreId();
    // Table changes take part in SQLite transactions, so a failure further on restores the old
    // form, version number included. A NOT NULL column can be added only with a default; its 0
    // also marks rows that have not received a checksum yet.
    int rc = execSql(db, "BEGIN IMMEDIATE;"
                         "ALTER TABLE prefs ADD COLUMN sum INTEGER NOT NULL DEFAULT 0;"
                         "CREATE TABLE identity(id INTEGER NOT NULL) STRICT;"
                         "PRAGMA user_version = 2;");
    if (rc == SQLITE_OK) {
        rc = insertIdentity(db, storeId);
    }
    Statement update;
    if (rc == SQLITE_OK) {
        rc = update.prepare(db, "UPDATE prefs SET sum = ?2 WHERE key = ?1");
    }
    for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
        sqlite3_bind_text(update.get(), 1, it->first.data(), static_cast<int>(it->first.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(update.get(), 2, rowSum(storeId, it->first, it->second));
        rc = runStep(update);
    }
    if (rc == SQLITE_OK) {
        // Rows that could not be read get no checksum; they would fail it at the next start.
        rc = execSql(db, "DELETE FROM prefs WHERE sum = 0; COMMIT");
    }
    // Also reached when the final DELETE fails, because execSql then never gets to the COMMIT.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
        execSql(db, "ROLLBACK");
    }
    return rc;
}

std::uint64_t newStoreId() {
    std::random_device device;
    // Two 32-bit draws fill the upper and lower halves. The clock is mixed in below because the
    // standard allows random_device to repeat its sequence.
    std::uint64_t id = (std::uint64_t{device()} << 32) ^ device();
    auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (id ^ (now * 0x9e3779b97f4a7c15ull)) | 1; // never 0, which marks "no identity"
}

} // namespace platform::prefdb
