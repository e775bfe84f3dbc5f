/*
 * Exercises the preference store through its public calls: values are written, the store is closed
 * and reopened, and the reads then show what reached the file and not just memory. Writes made
 * inside a DispatchScope are expected to commit together when the outermost scope ends, and to be
 * undone together when that commit fails. Failures come from FaultVfs, which has to be installed
 * before the store opens, and from turning the commit log off. Store, fault layer and save notice
 * are all driven by static calls, so each setting outlives the test that made it unless it is put
 * back. The last tests need no open store at the start: they cover memory-only use, the default
 * path and the folders and links that are refused.
 */
#include "platform/pref_store.h"

#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "platform/save_notice.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

using platform::DispatchScope;
using platform::PrefStore;
using platform::detail::FaultStep;
using platform::detail::FaultVfs;

namespace {

// Gives each test a fresh store in its own temporary folder, opened with the fault layer already
// in place.
class PrefStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FaultVfs::install();
        ASSERT_TRUE(PrefStore::open(file()));
    }
    void TearDown() override {
        // Faults are cleared before the close, so that one still armed by the test cannot hit the
        // writes of closing. The commit log is switched back on last, for the next test's open.
        FaultVfs::reset();
        PrefStore::close();
        PrefStore::useCommitLog(true);
    }
    std::filesystem::path file() const { return m_dir.path() / "prefs.db"; }
    // A failing disk fails a commit itself only without the commit log (or once the log's room
    // is used up), which the tests of failed commits need.
    void withoutCommitLog() {
        // The setting is followed by a reopen because the store from SetUp was opened with the log
        // in use.
        PrefStore::useCommitLog(false);
        reopen();
    }
    void reopen() {
        PrefStore::close();
        ASSERT_TRUE(PrefStore::open(file()));
    }

    testsupport::TempDir m_dir;
};

TEST_F(PrefStoreTest, MissingKeysReadAsTheDefault) {
    EXPECT_EQ(PrefStore::getInt("Coins"), 0);
    EXPECT_EQ(PrefStore::getInt("Coins", 50), 50);
    EXPECT_EQ(PrefStore::getString("Mode"), "");
    EXPECT_EQ(PrefStore::getString("Mode", "Career"), "Career");
    EXPECT_FALSE(PrefStore::hasKey("Coins"));
}

TEST_F(PrefStoreTest, ValuesSurviveCloseAndReopen) {
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold only "a".
    const std::string withNul("a\0b", 3);
    PrefStore::setInt("TotalCoins", 1234);
    PrefStore::setInt("min", INT_MIN);
    PrefStore::setInt("max", INT_MAX);
    PrefStore::setString("Mode", "Endless");
    PrefStore::setString("empty", "");
    PrefStore::setString("utf8", "Überholverbot \xe2\x9c\x93");
    PrefStore::setString("nul", withNul);
    PrefStore::setInt("gone", 1);
    PrefStore::deleteKey("gone");
    reopen();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1234);
    // The default of 7 differs from the stored value, so a lost key could not pass for a kept one.
    EXPECT_EQ(PrefStore::getInt("min", 7), INT_MIN);
    EXPECT_EQ(PrefStore::getInt("max"), INT_MAX);
    EXPECT_EQ(PrefStore::getString("Mode"), "Endless");
    EXPECT_TRUE(PrefStore::hasKey("empty"));
    // An empty text is a value of its own: the default "x" would come back if it were stored as
    // missing.
    EXPECT_EQ(PrefStore::getString("empty", "x"), "");
    EXPECT_EQ(PrefStore::getString("utf8"), "Überholverbot \xe2\x9c\x93");
    EXPECT_EQ(PrefStore::getString("nul"), withNul);
    EXPECT_FALSE(PrefStore::hasKey("gone"));
}

TEST_F(PrefStoreTest, KeysAreCaseSensitive) {
    PrefStore::setString("Audio", "On");
    EXPECT_FALSE(PrefStore::hasKey("audio"));
    EXPECT_EQ(PrefStore::getString("AUDIO", "Off"), "Off");
}

TEST_F(PrefStoreTest, AKeyOfTheOtherTypeReadsAsMissing) {
    PrefStore::setInt("Level", 7);
    PrefStore::setString("Control", "Tilt");
    // The first pass reads the entries as they were set, the second as they were loaded from the
    // file, since each pass ends with a reopen. Both must give the same answers.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopen");
        EXPECT_EQ(PrefStore::getString("Level", "1"), "1");
        EXPECT_EQ(PrefStore::getInt("Level"), 7);
        EXPECT_EQ(PrefStore::getInt("Control", -1), -1);
        EXPECT_EQ(PrefStore::getString("Control"), "Tilt");
        // Presence does not care about the type.
        EXPECT_TRUE(PrefStore::hasKey("Level"));
        reopen();
    }
    // A write of the other type replaces the entry.
    PrefStore::setString("Level", "8");
    reopen();
    EXPECT_EQ(PrefStore::getInt("Level", -1), -1);
    EXPECT_EQ(PrefStore::getString("Level"), "8");
}

