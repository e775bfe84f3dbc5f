// Required fields: declared once in a type's description, reported when empty by the content check.
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
class Base : public Component {
  public:
    // Puts target in Base's own description, so a derived type need not list it again.
    static void describe(TypeBuilder<Base>& t) { t.required("target", &Base::target); }
    Ref<SceneObject> target;
};

class Needy : public Base {
  public:
    // Lists just the fields Needy adds. The fields differ in kind on purpose: an audio clip, a
    // string, a list and a binding each have their own notion of empty. The one given through
    // field instead of required may stay empty.
    static void describe(TypeBuilder<Needy>& t) {
        t.required("clip", &Needy::clip)
            .required("label", &Needy::label)
            .required("list", &Needy::list)
            .required("click", &Needy::click)
            .field("optional", &Needy::optional)
            .handler("Bump", &Needy::Bump);
    }
    AudioClipRef clip;
    std::string label;
    std::vector<Ref<SceneObject>> list;
    Binding click;
    Ref<SceneObject> optional;
    void Bump() {}
};

// Turns a problem into one line of object path and message, kept in the order of arrival, so the
// test can compare the whole report at once.
struct Collect : CheckReport {
    std::vector<std::string> lines;
    void problem(const SceneObject& at, std::string message) override {
        lines.push_back(at.path() + ": " + message);
    }
};

TEST(RequiredFields, EveryEmptyOneIsReportedByObjectPathAndFilledOnesAreNot) {
    testsupport::TestWorld world{false};
    TypeRegistry::registerComponent<Base>("Base");
    // The second template argument ties Needy to Base's description. Without it the check would
    // have no way to reach target, which Needy.describe never mentions.
    TypeRegistry::registerComponent<Needy, Base>("Needy");
    std::vector<std::string> errors;
    auto scene = SceneLoader::loadText(R"({"objects": [
        {"name": "Empty", "children": [{"name": "N", "components": [{"type": "Needy"}]}]},
        {"name": "Full", "components": [{"type": "Needy", "target": "/Full", "clip": "horn",
            "label": "x", "list": ["/Full"], "click": {"target": "/Full", "handler": "Bump"}}]}]})",
                                       "s.json", errors);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0]);
    Collect report;
    for (const auto& root : scene->roots()) {
        std::vector<Needy*> found;
        root->getComponentsInChildren(found, true);
        for (const Needy* n : found) {
            checkFields(*n, report);
        }
    }
    // Comparing whole vectors fixes the order too: Needy's own fields as declared, then the
    // inherited one. It also shows that nothing came from /Full, and that optional, unset on both
    // objects, was not reported.
    EXPECT_EQ(report.lines, (std::vector<std::string>{
                                "/Empty/N: Needy.clip is empty", "/Empty/N: Needy.label is empty",
                                "/Empty/N: Needy.list is empty", "/Empty/N: Needy.click is empty",
                                "/Empty/N: Needy.target is empty"}));
}
} // namespace
