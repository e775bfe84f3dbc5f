#include "prefs/level_records.h"

#include "platform/pref_store.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace {

namespace records = carpark::records;
using platform::PrefStore;

class LevelRecords : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(PrefStore::open(file())); }
    void TearDown() override { PrefStore::close(); }
    std::filesystem::path file() const { return m_dir.path() / "prefs.db"; }
    /// As the game restarting: what was committed is all that is left.
    void restart() {
        ASSERT_TRUE(PrefStore::commit());
        PrefStore::close();
        ASSERT_TRUE(PrefStore::open(file()));
    }
    testsupport::TempDir m_dir;
};

TEST_F(LevelRecords, BestStarsAndTimeAreKeptAcrossRestartsAndNeverLowered) {
    EXPECT_EQ(records::read(records::kEasy, 3).stars, 0);
    EXPECT_TRUE(records::keep(records::kEasy, 3, 2, 31.24));
    restart();
    EXPECT_EQ(records::read(records::kEasy, 3).stars, 2);
    EXPECT_EQ(records::read(records::kEasy, 3).bestTenths, 313); // a part second rounds up

    // A worse run in both respects leaves the record as it is.
    EXPECT_FALSE(records::keep(records::kEasy, 3, 1, 40.0));
    restart();
    EXPECT_EQ(records::read(records::kEasy, 3).stars, 2);
    EXPECT_EQ(records::read(records::kEasy, 3).bestTenths, 313);

    // Faster but with fewer stars: the time improves, the stars stay.
    EXPECT_TRUE(records::keep(records::kEasy, 3, 1, 20.0));
    // More stars but slower: the stars improve, the time stays.
    EXPECT_TRUE(records::keep(records::kEasy, 3, 3, 50.0));
    restart();
    EXPECT_EQ(records::read(records::kEasy, 3).stars, 3);
    EXPECT_EQ(records::read(records::kEasy, 3).bestTenths, 200);

    // Other levels and sets are apart.
    EXPECT_EQ(records::read(records::kHard, 3).stars, 0);
    EXPECT_EQ(records::read(records::kEasy, 4).bestTenths, 0);
}

TEST_F(LevelRecords, KeysAreTheGamesOwn) {
    EXPECT_EQ(records::starsKey(records::kEasy, 3), "cp.stars.easy.3");
    EXPECT_EQ(records::timeKey(records::kCareer, 12), "cp.time.career.12");
    records::keep(records::kCareer, 12, 3, 9.9);
    EXPECT_EQ(PrefStore::getInt("cp.stars.career.12"), 3);
    EXPECT_EQ(PrefStore::getInt("cp.time.career.12"), 99);
}

TEST_F(LevelRecords, ValuesNoRunCanGiveReadAsNoRecord) {
    PrefStore::setInt(records::starsKey(records::kHard, 1), 7);
    PrefStore::setInt(records::timeKey(records::kHard, 1), -5);
    PrefStore::setString(records::starsKey(records::kHard, 2), "3");
    EXPECT_EQ(records::read(records::kHard, 1).stars, 0);
    EXPECT_EQ(records::read(records::kHard, 1).bestTenths, 0);
    EXPECT_EQ(records::read(records::kHard, 2).stars, 0);
    // A real run then replaces them.
    records::keep(records::kHard, 1, 2, 12.0);
    EXPECT_EQ(records::read(records::kHard, 1).stars, 2);
    EXPECT_EQ(records::read(records::kHard, 1).bestTenths, 120);
}

TEST_F(LevelRecords, TotalsCountEveryLevelOfTheSet) {
    records::keep(records::kEasy, 1, 3, 10);
    records::keep(records::kEasy, 9, 2, 10);
    records::keep(records::kEasy, 10, 3, 10); // beyond the nine counted
    records::keep(records::kHard, 1, 1, 10);
    EXPECT_EQ(records::totalStars(records::kEasy, 9), 5);
    EXPECT_EQ(records::totalStars(records::kHard, 9), 1);
    EXPECT_EQ(records::timeText(123), "12.3 s");
    EXPECT_EQ(records::timeText(0), "");
}

} // namespace
