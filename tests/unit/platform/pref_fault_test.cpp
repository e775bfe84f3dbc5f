// Every I/O step the store makes while saving a change, failed once or from then on: the game
// keeps running, the failure is logged, and the file shows exactly the old or the new state.
#include "platform/pref_store.h"

#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using platform::DispatchScope;
using platform::PrefStore;
using platform::detail::FaultError;
using platform::detail::FaultStep;
using platform::detail::FaultVfs;

namespace {

// The keys the writes below touch, as one comparable text.
std::string snapshot() {
    std::string out;
    for (const char* key : {"TotalCoins", "car3", "CurrentLevel_Easy_Done4", "Panel_Next"}) {
        out += key;
        out += PrefStore::hasKey(key) ? "=" + std::to_string(PrefStore::getInt(key)) + ";"
                                      : " missing;";
    }
    for (const char* key : {"Mode", "Level"}) {
        out += key;
        out += PrefStore::hasKey(key) ? "=" + PrefStore::getString(key) + ";" : " missing;";
    }
    return out;
}

void oldState() {
    DispatchScope scope;
    PrefStore::setInt("TotalCoins", 1000);
    PrefStore::setString("Mode", "Career");
    PrefStore::setString("Level", "4");
    PrefStore::setInt("Panel_Next", 0);
    // Other progress, so the table spans more than one page.
    for (int i = 0; i < 150; ++i) {
        PrefStore::setString("other" + std::to_string(i), std::string(30, 'o'));
    }
}

struct WriteKind {
    const char* name;
    std::function<void()> write;
};

const WriteKind kWrites[] = {
    {"Int", [] { PrefStore::setInt("TotalCoins", 1050); }},
    {"Text", [] { PrefStore::setString("Mode", "Endless"); }},
    {"Purchase",
     [] {
         DispatchScope buy;
         PrefStore::setInt("TotalCoins", PrefStore::getInt("TotalCoins") - 300);
         PrefStore::setInt("car3", 1);
     }},
    {"LevelCompletion",
     [] {
         DispatchScope complete;
         PrefStore::setInt("CurrentLevel_Easy_Done4", 1);
         PrefStore::setInt("Panel_Next", 1);
         PrefStore::setString("Level", "5");
         PrefStore::deleteKey("other7");
     }},
};

struct StepKind {
    const char* name;
    FaultStep step;
    FaultError error;
};

const StepKind kSteps[] = {
    {"Read", FaultStep::Read, FaultError::IoError},
    {"Write", FaultStep::Write, FaultError::IoError},
    {"WriteDiskFull", FaultStep::Write, FaultError::DiskFull},
    {"Sync", FaultStep::Sync, FaultError::IoError},
    {"Truncate", FaultStep::Truncate, FaultError::IoError},
    {"FileSize", FaultStep::FileSize, FaultError::IoError},
    {"Delete", FaultStep::Delete, FaultError::IoError},
};

// Enough to reach every step of one save and the close after it, and no more.
constexpr int kMaxNth = 16;

using Param = std::tuple<WriteKind, StepKind, bool>;

class PrefStoreFaults : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override { FaultVfs::install(); }
    void TearDown() override {
        FaultVfs::reset();
        PrefStore::close();
    }
};

TEST_P(PrefStoreFaults, LeaveExactlyTheOldOrTheNewState) {
    const auto& [kind, step, persistent] = GetParam();

    // A clean run gives the states to expect and how often the step occurs while saving and
    // closing.
    std::string before;
    std::string after;
    int occurrences = 0;
    {
        testsupport::TempDir dir;
        ASSERT_TRUE(PrefStore::open(dir.path() / "prefs.db"));
        oldState();
        before = snapshot();
        FaultVfs::reset();
        kind.write();
        after = snapshot();
        PrefStore::close();
        occurrences = FaultVfs::count(step.step);
        FaultVfs::reset();
    }
    ASSERT_NE(before, after);
    ASSERT_GT(occurrences, 0) << "saving and closing makes no " << step.name << " call";

    for (int nth = 1; nth <= std::min(occurrences, kMaxNth); ++nth) {
        SCOPED_TRACE("failing call " + std::to_string(nth) + " of " + std::to_string(occurrences));
        testsupport::TempDir dir;
        const auto file = dir.path() / "prefs.db";
        ASSERT_TRUE(PrefStore::open(file));
        oldState();
        testsupport::LogRecorder log;
        FaultVfs::failAt(step.step, nth, persistent, step.error);
        kind.write();
        bool firedWhileSaving = FaultVfs::fired();
        std::string shown = snapshot();
        // The game reads on: what it shows is one whole state, never a mix.
        ASSERT_TRUE(shown == before || shown == after) << shown;
        bool reportedSaved = shown == after;
        if (firedWhileSaving && (step.step == FaultStep::Write || step.step == FaultStep::Sync)) {
            EXPECT_FALSE(reportedSaved)
                << "a save whose write or sync failed must not count as done";
        }
        if (!reportedSaved) {
            EXPECT_GE(log.errorCount(), 1);
            EXPECT_TRUE(log.contains(file.string()));
        }
        PrefStore::close();
        FaultVfs::reset();

        log.lines.clear();
        ASSERT_TRUE(PrefStore::open(file)) << "the store must open after the fault";
        EXPECT_EQ(log.errorCount(), 0) << "a failed save must not damage the store";
        std::string reopened = snapshot();
        EXPECT_TRUE(reopened == before || reopened == after) << reopened;
        if (reportedSaved) {
            EXPECT_EQ(reopened, after) << "a save reported done must survive";
        }
        // And the store goes on working.
        PrefStore::setInt("later", nth);
        PrefStore::close();
        ASSERT_TRUE(PrefStore::open(file));
        EXPECT_EQ(PrefStore::getInt("later"), nth);
        PrefStore::close();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrefStoreFaults,
                         ::testing::Combine(::testing::ValuesIn(kWrites),
                                            ::testing::ValuesIn(kSteps), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return std::string(std::get<0>(p.param).name) + "_" +
                                    std::get<1>(p.param).name +
                                    (std::get<2>(p.param) ? "_FromThenOn" : "_Once");
                         });

} // namespace
