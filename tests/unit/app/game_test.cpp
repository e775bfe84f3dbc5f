// Starting a game run from the command line's choices.
#include "app/game.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <string>

TEST(PrepareGame, ContentFolderTheSystemRefusesIsAMessageNotACrash) {
    testsupport::TempDir dir;
    for (std::string content : {std::string(5000, 'a'), (dir.path() / "missing").string()}) {
        carpark::app::Options options;
        options.content = content;
        options.dataDir = dir.path();
        testsupport::LogRecorder log;
        EXPECT_FALSE(carpark::app::prepareGame(options));
        EXPECT_TRUE(log.contains("the content folder does not exist")) << content.substr(0, 40);
    }
}
