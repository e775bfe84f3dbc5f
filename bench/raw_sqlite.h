#pragma once
// The preference table in a bare SQLite file, opened in the store's own modes: the baseline the
// store benchmarks compare a commit against.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

/// Opens file with an exclusive lock, the write-ahead log and full syncs, and makes the store's
/// table; null (said on stderr, nothing left open) when that fails.
inline sqlite3* openRawStore(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_mode = WAL;"
                     "PRAGMA synchronous = FULL;"
                     "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
                     " value ANY NOT NULL) STRICT, WITHOUT ROWID;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}
