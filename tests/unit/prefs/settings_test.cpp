/*
 * Checks how the settings record is read from Resources/Settings.json: a good file, bad ones, a
 * repeated key and the shipped file. The fixture points the resource root at a temporary
 * directory, where a test writes its JSON before first asking for the instance. The instance and
 * the root outlive a single test, so the fixture drops the one and sets the other both before and
 * after.
 */
#include "prefs/settings.h"

#include "platform/resources.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>

using carpark::Settings;

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // The folder must exist before write(), as an ofstream creates no directories. Unloading drops
    // a record left by an earlier test, which would otherwise be returned in place of this test's
    // file.
    void SetUp() override {
        std::filesystem::create_directories(content.path() / "Resources");
        platform::Resources::setContentRoot(content.path());
        Settings::unloadInstance();
    }
    void TearDown() override {
        Settings::unloadInstance();
        platform::Resources::setContentRoot(testsupport::contentRoot());
    }
    void write(const std::string& json) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next line reads it. Opening truncates: a second write replaces the first.
        std::ofstream(content.path() / "Resources/Settings.json") << json;
    }

    testsupport::TestWorld world;
    testsupport::TempDir content;
};

TEST_F(SettingsTest, LoadsEveryFieldOnceAndKeepsTheRecord) {
    write(R"({"UseCarSelection":true,"UseCarCustomization":true,"UseModeSelection":false,
        "LockLevels":true,"TotalLevels":14,"sprite":"button","font":"DejaVuSans",
        "SingleSpriteMode":true,"SingleFontMode":false,"LevelsTime":[60,70,80],
        "UseTime":true,"TestingMode":true,"LevelToLoad":4})");
    Settings* first = Settings::Instance();
    ASSERT_NE(first, nullptr);
    // A second reader gets the same record, even after the file changes.
    write(R"({"TotalLevels":3})");
    // The same pointer, and TotalLevels still 14 below rather than 3, show that the second call
    // did not read the file again.
    EXPECT_EQ(Settings::Instance(), first);

    EXPECT_TRUE(first->UseCarSelection);
    EXPECT_TRUE(first->UseCarCustomization);
    EXPECT_FALSE(first->UseModeSelection);
    EXPECT_TRUE(first->LockLevels);
    EXPECT_EQ(first->TotalLevels, 14);
    EXPECT_EQ(first->sprite.name, "button");
    EXPECT_EQ(first->font.name, "DejaVuSans");
    EXPECT_TRUE(first->SingleSpriteMode);
    EXPECT_FALSE(first->SingleFontMode);
    EXPECT_EQ(first->LevelsTime, (std::vector<int>{60, 70, 80}));
    EXPECT_TRUE(first->UseTime);
    EXPECT_TRUE(first->TestingMode);
    EXPECT_EQ(first->LevelToLoad, 4);
}

TEST_F(SettingsTest, AMissingOrBadResourceGivesNoRecord) {
    for (const char* json : {"", R"({"TotalLevels":"many"})", R"({"LevelsTime":[1,2.5]})", "{"}) {
        SCOPED_TRACE(json);
        // An entry of zero length skips the write, which leaves the folder as it was.
        if (*json) {
            write(json);
        }
        testsupport::LogRecorder log;
        EXPECT_EQ(Settings::Instance(), nullptr);
        EXPECT_GE(log.errorCount(), 1);
        // Each entry starts from an unloaded state, so its result cannot come from the one before.
        Settings::unloadInstance();
    }
}

TEST_F(SettingsTest, AKeyWrittenTwiceIsReadAsItsLastValueAndSaidByFileAndPath) {
    write(R"({"TotalLevels": 3, "LevelsTime": [10], "TotalLevels": 5})");
    testsupport::LogRecorder log;
    Settings* s = Settings::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->TotalLevels, 5);
    EXPECT_TRUE(log.contains(
        "Resources/Settings.json: Settings: the key \"TotalLevels\" is written twice; only the "
        "last one counts"));
    EXPECT_EQ(log.errorCount(), 0) << "the record is still used";
}

TEST_F(SettingsTest, TheShippedResourceLoads) {
    // Replaces the temporary root from SetUp, and must come before the first Instance() call,
    // which keeps what it loads.
    platform::Resources::setContentRoot(testsupport::contentRoot());
    Settings* s = Settings::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_GE(s->LevelsTime.size(), 14u);
    EXPECT_GE(s->TotalLevels, 1);
    // Allows TotalLevels up to 15, since 15 - 1 = 14.
    EXPECT_LE(s->TotalLevels - 1, 14);
}

} // namespace
