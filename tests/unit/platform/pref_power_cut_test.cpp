// A commit returns before the disk has it; these show what that costs and what it does not: a
// power cut loses at most the latest purchases whole, never half of one, and the disk catches
// up within one sync.
#include "platform/pref_store.h"

#include "platform/detail/pref_store_log_vfs.h"
#include "platform/detail/pref_store_sync.h"
#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::DispatchScope;
using platform::PrefStore;
using platform::detail::FaultVfs;
using platform::prefdb::LogVfs;

namespace {

// Whether every log write of commit went through the mapping (and at least one did).
bool committedThroughMapping(const std::function<void()>& commit) {
    const auto mapped = LogVfs::mappedWrites();
    const auto plain = LogVfs::plainWrites();
    commit();
    return LogVfs::mappedWrites() > mapped && LogVfs::plainWrites() == plain;
}

// Commits a scratch key until a commit goes wholly through the mapping: the syncer arms the
// log on its own thread soon after the store opens. False when it never does.
bool waitUntilArmed() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
        if (committedThroughMapping([i] { PrefStore::setInt("WarmUp", i); })) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

constexpr int kStartCoins = 100000;
constexpr int kItems = 40;

int priceOf(int item) {
    return 100 + 7 * item;
}
std::string ownedKey(int item) {
    return "car" + std::to_string(item);
}

TEST(PrefStoreDurability, ACommitReachesTheDiskWithinOneSync) {
    testsupport::TempDir dir;
    ASSERT_TRUE(PrefStore::open(dir.path() / "prefs.db"));
    for (int i = 0; i < 20; ++i) {
        PrefStore::setInt("TotalCoins", i);
        ASSERT_TRUE(PrefStore::waitDurable(std::chrono::seconds(1))) << "commit " << i;
    }
    PrefStore::close();
    EXPECT_FALSE(PrefStore::waitDurable(std::chrono::milliseconds(1)))
        << "nothing is durable without a store";
}

// The log is given its length when the store opens, so that commits write into space the file
// already has; the zeros past the last frame must never read as a commit, and what was committed
// before the process died must all be there.
TEST(PrefStoreDurability, TheLogReservedAtOpenKeepsEveryCommitOfAKilledProcess) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    pid_t pid = fork();
    if (pid == 0) {
        if (!PrefStore::open(file)) {
            _exit(1);
        }
        // Commits right after the open meet the syncing thread still reserving the log.
        auto commit = [](int i) {
            DispatchScope pickUp;
            PrefStore::setInt("TotalCoins", i);
            PrefStore::setInt("coin" + std::to_string(i), 1);
        };
        for (int i = 1; i <= 25; ++i) {
            commit(i);
        }
        const auto want = static_cast<std::uintmax_t>(platform::prefdb::kCheckpointPages) * 4096;
        std::error_code ec;
        for (int tries = 0;
             tries < 1000 && std::filesystem::file_size(file.string() + "-wal", ec) < want;
             ++tries) {
            usleep(2000);
        }
        if (ec || std::filesystem::file_size(file.string() + "-wal", ec) < want) {
            _exit(2);
        }
        for (int i = 26; i <= 50; ++i) {
            commit(i);
        }
        _exit(0); // killed: no close, no checkpoint, no sync
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 2) << "the log was not reserved after the open";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 50);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(PrefStore::getInt("coin" + std::to_string(i)), 1) << i;
    }
    PrefStore::close();
}

// The child buys cars as fast as it can, sometimes closing and reopening the store on the way
// (which checkpoints the log into the file), then loses power: a random part of every write not
// yet synced through SQLite is undone. Syncs made by the store's own log syncer are not seen by
// the shim, so it undoes even writes that were on the disk: a harder cut than a real one.
TEST(PrefStoreDurability, APowerCutNeverLeavesAHalfAppliedPurchase) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    int undoneTotal = 0;
    int lostPurchases = 0;
    for (unsigned round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            FaultVfs::install();
            if (!PrefStore::open(file) || !waitUntilArmed()) {
                _exit(1);
            }
            const auto mappedAtStart = LogVfs::mappedWrites();
            FaultVfs::recordUnsynced(true);
            std::mt19937 rng(round);
            int bought = 0;
            for (int op = 0; op < 30; ++op) {
                if (op == 15 && round % 3 == 0) {
                    PrefStore::close();
                    if (!PrefStore::open(file)) {
                        _exit(2);
                    }
                }
                int item = static_cast<int>(rng() % kItems);
                int wallet = PrefStore::getInt("TotalCoins", kStartCoins);
                if (PrefStore::getInt(ownedKey(item)) == 1 || wallet < priceOf(item)) {
                    continue;
                }
                DispatchScope purchase;
                PrefStore::setInt("TotalCoins", wallet - priceOf(item));
                PrefStore::setInt(ownedKey(item), 1);
                ++bought;
            }
            int mapped = static_cast<int>(LogVfs::mappedWrites() - mappedAtStart);
            int undone = FaultVfs::powerCut(round * 7919u + 1);
            int report[3] = {undone, bought, mapped};
            (void)!write(pipeFds[1], report, sizeof report);
            _exit(0); // the power is gone: nothing more reaches the disk
        }
        close(pipeFds[1]);
        int report[3] = {0, 0, 0};
        (void)!read(pipeFds[0], report, sizeof report);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        undoneTotal += report[0];
        EXPECT_GT(report[2], 0) << "the purchases were not copied into the mapped log";

        testsupport::LogRecorder log;
        ASSERT_TRUE(PrefStore::open(file));
        EXPECT_EQ(log.errorCount(), 0) << "a power cut must not damage the store";
        long long wallet = PrefStore::getInt("TotalCoins", kStartCoins);
        long long spent = 0;
        int owned = 0;
        for (int item = 0; item < kItems; ++item) {
            int own = PrefStore::getInt(ownedKey(item));
            ASSERT_TRUE(own == 0 || own == 1);
            spent += own * priceOf(item);
            owned += own;
        }
        EXPECT_EQ(wallet + spent, kStartCoins)
            << "a charge without its car or a car without its charge";
        lostPurchases += report[1] - owned;
        EXPECT_LE(owned, report[1]);
        // An empty garage and a full wallet for the next round.
        {
            DispatchScope restock;
            for (int item = 0; item < kItems; ++item) {
                PrefStore::deleteKey(ownedKey(item));
            }
            PrefStore::setInt("TotalCoins", kStartCoins);
        }
        PrefStore::close();
    }
    // The cut must really have undone writes, or this shows nothing.
    EXPECT_GT(undoneTotal, 0);
    std::printf("power cuts: %d unsynced writes undone, %d purchases lost whole\n", undoneTotal,
                lostPurchases);
}

