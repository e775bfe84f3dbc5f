/*
 * Damages, swaps or blocks a preference store's files on disk, then checks what the next
 * PrefStore::open makes of them. Most tests write a store, close it so that its data is in one
 * file, change that file, and open it again under a LogRecorder. The files moved aside, the log
 * and the entries still readable then show how the store coped. PrefStore is one static store for
 * the whole process, so it is closed before a test touches its file. Tests that need a killed run
 * or an unprivileged user fork a child, and the full-disk tests inject errors through FaultVfs.
 */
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

// Each row gives two entries, a text and an integer, so a whole store counts 2 * kRows = 800
// entries.
constexpr int kRows = 400;

// Starting at 1000 gives every key the same length, key1000 to key1399, so text order equals
// number order.
std::string keyOf(int i) {
    return "key" + std::to_string(1000 + i);
}
// Long enough texts that the table spans several pages, so damage can hit one page of many.
std::string textOf(int i) {
    // The x right after the number ends it: the text of entry 20 is not found inside that of entry
    // 200, so a search for one entry's text cannot hit another's.
    return "value of entry " + std::to_string(i) + std::string(40, 'x');
}

// A file that cannot be opened reads as an empty string, so a comparison with real contents still
// fails.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Old contents are dropped first, so a shorter copy leaves no tail of the longer one. The stream
// is flushed and closed on return, before the store opens the file.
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
        // rfind with position 0 matches only at the start of the name. A moved log carries the
        // aside file's name plus its own suffix, and would otherwise be counted as a second
        // damaged store.
        if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-journal") == std::string::npos) {
            found.push_back(e.path());
        }
    }
    return found;
}

// TearDown closes the store before m_dir is destroyed with the fixture, also when an ASSERT ended
// the test early.
class PrefStoreDamage : public ::testing::Test {
  protected:
    fs::path file() const { return m_dir.path() / "prefs.db"; }

    // A healthy store of kRows texts and kRows integers, closed and fully checkpointed.
    std::string makeHealthyStore() {
        // ASSERT_TRUE needs a function returning void, so the helpers that return a value use
        // EXPECT.
        EXPECT_TRUE(PrefStore::open(file()));
        {
            // All 800 writes share one dispatch scope, and the inner braces end it before close()
            // is called.
            platform::DispatchScope scope;
            for (int i = 0; i < kRows; ++i) {
                PrefStore::setString(keyOf(i), textOf(i));
                PrefStore::setInt(keyOf(i) + "n", i);
            }
        }
        PrefStore::close();
        // With no log left behind, the returned bytes hold every entry. Otherwise SQLite could
        // bring a damaged page back from the log and the damage would go unseen.
        EXPECT_FALSE(fs::exists(file().string() + "-wal"));
        return readFile(file());
    }

