#include "platform/detail/pref_store_db.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>

namespace platform::prefdb {
namespace {

constexpr int kTypeInt = 0;
constexpr int kTypeText = 1;

// A key with the wrong type must read as missing, so the type is stored beside the value
// instead of relying on SQLite's loose column typing.
constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL CHECK(type IN (0, 1)), "
    "value ANY NOT NULL) STRICT, WITHOUT ROWID;"
    "PRAGMA application_id = 1129337414;"
    "PRAGMA user_version = 1;";
static_assert(kApplicationId == 1129337414);

} // namespace

Db& Db::operator=(Db&& other) noexcept {
    if (this != &other) {
        reset();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void Db::reset() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int Db::close() {
    int rc = sqlite3_close(m_db);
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
    reset();
    return sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_st, nullptr);
}

void Statement::reset() {
    sqlite3_finalize(m_st);
    m_st = nullptr;
}

int Statements::prepare(sqlite3* db) {
    struct {
        Statement* out;
        const char* sql;
    } const list[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&upsert, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                  "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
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
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

bool isBusy(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Db openDb(const std::filesystem::path& file, int flags, int& rc) {
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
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

int execSql(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int queryInt(sqlite3* db, const char* sql, long long& out) {
    Statement st;
    int rc = st.prepare(db, sql);
    if (rc == SQLITE_OK) {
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

int readRows(sqlite3* db, const char* sql, Mirror& out, int& skipped) {
    Statement query;
    int rc = query.prepare(db, sql);
    if (rc != SQLITE_OK) {
        return rc;
    }
    sqlite3_stmt* st = query.get();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (!k) {
            ++skipped;
            continue;
        }
        std::string key(k, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        long long type = sqlite3_column_int64(st, 1);
        int valueType = sqlite3_column_type(st, 2);
        if (type == kTypeInt && valueType == SQLITE_INTEGER) {
            long long v = sqlite3_column_int64(st, 2);
            if (v < INT_MIN || v > INT_MAX) {
                ++skipped;
                continue;
            }
            out.insert_or_assign(std::move(key), Value{static_cast<int>(v)});
        } else if (type == kTypeText && valueType == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            std::string text(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, 2)));
            out.insert_or_assign(std::move(key), Value{std::move(text)});
        } else {
            ++skipped;
        }
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int runStep(const Statement& statement) {
    sqlite3_stmt* st = statement.get();
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int writeRow(const Statements& st, std::string_view key, const Value* value) {
    if (!value) {
        sqlite3_bind_text(st.erase.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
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
    return runStep(st.upsert);
}

int writeAll(sqlite3* db, const Statements& st, const Mirror& rows) {
    int rc = runStep(st.begin);
    for (auto it = rows.begin(); rc == SQLITE_OK && it != rows.end(); ++it) {
        rc = writeRow(st, it->first, &it->second);
    }
    if (rc == SQLITE_OK) {
        rc = runStep(st.commit);
    }
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
        runStep(st.rollback);
    }
    return rc;
}

// WAL with synchronous=FULL: a commit appends its pages to the log and syncs that one file,
// which is one fsync per commit against the two or three of a rollback journal, and a crash at
// any moment leaves either the whole transaction in the log or none of it.
int configure(sqlite3* db, bool fresh) {
    int rc = execSql(db, "PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK) {
        rc = execSql(db, "PRAGMA synchronous = FULL");
    }
    if (rc == SQLITE_OK && fresh) {
        rc = execSql(db, kSchema);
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
