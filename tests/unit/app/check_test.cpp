/*
 * Runs the content checker in process against folders of JSON content and compares its exit code
 * and printed lines with what is expected. Shipped content must come out clean; a table of small
 * edits then damages a fresh copy of it, one edit per test, and the report has to name the damaged
 * object by path and reason on a single line. Further tests build tiny scenes from JSON text, or
 * edit files as plain text where a parsed value could not hold the mistake. The flow is the same
 * throughout: prepare a folder completely, call check on it, then search the captured text.
 */
#include "app/check.h"
#include "prefs/settings.h"

#include "test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Result {
    int code = 0;
    std::string output;
};

// Sets only the command and the content folder and leaves the other options at their defaults. The
// report goes to a string stream, so tests can search it and print it when an expectation fails.
Result check(const fs::path& content) {
    carpark::Settings::unloadInstance(); // each check reads its own content, as a new run does
    carpark::app::Options options;
    options.command = "check";
    options.content = content;
    std::ostringstream out;
    Result r;
    r.code = carpark::app::runCheck(options, out);
    r.output = out.str();
    return r;
}

// A file that is missing or malformed makes the parser throw, which fails the running test at once
// instead of letting it go on with an empty value.
json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// The stream closes when the function returns, so the file is complete before a check reads it. A
// json object holds a key only once, so a file with repeated keys cannot be made through here.
void writeJson(const fs::path& file, const json& j) {
    std::ofstream out(file, std::ios::trunc);
    out << j.dump(1);
}

/// The object at a path of names ("/EasyLevels/Level2") in a scene file's object list.
json& objectAt(json& scene, const std::string& path) {
    // The walk keeps two pointers: the list to search next and the object last found. For
    // "/EasyLevels/Level2" it finds EasyLevels in the scene's objects, moves to its children and
    // finds Level2 there.
    json* list = &scene["objects"];
    json* found = nullptr;
    // Dropping the leading slash keeps the first name from being empty. The path must therefore
    // start with a slash and hold at least one name.
    std::stringstream parts(path.substr(1));
    for (std::string name; std::getline(parts, name, '/');) {
        found = nullptr;
        // The first sibling with the name wins, so a later one with the same name cannot be
        // reached by path.
        for (json& o : *list) {
            if (o.value("name", "") == name) {
                found = &o;
                break;
            }
        }
        // Throwing turns a mistyped path, or an object renamed in the content, into a failed test
        // that names the path.
        if (!found) {
            throw std::runtime_error("no object " + path + " in the scene");
        }
        // at(), not [], so that a leaf keeps having no "children" key.
        if (found->contains("children")) {
            list = &found->at("children");
        } else {
            // A leaf has nothing to search, so the walk goes on with a shared empty array. Any
            // further name in the path then finds no match and throws; nothing is ever added to
            // this array.
            static json none = json::array();
            list = &none;
        }
    }
    // The reference points into the scene itself, so assigning through it edits the scene. Adding
    // to or erasing from an array that holds the object can leave the reference dangling.
    return *found;
}

// Returns the first component of the type, as a reference into the object, so callers change
// fields in place.
json& componentOf(json& object, const std::string& type) {
    for (json& c : object["components"]) {
        if (c["type"] == type) {
            return c;
        }
    }
    throw std::runtime_error("no component " + type);
}

void removeComponent(json& object, const std::string& type) {
    json& list = object["components"];
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)["type"] == type) {
            // Erasing invalidates the iterator, so the function has to leave the loop at once.
            // Only the first component of the type goes.
            list.erase(it);
            return;
        }
    }
    // Without this a case with nothing to remove would go on to check undamaged content.
    throw std::runtime_error("no component " + type);
}

/// A copy of the shipped content that one case breaks.
class BrokenContent {
  public:
    // The member folder is constructed before this body runs, so root() can be used here. The copy
    // creates the "content" folder and fills it with the whole tree, which leaves the shipped
    // files untouched by the edits.
    BrokenContent() { fs::copy(testsupport::contentRoot(), root(), fs::copy_options::recursive); }
    fs::path root() const { return m_dir.path() / "content"; }
    /// Edits one scene file (relative to the content folder) in place.
    void edit(const std::string& file, const std::function<void(json&, const fs::path&)>& fn) {
        // Read, change, write back. If the callback throws, the file keeps its old text. The
        // callback also gets the copy's root, so that it can read other files, as the gate case
        // does with a prefab.
        json scene = readJson(root() / file);
        fn(scene, root());
        writeJson(root() / file, scene);
    }