TEST_F(PrefStoreTest, KeysAreDataNotSql) {
    const char* keys[] = {"x'); DROP TABLE prefs; --", "\" OR 1=1 --", "%_*?", "Level\n2"};
    for (const char* key : keys) {
        PrefStore::setString(key, key);
    }
    PrefStore::setInt("Coins", 9);
    reopen();
    for (const char* key : keys) {
        EXPECT_EQ(PrefStore::getString(key), key);
    }
    EXPECT_EQ(PrefStore::getInt("Coins"), 9);
    // One of the keys is "Level\n2". Had it been cut at the line break, a key "Level" would exist
    // now.
    EXPECT_FALSE(PrefStore::hasKey("Level"));
}

TEST_F(PrefStoreTest, AWriteOutsideAnyCallbackCommitsAtOnce) {
    PrefStore::setInt("Coins", 5);
    EXPECT_FALSE(PrefStore::hasPending());
}

TEST_F(PrefStoreTest, ACallbacksWritesCommitTogetherWhenItsOutermostScopeEnds) {
    {
        DispatchScope outer;
        PrefStore::setInt("TotalCoins", 500);
        {
            // The end of this inner scope must not commit: the writes are still pending when
            // hasPending() is checked after it.
            DispatchScope inner;
            PrefStore::setInt("car2", 1);
        }
        // Reads see the writes at once; the disk sees them at the end of the callback.
        EXPECT_TRUE(PrefStore::hasPending());
        EXPECT_EQ(PrefStore::getInt("car2"), 1);
    }
    EXPECT_FALSE(PrefStore::hasPending());
    reopen();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500);
    EXPECT_EQ(PrefStore::getInt("car2"), 1);
}

TEST_F(PrefStoreTest, AFailedCommitUndoesEveryWriteOfTheCallbackAndIsLogged) {
    withoutCommitLog();
    PrefStore::setInt("TotalCoins", 1000);
    PrefStore::setString("Mode", "Career");
    testsupport::LogRecorder log;
    // With false only this one write fails, so the setInt further down succeeds without a reset.
    // With true, as in later tests, writes go on failing until FaultVfs::reset().
    FaultVfs::failAt(FaultStep::Write, 1, false);
    {
        DispatchScope purchase;
        PrefStore::setInt("TotalCoins", PrefStore::getInt("TotalCoins") - 300);
        PrefStore::setInt("car3", 1);
        PrefStore::deleteKey("Mode");
    }
    ASSERT_TRUE(FaultVfs::fired());
    EXPECT_FALSE(PrefStore::hasPending());
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1000);
    EXPECT_FALSE(PrefStore::hasKey("car3"));
    EXPECT_EQ(PrefStore::getString("Mode"), "Career");
    // One line for the failed commit, not one for each of its three changes.
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(file().string()));

    // The store still works, and says so.
    PrefStore::setInt("car3", 1);
    EXPECT_TRUE(log.contains("works again"));
    reopen();
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 1000);
    EXPECT_EQ(PrefStore::getInt("car3"), 1);
    EXPECT_EQ(PrefStore::getString("Mode"), "Career");
}

