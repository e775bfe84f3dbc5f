#include "platform/pref_store.h"

#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PrefStore;
using platform::detail::FaultError;
using platform::detail::FaultStep;
using platform::detail::FaultVfs;

namespace {

constexpr int kRows = 400;

std::string keyOf(int i) { return "key" + std::to_string(1000 + i); }
// Long enough texts that the table spans several pages, so damage can hit one page of many.
std::string textOf(int i) { return "value of entry " + std::to_string(i) + std::string(40, 'x'); }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Aside files beside file, named <file>.damaged-*, without companions.
std::vector<fs::path> asideFiles(const fs::path& file) {
    std::vector<fs::path> found;
    std::string prefix = file.filename().string() + ".damaged-";
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-journal") == std::string::npos) {
            found.push_back(e.path());
        }
    }
    return found;
}

class PrefStoreDamage : public ::testing::Test {
  protected:
    fs::path file() const { return m_dir.path() / "prefs.db"; }

    // A healthy store of kRows texts and kRows integers, closed and fully checkpointed.
    std::string makeHealthyStore() {
        EXPECT_TRUE(PrefStore::open(file()));
        {
            platform::DispatchScope scope;
            for (int i = 0; i < kRows; ++i) {
                PrefStore::setString(keyOf(i), textOf(i));
                PrefStore::setInt(keyOf(i) + "n", i);
            }
        }
        PrefStore::close();
        EXPECT_FALSE(fs::exists(file().string() + "-wal"));
        return readFile(file());
    }

    // Entries of the healthy store now readable; fails on any wrong value.
    int survivingRows() {
        int found = 0;
        for (int i = 0; i < kRows; ++i) {
            if (PrefStore::hasKey(keyOf(i))) {
                EXPECT_EQ(PrefStore::getString(keyOf(i)), textOf(i));
                ++found;
            }
            if (PrefStore::hasKey(keyOf(i) + "n")) {
                EXPECT_EQ(PrefStore::getInt(keyOf(i) + "n", -1), i);
                ++found;
            }
        }
        return found;
    }

    void TearDown() override { PrefStore::close(); }

    testsupport::TempDir m_dir;
};

struct DamageCase {
    const char* name;
    // Turns the healthy file's bytes into the damaged ones.
    std::function<std::string(const std::string&)> damage;
    // Leftover log file written beside the damaged store ("" for none).
    const char* companion;
    // Fewest entries of 2 * kRows that must come back.
    int minRows;
};

std::string flipped(std::string bytes, size_t offset, size_t count) {
    for (size_t i = offset; i < offset + count && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    return bytes;
}

const DamageCase kDamageCases[] = {
    {"ZeroLength", [](const std::string&) { return std::string(); }, "", 0},
    {"AllZeros", [](const std::string& b) { return std::string(b.size(), '\0'); }, "", 0},
    {"TruncatedInHeader", [](const std::string& b) { return b.substr(0, 50); }, "", 0},
    {"TruncatedAfterFirstPage", [](const std::string& b) { return b.substr(0, 4096); }, "", 0},
    {"TruncatedInSecondPage", [](const std::string& b) { return b.substr(0, 6000); }, "", 0},
    {"TruncatedAtHalf", [](const std::string& b) { return b.substr(0, b.size() / 2); }, "", 300},
    {"TruncatedLastPage", [](const std::string& b) { return b.substr(0, b.size() - 4096); }, "", 700},
    {"FlippedMagic", [](const std::string& b) { return flipped(b, 0, 4); }, "", 0},
    {"FlippedPageHeader", [](const std::string& b) { return flipped(b, 3 * 4096, 12); }, "", 600},
    {"FlippedMiddlePage", [](const std::string& b) { return flipped(b, b.size() / 2 / 4096 * 4096, 8); }, "", 600},
    {"AnotherKindOfFile", [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n not a store at all"); }, "", 0},
    {"TextFile", [](const std::string&) { return std::string("TotalCoins=99999\n"); }, "", 0},
    {"DamagedWithLeftoverJournal", [](const std::string& b) { return flipped(b, 0, 16); }, "-journal", 0},
    {"DamagedWithLeftoverWal", [](const std::string& b) { return flipped(b, 0, 16); }, "-wal", 0},
    {"FlippedPageWithLeftoverWal", [](const std::string& b) { return flipped(b, 3 * 4096, 12); }, "-wal", 600},
};

class PrefStoreDamageTable : public PrefStoreDamage, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PrefStoreDamageTable, IsMovedAsideLoggedSalvagedAndReplacedByAFreshStore) {
    const DamageCase& c = GetParam();
    std::string damaged = c.damage(makeHealthyStore());
    writeFile(file(), damaged);
    std::string companionBytes = "leftover log bytes that are not a log";
    if (*c.companion) {
        writeFile(file().string() + c.companion, companionBytes);
    }

    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_TRUE(PrefStore::isOpen());

    std::vector<fs::path> aside = asideFiles(file());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged) << "the damaged file must be kept as it was";
    if (*c.companion) {
        fs::path movedCompanion = aside[0].string() + c.companion;
        EXPECT_TRUE(fs::exists(movedCompanion));
        EXPECT_EQ(readFile(movedCompanion), companionBytes);
        EXPECT_TRUE(log.contains(movedCompanion.string()));
    }
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(file().string()));
    EXPECT_TRUE(log.contains(aside[0].string()));

    int rows = survivingRows();
    EXPECT_GE(rows, c.minRows);

    // The fresh store holds the salvaged rows durably and takes new writes.
    PrefStore::setInt("after", 1);
    PrefStore::close();
    log.lines.clear();
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(PrefStore::getInt("after"), 1);
    EXPECT_EQ(survivingRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefStoreDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PrefStoreDamage, ADatabaseOfAnotherProgramIsKeptAsideUntouched) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string original = readFile(file());

    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    ASSERT_EQ(asideFiles(file()).size(), 1u);
    EXPECT_EQ(readFile(asideFiles(file())[0]), original);
    EXPECT_TRUE(log.contains("another kind"));
}