    // Entries of the healthy store now readable; fails on any wrong value.
    int survivingRows() {
        // Texts and integers are counted apart, so the result runs from 0 to 2 * kRows. A lost
        // entry only lowers the count, while a wrong value fails the test.
        int found = 0;
        for (int i = 0; i < kRows; ++i) {
            if (PrefStore::hasKey(keyOf(i))) {
                EXPECT_EQ(PrefStore::getString(keyOf(i)), textOf(i));
                ++found;
            }
            if (PrefStore::hasKey(keyOf(i) + "n")) {
                // The stored integers are 0 to kRows - 1, so the default of -1 can never pass for
                // a stored one.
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
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Turns the healthy file's bytes into the damaged ones.
    std::function<std::string(const std::string&)> damage;
    // Leftover log file written beside the damaged store ("" for none).
    const char* companion;
    // Fewest entries of 2 * kRows that must come back.
    int minRows;
};

// Inverting all eight bits makes sure that each touched byte really changes. A range that runs
// past the end is cut there, and one that starts past it changes nothing.
std::string flipped(std::string bytes, size_t offset, size_t count) {
    for (size_t i = offset; i < offset + count && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    return bytes;
}

// One byte changed inside a stored value, which the page format itself cannot notice.
std::string flippedInValue(std::string bytes, int entry) {
    size_t at = bytes.find(textOf(entry));
    EXPECT_NE(at, std::string::npos);
    // Offset 3 is the u of "value", and flipping its lowest bit makes it a t: "valte of entry
    // 200". Length and encoding stay valid, so only a check of the row's content can notice, and
    // just that one entry may be lost.
    bytes[at + 3] ^= 0x01;
    return bytes;
}

// The offsets count in pages of 4096 bytes: 6000 ends inside the second page and 3 * 4096 starts
// the fourth. Dividing half the size by 4096 and multiplying again rounds down to a page start: 19
// pages are 77824 bytes, half is 38912, which gives 36864. Byte 31 is the lowest byte of the
// header's page count, so flipping it costs no row. Each minRows is a lower bound: 0 where the
// start of the file is ruined or too little is left, more where whole pages survive.
const DamageCase kDamageCases[] = {
    {"ZeroLength", [](const std::string&) { return std::string(); }, "", 0},
    {"AllZeros", [](const std::string& b) { return std::string(b.size(), '\0'); }, "", 0},
    {"TruncatedInHeader", [](const std::string& b) { return b.substr(0, 50); }, "", 0},
    {"TruncatedAfterFirstPage", [](const std::string& b) { return b.substr(0, 4096); }, "", 0},
    {"TruncatedInSecondPage", [](const std::string& b) { return b.substr(0, 6000); }, "", 0},
    {"TruncatedAtHalf", [](const std::string& b) { return b.substr(0, b.size() / 2); }, "", 300},
    {"TruncatedLastPage", [](const std::string& b) { return b.substr(0, b.size() - 4096); }, "",
     700},
    {"CutOneByte", [](const std::string& b) { return b.substr(0, b.size() - 1); }, "", 700},
    {"CutTwoBytes", [](const std::string& b) { return b.substr(0, b.size() - 2); }, "", 700},
    {"CutEightBytes", [](const std::string& b) { return b.substr(0, b.size() - 8); }, "", 700},
    {"CutElevenBytes", [](const std::string& b) { return b.substr(0, b.size() - 11); }, "", 700},
    {"CutOneByteOffAMiddlePage",
     [](const std::string& b) { return b.substr(0, b.size() / 2 / 4096 * 4096 - 1); }, "", 250},
    {"GrownByOneByte", [](const std::string& b) { return b + 'x'; }, "", 2 * kRows},
    {"FlippedByteInAText", [](const std::string& b) { return flippedInValue(b, 200); }, "",
     2 * kRows - 1},
    {"FlippedPageCountInHeader", [](const std::string& b) { return flipped(b, 31, 1); }, "",
     2 * kRows},
    {"FlippedMagic", [](const std::string& b) { return flipped(b, 0, 4); }, "", 0},
    {"FlippedPageHeader", [](const std::string& b) { return flipped(b, 3 * 4096, 12); }, "", 600},
    {"FlippedMiddlePage",
     [](const std::string& b) { return flipped(b, b.size() / 2 / 4096 * 4096, 8); }, "", 600},
    {"AnotherKindOfFile",
     [](const std::string&) { return std::string("\x89PNG\r\n\x1a\n not a store at all"); }, "", 0},
    {"TextFile", [](const std::string&) { return std::string("TotalCoins=99999\n"); }, "", 0},
    {"DamagedWithLeftoverJournal", [](const std::string& b) { return flipped(b, 0, 16); },
     "-journal", 0},
    {"DamagedWithLeftoverWal", [](const std::string& b) { return flipped(b, 0, 16); }, "-wal", 0},
    {"FlippedPageWithLeftoverWal", [](const std::string& b) { return flipped(b, 3 * 4096, 12); },
     "-wal", 600},
};

// Adds only the parameter interface, because TestWithParam would bring in ::testing::Test a second
// time beside the fixture's own base.
class PrefStoreDamageTable : public PrefStoreDamage,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PrefStoreDamageTable, IsMovedAsideLoggedSalvagedAndReplacedByAFreshStore) {
    const DamageCase& c = GetParam();
    std::string damaged = c.damage(makeHealthyStore());
    writeFile(file(), damaged);
    std::string companionBytes = "leftover log bytes that are not a log";
    // Looks at the first character, so the empty string stands for no companion.
    if (*c.companion) {
        writeFile(file().string() + c.companion, companionBytes);
    }

    // Created after the store was built and damaged, so it hears only what the recovery reports.
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_TRUE(PrefStore::isOpen());

    std::vector<fs::path> aside = asideFiles(file());
    // An ASSERT, since aside[0] is read below.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged) << "the damaged file must be kept as it was";
    if (*c.companion) {
        fs::path movedCompanion = aside[0].string() + c.companion;
        EXPECT_TRUE(fs::exists(movedCompanion));
        EXPECT_EQ(readFile(movedCompanion), companionBytes);
        EXPECT_TRUE(log.contains(movedCompanion.string()));
    }
    // The whole recovery is reported as one error, even when a leftover log was moved along with
    // the store.
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains(file().string()));
    EXPECT_TRUE(log.contains(aside[0].string()));

    int rows = survivingRows();
    EXPECT_GE(rows, c.minRows);

    // The fresh store holds the salvaged rows durably and takes new writes.
    PrefStore::setInt("after", 1);
    PrefStore::close();
    // Cleared so that the error count below covers the second start alone, which must find nothing
    // left to repair.
    log.lines.clear();
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(PrefStore::getInt("after"), 1);
    // The same count as before the restart shows that the salvaged rows reached the file and were
    // not just held in memory.
    EXPECT_EQ(survivingRows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Files, PrefStoreDamageTable, ::testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The shape of a player's store: a wallet, a car, a rim and three finished levels.
void writeProgress(int coins) {
    // Lasts to the end of the function, so all seven entries are written within one scope.
    platform::DispatchScope scope;
    PrefStore::setInt("TotalCoins", coins);
    PrefStore::setInt("car2", 1);
    PrefStore::setInt("Rim2", 2);
    for (int level = 1; level <= 3; ++level) {
        PrefStore::setInt("CurrentLevel_Easy_Done" + std::to_string(level), 1);
    }
    PrefStore::setString("Control", "Steering");
}

// Every entry of writeProgress(coins) reads as written or is missing, never as another value;
// returns how many are missing.
int missingProgress(int coins) {
    // Runs from 0, everything there, to 7, everything lost. No entry is written as -1, so that
    // default shows up as a wrong value.
    int missing = 0;
    auto expect = [&](const std::string& key, int value) {
        if (!PrefStore::hasKey(key)) {
            ++missing;
        } else {
            EXPECT_EQ(PrefStore::getInt(key, -1), value) << key;
        }
    };
    expect("TotalCoins", coins);
    expect("car2", 1);
    expect("Rim2", 2);
    for (int level = 1; level <= 3; ++level) {
        expect("CurrentLevel_Easy_Done" + std::to_string(level), 1);
    }
    if (!PrefStore::hasKey("Control")) {
        ++missing;
    } else {
        EXPECT_EQ(PrefStore::getString("Control"), "Steering");
    }
    return missing;
}

TEST_F(PrefStoreDamage, NoCutOrFlippedByteOfASmallStoreReadsAsAnotherValue) {
    ASSERT_TRUE(PrefStore::open(file()));
    writeProgress(5000);
    PrefStore::close();
    const std::string healthy = readFile(file());
    // The file is made of whole pages, so cutting 1 to 11 bytes always breaks into the last page
    // and no other.
    ASSERT_EQ(healthy.size() % 4096, 0u);
    std::vector<std::pair<std::string, std::string>> copies;
    for (size_t cut = 1; cut <= 11; ++cut) {
        copies.emplace_back("cut " + std::to_string(cut), healthy.substr(0, healthy.size() - cut));
    }
    // Rows fill a page from its end, first written last: the wallet's row is in the last bytes.
    for (size_t at = healthy.size() - 64; at < healthy.size(); ++at) {
        copies.emplace_back("flip at " + std::to_string(at), flipped(healthy, at, 1));
    }
    // Offsets 0, 20, 40, 60 and 80 all lie in the 100-byte header at the start of a SQLite file.
    for (size_t at = 0; at < 100; at += 20) {
        copies.emplace_back("flip at " + std::to_string(at), flipped(healthy, at, 1));
    }
    // Counts the copies that were opened without anything moved aside. There are 80 copies, 11
    // cuts, 64 flips at the end and 5 in the header, so fewer than 40 may pass unnoticed.
    int undetected = 0;
    for (const auto& [name, bytes] : copies) {
        SCOPED_TRACE(name);
        // Clears what the previous copy left, so that an aside file found below belongs to this
        // copy.
        for (const fs::path& p : asideFiles(file())) {
            fs::remove(p);
        }
        writeFile(file(), bytes);
        testsupport::LogRecorder log;
        // The result is not looked at: a copy may be accepted or salvaged, and the test judges
        // only what its entries then read as.
        PrefStore::open(file());
        int missing = missingProgress(5000);
        // A change that loses an entry is never silent: the damaged file is kept and reported.
        if (missing > 0) {
            EXPECT_EQ(asideFiles(file()).size(), 1u);
            EXPECT_GE(log.errorCount(), 1);
        }
        undetected += asideFiles(file()).empty() ? 1 : 0;
        PrefStore::close();
    }
    // Every cut is caught; a flip may land in unused space or a field SQLite does not need.
    EXPECT_LT(undetected, static_cast<int>(copies.size()) / 2);
}

TEST_F(PrefStoreDamage, ALogOfAnotherStoreIsMovedAsideUnplayed) {
    // Another store, its game killed while the log still held its last writes.
    testsupport::TempDir other;
    fs::path otherFile = other.path() / "prefs.db";
    // The parent has not opened a store yet. An open SQLite connection must not be carried across
    // a fork.
    pid_t pid = fork();
    if (pid == 0) {
        if (!PrefStore::open(otherFile)) {
            _exit(1);
        }
        writeProgress(1);
        // The log now holds coins of 1 and 500, neither of them 5000, so playing it into the other
        // store would show as a wrong value.
        PrefStore::setInt("TotalCoins", 500);
        // In the store's log (the syncer moves commits there), which stays as a kill leaves it.
        if (!PrefStore::waitDurable(std::chrono::seconds(5))) {
            _exit(2);
        }
        // Ends the process without running destructors or close(), so the log is not folded into
        // the store and the child does not clean up directories the parent still uses.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(fs::file_size(otherFile.string() + "-wal"), 0u);

    ASSERT_TRUE(PrefStore::open(file()));
    writeProgress(5000);
    PrefStore::close();
    // Taken after the store was closed, so the foreign log lands beside a complete file that has
    // no log of its own.
    const std::string logBytes = readFile(otherFile.string() + "-wal");
    writeFile(file().string() + "-wal", logBytes);

    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(missingProgress(5000), 0);
    EXPECT_EQ(log.errorCount(), 1);
    EXPECT_TRUE(log.contains("does not belong"));
    EXPECT_TRUE(asideFiles(file()).empty()) << "the store itself is healthy";
    std::vector<fs::path> logsAside;
    for (const auto& e : fs::directory_iterator(m_dir.path())) {
        if (e.path().filename().string().find(".foreign-") != std::string::npos) {
            logsAside.push_back(e.path());
        }
    }
    ASSERT_EQ(logsAside.size(), 1u);
    EXPECT_EQ(readFile(logsAside[0]), logBytes);
    EXPECT_TRUE(log.contains(logsAside[0].string()));
    // The store goes on working and keeps what it is given.
    PrefStore::setInt("TotalCoins", 4000);
    PrefStore::close();
    ASSERT_TRUE(PrefStore::open(file()));
    // The value written after the foreign log was moved away must outlive another restart, without
    // the 500 from that log coming back.
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 4000);
    EXPECT_EQ(PrefStore::getInt("car2"), 1);
}

TEST_F(PrefStoreDamage, ALogOfItsOwnKilledRunIsReplayed) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!PrefStore::open(file())) {
            _exit(1);
        }
        // Neither waitDurable() nor close() follows, so the next start must find these writes in
        // whatever the ended process left on disk.
        writeProgress(5000);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(missingProgress(5000), 0);
}

TEST_F(PrefStoreDamage, AStoreWrittenBeforeRowChecksumsOpensWithAllItsProgress) {
    // The table as stores were written before rows had checksums.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // Type 0 marks an integer and 1 a text. The rows equal those of writeProgress(5000), so
    // missingProgress(5000) can check them.
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "PRAGMA journal_mode = WAL;"
                  "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL "
                  "CHECK(type IN (0, 1)), value ANY NOT NULL) STRICT, WITHOUT ROWID;"
                  "PRAGMA application_id = 1129337414; PRAGMA user_version = 1;"
                  "INSERT INTO prefs VALUES('TotalCoins', 0, 5000), ('car2', 0, 1), ('Rim2', 0, 2),"
                  "('CurrentLevel_Easy_Done1', 0, 1), ('CurrentLevel_Easy_Done2', 0, 1),"
                  "('CurrentLevel_Easy_Done3', 0, 1), ('Control', 1, 'Steering');",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
    EXPECT_EQ(missingProgress(5000), 0);
    PrefStore::close();

    // The rows carry checksums now: a changed value is caught like in any other store.
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // Plain SQL changes the value but leaves the row's checksum as it was. The database stays well
    // formed, so the checksum is the only thing that can give the change away.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET value = 5001 WHERE key = 'TotalCoins'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_FALSE(PrefStore::hasKey("TotalCoins"));
    // Only the changed row is dropped, and the other six entries are carried over.
    EXPECT_EQ(missingProgress(5000), 1);
    EXPECT_EQ(asideFiles(file()).size(), 1u);
    EXPECT_TRUE(log.contains("checksum"));
}

TEST_F(PrefStoreDamage, HugeStoredValuesAreRefusedAsDamagedEntries) {
    ASSERT_TRUE(PrefStore::open(file()));
    writeProgress(5000);
    PrefStore::close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // The printf call builds a text of ten million x characters. The row keeps its text type, so
    // its size is what makes it stand out.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "UPDATE prefs SET value = printf('%.*c', 10000000, 'x') WHERE key = 'Control'",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_FALSE(PrefStore::hasKey("Control"));
    EXPECT_TRUE(log.contains("far larger than any the game writes"));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 5000);
    EXPECT_EQ(asideFiles(file()).size(), 1u);
}

// A recovery is cut off after its fresh store was made durable, with the damaged store still in
// place or already moved: the next start finishes it from the fresh store.
TEST_F(PrefStoreDamage, AnInterruptedRecoveryIsFinishedAtTheNextStart) {
    ASSERT_TRUE(PrefStore::open(file()));
    writeProgress(5000);
    PrefStore::close();
    // A healthy store's bytes play the part of the fresh store that the interrupted recovery had
    // finished writing.
    const std::string fresh = readFile(file());
    for (bool damagedStillThere : {true, false}) {
        SCOPED_TRACE(damagedStillThere);
        // Removes what the first round moved aside, so that the second can expect none.
        for (const fs::path& p : asideFiles(file())) {
            fs::remove(p);
        }
        writeFile(file().string() + ".recovered", fresh);
        if (damagedStillThere) {
            writeFile(file(), "damaged");
        } else {
            fs::remove(file());
        }
        testsupport::LogRecorder log;
        ASSERT_TRUE(PrefStore::open(file()));
        EXPECT_EQ(missingProgress(5000), 0);
        EXPECT_EQ(log.errorCount(), 0);
        EXPECT_TRUE(log.contains("finished the recovery"));
        EXPECT_FALSE(fs::exists(file().string() + ".recovered"));
        // A damaged store still in place is moved aside now. One that had already been moved
        // leaves nothing to do but put the fresh store in its place.
        EXPECT_EQ(asideFiles(file()).size(), damagedStillThere ? 1u : 0u);
        PrefStore::close();
    }
}

TEST_F(PrefStoreDamage, ADatabaseOfAnotherProgramIsKeptAsideUntouched) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    // A sound SQLite file without the store's table: nothing in it is broken, yet it must not be
    // taken over or changed.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    std::string original = readFile(file());