TEST_F(PrefStoreTest, AFailedCommitAfterEarlierCommitsOfTheSameKeysPutsBackTheLastCommittedValues) {
    // Each round writes the same keys again, so what a failure restores must be this round's
    // committed values, never an earlier round's: a changed type, a longer and a shorter text,
    // a key deleted and written again in one callback, a key written twice.
    withoutCommitLog();
    testsupport::LogRecorder log;
    PrefStore::setString("Name", "a rather long player name, longer than a short string");
    PrefStore::setInt("TotalCoins", 10);
    for (int round = 0; round < 3; ++round) {
        {
            DispatchScope ok;
            PrefStore::setInt("TotalCoins", PrefStore::getInt("TotalCoins") + 5);
            PrefStore::setString("Name",
                                 round % 2 == 0 ? "x" : "a much longer name than the one before");
            // In the first round "Gone" does not exist yet, so this also deletes a missing key
            // before writing it in the same callback.
            PrefStore::deleteKey("Gone");
            PrefStore::setString("Gone", "back");
        }
        ASSERT_FALSE(PrefStore::hasPending());
        const int coins = PrefStore::getInt("TotalCoins");
        const std::string name = PrefStore::getString("Name");
        FaultVfs::failAt(FaultStep::Write, 1, false);
        {
            DispatchScope failing;
            // Two writes of one key before the commit: in the first round coins is 15, and the
            // failure must bring back 15, not the 1015 of the write in between.
            PrefStore::setInt("TotalCoins", coins + 1000);
            PrefStore::setInt("TotalCoins", coins + 2000);
            // Changes the entry from text to number, so undoing it has to restore the type as well
            // as the text.
            PrefStore::setInt("Name", 7);
            PrefStore::deleteKey("Gone");
            PrefStore::setInt("Gone", 3);
            PrefStore::setInt("NewKey", 1);
        }
        ASSERT_TRUE(FaultVfs::fired());
        FaultVfs::reset();
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), coins) << "round " << round;
        EXPECT_EQ(PrefStore::getString("Name"), name) << "round " << round;
        EXPECT_EQ(PrefStore::getString("Gone"), "back") << "round " << round;
        EXPECT_FALSE(PrefStore::hasKey("NewKey")) << "round " << round;
    }
    // One line for each round. Three failures in a row would log only the first and the second, so
    // the good commit at the start of each round must have started the count again.
    EXPECT_EQ(log.errorCount(), 3);
    reopen();
    // The start value of 10 plus 5 from each of the three good commits; none of the failed 1000s
    // or 2000s is in it. The last round is number 2, which is even, so the name is "x".
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 25);
    EXPECT_EQ(PrefStore::getString("Name"), "x");
    EXPECT_EQ(PrefStore::getString("Gone"), "back");
    EXPECT_FALSE(PrefStore::hasKey("NewKey"));
}

TEST_F(PrefStoreTest, CommitReportsFailureAndSuccessHonestly) {
    withoutCommitLog();
    PrefStore::setInt("a", 1);
    FaultVfs::failAt(FaultStep::Write, 1, true);
    testsupport::LogRecorder log;
    // Keeps the writes below pending, so that the explicit commit() calls do the work and their
    // results can be checked. Outside a scope setInt would have committed by itself.
    DispatchScope scope;
    PrefStore::setInt("a", 2);
    EXPECT_FALSE(PrefStore::commit());
    FaultVfs::reset();
    PrefStore::setInt("a", 3);
    EXPECT_TRUE(PrefStore::commit());
    EXPECT_TRUE(PrefStore::commit()); // nothing pending
}

TEST_F(PrefStoreTest, ARepeatedFailureIsNotLoggedOnEveryCommit) {
    withoutCommitLog();
    FaultVfs::failAt(FaultStep::Write, 1, true);
    testsupport::LogRecorder log;
    // No scope is open, so every setInt is a commit of its own and the loop makes a hundred
    // failures in a row.
    for (int i = 0; i < 100; ++i) {
        PrefStore::setInt("Coins", i + 1);
    }
    // No commit ever succeeded, so each write was taken back and the key still reads as missing.
    EXPECT_EQ(PrefStore::getInt("Coins", -1), -1);
    // 1, 2, 4, ... 64: seven lines for a hundred failures.
    EXPECT_EQ(log.errorCount(), 7);
}

TEST_F(PrefStoreTest, ClearAllForgetsEverythingInMemoryAndOnDisk) {
    PrefStore::setInt("a", 1);
    PrefStore::setString("b", "x");
    PrefStore::clearAll();
    // Checked before the reopen for the copy in memory, and again after it for the file.
    EXPECT_FALSE(PrefStore::hasKey("a"));
    reopen();
    EXPECT_FALSE(PrefStore::hasKey("a"));
    EXPECT_FALSE(PrefStore::hasKey("b"));
}

TEST(PrefStoreMemoryOnly, WithoutAStoreWritesLiveInMemoryAndNeverReportSuccess) {
    // Makes sure no store is open, whatever ran before in this process.
    PrefStore::close();
    testsupport::LogRecorder log;
    PrefStore::setInt("Coins", 5);
    EXPECT_EQ(PrefStore::getInt("Coins"), 5);
    // Holds the next write back, so that commit() has something pending to report on; with nothing
    // pending it could have no failure to tell.
    DispatchScope scope;
    PrefStore::setInt("Coins", 6);
    EXPECT_FALSE(PrefStore::commit());
    EXPECT_GE(log.errorCount(), 1);
    PrefStore::close();
}

