// A commit returns before the disk has it; these show what that costs and what it does not: a
// power cut loses at most the latest purchases whole, never half of one, and the disk catches
// up within one sync.
#include "platform/pref_store.h"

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
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::DispatchScope;
using platform::PrefStore;
using platform::detail::FaultVfs;
using platform::detail::FaultStep;

namespace {

// What a power cut leaves of the commit log, which is never synced while the store takes its
// records in: each page as the process last wrote it, as an earlier snapshot held it (written
// back then), or zeros (never written back). Returns the pages not left as last written.
int cutCommitLog(const std::filesystem::path& intent, const std::vector<std::string>& snapshots,
                 unsigned seed) {
    std::string now;
    {
        std::ifstream in(intent, std::ios::binary);
        now.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::mt19937 rng(seed);
    constexpr size_t kPage = 4096;
    int changed = 0;
    std::string cut = now;
    for (size_t at = 0; at < cut.size(); at += kPage) {
        unsigned pick = rng() % 4;
        size_t n = std::min(kPage, cut.size() - at);
        if (pick == 1 && !snapshots.empty()) {
            const std::string& old = snapshots[rng() % snapshots.size()];
            cut.replace(at, n, old.substr(at, n));
        } else if (pick == 2) {
            cut.replace(at, n, std::string(n, '\0'));
        }
        changed += cut.compare(at, n, now, at, n) != 0 ? 1 : 0;
    }
    int fd = ::open(intent.c_str(), O_WRONLY);
    if (fd < 0 || ::pwrite(fd, cut.data(), cut.size(), 0) != static_cast<ssize_t>(cut.size())) {
        return -1;
    }
    ::close(fd);
    return changed;
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
// yet synced through SQLite is undone, and the commit log keeps each page as last written, as
// an earlier snapshot held it, or as zeros. Syncs made by the store's own log syncer are not
// seen by the shim, so it undoes even writes that were on the disk: a harder cut than a real one.
TEST(PrefStoreDurability, APowerCutNeverLeavesAHalfAppliedPurchase) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    int undoneTotal = 0;
    int cutPages = 0;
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
            std::vector<std::string> snapshots;
            std::mt19937 rng(round);
            int bought = 0;
            for (int op = 0; op < 30; ++op) {
                if (op % 10 == 5) {
                    snapshots.push_back(readWhole(file.string() + "-intent"));
                }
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
                {
                    DispatchScope purchase;
                    PrefStore::setInt("TotalCoins", wallet - priceOf(item));
                    PrefStore::setInt(ownedKey(item), 1);
                    ++bought;
                }
                // Time for the store's thread to take some purchases into SQLite, so that the
                // cut meets them at every stage: only in the log, in SQLite unsynced, synced.
                std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 8));
            }
            int undone = FaultVfs::powerCut(round * 7919u + 1);
            int pages = cutCommitLog(file.string() + "-intent", snapshots, round * 104729u + 7);
            int report[3] = {undone, bought, pages};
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
        ASSERT_GE(report[2], 0) << "the commit log could not be cut";
        cutPages += report[2];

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
    EXPECT_GT(cutPages, 0);
    std::printf("power cuts: %d unsynced writes undone, %d pages of the commit log cut, %d "
                "purchases lost whole\n",
                undoneTotal, cutPages, lostPurchases);
}

// A commit is in the commit log the moment it returns; a process killed right after it keeps
// it, purchase and all, even before the store's thread has taken it into SQLite (held up here
// by slowed writes).
TEST(PrefStoreDurability, AKilledProcessKeepsACommitOnlyInTheCommitLog) {
    testsupport::TempDir dir;
    const auto file = dir.path() / "prefs.db";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        FaultVfs::install();
        if (!PrefStore::open(file)) {
            _exit(1);
        }
        FaultVfs::setDelay(FaultStep::Write, std::chrono::seconds(30));
        {
            DispatchScope purchase;
            PrefStore::setInt("TotalCoins", 700);
            PrefStore::setInt("car3", 1);
        }
        int done = 1;
        (void)!write(pipeFds[1], &done, sizeof done);
        pause(); // killed here: no close, no sync, nothing in SQLite
        _exit(2);
    }
    close(pipeFds[1]);
    int done = 0;
    ssize_t got = read(pipeFds[0], &done, sizeof done);
    close(pipeFds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof done)) << "child status " << status;
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_TRUE(log.contains("kept in")) << "the purchase should have come from the commit log";
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 700);
    EXPECT_EQ(PrefStore::getInt("car3"), 1);
    PrefStore::close();
}

// A long log is moved into the store file once commits pause, on the syncer's thread, which
// then starts the log over itself: the first write of a new log syncs its header, and the next
// commit must not be the one to wait for that.
TEST(PrefStoreDurability, AQuietLongLogIsCheckpointedAndRestartedOffTheCommittingThread) {
    testsupport::TempDir dir;
    FaultVfs::install();
    ASSERT_TRUE(PrefStore::open(dir.path() / "prefs.db"));
    // The syncer takes each wave in as one transaction, so the log grows by the pages a wave
    // touches: texts of most of a page each, in waves that fit the commit log.
    const std::string text(3000, 't');
    const int keys = platform::prefdb::kCheckpointPages + 50;
    for (int i = 0; i < keys; ++i) {
        PrefStore::setString("page" + std::to_string(i), text + std::to_string(i));
        if (i % 50 == 49) {
            ASSERT_TRUE(PrefStore::waitDurable(std::chrono::seconds(2))) << i;
        }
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
    EXPECT_EQ(PrefStore::getString("page" + std::to_string(keys - 1)),
              text + std::to_string(keys - 1));
    PrefStore::close();
}

} // namespace