TEST_F(PrefStoreDamage, TwoDamagedStartsInOneSecondKeepBothFiles) {
    testsupport::LogRecorder log;
    writeFile(file(), "first");
    ASSERT_TRUE(PrefStore::open(file()));
    PrefStore::close();
    writeFile(file(), "second");
    ASSERT_TRUE(PrefStore::open(file()));
    std::vector<std::string> contents;
    for (const fs::path& p : asideFiles(file())) {
        contents.push_back(readFile(p));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(PrefStoreDamage, AHealthyStoreWithAJunkLeftoverLogOpensWithEveryEntry) {
    makeHealthyStore();
    for (const char* companion : {"-wal", "-journal"}) {
        SCOPED_TRACE(companion);
        writeFile(file().string() + companion, std::string(3000, 'j'));
        testsupport::LogRecorder log;
        ASSERT_TRUE(PrefStore::open(file()));
        EXPECT_EQ(log.errorCount(), 0);
        EXPECT_EQ(survivingRows(), 2 * kRows);
        EXPECT_TRUE(asideFiles(file()).empty());
        PrefStore::close();
        fs::remove(file().string() + companion);
    }
}

// Runs body in a child process, as an unprivileged user when we are root (root ignores
// directory permissions). Returns the child's exit status; body reports failures on stderr.
int runUnprivileged(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(90);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__);           \
            return __LINE__ % 80 + 1;                                                              \
        }                                                                                          \
    } while (0)

TEST_F(PrefStoreDamage, AReadOnlyDirectoryKeepsTheGameRunningOnWhatItCanRead) {
    makeHealthyStore();
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string before = readFile(file());
    fs::path f = file();
    int status = runUnprivileged([&] {
        testsupport::LogRecorder log;
        CHILD_CHECK(!PrefStore::open(f));
        CHILD_CHECK(!PrefStore::isOpen());
        CHILD_CHECK(log.errorCount() >= 1);
        CHILD_CHECK(log.contains(f.string()));
        CHILD_CHECK(PrefStore::getString(keyOf(7)) == textOf(7));
        CHILD_CHECK(PrefStore::getInt(keyOf(7) + "n") == 7);
        PrefStore::setInt("TotalCoins", 10);
        CHILD_CHECK(PrefStore::getInt("TotalCoins") == 10);
        platform::DispatchScope scope;
        PrefStore::setInt("TotalCoins", 20);
        CHILD_CHECK(!PrefStore::commit());
        PrefStore::close();
        return 0;
    });
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(asideFiles(file()).empty());
}

TEST_F(PrefStoreDamage, AReadOnlyDirectoryWithoutAStoreRunsOnMemory) {
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::path f = file();
    int status = runUnprivileged([&] {
        testsupport::LogRecorder log;
        CHILD_CHECK(!PrefStore::open(f));
        CHILD_CHECK(log.contains(f.string()));
        PrefStore::setString("Mode", "Career");
        CHILD_CHECK(PrefStore::getString("Mode") == "Career");
        PrefStore::close();
        return 0;
    });
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PrefStoreDamage, AFullDiskUndoesTheWriteAndIsLogged) {
    makeHealthyStore();
    FaultVfs::install();
    ASSERT_TRUE(PrefStore::open(file()));
    testsupport::LogRecorder log;
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    PrefStore::setInt("TotalCoins", 600);
    EXPECT_EQ(PrefStore::getInt("TotalCoins", -1), -1);
    EXPECT_TRUE(log.contains("full"));
    EXPECT_TRUE(log.contains(file().string()));
    // Reads go on from memory.
    EXPECT_EQ(PrefStore::getInt(keyOf(3) + "n"), 3);
    PrefStore::close();
    FaultVfs::reset();
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_FALSE(PrefStore::hasKey("TotalCoins"));
    EXPECT_EQ(survivingRows(), 2 * kRows);
}

TEST_F(PrefStoreDamage, AFullDiskAtTheFirstStartRunsOnMemoryAndSaysSo) {
    FaultVfs::install();
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    testsupport::LogRecorder log;
    EXPECT_FALSE(PrefStore::open(file()));
    EXPECT_FALSE(PrefStore::isOpen());
    EXPECT_TRUE(log.contains("full"));
    EXPECT_TRUE(log.contains(file().string()));
    PrefStore::setInt("TotalCoins", 500);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 500);
    platform::DispatchScope scope;
    PrefStore::setInt("WelcomeReward", 1);
    EXPECT_FALSE(PrefStore::commit());
    FaultVfs::reset();
    PrefStore::close();
    // Once there is room again the next start is a clean first start.
    log.lines.clear();
    EXPECT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
}

} // namespace