// The main thread's commits copy their frames into the mapped log once the syncer has armed
// it; a process killed right after such a commit keeps it, purchase and all.
TEST(PrefStoreDurability, AKilledProcessKeepsACommitCopiedIntoTheMappedLog) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (!PrefStore::open(file) || !waitUntilArmed()) {
            _exit(1);
        }
        // Every commit from here on must be copied: a sync in between cleans the pages and the
        // syncer arms them again, so try a few purchases and send the first that was.
        for (int item = 0; item < 50; ++item) {
            bool copied = committedThroughMapping([item] {
                DispatchScope purchase;
                PrefStore::setInt("TotalCoins", 1000 - item);
                PrefStore::setInt("car" + std::to_string(item), 1);
            });
            if (copied) {
                (void)!write(pipeFds[1], &item, sizeof item);
                pause(); // killed here: no close, no sync, no checkpoint
            }
        }
        _exit(2);
    }
    close(pipeFds[1]);
    int item = -1;
    ssize_t got = read(pipeFds[0], &item, sizeof item);
    close(pipeFds[0]);
    if (got == sizeof item) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof item))
        << "no commit was copied; child status " << status;
    ASSERT_TRUE(WIFSIGNALED(status));
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1000 - item);
    EXPECT_EQ(PrefStore::getInt("car" + std::to_string(item)), 1);
    PrefStore::close();
}

// A log SQLite cuts short (a checkpoint that truncates it) is never written past its new end
// through the mapping: the stretch armed before lies beyond it, and a copy there would be lost
// (or kill the process, past the end's page). The commits after it go through the system and
// all read back.
TEST(PrefLogMap, ALogCutShortIsNeverCopiedIntoPastItsEnd) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "raw.db";
    LogVfs::install();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    auto exec = [&](const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(exec("PRAGMA journal_mode = WAL; PRAGMA locking_mode = EXCLUSIVE;"
                   "CREATE TABLE t(x INTEGER)"),
              SQLITE_OK);
    {
        int fd = ::open((file.string() + "-wal").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, 1 << 20), 0);
        ::close(fd);
    }
    platform::prefdb::LogMap* log = LogVfs::logOf(db);
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(LogVfs::arm(log));
    ASSERT_TRUE(committedThroughMapping([&] { exec("INSERT INTO t VALUES(0)"); }));

    ASSERT_EQ(exec("PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    ASSERT_EQ(std::filesystem::file_size(file.string() + "-wal"), 0u);
    const auto mapped = LogVfs::mappedWrites();
    for (int i = 1; i <= 40; ++i) { // some 160 KiB of log, through the stretch armed before
        ASSERT_EQ(exec("INSERT INTO t VALUES(" + std::to_string(i) + ")"), SQLITE_OK) << i;
    }
    EXPECT_EQ(LogVfs::mappedWrites(), mapped);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);

    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(x) FROM t", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 41);
    EXPECT_EQ(sqlite3_column_int(st, 1), 40 * 41 / 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A long log is moved into the store file once commits pause, on the syncer's thread, which
// then starts the log over itself: the first write of a new log syncs its header, and the next
// commit must not be the one to wait for that.
TEST(PrefStoreDurability, AQuietLongLogIsCheckpointedAndRestartedOffTheCommittingThread) {
    testsupport::TempDir dir;
    FaultVfs::install();
    ASSERT_TRUE(PrefStore::open(dir.path() / "prefs.db"));
    for (int i = 0; i < platform::prefdb::kCheckpointPages + 50; ++i) {
        PrefStore::setInt("coin" + std::to_string(i), i);
    }
    ASSERT_TRUE(PrefStore::waitDurable(std::chrono::seconds(2)));
    FaultVfs::reset();
    // The checkpoint syncs the log and the file through SQLite, the restart the new header.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (FaultVfs::count(platform::detail::FaultStep::Sync) < 3 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(FaultVfs::count(platform::detail::FaultStep::Sync), 3)
        << "no checkpoint and restart within 3 s of quiet";
    PrefStore::setInt("TotalCoins", 7);
    EXPECT_EQ(FaultVfs::count(platform::detail::FaultStep::Sync), 3)
        << "the commit after the checkpoint synced";
    PrefStore::close();
    ASSERT_TRUE(PrefStore::open(dir.path() / "prefs.db"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 7);
    EXPECT_EQ(PrefStore::getInt("coin1049"), 1049);
    PrefStore::close();
}

} // namespace