  private:
    testsupport::TempDir m_dir;
};

// One row of the table. The name becomes part of a test name, so it must be unique and made of
// letters, digits or underscores. The file is the one edited, which need not be the one reported:
// raising TotalLevels in Resources/Settings.json is expected to show up against
// scenes/career_menu.json.
struct BreakCase {
    const char* name;
    const char* file;
    std::function<void(json&, const fs::path&)> breakIt;
    // Fragments that one line of the output must hold together.
    std::vector<std::string> expected;
};

// The list is built on the first call and kept, so the test count, the test names and the test
// bodies index the same rows.
const std::vector<BreakCase>& breakCases() {
    static const std::vector<BreakCase> cases{
        {"GateWithoutItsSecondVisual",
         "scenes/gameplay.json",
         [](json& scene, const fs::path& content) {
             // Unfold the prefab instance so that this one gate alone loses child 1.
             json& gate = objectAt(scene, "/EasyLevels/Level2/Gates/Gate3");
             // The scene entry only refers to a prefab file. Reading that file's object gives a
             // private copy, while the file itself stays intact for other users.
             json unfolded = readJson(content / gate["prefab"].get<std::string>())["object"];
             // These three come from the scene entry, so the unfolded gate keeps its place and is
             // still found at the path ending in Gate3.
             for (const char* key : {"name", "position", "rotation"}) {
                 unfolded[key] = gate[key];
             }
             // Indexes count from 0, so this removes the second child, the one the expected text
             // calls "child 1".
             unfolded["children"].erase(1);
             gate = unfolded;
         },
         {"scenes/gameplay.json: /EasyLevels/Level2/Gates/Gate3: ", "child 1"}},
        {"ObstacleTaggedInTheWrongCase",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // Only the spelling of the tag changes. The expected fragment includes the quotes, so
             // the report has to show the tag as written.
             objectAt(scene, "/HardLevels/Level1/Obstacles/Cone3")["tag"] = "enemy";
         },
         {"scenes/gameplay.json: /HardLevels/Level1/Obstacles/Cone3: ", "\"enemy\""}},
        {"LevelRootWithoutLevelStat",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             removeComponent(objectAt(scene, "/HardLevels/Level4"), "LevelStat");
         },
         {"scenes/gameplay.json: /HardLevels/Level4: ", "no LevelStat"}},
        {"MissingStartPoint",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) { objectAt(scene, "/EasyStarts")["children"].erase(8); },
         {"scenes/gameplay.json: /EasyStarts: ", "8 start points for 9 Easy levels"}},
        {"MoreGatesRequiredThanTheLevelHas",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // Three gates are more than this level holds, so the required count can never be
             // reached and the report says the bay never opens.
             componentOf(objectAt(scene, "/EasyLevels/Level1"), "LevelStat")["chkpoint"] = 3;
         },
         {"scenes/gameplay.json: /EasyLevels/Level1: ", "bay never opens"}},
        {"LevelWithoutBay",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             json& level = objectAt(scene, "/EasyLevels/Level5");
             json& children = level["children"];
             // The loop must stop after the erase, which invalidates the iterator. If no child is
             // called Bay, nothing throws here; the test then fails because the expected line is
             // absent.
             for (auto it = children.begin(); it != children.end(); ++it) {
                 if ((*it)["name"] == "Bay") {
                     children.erase(it);
                     break;
                 }
             }
         },
         {"scenes/gameplay.json: /EasyLevels/Level5: ", "no Parking"}},
        {"BindingToAMissingHandler",
         "scenes/main_menu.json",
         [](json& scene, const fs::path&) {
             // Only the handler of the first binding is misspelled; its other fields stay as they
             // were, so the fault lies in the handler name alone.
             componentOf(objectAt(scene, "/Canvas/MainPanel/PlayButton"),
                         "Button")["onClick"][0]["handler"] = "Plya";
         },
         {"main_menu.json", "/Canvas/MainPanel/PlayButton", "Plya"}},
        {"LevelMarkLeftEmpty",
         "scenes/main_menu.json",
         [](json& scene, const fs::path&) {
             // The key stays and its value becomes null, which the report has to describe as an
             // empty field, written as component type, dot, field name.
             componentOf(objectAt(scene, "/MenuController"), "LevelSelection")["l17"] = nullptr;
         },
         {"scenes/main_menu.json: /MenuController: ", "LevelSelection.l17 is empty"}},
        {"ControllerSoundLeftEmpty",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             componentOf(objectAt(scene, "/GameManager"), "GameplayNew")["CollectSFX"] = nullptr;
         },
         {"scenes/gameplay.json: /GameManager: ", "GameplayNew.CollectSFX is empty"}},
        {"PanelAuthoredActive",
         "scenes/main_menu.json",
         [](json& scene, const fs::path&) {
             objectAt(scene, "/Canvas/ModePanel")["active"] = true;
         },
         {"scenes/main_menu.json: /Canvas/ModePanel: ", "modeselection is active"}},
        {"PaintSwatchesMissing",
         "scenes/main_menu.json",
         [](json& scene, const fs::path&) {
             // Erasing index 4 takes the fifth child and leaves the four swatches that the
             // expected text counts.
             objectAt(scene, "/Canvas/CarPanel/Paint/ColorSet_Car3")["children"].erase(4);
         },
         {"scenes/main_menu.json: /Canvas/CarPanel/Paint/ColorSet_Car3: ", "4 paint swatches"}},
        {"CareerButtonBoundInTheSceneAndInCode",
         "scenes/career_menu.json",
         [](json& scene, const fs::path&) {
             // The menu behaviour placed by hand as well as added by the bootstrap.
             objectAt(scene, "/UI_Manager")["components"].push_back({{"type", "MainBehaviours"}});
             // Each inner pair starts with a string, so the json library turns these braces into
             // one object with three keys. It is appended, so bindings already on the button stay.
             componentOf(objectAt(scene, "/UI/MainMenu/Play"), "Button")["onClick"].push_back(
                 {{"target", "/UI_Manager"}, {"component", "MainBehaviours"}, {"handler", "Play"}});
         },
         {"scenes/career_menu.json: /UI/MainMenu/Play: ", "binds Play in the scene"}},
        {"CareerModeNamedAfterAnotherKey",
         "scenes/career_menu.json",
         [](json& scene, const fs::path&) {
             // The rename changes the object's path, so the mode list is pointed at the new path
             // as well. Otherwise the entry would refer to a missing object and not to one with a
             // clashing name.
             objectAt(scene, "/UI/ModeSelection/Endless")["name"] = "Coins";
             componentOf(objectAt(scene, "/MenuSystems"), "ModesSystem")["Modes"][0] =
                 "/UI/ModeSelection/Coins";
         },
         {"scenes/career_menu.json: /UI/ModeSelection/Coins: ", "another preference key"}},
        {"CareerQuitButtonThatIsNoButton",
         "scenes/career_menu.json",
         [](json& scene, const fs::path&) {
             // The object itself stays as a child of the panel and loses only its Button, so the
             // case covers a child of the wrong kind and not an absent one.
             removeComponent(objectAt(scene, "/UI/ExitMenu/Yes"), "Button");
         },
         {"scenes/career_menu.json: /UI/ExitMenu/Yes: ", "quit panel child 1"}},
        {"CareerLevelCountAboveTheLayout",
         "Resources/Settings.json",
         [](json& settings, const fs::path&) { settings["TotalLevels"] = 16; },
         {"scenes/career_menu.json: /UI_Manager: ", "Settings.TotalLevels is 16"}},
        {"TwoScenesWithOneName",
         "builds/difficulty.json",
         [](json& list, const fs::path&) { list["scenes"][2]["name"] = list["scenes"][1]["name"]; },
         {"builds/difficulty.json: scenes[2]: the name \"MainMenu\" is taken by scenes[1]"}},
        {"IgnoredLayerOutOfRange",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // These pairs start with numbers, so they become an array of two arrays. The first
             // pair is within 0..31 and the second holds 32, which is why the report must point at
             // ignore[1].
             scene["physics"]["ignore"] = {{8, 9}, {8, 32}};
         },
         {"scenes/gameplay.json: physics: ignore[1]: ", "0..31"}},
        {"NoGateBeforeTheBay",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // Zero is a case of its own beside the -1 below: both have to be reported with their
             // value.
             componentOf(objectAt(scene, "/EasyLevels/Level3"), "LevelStat")["chkpoint"] = 0;
         },
         {"scenes/gameplay.json: /EasyLevels/Level3: ", "LevelStat.chkpoint is 0"}},
        {"NegativeGateCount",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             componentOf(objectAt(scene, "/HardLevels/Level2"), "LevelStat")["chkpoint"] = -1;
         },
         {"scenes/gameplay.json: /HardLevels/Level2: ", "LevelStat.chkpoint is -1"}},
        {"ZeroMass",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // The outer braces make an array, the next an object and the innermost its key and
             // value pairs. The crate is appended at the top level, so its path is just "/Crate".
             scene["objects"].push_back(
                 {{"name", "Crate"}, {"components", {{{"type", "RigidBody"}, {"mass", 0}}}}});
         },
         {"scenes/gameplay.json: /Crate: RigidBody.mass is 0; it must be above 0"}},
        {"NegativeMass",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             scene["objects"].push_back(
                 {{"name", "Crate"}, {"components", {{{"type", "RigidBody"}, {"mass", -5}}}}});
         },
         {"scenes/gameplay.json: /Crate: RigidBody.mass is -5"}},
        {"ZeroScale",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // One zero among the three axes is enough to be reported.
             scene["objects"].push_back({{"name", "Flat"}, {"scale", {1, 0, 1}}});
         },
         {"scenes/gameplay.json: /Flat: scale has a 0"}},
        {"ZeroWheelRadius",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // A wheel radius of exactly 0 is already wrong, as the expected text asks for a value
             // above 0.
             scene["objects"].push_back(
                 {{"name", "Kart"},
                  {"components", {{{"type", "CarController"}, {"wheelRadius", 0}}}}});
         },
         {"scenes/gameplay.json: /Kart: CarController.wheelRadius is 0; it must be above 0"}},
        {"NegativeColliderRadius",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // The rule here is looser than for the wheel: the expected text forbids only negative
             // values.
             scene["objects"].push_back(
                 {{"name", "Ball"},
                  {"components", {{{"type", "SphereCollider"}, {"radius", -0.5}}}}});
         },
         {"scenes/gameplay.json: /Ball: SphereCollider.radius is -0.5; it must not be negative"}},
        {"AdvertThatNeverEnds",
         "Resources/ads.json",
         [](json& ads, const fs::path&) { ads["showSeconds"] = 1e9; },
         {"Resources/ads.json: showSeconds: ", "never end"}},
        {"StarPrecisionAboveOne",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             componentOf(objectAt(scene, "/EasyLevels/Level2"), "LevelStars")["precision3"] = 1.5;
         },
         {"scenes/gameplay.json: /EasyLevels/Level2: ", "LevelStars: precision 1.5"}},
        {"ThirdStarEasierThanTheSecond",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // maxHits3 is an upper limit, so a larger number is easier to meet. Allowing 2 hits
             // makes the third star ask less than the second.
             componentOf(objectAt(scene, "/HardLevels/Level4"), "LevelStars")["maxHits3"] = 2;
         },
         {"scenes/gameplay.json: /HardLevels/Level4: ", "third star asks less than the second"}},
        {"StarTimeBeyondTheLimit",
         "scenes/gameplay.json",
         [](json& scene, const fs::path&) {
             // Both times are raised, in rising order, so the third star still asks more than the
             // second and the complaint about 999 is one about the limit.
             json& stars = componentOf(objectAt(scene, "/EasyLevels/Level1"), "LevelStars");
             stars["timeLeft2"] = 998;
             stars["timeLeft3"] = 999;
         },
         {"scenes/gameplay.json: /EasyLevels/Level1: ", "asks for 999 s left"}},
        {"CareerStarTimeBeyondTheLimit",
         "scenes/career_level.json",
         [](json& scene, const fs::path&) {
             // The same two values in a career level, to show that the time limit is applied to
             // that scene too.
             json& stars = componentOf(objectAt(scene, "/Levels/Level5"), "LevelStars");
             stars["timeLeft2"] = 998;
             stars["timeLeft3"] = 999;
         },
         {"scenes/career_level.json: /Levels/Level5: ", "asks for 999 s left"}},
        {"SplashTargetMissingFromTheBuildList",
         "builds/difficulty.json",
         [](json& list, const fs::path&) { list["scenes"][1]["name"] = "Menu"; },
         {"scenes/splash.json: /Splash: ", "\"MainMenu\""}},
    };
    return cases;
}

