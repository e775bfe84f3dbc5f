// Scene files: fields, references, prefabs with overrides, bindings, errors; async loads.
#include "platform/component.h"
#include "platform/engine.h"
#include "platform/reflection.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;

namespace {
// Has one field for each kind of value these tests load, and two handlers, one without an argument
// and one taking an int, so that bindings can be tried with a fitting and an unfitting "arg".
class Holder : public Component {
  public:
    // The names given here are the keys a scene file must use for this component. A key that is
    // not described is refused, as the UnknownField case below shows with "cont".
    static void describe(TypeBuilder<Holder>& t) {
        t.field("count", &Holder::count)
            .field("speed", &Holder::speed)
            .field("on", &Holder::on)
            .field("label", &Holder::label)
            .field("tint", &Holder::tint)
            .field("offset", &Holder::offset)
            .field("target", &Holder::target)
            .field("other", &Holder::other)
            .field("list", &Holder::list)
            .field("click", &Holder::click)
            .handler("Bump", &Holder::Bump)
            .handler("Add", &Holder::Add);
    }
    int count = 0;
    float speed = 0;
    bool on = false;
    std::string label;
    Color tint;
    Vec3 offset;
    Ref<SceneObject> target;
    Ref<Holder> other;
    std::vector<Ref<SceneObject>> list;
    Binding click;
    void Bump() { ++count; }
    void Add(int n) { count += n; }
};

// Creates the parent folders first, because tests name files in folders that do not exist yet.
// Writing to an existing name replaces its text, which the build list test relies on when it
// writes the same file on each pass.
void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class SceneLoaderTest : public ::testing::Test {
  protected:
    // Both steps must come before a load: component types are looked up by their registered name,
    // and prefab and build list names are relative to the content root.
    void SetUp() override {
        TypeRegistry::registerComponent<Holder>("Holder");
        Resources::setContentRoot(content.path());
    }
    testsupport::TestWorld world{false};
    testsupport::TempDir content;
};
} // namespace

TEST_F(SceneLoaderTest, FieldsReferencesAndBindingsResolve) {
    // A stands before B in the file yet refers to "/B/C" and "/B", so references can only be
    // resolved once later objects exist too. "./Kid" is looked up from the object that holds the
    // component, the others from the scene's roots.
    world.loadSceneText(R"({"objects": [
      {"name": "A", "tag": "Enemy", "layer": 8, "position": [1, 2, 3], "rotation": [0, 90, 0],
       "components": [{"type": "Holder", "count": 4, "speed": 2.5, "on": true, "label": "hi",
                       "tint": "#FF000080", "offset": [1, 0, -1], "target": "/B/C", "other": "/B",
                       "list": ["/B", "./Kid", null], "click": {"target": "/B", "handler": "Add", "arg": 3}}],
       "children": [{"name": "Kid"}]},
      {"name": "B", "active": false, "components": [{"type": "Holder"}], "children": [{"name": "C"}]}
    ]})");
    Scene& s = Scenes::active();
    SceneObject* a = s.findPath("/A");
    ASSERT_NE(a, nullptr);
    Holder* h = a->getComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(a->tag(), "Enemy");
    EXPECT_EQ(a->layer(), 8);
    EXPECT_NEAR(a->transform().position().y, 2, 1e-6);
    EXPECT_NEAR(a->transform().eulerAngles().y, 90, 1e-3);
    EXPECT_EQ(h->count, 4);
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_TRUE(h->on);
    EXPECT_EQ(h->label, "hi");
    // The last two hex digits are the alpha: 0x80 is 128, so 128 / 255 or about 0.502.
    EXPECT_NEAR(h->tint.a, 128 / 255.0, 1e-6);
    EXPECT_EQ(h->target.get(), s.findPath("/B/C"));
    // The file names only the object "/B", but the field is a reference to a Holder, so it must
    // resolve to the Holder on that object.
    EXPECT_EQ(h->other.get(), s.findPath("/B")->getComponent<Holder>());
    ASSERT_EQ(h->list.size(), 3u);
    EXPECT_EQ(h->list[1].get(), a->findChild("Kid"));
    // A null in the list keeps its place as an empty reference, which is why the size above is 3
    // and not 2.
    EXPECT_FALSE(h->list[2].isValid());
    // B is inactive, yet the references into it resolved and the binding below still reaches it.
    EXPECT_FALSE(s.findPath("/B")->activeInHierarchy());
    // Calls Add with the file's argument 3 on B's Holder, whose count starts at 0, so it ends at
    // 3.
    EXPECT_TRUE(h->click.invoke());
    EXPECT_EQ(h->other->count, 3);
}

