/*
 * Checks how renderers share materials, how a scene text defines and names them, which camera and
 * light count as main, and how colour names are looked up. A material fetched by name is one
 * object used by its renderers, until a renderer asks for its own through material(), which copies
 * the shared one at that moment. From then on drawMaterial gives the copy, while sharedMaterial
 * still gives the original. Named materials outlive a single test, so the fixture clears them on
 * both sides.
 */
#include "platform/render.h"

#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The world is a member, so it is built before the constructor body and destroyed after the
// destructor body. Shared materials are therefore cleared both times while the world exists.
// Without the clearing, a colour set on a named material in one test could show up in another.
class RenderTest : public ::testing::Test {
  protected:
    RenderTest() {
        registerRenderTypes();
        Material::clearShared();
    }
    ~RenderTest() override { Material::clearShared(); }
    testsupport::TestWorld world{false};
};

TEST_F(RenderTest, SharedChangeReachesEveryRendererButNotAnInstance) {
    auto lamp = Material::shared("BrakeLamp");
    Renderer& a = SceneObject::create("CarA").addComponent<Renderer>();
    Renderer& b = SceneObject::create("CarB").addComponent<Renderer>();
    Renderer& c = SceneObject::create("CarC").addComponent<Renderer>();
    for (Renderer* r : {&a, &b, &c}) {
        r->setSharedMaterial(lamp);
    }
    // This has to come before the change to the shared material below: the copy is taken here, and
    // the test relies on it missing what follows.
    c.material().setColor(Color::blue()); // c paints its own copy

    // The change is made through a, then read through b and by name, which works only if they all
    // lead to the same object.
    a.sharedMaterial()->setColorProperty("_ReflectColor", Color::red());
    EXPECT_EQ(b.drawMaterial().colorProperty("_ReflectColor"), Color::red());
    EXPECT_EQ(Material::shared("BrakeLamp")->colorProperty("_ReflectColor"), Color::red());
    EXPECT_EQ(c.drawMaterial().colorProperty("_ReflectColor"), Color::white())
        << "an instance is a copy taken before the change";
    EXPECT_EQ(c.drawMaterial().color(), Color::blue());
    // c's blue went into its copy, so the shared lamp still has the white it started with.
    EXPECT_EQ(lamp->color(), Color::white());
}

TEST_F(RenderTest, InstanceChangeLeavesSharedAndOtherRenderersAlone) {
    auto body = Material::shared("Body");
    body->setColor(Color::grey());
    body->setColorProperty("_ReflectColor", Color::yellow());
    Renderer& a = SceneObject::create("A").addComponent<Renderer>();
    Renderer& b = SceneObject::create("B").addComponent<Renderer>();
    a.setSharedMaterial(body);
    b.setSharedMaterial(body);

    // Assigning a shared material makes no copy; the first call of material() does. Code that only
    // wants to read should use drawMaterial or sharedMaterial, or the renderer stops following
    // later shared changes.
    EXPECT_FALSE(a.hasInstance());
    Material& mine = a.material();
    EXPECT_EQ(&mine, &a.material()) << "the instance is made once";
    EXPECT_EQ(mine.color(), Color::grey()) << "the instance starts as a copy";
    EXPECT_EQ(mine.colorProperty("_ReflectColor"), Color::yellow());
    // Both a colour and a texture offset are changed, to show that the copy holds its own value
    // for each.
    mine.setColor(Color::black());
    mine.setMainTextureOffset({0.5f, 0});

    EXPECT_EQ(a.drawMaterial().color(), Color::black());
    EXPECT_EQ(body->color(), Color::grey());
    EXPECT_EQ(b.drawMaterial().color(), Color::grey());
    EXPECT_EQ(b.drawMaterial().mainTextureOffset(), (Vec2{}));
    // Having an instance does not replace the shared pointer: a draws black but still names body
    // as its shared material.
    EXPECT_EQ(a.sharedMaterial(), body);

    // Assigning a shared material, even null, drops the instance. Null then falls back to the
    // material named "Default", so the result can be dereferenced.
    a.setSharedMaterial(nullptr);
    EXPECT_FALSE(a.hasInstance());
    EXPECT_EQ(a.sharedMaterial()->name(), "Default");
}