// The parameter is an index into breakCases(), not the case itself.
class ContentCheckBreaks : public ::testing::TestWithParam<std::size_t> {};

} // namespace

// This is the baseline for the broken cases, which start from copies of the same content. If it
// fails, their reports may hold unrelated problems too.
TEST(ContentCheck, ShippedContentChecksClean) {
    Result r = check(testsupport::contentRoot());
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("content ok"), std::string::npos) << r.output;
}

TEST_P(ContentCheckBreaks, NamesTheBrokenObjectByItsPath) {
    const BreakCase& c = breakCases()[GetParam()];
    BrokenContent content;
    content.edit(c.file, c.breakIt);
    Result r = check(content.root());
    EXPECT_EQ(r.code, 1) << r.output;
    std::stringstream lines(r.output);
    bool found = false;
    // Looks for one line that holds every fragment. A path on one line and its reason on another
    // do not count, since the report must tie the two together.
    for (std::string line; std::getline(lines, line) && !found;) {
        // Starting from true means an empty fragment list would match the first line, so a row
        // needs at least one fragment.
        bool all = true;
        for (const std::string& fragment : c.expected) {
            all = all && line.find(fragment) != std::string::npos;
        }
        found = all;
    }
    EXPECT_TRUE(found) << "no line with every expected fragment in:\n" << r.output;
    // The closing summary must be there, but its number is left open, because one edit may upset
    // more than one rule.
    EXPECT_NE(r.output.find("problem(s)"), std::string::npos) << r.output;
}

