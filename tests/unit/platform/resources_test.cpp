// Reading content files: only regular files inside the content folder, links followed, size capped.
#include "platform/resources.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using namespace platform;

namespace {
// Makes the parent folders first, since opening a stream does not create them. The stream is a
// temporary, so the text is written out and the file closed before the function returns.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The content root is process-wide, so TearDown puts the usual one back for the tests that follow.
// dir must be declared before content, whose initial value is built from its path.
class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Resources::setContentRoot(content);
        writeFile(content / "inside.json", "{}");
        writeFile(outside.path() / "secret.json", "{\"x\": 1}");
    }
    void TearDown() override { Resources::setContentRoot(testsupport::contentRoot()); }
    testsupport::TempDir dir, outside;
    std::filesystem::path content = dir.path() / "content";
};

TEST_F(ResourcesTest, RefusesWhatIsNotARegularFileInsideTheFolder) {
    namespace fs = std::filesystem;
    fs::create_symlink(outside.path() / "secret.json", content / "out.json");
    fs::create_symlink(content / "inside.json", content / "alias.json");
    fs::create_directories(content / "sub");
    // A relative link is resolved from the folder that holds it: from content/sub,
    // "../inside.json" is content/inside.json. The two dots alone are no ground for refusal; where
    // the link ends is.
    fs::create_symlink("../inside.json", content / "sub" / "up.json");
    fs::create_symlink("/dev/zero", content / "zero.json");
    ASSERT_EQ(::mkfifo((content / "pipe.json").c_str(), 0600), 0);
    {
        // One byte over the limit, without writing 64 MiB.
        std::ofstream(content / "huge.json");
        fs::resize_file(content / "huge.json", Resources::kMaxFileBytes + 1);
    }
    struct Case {
        fs::path file;
        const char* why; // empty: read
    };
    // The same device gets two reasons: reached by a link in the content folder it leads outside,
    // but named directly it is refused for its kind.
    const Case cases[] = {
        {content / "inside.json", ""},
        {content / "alias.json", ""},
        {content / "sub" / "up.json", ""},
        {content / "out.json", "leads outside the content folder"},
        {content / "zero.json", "leads outside the content folder"},
        {content / "pipe.json", "is not a regular file"}, // and does not wait for a writer
        {"/dev/zero", "is not a regular file"},           // a path the caller chose
        {content / "huge.json", "is larger than 64 MiB"},
        {content / "missing.json", "cannot be read"},
        {content / "sub", "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string text, why;
        bool ok = Resources::readFile(c.file, text, why);
        // The three readable paths end at inside.json, so one expected text serves them.
        if (*c.why == '\0') {
            EXPECT_TRUE(ok) << why;
            EXPECT_EQ(text, "{}");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

// Files resolve to their real place under content, so the root must be resolved as well. Compared
// with the path "linked" as written, inside.json would seem to lie outside.
TEST_F(ResourcesTest, AContentFolderReachedThroughALinkIsItsOwnInside) {
    std::filesystem::create_symlink(content, dir.path() / "linked");
    Resources::setContentRoot(dir.path() / "linked");
    std::optional<std::string> text = Resources::readText("inside.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "{}");
}
} // namespace
