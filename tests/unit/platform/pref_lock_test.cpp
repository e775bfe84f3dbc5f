// Two games on one data directory: the second waits a moment for the first, then refuses.
#include "platform/pref_store.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

using platform::PrefStore;

namespace {

// Another game process holding the store until told to quit (or for holdMs when not -1).
class OtherGame {
  public:
    // Forks a child that opens the store, writes its own pid under "owner" and reports one byte
    // through the ready pipe. The parent returns only after reading that byte, so when a test goes
    // on to open the store, the child already holds it.
    OtherGame(const std::filesystem::path& file, int holdMs) {
        int ready[2];
        int quit[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(quit), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            // The child must drop its own copy of the write end: a pipe reads as ended only once
            // every write end is closed, so otherwise its read on quit would never return.
            close(quit[1]);
            bool ok = PrefStore::open(file);
            PrefStore::setInt("owner", static_cast<int>(getpid()));
            char c = ok ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            if (holdMs >= 0) {
                usleep(static_cast<useconds_t>(holdMs) * 1000);
            } else {
                (void)!read(quit[0], &c, 1);
            }
            PrefStore::close();
            // Leaves without running the exit handlers and static destructors that the fork copied
            // from the test program.
            _exit(ok ? 0 : 1);
        }
        close(ready[1]);
        close(quit[0]);
        m_quit = quit[1];
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y') << "the first game could not open its store";
        close(ready[0]);
    }
    ~OtherGame() { finish(); }
    int pid() const { return m_pid; }
    // Ends the child and returns its wait status. Both members are reset on the way, so the
    // destructor may follow an explicit call; a second call does nothing and returns 0.
    int finish() {
        if (m_quit >= 0) {
            // Closing the pipe is the signal to quit, no byte is sent. A child given a hold time
            // does not read it and is simply waited for.
            close(m_quit);
            m_quit = -1;
        }
        int status = 0;
        if (m_pid > 0) {
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return status;
    }

  private:
    pid_t m_pid = -1;
    int m_quit = -1;
};

class PrefStoreLock : public ::testing::Test {
  protected:
    // The lock wait is set for the whole process, so it is put back here for the tests that
    // follow.
    void TearDown() override {
        PrefStore::close();
        PrefStore::setLockWait(std::chrono::milliseconds(3000));
    }
    testsupport::TempDir m_dir;
};

TEST_F(PrefStoreLock, ASecondGameRefusesWithAClearMessageAfterWaiting) {
    auto file = m_dir.path() / "prefs.db";
    OtherGame first(file, -1);
    PrefStore::setLockWait(std::chrono::milliseconds(300));
    testsupport::LogRecorder log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PrefStore::open(file));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_FALSE(PrefStore::isOpen());
    EXPECT_TRUE(log.contains("is in use by another running game"));
    EXPECT_TRUE(log.contains(file.string()));
    // It neither read nor touched the first game's store.
    EXPECT_FALSE(PrefStore::hasKey("owner"));
    // Written after the refused open, this 1 must not end up in the file: the last check still
    // finds the first game's pid there.
    PrefStore::setInt("owner", 1);
    PrefStore::close();

    // Taken before finish(), which resets the pid to -1.
    int firstPid = first.pid();
    EXPECT_EQ(first.finish(), 0);
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(PrefStore::getInt("owner"), firstPid);
}

TEST_F(PrefStoreLock, ASecondGameGetsTheStoreWhenTheFirstQuitsWithinTheWait) {
    auto file = m_dir.path() / "prefs.db";
    OtherGame first(file, 300);
    int firstPid = first.pid();
    // Far longer than the 300 ms hold, so the open has to succeed by waiting for the first game to
    // close, not by giving up.
    PrefStore::setLockWait(std::chrono::milliseconds(5000));
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(PrefStore::getInt("owner"), firstPid);
}

TEST_F(PrefStoreLock, AKilledGameLeavesNoStaleLock) {
    auto file = m_dir.path() / "prefs.db";
    OtherGame first(file, -1);
    kill(first.pid(), SIGKILL);
    first.finish();
    // The killed child has been waited for and is gone. With no wait allowed, a lock that outlived
    // it would make this open fail.
    PrefStore::setLockWait(std::chrono::milliseconds(0));
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file));
    EXPECT_EQ(log.errorCount(), 0);
}

} // namespace