// The range excludes its end, so the indexes run from 0 to the last row and a new row becomes a
// test without further changes here.
INSTANTIATE_TEST_SUITE_P(Cases, ContentCheckBreaks,
                         ::testing::Range<std::size_t>(0, breakCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                             return std::string(breakCases()[param.param].name);
                         });

TEST(ContentCheck, ReportsEachProblemOnce) {
    // Five cars share the scan for obstacles; one wrongly tagged cone is still one line.
    BrokenContent content;
    content.edit("scenes/gameplay.json", [](json& scene, const fs::path&) {
        objectAt(scene, "/HardLevels/Level1/Obstacles/Cone3")["tag"] = "ENEMY";
    });
    Result r = check(content.root());
    std::size_t first = r.output.find("/HardLevels/Level1/Obstacles/Cone3:");
    // This has to stop the test: npos plus 1 wraps round to 0, and the next search would mean
    // nothing.
    ASSERT_NE(first, std::string::npos) << r.output;
    // Searching from one past the first hit finds any second mention of the cone.
    EXPECT_EQ(r.output.find("/HardLevels/Level1/Obstacles/Cone3:", first + 1), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\"ENEMY\""), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("1 problem(s)"), std::string::npos) << r.output;
}

// Finding nothing to check must count as a failure, or a mistyped folder would pass with exit code
// 0.
TEST(ContentCheck, AFolderWithoutBuildListsIsNotClean) {
    testsupport::TempDir empty;
    Result r = check(empty.path());
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("no build list"), std::string::npos) << r.output;
}