    testsupport::LogRecorder log;
    ASSERT_TRUE(PrefStore::open(file()));
    ASSERT_EQ(asideFiles(file()).size(), 1u);
    EXPECT_EQ(readFile(asideFiles(file())[0]), original);
    EXPECT_TRUE(log.contains("another kind"));
}

// Both starts can fall within the same second, so the time alone cannot tell the two aside files
// apart, and the second must not overwrite the first.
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
    // Directory entries come in no fixed order, so the contents are sorted before they are
    // compared.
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
        // Bytes that form no log at all are passed over without an error, unlike a readable log of
        // another store, which is reported and moved aside.
        EXPECT_EQ(log.errorCount(), 0);
        EXPECT_EQ(survivingRows(), 2 * kRows);
        EXPECT_TRUE(asideFiles(file()).empty());
        PrefStore::close();
        // Keeps one round's junk out of the next. Removing a file that the store has already
        // deleted is not an error.
        fs::remove(file().string() + companion);
    }
}

// Runs body in a child process, as an unprivileged user when we are root (root ignores
// directory permissions), handing it dir first, since the store refuses another user's folder.
// Returns the child's exit status; body reports failures on stderr.
int runUnprivileged(const fs::path& dir, const std::function<int()>& body) {
    if (geteuid() == 0) {
        // Done before the fork, while this process is still root and may give files away.
        EXPECT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        for (const auto& e : fs::directory_iterator(dir)) {
            EXPECT_EQ(chown(e.path().c_str(), 65534, 65534), 0);
        }
    }
    pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first, because a process that has given up the root user may no
        // longer change its group. Status 90 lies outside the 1 to 80 that CHILD_CHECK returns.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(90);
        }
        // Leaves without returning into the test runner, whose remaining tests and destructors
        // belong to the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 100 plus the signal number, so an abort, signal 6, shows as
    // 106 and cannot be taken for a failed check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A gtest failure recorded in the child would never reach the parent, so a check prints to stderr
