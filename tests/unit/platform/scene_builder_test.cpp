// Kept parses: a scene file is read, parsed and prefab-expanded once and built again from that
// while neither it nor a prefab it used changed; a changed file is never built stale.
#include "platform/component.h"
#include "platform/detail/scene_builder.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;

namespace {
// The prefab file sets only the label and the scene's instance sets only the count, so an object
// that carries both values shows that prefab and instance were merged.
class Marker : public Component {
  public:
    static void describe(TypeBuilder<Marker>& t) {
        t.field("label", &Marker::label).field("count", &Marker::count);
    }
    std::string label;
    int count = 0;
};

void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the next build reads it. Opening also truncates, so a shorter rewrite leaves no tail of the
    // old text.
    std::ofstream(p) << text;
}

// A takes its label from the prefab and its count from here, while B and C are written out in
// full; a build thus covers both a prefab-expanded object and a plain one.
const char* kScene = R"({"objects": [
  {"prefab": "prefabs/thing.json", "name": "A", "components": [{"type": "Marker", "count": 2}]},
  {"name": "B", "children": [{"name": "C", "components": [{"type": "Marker", "label": "c"}]}]}
]})";

// The scene is null when the build failed. The other two members are filled either way, so a
// failed build can still be asked whether it came from a kept parse.
struct Built {
    std::unique_ptr<Scene> scene;
    bool reused = false;
    std::vector<std::string> errors;
};

// Each call makes its own SceneBuilder, so a reused parse can only come from state that outlives a
// builder. The scene is taken only after buildAll succeeded.
Built build(const std::filesystem::path& file) {
    SceneBuilder b("S", -1);
    Built out;
    bool ok = b.buildAll(file);
    out.reused = b.reusedParse();
    out.errors = b.errors();
    out.scene = ok ? b.takeScene() : nullptr;
    return out;
}

std::string labelAt(const Scene& s, std::string_view path) {
    SceneObject* o = s.findPath(path);
    Marker* m = o ? o->getComponent<Marker>() : nullptr;
    return m ? m->label : "<none>";
}

class KeptParse : public ::testing::Test {
  protected:
    void SetUp() override {
        TypeRegistry::registerComponent<Marker>("Marker");
        Resources::setContentRoot(content.path());
        // Kept parses outlast a single builder, so each test starts with none; otherwise a first
        // build could not be expected to report reused as false.
        SceneBuilder::forgetParsedScenes();
        // Files written by the test count as settled at once; the stamps then tell every change
        // apart because each rewrite below changes the file's size.
        SceneBuilder::setSettleTime(0);
        writeFile(
            content.path() / "prefabs/thing.json",
            R"({"object": {"name": "Thing", "components": [{"type": "Marker", "label": "base"}]}})");
        writeFile(content.path() / "scenes/s.json", kScene);
    }
    void TearDown() override {
        // The settle time is static and would carry over into later tests of the same process.
        SceneBuilder::setSettleTime(3);
        SceneBuilder::forgetParsedScenes();
    }
    testsupport::TestWorld world{false};
    testsupport::TempDir content;
};
} // namespace

TEST_F(KeptParse, AnUnchangedFileIsBuiltAgainFromItsParseIntoFreshObjects) {
    Built first = build("scenes/s.json");
    ASSERT_NE(first.scene, nullptr);
    EXPECT_FALSE(first.reused);
    Built second = build("scenes/s.json");
    ASSERT_NE(second.scene, nullptr);
    EXPECT_TRUE(second.reused);
    // Both scenes are alive here. Label "base" comes from the prefab and count 2 from the
    // instance, so the second build must repeat the expanded result and not just the scene file's
    // own text.
    for (const Built* b : {&first, &second}) {
        EXPECT_EQ(labelAt(*b->scene, "/A"), "base");
        EXPECT_EQ(b->scene->findPath("/A")->getComponent<Marker>()->count, 2);
        EXPECT_EQ(labelAt(*b->scene, "/B/C"), "c");
    }
    // Built afresh: changing one scene's objects leaves the other's alone.
    first.scene->findPath("/B/C")->getComponent<Marker>()->label = "changed";
    EXPECT_NE(first.scene->findPath("/B/C"), second.scene->findPath("/B/C"));
    EXPECT_EQ(labelAt(*second.scene, "/B/C"), "c");
    // A third build made after the edit still reads "c", so changing a built object did not write
    // through into the kept parse.
    EXPECT_EQ(labelAt(*build("scenes/s.json").scene, "/B/C"), "c");
}