TEST_F(SceneLoaderTest, PrefabInstanceOverridesFieldsAndDeepValues) {
    writeFile(content.path() / "prefabs/car.json", R"({"object": {"name": "Car", "layer": 8,
        "components": [{"type": "Holder", "count": 1, "label": "base"}],
        "children": [{"name": "Body", "components": [{"type": "Holder", "count": 7}]}]}})");
    // Red changes the prefab in two ways: its "components" entry is matched by type with the
    // Holder the prefab already has, and "set" reaches a child by a path that starts at the
    // instance. The second instance gives no name and so keeps the prefab's own, "Car".
    world.loadSceneText(R"({"objects": [
      {"prefab": "prefabs/car.json", "name": "Red", "position": [5, 0, 0],
       "components": [{"type": "Holder", "label": "red"}],
       "set": [{"path": "Body", "component": "Holder", "field": "count", "value": 9}]},
      {"prefab": "prefabs/car.json"}
    ]})");
    Scene& s = Scenes::active();
    SceneObject* red = s.findPath("/Red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->layer(), 8);
    EXPECT_EQ(red->getComponent<Holder>()->label, "red");
    EXPECT_EQ(red->getComponent<Holder>()->count, 1); // not overridden: kept from the prefab
    EXPECT_EQ(red->findChild("Body")->getComponent<Holder>()->count, 9);
    // Red's Body was set to 9, but this one still has the prefab's 7, so overrides of one instance
    // must not reach the shared prefab or another instance.
    EXPECT_EQ(s.findPath("/Car/Body")->getComponent<Holder>()->count, 7);
}

// The name also becomes the end of the generated test's name, so it has to be unique within the
// list and made of letters, digits or underscores.
struct BrokenCase {
    const char* name;
    const char* json;
    const char* message; // a fragment the error must contain
};

// SceneLoaderTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BrokenSceneTest : public SceneLoaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSceneTest, ReportsFileObjectPathAndField) {
    std::vector<std::string> errors;
    // "broken.json" is only the label that messages start with. The text is passed in directly and
    // no file of that name is written.
    auto scene = SceneLoader::loadText(GetParam().json, "broken.json", errors);
    EXPECT_EQ(scene, nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("broken.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(GetParam().message), std::string::npos) << errors[0];
}

// The number cases sit at different limits. 1e12 is too large for a 32-bit int but fits a 64-bit
// one, while -1e300 fits no integer type. 1e39 is a finite double but above the largest float,
// about 3.4e38, and one such element spoils the whole vector. A layer of 3.0 is refused although
// its value is whole. The case with both a bad tag and an unknown key fixes which of two faults
// comes first. Objects are named by their full path, so a nested one reads "/A/K".
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSceneTest,
    ::testing::Values(
        BrokenCase{"NotJson", "{objects: ", "parse error"},
        BrokenCase{"NoObjects", "{}", "\"objects\""},
        BrokenCase{"NoName", R"({"objects": [{"tag": "x"}]})", "non-empty \"name\""},
        BrokenCase{"UnknownType",
                   R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                   "/A: unknown component type \"Nope\""},
        BrokenCase{"UnknownField",
                   R"({"objects": [{"name": "A", "components": [{"type": "Holder", "cont": 1}]}]})",
                   "/A: Holder.cont: no such field"},
        BrokenCase{
            "WrongFieldType",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": "x"}]}]})",
            "/A: Holder.count: expected an integer"},
        BrokenCase{
            "IntOutOfRange",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": 1e12}]}]})",
            "Holder.count: integer out of range"},
        BrokenCase{
            "IntFarOutOfRange",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "count": -1e300}]}]})",
            "Holder.count: integer out of range"},
        BrokenCase{
            "FloatOutOfRange",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "speed": 1e300}]}]})",
            "Holder.speed: number out of range"},
        BrokenCase{
            "VectorOutOfRange",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "offset": [0, 1e39, 0]}]}]})",
            "Holder.offset: expected [x, y, z]"},
        BrokenCase{
            "MissingReference",
            R"({"objects": [{"name": "A", "children": [{"name": "K", "components": [{"type": "Holder", "target": "/Nope/X"}]}]}]})",
            "/A/K: Holder.target: no object at '/Nope/X'"},
        BrokenCase{
            "WrongComponentReference",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "other": "/B"}]}, {"name": "B"}]})",
            "/A: Holder.other: object /B has no component"},
        BrokenCase{
            "BindingToMissingHandler",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "click": {"target": "/A", "handler": "Nope"}}]}]})",
            "/A: Holder.click: no handler 'Nope' on /A"},
        BrokenCase{
            "BindingArgumentMismatch",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "click": {"target": "/A", "handler": "Bump", "arg": 1}}]}]})",
            "takes no \"arg\""},
        BrokenCase{"BadLayer", R"({"objects": [{"name": "A", "layer": 40}]})", "/A: layer"},
        BrokenCase{"LayerWithAFraction", R"({"objects": [{"name": "A", "layer": 3.0}]})",
                   "/A: layer"},
        // 2^32 + 3: once cut down to 3 and taken
        BrokenCase{"LayerBeyondAnInt", R"({"objects": [{"name": "A", "layer": 4294967299}]})",
                   "/A: layer: expected an integer 0..31"},
        BrokenCase{"UnknownKeyReportedBeforeABadTag",
                   R"({"objects": [{"name": "A", "tag": 5, "zz": 1}]})", "/A: unknown key \"zz\""},
        BrokenCase{"ComponentsNotAnArray", R"({"objects": [{"name": "A", "components": {}}]})",
                   "/A: components: expected an array"},
        BrokenCase{"ComponentWithoutType",
                   R"({"objects": [{"name": "A", "components": [{"count": 1}]}]})",
                   "/A: each component needs a \"type\""},
        BrokenCase{
            "EnabledNotABool",
            R"({"objects": [{"name": "A", "components": [{"type": "Holder", "enabled": 1}]}]})",
            "/A: Holder.enabled: expected true or false"},
        BrokenCase{"UnknownKey", R"({"objects": [{"name": "A", "colour": 1}]})",
                   "/A: unknown key \"colour\""},
        BrokenCase{"MissingPrefab",
                   R"({"objects": [{"prefab": "prefabs/none.json", "name": "P"}]})",
                   "/P: prefab 'prefabs/none.json' cannot be read"}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return std::string(i.param.name); });

