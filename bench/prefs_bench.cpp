// The preference store against plain SQLite with the same journal settings, and its reads.
// Targets: a durable write within 1.2x of the raw commit; a read under 100 ns.
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "raw_sqlite.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using platform::PrefStore;

namespace {

// The process id and name keep runs and benchmarks apart. Clearing leftovers first matters because
// openRawStore creates its table without IF NOT EXISTS, so an old file would make it fail.
fs::path freshDir(const char* name) {
    fs::path dir = fs::temp_directory_path() /
                   ("carpark-prefs-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// One scope holds all 302 writes, so they are committed together at its end instead of one by one.
// The store must already be open.
void fillStore() {
    platform::DispatchScope scope;
    for (int i = 0; i < 300; ++i) {
        PrefStore::setInt("key" + std::to_string(i), i);
    }
    PrefStore::setInt("TotalCoins", 500);
    PrefStore::setString("Mode", "Career");
}

void BM_PrefStoreDurableWrite(benchmark::State& state) {
    fs::path dir = freshDir("store");
    if (!PrefStore::open(dir / "prefs.db")) {
        state.SkipWithError("store did not open");
        return;
    }
    fillStore();
    int i = 0;
    for (auto _ : state) {
        // The value differs from the stored one on every pass: 1 replaces the 500 from fillStore,
        // then 2 replaces 1, and so on.
        PrefStore::setInt("TotalCoins", ++i); // outside a callback: one durable commit
    }
    // PrefStore is reached through static calls, so it is closed here before its folder goes and
    // the next benchmark opens another.
    PrefStore::close();
    fs::remove_all(dir);
}
// Wall time is what counts, since a thread waiting for the disk uses almost no CPU time.
BENCHMARK(BM_PrefStoreDurableWrite)->UseRealTime();

void BM_RawSqliteDurableCommit(benchmark::State& state) {
    fs::path dir = freshDir("raw");
    sqlite3* db = openRawStore(dir / "raw.db");
    if (!db) {
        state.SkipWithError("the raw database did not open");
        return;
    }
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* upsert = nullptr;
    // The statements are prepared once, outside the loop, so parsing SQL is not timed.
    sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    // The table starts empty, so the first pass inserts the row and later passes take the conflict
    // branch and update it.
    sqlite3_prepare_v2(
        db,
        "INSERT INTO prefs(key, type, value) VALUES(?1, 0, ?2) ON CONFLICT(key) DO UPDATE SET "
        "type = excluded.type, value = excluded.value",
        -1, &upsert, nullptr);
    int i = 0;
    for (auto _ : state) {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        sqlite3_bind_text(upsert, 1, "TotalCoins", -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 2, ++i);
        sqlite3_step(upsert);
        // A stepped statement must be reset before it can be bound again on the next pass.
        sqlite3_reset(upsert);
        if (sqlite3_step(commit) != SQLITE_DONE) {
            state.SkipWithError("commit failed");
            break;
        }
        sqlite3_reset(commit);
    }
    // Statements are finalized first because sqlite3_close refuses a connection that still has
    // any.
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    fs::remove_all(dir);
}
BENCHMARK(BM_RawSqliteDurableCommit)->UseRealTime();

void BM_PrefStoreReadInt(benchmark::State& state) {
    fs::path dir = freshDir("read");
    PrefStore::open(dir / "prefs.db");
    fillStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrefStore::getInt("TotalCoins"));
    }
    PrefStore::close();
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefStoreReadInt);

// Times a lookup that misses: fillStore writes only key0 to key299, TotalCoins and Mode.
void BM_PrefStoreReadMissingKey(benchmark::State& state) {
    fs::path dir = freshDir("missing");
    PrefStore::open(dir / "prefs.db");
    fillStore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrefStore::hasKey("CurrentLevel_Hard_Done9"));
    }
    PrefStore::close();
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefStoreReadMissingKey);

void BM_PrefStoreReadText(benchmark::State& state) {
    fs::path dir = freshDir("text");
    PrefStore::open(dir / "prefs.db");
    fillStore();
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a read whose result is otherwise unused.
        benchmark::DoNotOptimize(PrefStore::getString("Mode"));
    }
    PrefStore::close();
    fs::remove_all(dir);
}
BENCHMARK(BM_PrefStoreReadText);

} // namespace

BENCHMARK_MAIN();
