// The content check loads every font, image and sound content names, with the game's loaders.
#include "app/check.h"
#include "app/desktop/media_check.h"
#include "platform/resources.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
namespace fs = std::filesystem;
using carpark::desktop::checkMedia;

// Makes the missing folders first, because opening a stream does not create them. The stream is a
// temporary that closes at the end of its statement, so the bytes are on disk when this returns.
void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(MediaCheck, EachKindIsLoadedAsTheGameWouldAndBrokenFilesAreNamed) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    const fs::path shipped = testsupport::contentRoot();
    write(root / "Resources/fonts/Broken.ttf", std::string(3000, 'x'));
    // A PNG signature with no chunks behind it: a look at the first bytes would accept it, only
    // decoding finds the damage.
    write(root / "Resources/sprites/smudge.png", "\x89PNG\r\n\x1a\n then nothing");
    write(root / "Resources/textures/rust.png", "");
    write(root / "sounds/hiss.wav", "RIFF....WAVEjunk");
    fs::create_directories(root / "sounds");
    fs::copy_file(shipped / "sounds/click.wav", root / "sounds/click.wav");
    // Reading /dev/zero never reaches an end, so the link has to be refused for where it leads and
    // not for what it holds.
    fs::create_symlink("/dev/zero", root / "sounds/zero.wav");
    struct Case {
        const char* kind;
        const char* name;
        const char* problem; // empty: none
    };
    const Case cases[] = {
        {"font", "DejaVuSans", ""}, // the system copy
        {"font", "Broken", "Resources/fonts/Broken.ttf: not a font file"},
        {"font", "NoSuchFont", "not found"},
        {"sprite", "coin", ""}, // built in
        {"sprite", "smudge", "Resources/sprites/smudge.png"},
        {"sprite", "nothing", "neither in"},
        {"texture", "asphalt", ""},
        {"texture", "rust", "Resources/textures/rust.png"},
        {"sound", "click", ""},
        {"sound", "hiss", "no format chunk"},
        {"sound", "zero", "leads outside the content folder"},
        {"sound", "gone", "cannot be read"},
        {"sound", "../click", "not a plain name"},
    };
    // The content root is shared by the whole process, so it is set to the temporary folder here
    // and back to the shipped one after the loop.
    platform::Resources::setContentRoot(root);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.name);
        std::vector<std::string> problems = checkMedia(root, c.kind, c.name);
        if (*c.problem == '\0') {
            EXPECT_TRUE(problems.empty()) << problems[0];
        } else {
            // Stops the test on a wrong count, since the next line reads problems[0].
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
        }
    }
    platform::Resources::setContentRoot(shipped);
}

// A damaged font used to pass the check ("content ok") and crash the game at start.
TEST(MediaCheck, TheContentCheckReportsADamagedShippedFont) {
    testsupport::TempDir dir;
    const fs::path root = dir.path() / "content";
    fs::copy(testsupport::contentRoot(), root, fs::copy_options::recursive);
    // Only this one file of the full copy is overwritten, so the failure below can be traced to
    // the font.
    std::ofstream(root / "Resources/fonts/DejaVuSans-Bold.ttf", std::ios::trunc) << "not a font";
    // runCheck reaches the media loaders through this hook. The lambda holds root by reference, so
    // the hook is cleared before root goes out of scope.
    carpark::app::setMediaCheck([&](std::string_view kind, const std::string& name) {
        return checkMedia(root, kind, name);
    });
    carpark::app::Options options;
    options.command = "check";
    options.content = root;
    std::ostringstream out;
    int code = carpark::app::runCheck(options, out);
    carpark::app::setMediaCheck({});
    EXPECT_EQ(code, 1) << out.str();
    // The report must give the kind, the quoted name, the full path and the reason, so that a
    // content author can find the file.
    EXPECT_NE(out.str().find("font \"DejaVuSans-Bold\": " +
                             (root / "Resources/fonts/DejaVuSans-Bold.ttf").string() +
                             ": not a font file"),
              std::string::npos)
        << out.str();
}
} // namespace