namespace {
// A one-scene career build: a sign trigger, the arrow and its level container.
Result checkCareerScene(const std::string& objects) {
    // The folder is needed only until check returns, as the result carries its own copy of the
    // text.
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "builds");
    fs::create_directories(dir.path() / "scenes");
    // The build list and the scene file give the same scene name, and the file path is relative to
    // the content folder.
    writeJson(dir.path() / "builds/career.json",
              json::parse(R"({"scenes": [{"name": "Level", "file": "scenes/level.json"}]})"));
    writeJson(dir.path() / "scenes/level.json",
              json{{"name", "Level"}, {"objects", json::parse(objects)}});
    return check(dir.path());
}

// Kept as text so that tests can join it into an object list. It must start with its opening
// brace, because one test inserts a key right after it.
const char* const kSignPanel = R"({"name": "Signs", "tag": "Directions", "children": [
    {"name": "Left"}, {"name": "Right"}, {"name": "Straight"}, {"name": "Petrol"},
    {"name": "Parking"}, {"name": "Fuel"}, {"name": "Wash"}, {"name": "WashWarning"}]})";
// A trigger whose name, TurnLeft, is accepted as a sign; the failing test sets Noticeboard against
// it.
const char* const kSign = R"({"name": "TurnLeft", "components": [
    {"type": "BoxCollider", "isTrigger": true}, {"type": "Direction"}]})";
} // namespace