TEST_F(SceneLoaderTest, APrefabLinkedFromOutsideTheFolderIsRefused) {
    testsupport::TempDir elsewhere;
    writeFile(elsewhere.path() / "box.json", R"({"object": {"name": "Box"}})");
    std::filesystem::create_directories(content.path() / "prefabs");
    // The name "prefabs/box.json" itself stays inside the content folder; only following the link
    // shows that it leaves it. The target exists and holds a usable prefab, so a missing or
    // malformed file cannot be the cause of the refusal.
    std::filesystem::create_symlink(elsewhere.path() / "box.json",
                                    content.path() / "prefabs/box.json");
    std::vector<std::string> errors;
    auto scene = SceneLoader::loadText(
        R"({"objects": [{"prefab": "prefabs/box.json", "name": "P"}]})", "s.json", errors);
    EXPECT_FALSE(scene);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(
        errors[0].find("s.json: /P: prefab 'prefabs/box.json' leads outside the content folder"),
        std::string::npos)
        << errors[0];
}

TEST_F(SceneLoaderTest, RepeatedKeysKeepTheirLastValue) {
    // The second "objects" replaces the first as a whole and is not joined to it, so Gone never
    // appears and one root is left. Within that object the later "name" and "layer" win in the
    // same way.
    world.loadSceneText(R"({"objects": [{"name": "Gone"}],
                            "objects": [{"name": "A", "name": "B", "layer": 1, "layer": 2}]})");
    Scene& s = Scenes::active();
    ASSERT_EQ(s.roots().size(), 1u);
    EXPECT_EQ(s.roots()[0]->name(), "B");
    EXPECT_EQ(s.roots()[0]->layer(), 2);
}

