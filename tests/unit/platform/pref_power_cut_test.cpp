// A commit returns before the disk has it; these show what that costs and what it does not: a
// power cut loses at most the latest purchases whole, never half of one, and the disk catches
// up within one sync.
#include "platform/pref_store.h"

#include "platform/detail/pref_store_sync.h"
#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using platform::DispatchScope;
using platform::PrefStore;
using platform::detail::FaultVfs;

namespace {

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
            if (!PrefStore::open(file)) {
                _exit(1);
            }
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
            int undone = FaultVfs::powerCut(round * 7919u + 1);
            int report[2] = {undone, bought};
            (void)!write(pipeFds[1], report, sizeof report);
            _exit(0); // the power is gone: nothing more reaches the disk
        }
        close(pipeFds[1]);
        int report[2] = {0, 0};
        (void)!read(pipeFds[0], report, sizeof report);
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        undoneTotal += report[0];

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

} // namespace