TEST(ContentCheck, CareerSignsAndArrowFindTheirObjects) {
    // Holds what the look-ups need: an active tagged panel, an object named WaypointArrow apart
    // from the component of that type on Guide, and a level with a child.
    std::string good = std::string("[") + kSignPanel + "," + kSign + R"(,
        {"name": "WaypointArrow"},
        {"name": "Guide", "components": [{"type": "WaypointArrow"}]},
        {"name": "Levels", "children": [{"name": "L1", "children": [{"name": "Target"}]}]}])";
    Result r = checkCareerScene(good);
    EXPECT_EQ(r.code, 0) << r.output;
}

TEST(ContentCheck, CareerLookUpsOfInactiveOrMissingObjectsAreReported) {
    // The panel is there but inactive, so findWithTag at start misses it; Levels lacks a target.
    std::string panel = kSignPanel;
    // Index 1 is just after the opening brace, and the inserted text ends in a comma, so the
    // result is still valid JSON.
    panel.insert(1, R"("active": false, )");
    std::string broken = "[" + panel + "," + kSign + R"(,
        {"name": "Noticeboard", "components": [{"type": "BoxCollider", "isTrigger": true},
                                               {"type": "Direction"}]},
        {"name": "Guide", "components": [{"type": "WaypointArrow"}]},
        {"name": "Levels", "children": [{"name": "L1"}]}])";
    Result r = checkCareerScene(broken);
    EXPECT_EQ(r.code, 1);
    // Four separate faults in one scene, so the checker has to go on after the first one it finds.
    for (const char* line :
         {"scenes/level.json: /TurnLeft: no active object tagged \"Directions\"",
          "scenes/level.json: /Noticeboard: the trigger's name \"Noticeboard\" names no sign",
          "scenes/level.json: /Guide: no active object named \"WaypointArrow\"",
          "scenes/level.json: /Levels/L1: level 1 has no child 0"}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    }
}

// JSON keeps the last of two equal keys without a word; content never means that.
TEST(ContentCheck, KeysWrittenTwiceAreReportedByObjectPath) {
    BrokenContent content;
    const fs::path scene = content.root() / "scenes/gameplay.json";
    std::string text;
    {
        // The inner block closes the reader before the same file is opened for writing.
        std::ifstream in(scene);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // This matches the file's exact text, spacing included. The assertion below stops the test if
    // the file is ever laid out differently.
    const std::string type = "\"type\": \"GameplayNew\"";
    std::size_t at = text.find(type);
    ASSERT_NE(at, std::string::npos);
    // The component already has a CollectSFX, so adding another just before its type gives the
    // same object that key twice.
    text.insert(at, "\"CollectSFX\": \"horn\", ");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // check starts.
    std::ofstream(scene, std::ios::trunc) << text;
    Result r = check(content.root());
    EXPECT_EQ(r.code, 1);
    // The report gives the object's path first and then, in brackets, the position inside that
    // object.
    EXPECT_NE(r.output.find("scenes/gameplay.json: /GameManager (/components/"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("the key \"CollectSFX\" is written twice; only the last one counts"),
              std::string::npos)
        << r.output;
}

// The settings record is read the same way, and the same slip is reported there too.
TEST(ContentCheck, SettingsKeysWrittenTwiceAreReportedByObjectPath) {
    BrokenContent content;
    const fs::path settings = content.root() / "Resources/Settings.json";
    std::string text;
    {
        std::ifstream in(settings);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The insertion at index 1 lands in the top-level object only if the file starts with its
    // brace, with no space or byte order mark before it.
    ASSERT_EQ(text.front(), '{');
    text.insert(1, "\"UseTime\": false, \"TotalLevels\": 14, ");
    std::ofstream(settings, std::ios::trunc) << text;
    Result r = check(content.root());
    EXPECT_EQ(r.code, 1);
    for (const char* key : {"UseTime", "TotalLevels"}) {
        EXPECT_NE(r.output.find("Resources/Settings.json: Settings: the key \"" + std::string(key) +
                                "\" is written twice; only the last one counts"),
                  std::string::npos)
            << r.output;
    }
    // Two repeated keys must give exactly two problems, so neither hides the other or is counted
    // again.
    EXPECT_NE(r.output.find("2 problem(s)"), std::string::npos) << r.output;
}