TEST_F(SceneLoaderTest, BadPrefabInstanceInputFailsWithAMessage) {
    // The prefab itself is sound, so the fault in each case below lies in the instance that uses
    // it.
    writeFile(content.path() / "prefabs/box.json", R"({"object": {"name": "Box",
        "components": [{"type": "Holder", "count": 1}], "children": [{"name": "Lid"}]}})");
    // In the last case the instance also has a child whose name is the number 5. The search for
    // "Nope" has to pass that child without reading its name as a text, and the error expected
    // first is the one about the path.
    struct Case {
        const char* name;
        const char* instance;
        const char* message;
    };
    // Each of these once threw out of the loader (a text expected where a number stood).
    const Case cases[] = {
        {"ComponentTypeNotAText", R"({"prefab": "prefabs/box.json", "components": [{"type": 5}]})",
         "/Box: each component needs a \"type\""},
        {"SetPathNotAText",
         R"({"prefab": "prefabs/box.json", "set": [{"path": 5, "component": "Holder", "field": "count", "value": 2}]})",
         "\"set\" path must be a text"},
        {"SetPastAChildNameNotAText",
         R"({"prefab": "prefabs/box.json", "children": [{"name": 5}],
             "set": [{"path": "Nope", "component": "Holder", "field": "count", "value": 2}]})",
         "\"set\" path 'Nope': no child at '/Nope'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        // Wraps the instance as the scene's only object. None of the cases gives a name, so the
        // component error is reported under the prefab's name, "/Box".
        std::string text = std::string(R"({"objects": [)") + c.instance + "]}";
        EXPECT_EQ(SceneLoader::loadText(text, "broken.json", errors), nullptr) << c.name;
        ASSERT_FALSE(errors.empty()) << c.name;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.name << ": " << errors[0];
    }
}

namespace {
// The brackets are balanced, so the text is well-formed and only its depth of 100000 can be the
// ground for refusal. A parser that recursed once per level could run out of stack on it. The
// static string is built on the first call and the returned reference stays valid.
const std::string& deepJson() {
    static const std::string s = std::string(100000, '[') + std::string(100000, ']');
    return s;
}
} // namespace

TEST_F(SceneLoaderTest, DeeplyNestedInputIsRefusedWithAMessage) {
    std::vector<std::string> errors;
    EXPECT_EQ(SceneLoader::loadText(deepJson(), "deep.json", errors), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("nesting deeper than"), std::string::npos);
}

TEST_F(SceneLoaderTest, AsyncLoadReportsProgressHoldsAtGateAndActivates) {
    std::string big = R"({"objects": [)";
    // A thousand objects give the loader enough work to need several frames. The comma goes before
    // each object but the first, as JSON allows none after the last.
    for (int i = 0; i < 1000; ++i) {
        big += (i ? "," : "") + std::string(R"({"name": "O)") + std::to_string(i) +
               R"(", "components": [{"type": "Holder", "count": 1}]})";
    }
    big += "]}";
    writeFile(content.path() / "scenes/big.json", big);
    writeFile(content.path() / "scenes/small.json", R"({"objects": [{"name": "Small"}]})");
    writeFile(
        content.path() / "builds/test.json",
        R"({"scenes": [{"name": "Small", "file": "scenes/small.json"}, {"name": "Big", "file": "scenes/big.json"}]})");
    // The list must be read first, since loading by index or name goes through it. Its order sets
    // the indexes: Small is 0 and Big is 1.
    ASSERT_TRUE(Scenes::loadBuildList("builds/test.json"));
    ASSERT_TRUE(world.engine().loadSceneNow(0));
    EXPECT_EQ(Scenes::activeBuildIndex(), 0);

    AsyncLoad load = Scenes::loadAsync("Big");
    // Closed before the first frame is stepped, so the load cannot activate however quickly it
    // finishes.
    load.setAllowActivation(false);
    std::vector<float> seen;
    for (int i = 0; i < 40; ++i) {
        world.stepFrames(1);
        seen.push_back(load.progress());
    }
    EXPECT_FALSE(load.isDone());
    // With the gate closed a finished load waits at 0.9; the rest is reported only once the scene
    // has been activated.
    EXPECT_FLOAT_EQ(seen.back(), 0.9f);
    EXPECT_EQ(Scenes::active().name(), "Small");
    // Progress rose through several distinct values: the work was spread over frames.
    int distinct = 0;
    // Counts rises rather than values: progress of 0.3, 0.3, 0.6 would add one. Equal neighbours
    // are allowed, a fall is not.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        distinct += seen[i] > seen[i - 1] ? 1 : 0;
        EXPECT_GE(seen[i], seen[i - 1]);
    }
    EXPECT_GE(distinct, 5);
    load.setAllowActivation(true);
    world.stepFrames(1);
    EXPECT_TRUE(load.isDone());
    EXPECT_FLOAT_EQ(load.progress(), 1.0f);
    EXPECT_EQ(Scenes::active().name(), "Big");
    EXPECT_EQ(Scenes::activeBuildIndex(), 1);
    // O999 is the last object in the file, so finding it shows that the load ran through to the
    // end.
    EXPECT_NE(SceneObject::find("O999"), nullptr);
}