TEST_F(KeptParse, AChangedSceneOrPrefabOrMovedContentIsReadAgain) {
    ASSERT_NE(build("scenes/s.json").scene, nullptr);

    writeFile(
        content.path() / "scenes/s.json",
        R"({"objects": [{"name": "B", "children": [{"name": "C", "components": [{"type": "Marker", "label": "new"}]}]}]})");
    Built scene = build("scenes/s.json");
    ASSERT_NE(scene.scene, nullptr);
    EXPECT_FALSE(scene.reused);
    EXPECT_EQ(labelAt(*scene.scene, "/B/C"), "new");
    // The rewritten file no longer has A, so finding it would mean that objects of the old parse
    // were still being used.
    EXPECT_EQ(scene.scene->findPath("/A"), nullptr);

    writeFile(content.path() / "scenes/s.json", kScene);
    // This build takes in the restored scene file, so the prefab is the only thing that changes
    // before the next one.
    ASSERT_NE(build("scenes/s.json").scene, nullptr);
    writeFile(
        content.path() / "prefabs/thing.json",
        R"({"object": {"name": "Thing", "components": [{"type": "Marker", "label": "prefab changed"}]}})");
    Built prefab = build("scenes/s.json");
    ASSERT_NE(prefab.scene, nullptr);
    EXPECT_FALSE(prefab.reused);
    EXPECT_EQ(labelAt(*prefab.scene, "/A"), "prefab changed");

    // The same scene file by absolute path, its prefab name now leading into another folder.
    std::filesystem::path absolute = content.path() / "scenes/s.json";
    ASSERT_NE(build(absolute).scene, nullptr);
    testsupport::TempDir other;
    writeFile(
        other.path() / "prefabs/thing.json",
        R"({"object": {"name": "Thing", "components": [{"type": "Marker", "label": "other"}]}})");
    // No file changes at this step. Only the root under which "prefabs/thing.json" is looked up
    // moves, so comparing the scene file alone would not notice it.
    Resources::setContentRoot(other.path());
    Built moved = build(absolute);
    ASSERT_NE(moved.scene, nullptr);
    EXPECT_FALSE(moved.reused);
    EXPECT_EQ(labelAt(*moved.scene, "/A"), "other");
}

TEST_F(KeptParse, AFileRewrittenAtOnceWithTheSameSizeIsReadAgain) {
    // With the normal settle time: where the file system's times are coarse, the stamps of the
    // two writes can be equal, and only not trusting a fresh file keeps the second load right.
    SceneBuilder::setSettleTime(3);
    // The labels "one" and "two" are both three letters long, so the two texts have the same size
    // and size cannot tell them apart.
    auto scene = [](const char* label) {
        return std::string(
                   R"({"objects": [{"name": "C", "components": [{"type": "Marker", "label": ")") +
               label + R"("}]}]})";
    };
    writeFile(content.path() / "scenes/fresh.json", scene("one"));
    Built first = build("scenes/fresh.json");
    writeFile(content.path() / "scenes/fresh.json", scene("two"));
    Built second = build("scenes/fresh.json");
    ASSERT_NE(first.scene, nullptr);
    ASSERT_NE(second.scene, nullptr);
    EXPECT_FALSE(second.reused);
    EXPECT_EQ(labelAt(*first.scene, "/C"), "one");
    EXPECT_EQ(labelAt(*second.scene, "/C"), "two");
}

TEST_F(KeptParse, ABuildFromAKeptParseReportsTheSameProblems) {
    // Both objects are faulty, yet one error is expected below: the build ends at A's misspelled
    // field and does not go on to report B's wrong value.
    writeFile(content.path() / "scenes/bad.json",
              R"({"objects": [{"name": "A", "components": [{"type": "Marker", "cont": 1}]},
                              {"name": "B", "components": [{"type": "Marker", "count": "x"}]}]})");
    Built first = build("scenes/bad.json");
    Built second = build("scenes/bad.json");
    EXPECT_EQ(first.scene, nullptr);
    EXPECT_EQ(second.scene, nullptr);
    // The text is valid JSON, so its parse is kept even though no scene can be built from it; the
    // problem is found again while building.
    EXPECT_TRUE(second.reused);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors, second.errors);
    EXPECT_NE(first.errors[0].find("scenes/bad.json: /A: Marker.cont: no such field"),
              std::string::npos)
        << first.errors[0];
}