TEST_F(RenderTest, ScenesNameMaterialsAndDefineThem) {
    std::vector<std::string> errors;
    auto scene = SceneLoader::loadText(R"({ "name": "T",
        "materials": { "Asphalt": { "color": [0.2, 0.2, 0.2], "colors": { "_ReflectColor": "#FF0000" },
                                    "texture": "asphalt", "offset": [0.25, 0], "emission": 0.5 } },
        "objects": [ { "name": "Road", "components": [
            { "type": "Renderer", "mesh": "Plane", "material": "Asphalt" } ] },
          { "name": "Kerb", "components": [ { "type": "Renderer", "material": "Asphalt" } ] } ] })",
                                       "t.json", errors);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0]);
    Renderer* road = scene->findPath("/Road")->getComponent<Renderer>();
    Renderer* kerb = scene->findPath("/Kerb")->getComponent<Renderer>();
    EXPECT_EQ(road->mesh, MeshKind::Plane);
    // Compares pointers, not values: two components naming "Asphalt" must get one object, or a
    // later shared change would reach just one of them.
    EXPECT_EQ(road->sharedMaterial(), kerb->sharedMaterial());
    const Material& m = *road->sharedMaterial();
    // The text gives three numbers, and alpha is filled in as 1.
    EXPECT_EQ(m.color(), (Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(m.colorProperty("_ReflectColor"), Color::red());
    EXPECT_EQ(m.mainTexture().name, "asphalt");
    EXPECT_EQ(m.mainTextureOffset(), (Vec2{0.25f, 0}));
    EXPECT_FLOAT_EQ(m.emission(), 0.5f);

    struct Bad {
        const char* json;
        const char* message;
    };
    // Covers an unknown mesh name, a misspelt material key and a colour of the wrong form. The
    // messages name the material and key at fault, such as M.colour, so an author can find the
    // spot.
    const Bad cases[] = {
        {R"({ "name": "T", "objects": [ { "name": "X", "components": [
             { "type": "Renderer", "mesh": "Teapot" } ] } ] })",
         "unknown mesh 'Teapot'"},
        {R"({ "name": "T", "materials": { "M": { "colour": [1, 0, 0] } }, "objects": [] })",
         "M.colour: unknown material key"},
        {R"({ "name": "T", "materials": { "M": { "color": "blue" } }, "objects": [] })", "M.color"},
    };
    for (const Bad& k : cases) {
        // Clears the errors of the case before, so that errors[0] belongs to this one.
        errors.clear();
        EXPECT_FALSE(SceneLoader::loadText(k.json, "bad.json", errors)) << k.json;
        ASSERT_FALSE(errors.empty()) << k.json;
        EXPECT_NE(errors[0].find(k.message), std::string::npos) << errors[0];
    }
}

// Follows the choice as cameras drop out: none gives null, depth 3 wins, an inactive object hands
// over to the lower camera, and a disabled component leaves none again. Both ways of switching off
// must count.
TEST_F(RenderTest, MainCameraIsTheEnabledOneOfHighestDepth) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& low = SceneObject::create("Low").addComponent<Camera>();
    Camera& high = SceneObject::create("High").addComponent<Camera>();
    high.depth = 3;
    EXPECT_EQ(Camera::main(), &high);
    high.object().setActive(false);
    EXPECT_EQ(Camera::main(), &low);
    low.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    Light& sun = SceneObject::create("Sun").addComponent<Light>();
    EXPECT_EQ(Light::main(), &sun);
}

TEST(NamedColor, StandardNamesInAnyCase) {
    const std::pair<const char*, Color> cases[] = {
        {"red", {1, 0, 0, 1}},
        {"green", {0, 1, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"cyan", {0, 1, 1, 1}},
        {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},
        {"Yellow", {1, 0.92f, 0.016f, 1}},
        {"GREY", {0.5f, 0.5f, 0.5f, 1}},
    };
    for (auto [name, expected] : cases) {
        // Made anew for each name, so a lookup that reports success without writing cannot pass on
        // the previous colour.
        Color c = Color::clear();
        EXPECT_TRUE(namedColor(name, c)) << name;
        EXPECT_EQ(c, expected) << name;
    }
    // An unknown name must leave the output alone, which lets a caller put a fallback colour there
    // first.
    Color untouched = Color::red();
    EXPECT_FALSE(namedColor("chartreuse", untouched));
    EXPECT_EQ(untouched, Color::red());
}

} // namespace