TEST_F(SceneLoaderTest, SynchronousLoadTakesEffectAtEndOfFrameAndUnknownNamesFail) {
    writeFile(content.path() / "scenes/a.json", R"({"objects": [{"name": "InA"}]})");
    writeFile(content.path() / "scenes/b.json", R"({"objects": [{"name": "InB"}]})");
    writeFile(
        content.path() / "builds/test.json",
        R"({"scenes": [{"name": "A", "file": "scenes/a.json"}, {"name": "B", "file": "scenes/b.json"}]})");
    ASSERT_TRUE(Scenes::loadBuildList("builds/test.json"));
    ASSERT_TRUE(world.engine().loadSceneNow(0));
    EXPECT_TRUE(Scenes::load("B"));
    // load has already returned true, but the old scene stays in place until the frame ends, so
    // code running in the same frame can still use its objects.
    EXPECT_NE(SceneObject::find("InA"), nullptr);
    world.stepFrames(1);
    EXPECT_NE(SceneObject::find("InB"), nullptr);
    testsupport::LogRecorder log;
    // An unknown name is refused by the return value at once, with the name in the log, and not at
    // the end of the frame.
    EXPECT_FALSE(Scenes::load("Nope"));
    EXPECT_TRUE(log.contains("Nope"));
}

TEST_F(SceneLoaderTest, BuildListStartNamesWhereTheProgramBeginsAndKeepsTheIndexes) {
    // Indexes follow the order in this array: Menu 0, Level 1, Card 2. "start" only picks one of
    // them and does not reorder the list.
    const std::string scenes = R"("scenes": [{"name": "Menu", "file": "scenes/a.json"},
        {"name": "Level", "file": "scenes/b.json"}, {"name": "Card", "file": "scenes/c.json"}])";
    struct Case {
        const char* start; // the "start" member, or null for none
        bool ok;
        int index;
    };
    // Without a "start" the first scene is used. The refused values are an unknown name, a bare
    // number, even though 2 would be a valid index, and "card", because names are compared with
    // their case.
    for (Case c : {Case{nullptr, true, 0}, Case{R"("Card")", true, 2}, Case{R"("Level")", true, 1},
                   Case{R"("Nope")", false, 0}, Case{"2", false, 0}, Case{R"("card")", false, 0}}) {
        SCOPED_TRACE(c.start ? c.start : "no start");
        // The start text carries its own quotes, so R"("Card")" gives {"start": "Card", "scenes":
        // [...]} while "2" stays a JSON number.
        std::string doc = std::string("{") +
                          (c.start ? std::string(R"("start": )") + c.start + ", " : "") + scenes +
                          "}";
        writeFile(content.path() / "builds/start.json", doc);
        // A list read before: a refused one must leave it whole, its start included.
        writeFile(content.path() / "builds/before.json",
                  R"({"start": "B", "scenes": [{"name": "A", "file": "scenes/a.json"},
                      {"name": "B", "file": "scenes/b.json"}]})");
        // This list starts at B, index 1, and not at the default 0, so a refused list that reset
        // the start would be noticed below.
        ASSERT_TRUE(Scenes::loadBuildList("builds/before.json"));
        testsupport::LogRecorder log;
        EXPECT_EQ(Scenes::loadBuildList("builds/start.json"), c.ok);
        if (c.ok) {
            EXPECT_EQ(Scenes::startIndex(), c.index);
            EXPECT_EQ(Scenes::indexOf("Menu"), 0);
            EXPECT_EQ(Scenes::indexOf("Card"), 2);
        } else {
            EXPECT_TRUE(log.contains("builds/start.json: start: must name a scene of the list"));
            EXPECT_EQ(Scenes::startIndex(), 1);
            EXPECT_EQ(Scenes::indexOf("B"), 1);
        }
    }
}

TEST_F(SceneLoaderTest, BuildListRejectsPathsOutsideContent) {
    // The path climbs out with "..", and it is the reading of the list that must fail, before a
    // scene is ever asked for.
    writeFile(content.path() / "builds/bad.json",
              R"({"scenes": [{"name": "X", "file": "../../etc/passwd"}]})");
    testsupport::LogRecorder log;
    EXPECT_FALSE(Scenes::loadBuildList("builds/bad.json"));
    EXPECT_TRUE(log.contains("not a path inside the content folder"));
}