TEST(PrefStoreFile, DefaultFileFollowsDataDirThenXdgThenHome) {
    // A folder passed in wins over the environment and gets no "carpark" folder of its own, unlike
    // the paths below.
    EXPECT_EQ(PrefStore::defaultFile("/d"), std::filesystem::path("/d/preferences.db"));
    // The text is copied at once, because setenv may invalidate what getenv returned. Afterwards
    // the pointer only tells whether the variable was set at all, which decides between restoring
    // and unsetting it at the end.
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(PrefStore::defaultFile(), std::filesystem::path("/xdg/carpark/preferences.db"));
    // A relative XDG_DATA_HOME is invalid and ignored.
    setenv("XDG_DATA_HOME", "rel", 1);
    setenv("HOME", "/home/p", 1);
    EXPECT_EQ(PrefStore::defaultFile(),
              std::filesystem::path("/home/p/.local/share/carpark/preferences.db"));
    // Without HOME the user database says where home is, never a shared folder.
    unsetenv("HOME");
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(PrefStore::defaultFile(), std::filesystem::path(me->pw_dir) / ".local" / "share" /
                                            "carpark" / "preferences.db");
    setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg) {
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST(PrefStoreFile, WithNoHomeAtAllNothingIsSavedAndThePlayerIsTold) {
    testsupport::LogRecorder log;
    EXPECT_FALSE(PrefStore::open({}));
    // This refusal must not look like the one for a store held by another running game.
    EXPECT_FALSE(PrefStore::isInUse());
    EXPECT_TRUE(log.contains("no home folder"));
    EXPECT_TRUE(platform::SaveNotice::showing());
    EXPECT_NE(platform::SaveNotice::text().find("will not be saved"), std::string::npos);
    // The notice is shared by the whole process and would still be showing in later tests.
    platform::SaveNotice::dismiss();
    PrefStore::close();
}

// A folder other users may write to, or that belongs to another user, could hold a store
// planted for this game: it is not used, not even read.
TEST(PrefStoreFile, ADataFolderOpenToOthersOrOfAnotherUserIsRefused) {
    // One way a folder can be unfit: its permissions, and whether it is also given to another
    // user.
    struct Case {
        const char* name;
        std::filesystem::perms perms;
        bool otherOwner;
    };
    for (const Case& c :
         {Case{"world-writable", std::filesystem::perms::all, false},
          Case{"group-writable",
               std::filesystem::perms::owner_all | std::filesystem::perms::group_all, false},
          Case{"another user's", std::filesystem::perms::owner_all, true}}) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && geteuid() != 0) {
            continue; // only root can give a folder away
        }
        testsupport::TempDir dir;
        std::filesystem::path planted = dir.path() / "prefs.db";
        {
            // The store is made while the folder is still acceptable, so it really holds a value
            // that a later read could pick up. Only then are the permissions and the owner
            // changed.
            ASSERT_TRUE(PrefStore::open(planted));
            PrefStore::setInt("TotalCoins", 99999);
            PrefStore::close();
        }
        std::filesystem::permissions(dir.path(), c.perms);
        if (c.otherOwner) {
            ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
        }
        testsupport::LogRecorder log;
        // The owner keeps full permissions in each case, and the case with another owner runs as
        // root, so the refusal comes from the store's own check and not from a file that could not
        // be reached.
        EXPECT_FALSE(PrefStore::open(planted));
        EXPECT_FALSE(PrefStore::hasKey("TotalCoins")) << "a refused store is not read";
        EXPECT_TRUE(log.contains(dir.path().string()));
        EXPECT_TRUE(log.contains(c.otherOwner ? "belongs to another user"
                                              : "may be written by other users"));
        // Closed and dismissed inside the loop, so that the next case starts without this one's
        // state.
        PrefStore::close();
        platform::SaveNotice::dismiss();
    }
}

TEST(PrefStoreFile, TheLockFileIsNeverOpenedThroughALink) {
    testsupport::TempDir dir;
    testsupport::TempDir elsewhere;
    std::filesystem::path target = elsewhere.path() / "planted-lock";
    // The link has the store's file name plus ".lock", and its target does not exist. Opening it
    // for creation through the link would make the target appear, which the check on the target
    // would catch.
    std::filesystem::create_symlink(target, dir.path() / "prefs.db.lock");
    testsupport::LogRecorder log;
    EXPECT_FALSE(PrefStore::open(dir.path() / "prefs.db"));
    EXPECT_FALSE(std::filesystem::exists(target)) << "nothing is created where the link points";
    EXPECT_TRUE(log.contains("is a link"));
    PrefStore::close();
    platform::SaveNotice::dismiss();
}

} // namespace