// and leaves the body with a status. That status stays between 1 and 80: it fits the eight bits of
// an exit status and is never 0, which means success. Usable only in a function that returns int.
#define CHILD_CHECK(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__);           \
            return __LINE__ % 80 + 1;                                                              \
        }                                                                                          \
    } while (0)

TEST_F(PrefStoreDamage, AReadOnlyDirectoryKeepsTheGameRunningOnWhatItCanRead) {
    makeHealthyStore();
    // Without write permission on the directory no file can be created, renamed or deleted in it,
    // so neither a log nor an aside file can appear.
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string before = readFile(file());
    fs::path f = file();
    int status = runUnprivileged(m_dir.path(), [&] {
        testsupport::LogRecorder log;
        // A false result means that nothing will be saved, not that the store is unusable: the
        // entries read from the file must still be served below.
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
        // A change held only in memory reads back, but commit() must not claim that it was saved.
        CHILD_CHECK(!PrefStore::commit());
        PrefStore::close();
        return 0;
    });
    // Gives write permission back, so that the directory's contents can be deleted again.
    fs::permissions(m_dir.path(), fs::perms::owner_all);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(asideFiles(file()).empty());
}

TEST_F(PrefStoreDamage, AReadOnlyStoreFileIsReportedAsReadOnly) {
    makeHealthyStore();
    // Only the file is protected here and the directory stays writable, so the log must name the
    // file itself as the cause.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string before = readFile(file());
    fs::path f = file();
    int status = runUnprivileged(m_dir.path(), [&] {
        testsupport::LogRecorder log;
        CHILD_CHECK(!PrefStore::open(f));
        CHILD_CHECK(log.contains("the file is read-only"));
        CHILD_CHECK(!log.contains("disk I/O error"));
        CHILD_CHECK(log.contains("nothing is saved"));
        CHILD_CHECK(PrefStore::getInt(keyOf(7) + "n") == 7);
        PrefStore::close();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(asideFiles(file()).empty());
}

TEST_F(PrefStoreDamage, AReadOnlyDirectoryWithoutAStoreRunsOnMemory) {
    fs::permissions(m_dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::path f = file();
    int status = runUnprivileged(m_dir.path(), [&] {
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

TEST_F(PrefStoreDamage, AFullDiskKeepsChangesInTheCommitLogAndUndoesThemOnceItIsFull) {
    makeHealthyStore();
    // Installed before the open, because SQLite binds a connection to its file layer when the file
    // is opened.
    FaultVfs::install();
    ASSERT_TRUE(PrefStore::open(file()));
    testsupport::LogRecorder log;
    // Fails every write from the first one on, as a disk that stays full would.
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    PrefStore::setInt("TotalCoins", 600);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 600) << "a change kept in the log is saved";
    EXPECT_FALSE(PrefStore::waitDurable(std::chrono::seconds(2))) << "the store cannot take it";
    // Kept until the log's room is used up; the first commit after the store refused it says so.
    int kept = 0;
    // Leaves kept at the last value that held. If setting 1501 is refused, Filler reads 1500 again
    // and the loop stops with kept at 1500. The upper limit ends the loop should no commit ever
    // fail.
    for (; kept < 100000; ++kept) {
        PrefStore::setInt("Filler", kept + 1);
        if (PrefStore::getInt("Filler") != kept + 1) {
            break;
        }
    }
    EXPECT_GT(kept, 1000);
    EXPECT_LT(kept, 100000) << "a full log must fail a commit";
    EXPECT_TRUE(log.contains("kept in"));
    EXPECT_TRUE(log.contains("full"));
    EXPECT_TRUE(log.contains(file().string()));
    EXPECT_EQ(PrefStore::getInt("Filler"), kept) << "the failed commit is undone";
    // Reads go on from memory.
    EXPECT_EQ(PrefStore::getInt(keyOf(3) + "n"), 3);
    PrefStore::close();
    EXPECT_TRUE(log.contains("for the next start"));
    // A start on the still full disk cannot take them in: it saves nothing, and keeps them.
    EXPECT_FALSE(PrefStore::open(file()));
    EXPECT_TRUE(log.contains("wait in")) << "the notice should say where the changes are";
    PrefStore::close();
    // The disk has room again, so the next open can take in the changes that waited through the
    // failed start.
    FaultVfs::reset();
    ASSERT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), 600);
    EXPECT_EQ(PrefStore::getInt("Filler"), kept);
    EXPECT_EQ(survivingRows(), 2 * kRows);
    EXPECT_TRUE(PrefStore::waitDurable(std::chrono::seconds(2)));
}

TEST_F(PrefStoreDamage, AFullDiskAtTheFirstStartRunsOnMemoryAndSaysSo) {
    FaultVfs::install();
    FaultVfs::failAt(FaultStep::Write, 1, true, FaultError::DiskFull);
    testsupport::LogRecorder log;
    EXPECT_FALSE(PrefStore::open(file()));
    // Unlike a disk that fills up later, a full disk at the first start leaves no file to work
    // with, so the store counts as not open and values live in memory only.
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
    // The failed first start must leave nothing behind that this one would report as damage.
    EXPECT_TRUE(PrefStore::open(file()));
    EXPECT_EQ(log.errorCount(), 0);
}

} // namespace
