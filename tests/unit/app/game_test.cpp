// Starting a game run from the command line's choices.
#include "app/game.h"
#include "platform/pref_store.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(PrepareGame, ContentFolderTheSystemRefusesIsAMessageNotACrash) {
    testsupport::TempDir dir;
    // A name of 5000 characters is longer than file systems accept, so asking about it gives an
    // error and not a plain "not found". Both paths must end in the same logged message and no
    // exception.
    for (std::string content : {std::string(5000, 'a'), (dir.path() / "missing").string()}) {
        carpark::app::Options options;
        options.content = content;
        options.dataDir = dir.path();
        testsupport::LogRecorder log;
        EXPECT_FALSE(carpark::app::prepareGame(options));
        EXPECT_TRUE(log.contains("the content folder does not exist")) << content.substr(0, 40);
    }
}

/// Sets or clears $CARPARK_CONTENT for one test and puts the test runner's value back.
class ContentEnv {
  public:
    // Null clears the variable. The old value is copied into a string first, because the pointer
    // from getenv may not survive the change.
    explicit ContentEnv(const char* value) {
        if (const char* v = std::getenv("CARPARK_CONTENT")) {
            m_saved = v;
        }
        value ? ::setenv("CARPARK_CONTENT", value, 1) : ::unsetenv("CARPARK_CONTENT");
    }
    ~ContentEnv() {
        m_saved.empty() ? ::unsetenv("CARPARK_CONTENT")
                        : ::setenv("CARPARK_CONTENT", m_saved.c_str(), 1);
    }

  private:
    std::string m_saved;
};

TEST(PrepareGame, ContentIsLookedForNextToTheProgramThenInstalledThenHere) {
    carpark::app::Options options;
    // Cleared first, so that a value in the runner's environment cannot alter the list.
    ContentEnv env(nullptr);
    auto c = carpark::app::contentCandidates(options, "/opt/carpark/bin");
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], "/opt/carpark/bin/content");
    EXPECT_EQ(c[1], "/opt/carpark/share/carpark/content");
    EXPECT_EQ(c[2], "content");
    // A folder given in the options replaces the whole list and is not merely put first.
    options.content = "/given";
    EXPECT_EQ(carpark::app::contentCandidates(options, "/opt/carpark/bin"),
              std::vector<std::filesystem::path>{"/given"});
}

TEST(PrepareGame, MissingContentSaysWhereItLooked) {
    testsupport::TempDir dir;
    carpark::app::Options options;
    options.dataDir = dir.path();
    // With no content option set, the variable decides where to look, and the message must repeat
    // that path.
    ContentEnv env((dir.path() / "nowhere").c_str());
    testsupport::LogRecorder log;
    EXPECT_FALSE(carpark::app::prepareGame(options));
    EXPECT_TRUE(log.contains("looked in " + (dir.path() / "nowhere").string()));
}

TEST(Readme, NamesTheStoreFileTheGameWrites) {
    std::ifstream in(std::filesystem::path(CARPARK_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string name = platform::PrefStore::defaultFile("/d").filename().string();
    // The closing backtick makes the match end where the file name ends, so a longer name in the
    // text does not pass.
    EXPECT_NE(text.str().find("/carpark/" + name + "`"), std::string::npos) << name;
}
