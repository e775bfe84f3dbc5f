// Screenshots of small scenes through the real window, GL drawing and UI drawing, checked pixel
// by pixel. Runs under Xvfb (see CMakeLists.txt).
#include "app/desktop/desktop.h"
#include "app/desktop/mat4.h"
#include "app/level_flow.h"
#include "image_checks.h"
#include "level/gameplay.h"
#include "level/gameplay_new.h"
#include "level_objects/career_gate.h"
#include "level_objects/direction.h"
#include "level_objects/fail_game.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/save_notice.h"
#include "platform/ui.h"
#include "platform/vehicle.h"
#include "prefs/game_settings.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace visual;

struct Shot {
    Image image;
    int exitCode = -1;
};

/// Renders the world's active scene for some frames in a window of the given size, drawn at a
/// quality (see platform::RenderQuality::parse; empty: the renderer's defaults).
Shot shoot(testsupport::TestWorld& world, int width, int height, int frames = 3,
           const std::string& quality = {}) {
    carpark::desktop::DesktopOptions options;
    options.quality = quality;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.sound = false;
    options.screenshot = (world.dataDir().path() / "shot.png").string();
    Shot shot;
    shot.exitCode = carpark::desktop::runDesktop(world.engine(), options);
    std::string error;
    if (shot.exitCode == 0) {
        EXPECT_TRUE(carpark::desktop::loadImage(options.screenshot, shot.image, error)) << error;
        // CARPARK_VISUAL_OUT=DIR keeps each picture for a look, named after its test.
        if (const char* keep = std::getenv("CARPARK_VISUAL_OUT")) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(
                options.screenshot,
                std::filesystem::path(keep) /
                    (std::string(info->test_suite_name()) + "." + info->name() + ".png"),
                std::filesystem::copy_options::overwrite_existing);
        }
    }
    return shot;
}

// A box on a plane, seen from behind and above, lit from the front so that its shadow falls
// towards the camera.
const char* kWorldScene = R"({
  "name": "World",
  "materials": {
    "Ground": { "color": [0.55, 0.55, 0.55] },
    "Red": { "color": [0.9, 0.08, 0.08] },
    "Glow": { "color": [0.1, 0.9, 0.2], "emission": 1 }
  },
  "objects": [
    { "name": "Camera", "position": [0, 4, -10], "rotation": [15, 0, 0],
      "components": [ { "type": "Camera", "background": [0.25, 0.45, 0.95] } ] },
    { "name": "Sun", "rotation": [40, 170, 0],
      "components": [ { "type": "Light", "fogDensity": 0, "ambient": [0.35, 0.35, 0.38] } ] },
    { "name": "Ground", "scale": [60, 1, 60],
      "components": [ { "type": "Renderer", "mesh": "Plane", "material": "Ground" } ] },
    { "name": "Box", "position": [0, 1, 0], "scale": [2, 2, 2],
      "components": [ { "type": "Renderer", "mesh": "Box", "material": "Red" } ] },
    { "name": "Marker", "position": [-6, 1, 4], "scale": [1, 2, 1],
      "components": [ { "type": "Renderer", "mesh": "Cylinder", "material": "Glow", "castShadows": false } ] }
  ]
})";

TEST(WorldShot, BoxStandsOnLitGroundUnderASky) {
    testsupport::TestWorld world;
    world.loadSceneText(kWorldScene);
    Shot shot = shoot(world, 640, 360);
    ASSERT_EQ(shot.exitCode, 0);
    const Image& img = shot.image;
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 360);
    EXPECT_GT(distinctColours(img), 40) << "the picture is (nearly) one colour";

    // Sky: blue at the top, lighter towards the horizon.
    Rgb top = average(img, {0, 0, 640, 12});
    EXPECT_GT(top.b, top.r + 0.2f);
    Rgb lower = average(img, {0, 60, 640, 10});
    EXPECT_GT(lower.r + lower.g, top.r + top.g) << "no gradient towards the horizon";

    // The box is in the middle of the picture, red; its top faces the light, its front does not.
    Rgb front = average(img, {300, 180, 40, 30});
    EXPECT_GT(front.r, front.g + 0.1f) << "no red box at the centre";
    Rgb lit = average(img, {300, 158, 40, 5});
    EXPECT_GT(lit.r, front.r + 0.3f) << "the lit face is no brighter";
    EXPECT_LT(lit.g, 0.3f);
    // Ground is grey on both sides of the box.
    Rgb ground = average(img, {20, 320, 100, 30});
    EXPECT_LT(difference({ground.r, ground.r, ground.r}, ground), 0.08f);
    EXPECT_GT(ground.r, 0.2f);

    // The box's shadow darkens the ground in front of it compared with open ground level with it.
    Rgb shadow = average(img, {305, 250, 30, 12});
    Rgb open = average(img, {60, 250, 30, 12});
    EXPECT_LT(shadow.r + 0.08f, open.r) << "no shadow in front of the box";

    // The emissive marker keeps its own green whatever the light.
    Box left{0, 100, 320, 200};
    EXPECT_GT(shareNear(img, left, {0.1f, 0.9f, 0.2f}, 0.12f), 0.003f);
}

// A level stands on a slab wider than the shadow map rather than on a plane: it is left out of
// the map as a plane is, and must still take the box's shadow and be lit where open.
TEST(WorldShot, GroundSlabTakesShadowsLikeAPlane) {
    std::string scene = kWorldScene;
    const std::string plane = R"("name": "Ground", "scale": [60, 1, 60],
      "components": [ { "type": "Renderer", "mesh": "Plane")";
    const std::string slab = R"("name": "Ground", "position": [0, -0.5, 0], "scale": [220, 1, 220],
      "components": [ { "type": "Renderer", "mesh": "Box")";
    ASSERT_NE(scene.find(plane), std::string::npos);
    scene.replace(scene.find(plane), plane.size(), slab);
    // One engine at a time.
    auto shootScene = [](const std::string& text) {
        testsupport::TestWorld world;
        world.loadSceneText(text);
        return shoot(world, 640, 360);
    };
    Shot onPlane = shootScene(kWorldScene);
    Shot onSlab = shootScene(scene);
    ASSERT_EQ(onPlane.exitCode, 0);
    ASSERT_EQ(onSlab.exitCode, 0);
    Rgb shadow = average(onSlab.image, {305, 250, 30, 12});
    Rgb open = average(onSlab.image, {60, 250, 30, 12});
    EXPECT_LT(shadow.r + 0.08f, open.r) << "no shadow in front of the box on the slab";
    EXPECT_LT(difference(open, average(onPlane.image, {60, 250, 30, 12})), 0.03f)
        << "open ground on the slab is not lit as on the plane";
}

bool project(platform::Vec3 world, int width, int height, int& x, int& y);

// Objects in the air, apart along the light's sideways axis, so that none can shadow another and
// nothing lies under them: every shadow the map could put on them would be a surface shadowing
// itself. A tyre on its side, a ball, a sloping bonnet-like box, a capsule.
const char* kFloatingScene = R"({
  "name": "Floating",
  "materials": {
    "Rubber": { "color": [0.35, 0.35, 0.38] },
    "Paint": { "color": [0.85, 0.2, 0.15] },
    "Chrome": { "color": [0.8, 0.8, 0.85] }
  },
  "objects": [
    { "name": "Camera", "position": [0, 4, -9], "rotation": [8, 0, 0],
      "components": [ { "type": "Camera", "background": [0.25, 0.45, 0.95] } ] },
    { "name": "Sun", "rotation": [50, 0, 0],
      "components": [ { "type": "Light", "fogDensity": 0 } ] },
    { "name": "Tyre", "position": [-4.5, 3, 0], "rotation": [0, 25, 0], "scale": [0.6, 1.8, 1.8],
      "components": [ { "type": "Renderer", "mesh": "Wheel", "material": "Rubber" } ] },
    { "name": "Ball", "position": [-1.5, 3, 0], "scale": [1.8, 1.8, 1.8],
      "components": [ { "type": "Renderer", "mesh": "Sphere", "material": "Chrome" } ] },
    { "name": "Bonnet", "position": [1.5, 3, 0], "rotation": [-12, 30, 4], "scale": [1.8, 0.5, 2.2],
      "components": [ { "type": "Renderer", "mesh": "Box", "material": "Paint" } ] },
    { "name": "Capsule", "position": [4.5, 3, 0], "rotation": [0, 0, 70], "scale": [1, 1, 1],
      "components": [ { "type": "Renderer", "mesh": "Capsule", "material": "Paint" } ] }
  ]
})";

TEST(WorldShot, NoSurfaceShadowsItself) {
    // With nothing to cast a shadow on them, the objects must look the same with shadows on as
    // off, at both filter widths: any difference is acne.
    for (const char* taps : {"1", "4"}) {
        SCOPED_TRACE(std::string("shadow-taps=") + taps);
        testsupport::TestWorld world;
        world.loadSceneText(kFloatingScene);
        Shot lit =
            shoot(world, 640, 360, 3, std::string("aa=off,shadows=2048,shadow-taps=") + taps);
        Shot plain = shoot(world, 640, 360, 3, "aa=off,shadows=off");
        ASSERT_EQ(lit.exitCode, 0);
        ASSERT_EQ(plain.exitCode, 0);
        int object = 0, darker = 0;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                Rgb a = pixelAt(lit.image, x, y), b = pixelAt(plain.image, x, y);
                if (difference(b, {0.25f, 0.45f, 0.95f}) < 0.2f) {
                    continue; // sky
                }
                ++object;
                if (a.r + a.g + a.b + 0.06f < b.r + b.g + b.b) {
                    ++darker;
                }
            }
        }
        ASSERT_GT(object, 20000) << "the objects are not in the picture";
        EXPECT_LT(darker, object / 500)
            << darker << " of " << object << " object pixels are shadowed by their own surface";
    }
}

// A box of a bought pure blue (5, 6, 255) seen from the front and above, lit more on its top
// than on its front: both faces get more light than the paint can show.
const char* kSaturatedScene = R"({
  "name": "Saturated",
  "materials": { "Blue": { "color": [0.0196, 0.0235, 1.0] } },
  "objects": [
    { "name": "Camera", "position": [0, 3.2, -5], "rotation": [28, 0, 0],
      "components": [ { "type": "Camera", "background": [0.9, 0.9, 0.9] } ] },
    { "name": "Sun", "rotation": [53, 0, 0],
      "components": [ { "type": "Light", "fogDensity": 0, "ambient": [0.45, 0.47, 0.52] } ] },
    { "name": "Box", "position": [0, 0, 0], "scale": [2, 1.2, 2],
      "components": [ { "type": "Renderer", "mesh": "Box", "material": "Blue" } ] }
  ]
})";

TEST(WorldShot, SaturatedPaintIsShadedByTheLight) {
    testsupport::TestWorld world;
    world.loadSceneText(kSaturatedScene);
    Shot shot = shoot(world, 640, 360, 3, "aa=off,shadows=off");
    ASSERT_EQ(shot.exitCode, 0);
    int tx = 0, ty = 0, fx = 0, fy = 0;
    ASSERT_TRUE(project({0, 0.6f, 0.3f}, 640, 360, tx, ty));   // the top face's middle
    ASSERT_TRUE(project({0, -0.1f, -1.0f}, 640, 360, fx, fy)); // the front face's middle
    Rgb top = average(shot.image, {tx - 15, ty - 4, 30, 8});
    Rgb front = average(shot.image, {fx - 15, fy - 4, 30, 8});
    EXPECT_LT(std::max(top.r, top.g), 0.15f) << "the top is not blue";
    EXPECT_LT(std::max(front.r, front.g), 0.15f) << "the front is not blue";
    EXPECT_GT(front.b, 0.7f) << "the lit front is dull";
    EXPECT_GT(top.b - front.b, 0.04f)
        << "top " << top.b << " and front " << front.b << " read as one flat blue";
}

// A tilted red box against the sky: smoothing changes the pixels along its edges, a few
// hundred of them, and leaves the rest of the picture as it was.
TEST(WorldShot, SmoothingChangesOnlyTheEdges) {
    const char* scene = R"({
      "name": "Edge",
      "materials": { "Red": { "color": [0.9, 0.05, 0.05] } },
      "objects": [
        { "name": "Camera", "position": [0, 0, -6], "components": [
          { "type": "Camera", "background": [0.1, 0.2, 0.9] } ] },
        { "name": "Sun", "rotation": [20, 0, 0], "components": [ { "type": "Light", "fogDensity": 0 } ] },
        { "name": "Box", "rotation": [0, 0, 30], "scale": [2.5, 2.5, 0.2],
          "components": [ { "type": "Renderer", "mesh": "Box", "material": "Red" } ] } ]
    })";
    testsupport::TestWorld world;
    world.loadSceneText(scene);
    Shot sharp = shoot(world, 320, 180, 3, "aa=off,shadows=off");
    ASSERT_EQ(sharp.exitCode, 0);
    for (const char* quality : {"aa=fxaa,shadows=off", "aa=msaa,shadows=off"}) {
        SCOPED_TRACE(quality);
        Shot smooth = shoot(world, 320, 180, 3, quality);
        ASSERT_EQ(smooth.exitCode, 0);
        int changed = 0;
        for (int y = 0; y < 180; ++y) {
            for (int x = 0; x < 320; ++x) {
                if (difference(pixelAt(sharp.image, x, y), pixelAt(smooth.image, x, y)) > 0.08f) {
                    ++changed;
                }
            }
        }
        // The box's outline is about 4 x 2.9 m across at 6 m: some 600 pixels of edge.
        EXPECT_GT(changed, 150) << "the edges are not smoothed";
        EXPECT_LT(changed, 320 * 180 / 20) << "more than the edges changed";
    }
}

// A view drawn at half the window's resolution is stretched to fill it: the same picture, softer.
TEST(WorldShot, ALowerRenderScaleStillFillsTheWindow) {
    testsupport::TestWorld world;
    world.loadSceneText(kWorldScene);
    Shot full = shoot(world, 640, 360, 3, "aa=off");
    Shot half = shoot(world, 640, 360, 3, "aa=off,scale=0.5");
    ASSERT_EQ(full.exitCode, 0);
    ASSERT_EQ(half.exitCode, 0);
    for (Box b : {Box{0, 0, 640, 60}, Box{300, 180, 40, 30}, Box{20, 320, 100, 30}}) {
        EXPECT_LT(difference(average(full.image, b), average(half.image, b)), 0.05f)
            << "box at " << b.x << "," << b.y;
    }
}

// A car seen from behind: blue body and cabin, four wheels, glowing brake lights, on asphalt
// with a painted bay.
const char* kCarScene = R"({
  "name": "Car",
  "materials": {
    "Asphalt": { "color": [0.3, 0.3, 0.32], "texture": "asphalt" },
    "Bay": { "color": [1, 1, 1], "texture": "bay" },
    "Paint": { "color": [0.1, 0.3, 0.95] },
    "Rim": { "color": [0.8, 0.8, 0.85] },
    "Brake": { "color": [0.4, 0, 0], "emission": 1, "colors": { "_ReflectColor": [1, 0.05, 0.05] } }
  },
  "objects": [
    { "name": "Camera", "position": [0, 4, -7], "rotation": [22, 0, 0],
      "components": [ { "type": "Camera" } ] },
    { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light" } ] },
    { "name": "Ground", "scale": [80, 1, 80],
      "components": [ { "type": "Renderer", "mesh": "Plane", "material": "Asphalt" } ] },
    { "name": "Bay", "position": [0, 0.01, 8], "scale": [3, 1, 5],
      "components": [ { "type": "Renderer", "mesh": "Plane", "material": "Bay" } ] },
    { "name": "Car", "position": [0, 0, 0], "children": [
      { "name": "Body", "position": [0, 0.6, 0], "scale": [1.8, 0.6, 4],
        "components": [ { "type": "Renderer", "material": "Paint" } ] },
      { "name": "Cabin", "position": [0, 1.1, -0.2], "scale": [1.5, 0.5, 2],
        "components": [ { "type": "Renderer", "material": "Paint" } ] },
      { "name": "BrakeL", "position": [-0.65, 0.7, -2.01], "scale": [0.3, 0.15, 0.05],
        "components": [ { "type": "Renderer", "material": "Brake" } ] },
      { "name": "BrakeR", "position": [0.65, 0.7, -2.01], "scale": [0.3, 0.15, 0.05],
        "components": [ { "type": "Renderer", "material": "Brake" } ] },
      { "name": "WheelRL", "position": [-0.95, 0.34, -1.3], "scale": [0.25, 0.68, 0.68],
        "components": [ { "type": "Renderer", "mesh": "Wheel", "material": "Rim" } ] },
      { "name": "WheelRR", "position": [0.95, 0.34, -1.3], "scale": [0.25, 0.68, 0.68],
        "components": [ { "type": "Renderer", "mesh": "Wheel", "material": "Rim" } ] },
      { "name": "WheelFL", "position": [-0.95, 0.34, 1.3], "scale": [0.25, 0.68, 0.68],
        "components": [ { "type": "Renderer", "mesh": "Wheel", "material": "Rim" } ] },
      { "name": "WheelFR", "position": [0.95, 0.34, 1.3], "scale": [0.25, 0.68, 0.68],
        "components": [ { "type": "Renderer", "mesh": "Wheel", "material": "Rim" } ] }
    ] }
  ]
})";

TEST(WorldShot, CarShowsItsPaintWheelsAndBrakeLights) {
    testsupport::TestWorld world;
    world.loadSceneText(kCarScene);
    Shot shot = shoot(world, 640, 360);
    ASSERT_EQ(shot.exitCode, 0);
    const Image& img = shot.image;
    // The car's paint where the car is: the middle of the picture.
    Rgb body = average(img, {290, 195, 60, 25});
    EXPECT_GT(body.b, body.r + 0.4f) << "no blue car at the centre";
    // Brake lights glow red whatever the light, low on the car's back.
    EXPECT_GT(shareNear(img, {270, 235, 100, 15}, {1, 0.05f, 0.05f}, 0.15f), 0.05f)
        << "no brake lights";
    // Dark tyres stick out left and right of the body.
    Rgb tyre{0.07f, 0.07f, 0.08f};
    EXPECT_GT(shareNear(img, {262, 225, 12, 30}, tyre, 0.1f), 0.2f) << "no left tyre";
    EXPECT_GT(shareNear(img, {363, 225, 12, 30}, tyre, 0.1f), 0.2f) << "no right tyre";
    // The bay ahead: blue, with a white outline and P.
    Box bay{285, 128, 70, 30};
    EXPECT_GT(shareNear(img, bay, {1, 1, 1}, 0.2f), 0.08f) << "no white paint on the bay";
    Rgb bayColour = average(img, bay);
    EXPECT_GT(bayColour.b, bayColour.r + 0.15f) << "the bay is not blue";
}

// Background of a scene without a camera: the front end's plain dark clear colour.
const Rgb kNoCamera{0.08f, 0.09f, 0.11f};

const char* kUiScene = R"({
  "name": "Ui",
  "objects": [
    { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "name": "Green", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [100, 100], "sizeDelta": [200, 100] },
        { "type": "Image", "color": [0.1, 0.8, 0.2] } ] },
      { "name": "Panel", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [700, 400], "sizeDelta": [400, 160] },
        { "type": "Image", "color": [1, 1, 1] } ], "children": [
        { "name": "Label", "components": [
          { "type": "Text", "text": "Hello\nWorld", "fontSize": 40, "color": [0, 0, 0],
            "alignment": "MiddleCenter" } ] } ] },
      { "name": "Rounded", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [400, 100], "sizeDelta": [200, 200] },
        { "type": "Image", "color": [0.9, 0.2, 0.1], "cornerRadius": 60 } ] },
      { "name": "Radial", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [700, 100], "sizeDelta": [200, 200] },
        { "type": "Image", "color": [0.2, 0.3, 0.9], "fillMethod": "Radial", "fillAmount": 0.25 } ] },
      { "name": "Half", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [1000, 100], "sizeDelta": [200, 100] },
        { "type": "Image", "color": [0.9, 0.9, 0.1], "fillMethod": "Horizontal", "fillAmount": 0.5 } ] },
      { "name": "Disabled", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [100, 400], "sizeDelta": [200, 100] },
        { "type": "Image", "color": [1, 1, 1] },
        { "type": "Button", "interactable": false } ] },
      { "name": "Hidden", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [400, 400], "sizeDelta": [200, 100] },
        { "type": "CanvasGroup", "alpha": 0 } ], "children": [
        { "name": "Inside", "components": [ { "type": "Image", "color": [1, 0, 1] } ] } ] },
      { "name": "Under", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [100, 580], "sizeDelta": [200, 100] },
        { "type": "Image", "color": [0, 0, 1] } ] }
    ] },
    { "name": "Overlay", "components": [ { "type": "Canvas", "sortOrder": 5 } ], "children": [
      { "name": "Over", "components": [
        { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [150, 600], "sizeDelta": [50, 50] },
        { "type": "Image", "color": [1, 0.5, 0] } ] } ] }
  ]
})";

/// A reference-pixel rect (origin bottom-left, 1280x720) as an image box at a scale.
Box refBox(float x, float y, float w, float h, float scale = 1, int height = 720) {
    return {static_cast<int>(x * scale),
            static_cast<int>(static_cast<float>(height) - (y + h) * scale),
            static_cast<int>(w * scale), static_cast<int>(h * scale)};
}
Box inset(Box b, int by) {
    return {b.x + by, b.y + by, b.width - 2 * by, b.height - 2 * by};
}

TEST(UiShot, ElementsLandInTheirRectsWithTheirLooks) {
    testsupport::TestWorld world;
    world.loadSceneText(kUiScene);
    Shot shot = shoot(world, 1280, 720);
    ASSERT_EQ(shot.exitCode, 0);
    const Image& img = shot.image;

    Box green = refBox(100, 100, 200, 100);
    EXPECT_GT(shareNear(img, inset(green, 2), {0.1f, 0.8f, 0.2f}, 0.03f), 0.99f);
    EXPECT_GT(shareNear(img, {green.x - 6, green.y, 4, green.height}, kNoCamera, 0.03f), 0.99f)
        << "the image spills out of its rect";

    // The text is black ink on the white panel, inside it, centred, on two lines.
    Box panel = refBox(700, 400, 400, 160);
    Box ink = inkBounds(img, panel, {1, 1, 1}, 0.5f);
    ASSERT_GT(ink.width, 0) << "no text drawn on the panel";
    EXPECT_GE(ink.x, panel.x + 100);
    EXPECT_LE(ink.x + ink.width, panel.x + panel.width - 100);
    EXPECT_NEAR(ink.x + ink.width / 2.0, panel.x + panel.width / 2.0, 8);
    EXPECT_NEAR(ink.y + ink.height / 2.0, panel.y + panel.height / 2.0, 10);
    EXPECT_GT(ink.height, 70) << "expected two lines of 40 px text";
    // The gap between the lines: a row across the middle of the ink holds (almost) no ink.
    Box gap = inkBounds(img, {ink.x, ink.y + ink.height / 2 - 1, ink.width, 3}, {1, 1, 1}, 0.5f);
    EXPECT_LT(gap.width, ink.width / 2);

    // Rounded corners: the corner pixel is background, the middle is filled.
    Box rounded = refBox(400, 100, 200, 200);
    EXPECT_LT(difference(pixelAt(img, rounded.x + 3, rounded.y + 3), kNoCamera), 0.05f);
    EXPECT_LT(difference(pixelAt(img, rounded.x + 100, rounded.y + 100), {0.9f, 0.2f, 0.1f}),
              0.03f);
    EXPECT_LT(difference(pixelAt(img, rounded.x + 100, rounded.y + 3), {0.9f, 0.2f, 0.1f}), 0.03f);

    // A radial fill of a quarter, from the bottom clockwise: the lower left quarter only.
    Box radial = refBox(700, 100, 200, 200);
    Rgb blue{0.2f, 0.3f, 0.9f};
    EXPECT_GT(shareNear(img, {radial.x + 10, radial.y + 110, 80, 80}, blue, 0.05f), 0.95f);
    EXPECT_LT(shareNear(img, {radial.x + 110, radial.y + 10, 80, 80}, blue, 0.05f), 0.01f);
    EXPECT_LT(shareNear(img, {radial.x + 110, radial.y + 110, 80, 80}, blue, 0.05f), 0.01f);

    // Half a horizontal fill: the left half.
    Box half = refBox(1000, 100, 200, 100);
    Rgb yellow{0.9f, 0.9f, 0.1f};
    EXPECT_GT(shareNear(img, {half.x + 4, half.y + 4, 90, 92}, yellow, 0.03f), 0.99f);
    EXPECT_LT(shareNear(img, {half.x + 106, half.y + 4, 90, 92}, yellow, 0.03f), 0.01f);

    // A disabled button shows its disabled colour: half-transparent grey over the dark clear.
    Rgb disabled = average(img, inset(refBox(100, 400, 200, 100), 4));
    Rgb expected{0.6f * 0.5f + kNoCamera.r * 0.5f, 0.6f * 0.5f + kNoCamera.g * 0.5f,
                 0.6f * 0.5f + kNoCamera.b * 0.5f};
    EXPECT_LT(difference(disabled, expected), 0.03f);

    // A canvas group at alpha 0 hides its children.
    EXPECT_GT(shareNear(img, inset(refBox(400, 400, 200, 100), 2), kNoCamera, 0.03f), 0.99f);

    // The canvas of higher sort order draws on top.
    EXPECT_LT(difference(average(img, inset(refBox(150, 600, 50, 50), 3)), {1, 0.5f, 0}), 0.03f);
    EXPECT_LT(difference(average(img, inset(refBox(220, 600, 50, 50), 3)), {0, 0, 1}), 0.03f);
}

TEST(UiShot, TextIsLaidOutOnceWhileItStaysTheSame) {
    testsupport::TestWorld world;
    world.loadSceneText(kUiScene);
    carpark::desktop::DesktopStats stats;
    carpark::desktop::DesktopOptions options;
    options.width = 640;
    options.height = 360;
    options.frames = 40;
    options.sound = false;
    options.stats = &stats;
    options.screenshot = (world.dataDir().path() / "shot.png").string();
    ASSERT_EQ(carpark::desktop::runDesktop(world.engine(), options), 0);
    int texts = 0;
    for (const auto& root : world.engine().activeScene().roots()) {
        std::vector<platform::Text*> found;
        root->getComponentsInChildren(found, false);
        texts += static_cast<int>(found.size());
    }
    ASSERT_GT(texts, 0);
    EXPECT_EQ(stats.frames, 40);
    EXPECT_GT(stats.textLayouts, 0u);
    EXPECT_LE(stats.textLayouts, static_cast<std::uint64_t>(texts))
        << "texts laid out again in frames where nothing about them changed";
}

/// Sets a new text every frame: a digit every third frame, a wide row of eights between, so
/// that each digit is laid out where a wide text was.
class FlickeringText : public platform::Component {
  public:
    int frames = 0;
    void onFrame() override {
        ++frames;
        if (auto* t = platform::SceneObject::find("Counter")->getComponent<platform::Text>()) {
            t->text = frames % 3 != 0 ? std::string(8, '8') + std::to_string(frames)
                                      : std::to_string((frames / 3) % 10);
        }
    }
};

TEST(UiShot, ATextChangingEveryFrameShowsOnlyItsLatestValue) {
    // Layouts no longer drawn lend their storage to new ones: a wide text's glyphs must not
    // show through the short one laid out in its place.
    testsupport::TestWorld world;
    world.loadSceneText(R"({ "name": "Hud", "objects": [ { "name": "Canvas",
      "components": [ { "type": "Canvas" } ], "children": [ { "name": "Counter",
      "components": [ { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
                        "pivot": [0, 0], "anchoredPosition": [100, 300], "sizeDelta": [600, 100] },
                      { "type": "Text", "text": "1", "fontSize": 60 } ] } ] } ] })");
    auto& flicker = platform::SceneObject::find("Canvas")->addComponent<FlickeringText>();
    Shot shot = shoot(world, 1280, 720, 9);
    ASSERT_EQ(shot.exitCode, 0);
    ASSERT_EQ(flicker.frames % 3, 0) << "the run must end on the short text";
    // The rect spans x 100-700 and y 320-420 from the top; "1" is narrow, ten eights are not.
    Box ink = inkBounds(shot.image, {100, 320, 600, 100}, kNoCamera, 0.3f);
    EXPECT_GT(ink.width, 5) << "no text drawn";
    EXPECT_LT(ink.width, 80) << "glyphs of the wide text show beside the short one";
}

TEST(UiShot, LayoutScalesWithTheWindowHeight) {
    testsupport::TestWorld world;
    world.loadSceneText(kUiScene);
    Shot shot = shoot(world, 640, 360);
    ASSERT_EQ(shot.exitCode, 0);
    Box green = refBox(100, 100, 200, 100, 0.5f, 360);
    EXPECT_GT(shareNear(shot.image, inset(green, 2), {0.1f, 0.8f, 0.2f}, 0.03f), 0.99f);
    Box ink = inkBounds(shot.image, refBox(700, 400, 400, 160, 0.5f, 360), {1, 1, 1}, 0.5f);
    EXPECT_GT(ink.height, 30);
    EXPECT_LT(ink.height, 60);
}

TEST(UiShot, AHeldButtonShowsItsPressedColourAndAnotherItsNormalOne) {
    testsupport::TestWorld world;
    world.loadSceneText(R"({ "name": "Buttons", "objects": [
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Held", "components": [
          { "type": "UiRect", "sizeDelta": [300, 160] },
          { "type": "Image", "color": [1, 1, 1] },
          { "type": "Button", "normalColor": [0, 1, 0], "pressedColor": [1, 0, 0] } ] },
        { "name": "Idle", "components": [
          { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
            "anchoredPosition": [40, 40], "sizeDelta": [200, 100] },
          { "type": "Image", "color": [1, 1, 1] },
          { "type": "Button", "normalColor": [0, 1, 0], "pressedColor": [1, 0, 0] } ] } ] } ] })");
    // The pointer goes down in the middle of the window and stays down.
    platform::Input::feedMouseMove({320, 180});
    platform::Input::feedMouseButton(0, true);
    Shot shot = shoot(world, 640, 360);
    auto* held = platform::SceneObject::find("Held")->getComponent<platform::Button>();
    EXPECT_TRUE(held->isPressed())
        << "the UI did not take the press; mouse at " << platform::Input::mousePosition().x << ","
        << platform::Input::mousePosition().y << " down " << platform::Input::mouseButton(0)
        << " screen " << platform::Input::screenSize().x;
    platform::Input::reset();
    ASSERT_EQ(shot.exitCode, 0);
    EXPECT_LT(difference(average(shot.image, {300, 165, 40, 30}), {1, 0, 0}), 0.05f)
        << "the held button does not look pressed";
    EXPECT_LT(difference(average(shot.image, {25, 300, 60, 30}), {0, 1, 0}), 0.05f)
        << "the idle button does not show its normal colour";
}

/// Draws immediate-mode GUI each frame.
class GuiProbe : public platform::Component {
  public:
    void onGui() override {
        platform::Gui::label({50, 40, 300, 40}, "Lap 1");
        platform::Gui::button({50, 120, 200, 60}, "Go");
    }
};

TEST(GuiShot, LabelsAndButtonsDrawFromTheTopLeft) {
    testsupport::TestWorld world;
    world.loadSceneText(R"({ "name": "Gui", "objects": [ { "name": "Probe" } ] })");
    platform::SceneObject::find("Probe")->addComponent<GuiProbe>();
    Shot shot = shoot(world, 640, 360);
    ASSERT_EQ(shot.exitCode, 0);
    Box label = inkBounds(shot.image, {50, 40, 300, 40}, kNoCamera, 0.3f);
    EXPECT_GT(label.width, 20) << "no label text";
    EXPECT_GT(shareNear(shot.image, {0, 0, 640, 30}, kNoCamera, 0.03f), 0.99f);
    Rgb face = average(shot.image, {60, 125, 20, 10});
    EXPECT_GT(difference(face, kNoCamera), 0.1f) << "no button face";
}

// The save notice follows the focus ring's rule: the ring shows once the keyboard or a
// controller has moved the focus and goes when a pointer goes down. After an arrow key the ring
// goes round the notice, which Enter closes, and comes back to the button once it is closed;
// after a mouse click, neither the notice nor the button has one.
TEST(GuiShot, TheSaveNoticeHasTheFocusRingOnlyAfterKeyOrPadNavigation) {
    struct Case {
        const char* name;
        bool clickAfterwards; // the mouse takes over after the arrow key
    };
    for (const Case& c : {Case{"keyboard", false}, Case{"mouse", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::TestWorld world;
        world.loadSceneText(R"({ "name": "Page", "objects": [
          { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
            { "name": "Ok", "components": [
              { "type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                "anchoredPosition": [40, 40], "sizeDelta": [200, 100] },
              { "type": "Image", "color": [0.2, 0.5, 0.9] },
              { "type": "Button" } ] } ] } ] })");
        world.stepFrames(1);
        platform::Input::feedKey(platform::Key::Down, true);
        world.stepFrames(1);
        platform::Input::feedKey(platform::Key::Down, false);
        world.stepFrames(1);
        ASSERT_EQ(platform::UiSystem::current()->focusedObject(),
                  platform::SceneObject::find("Ok"));
        if (c.clickAfterwards) {
            // On the empty page, away from the button.
            platform::Input::feedMouseMove({640, 300});
            platform::Input::feedMouseButton(0, true);
            world.stepFrames(1);
            platform::Input::feedMouseButton(0, false);
            world.stepFrames(1);
        }
        const bool ring = !c.clickAfterwards;
        const Rgb gold{1.0f, 0.82f, 0.2f};
        // Strips just outside the top edges: the notice's (190..1090 from 72 down, at
        // 1280x720) and the button's (40..240 from 580 down).
        const Box aboveNotice{300, 68, 600, 3};
        const Box aboveButton{60, 576, 160, 3};

        platform::SaveNotice::show("Your progress could not be saved");
        Shot shot = shoot(world, 1280, 720);
        ASSERT_EQ(shot.exitCode, 0);
        ASSERT_TRUE(platform::SaveNotice::showing());
        const float onNotice = shareNear(shot.image, aboveNotice, gold, 0.08f);
        if (ring) {
            EXPECT_GT(onNotice, 0.9f) << "no ring round the notice";
        } else {
            EXPECT_LT(onNotice, 0.05f) << "a ring round the notice for a mouse player";
        }
        EXPECT_LT(shareNear(shot.image, aboveButton, gold, 0.08f), 0.05f)
            << "the button under the notice shows a ring";

        platform::Input::feedKey(platform::Key::Enter, true);
        world.stepFrames(1);
        platform::Input::feedKey(platform::Key::Enter, false);
        EXPECT_FALSE(platform::SaveNotice::showing()) << "Enter did not close the notice";
        shot = shoot(world, 1280, 720);
        ASSERT_EQ(shot.exitCode, 0);
        EXPECT_LT(shareNear(shot.image, aboveNotice, gold, 0.08f), 0.05f);
        const float onButton = shareNear(shot.image, aboveButton, gold, 0.08f);
        if (ring) {
            EXPECT_EQ(platform::UiSystem::current()->focusedObject(),
                      platform::SceneObject::find("Ok"));
            EXPECT_GT(onButton, 0.9f) << "the ring is not back";
        } else {
            EXPECT_LT(onButton, 0.05f) << "a ring on the button for a mouse player";
        }
        platform::Input::reset();
    }
}

TEST(Screenshot, AnUnwritableFileFailsTheRun) {
    testsupport::TestWorld world;
    testsupport::LogRecorder log;
    world.loadSceneText(R"({ "name": "Empty", "objects": [] })");
    carpark::desktop::DesktopOptions options;
    options.width = 320;
    options.height = 180;
    options.frames = 1;
    options.sound = false;
    options.screenshot = (world.dataDir().path() / "no" / "such" / "dir" / "shot.png").string();
    EXPECT_EQ(carpark::desktop::runDesktop(world.engine(), options), 1);
    EXPECT_TRUE(log.contains("screenshot"));
}

TEST(Window, LeavesTheComposeSettingAsItFoundIt) {
    // The window's start-up points X at an empty compose table; programs the game starts later
    // must see the player's own setting, or none when there was none.
    testsupport::TestWorld world;
    world.loadSceneText(R"({ "name": "Empty", "objects": [] })");
    for (const char* setting : {"/home/player/.XCompose", static_cast<const char*>(nullptr)}) {
        if (setting) {
            setenv("XCOMPOSEFILE", setting, 1);
        } else {
            unsetenv("XCOMPOSEFILE");
        }
        ASSERT_EQ(shoot(world, 160, 90, 1).exitCode, 0);
        const char* after = std::getenv("XCOMPOSEFILE");
        if (setting) {
            EXPECT_STREQ(after, setting);
        } else {
            EXPECT_EQ(after, nullptr) << after;
        }
    }
}

TEST(SampleScene, ShowsMoreThanOneColour) {
    testsupport::TestWorld world;
    std::vector<std::string> errors;
    auto loaded = platform::SceneLoader::loadFile("scenes/sample.json", "Sample", -1, errors);
    ASSERT_TRUE(loaded) << (errors.empty() ? "" : errors.front());
    world.engine().activateScene(std::move(loaded));
    Shot shot = shoot(world, 640, 360, 5);
    ASSERT_EQ(shot.exitCode, 0);
    EXPECT_GT(distinctColours(shot.image), 20)
        << "the sample scene draws as one colour: has it a Camera and objects with Renderers?";
}

} // namespace

namespace {

/// Where a world point lands in a picture of the main camera (pixels from the top-left).
bool project(platform::Vec3 world, int width, int height, int& x, int& y) {
    platform::Camera* cam = platform::Camera::main();
    if (!cam) {
        return false;
    }
    using carpark::desktop::Mat4;
    Mat4 viewProj =
        Mat4::perspective(cam->fieldOfView, static_cast<float>(width) / static_cast<float>(height),
                          cam->nearClip, cam->farClip) *
        Mat4::view(cam->transform().position(), cam->transform().rotation());
    platform::Vec3 ndc = viewProj.project(world);
    x = static_cast<int>((ndc.x + 1) / 2 * static_cast<float>(width));
    y = static_cast<int>((1 - ndc.y) / 2 * static_cast<float>(height));
    return ndc.z > -1 && ndc.z < 1 && x >= 0 && x < width && y >= 0 && y < height;
}

/// A colour scaled so its strongest channel is 1: lighting changes brightness, not this.
Rgb hue(Rgb c) {
    float m = std::max({c.r, c.g, c.b, 1e-3f});
    return {c.r / m, c.g / m, c.b / m};
}

TEST(LevelShot, ThePlayerCarShowsInItsPaintWhereItStands) {
    testsupport::TestWorld world;
    platform::PrefStore::setInt("Difficulty", 1);
    platform::PrefStore::setInt("CurrentLevel_Easy", 1);
    platform::PrefStore::commit();
    ASSERT_TRUE(
        platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds" / "difficulty.json"));
    int index = platform::Scenes::indexOf("GamePlay");
    ASSERT_GE(index, 0);
    ASSERT_TRUE(world.engine().loadSceneNow(index));
    Shot shot = shoot(world, 1280, 720, 60);
    ASSERT_EQ(shot.exitCode, 0);
    EXPECT_GT(distinctColours(shot.image), 200);

    // The largest renderer of the first active player car is its body.
    platform::CarController* car = nullptr;
    for (const auto& root : world.engine().activeScene().roots()) {
        std::vector<platform::CarController*> cars;
        root->getComponentsInChildren(cars, false);
        for (auto* c : cars) {
            if (!car && c->isActiveAndEnabled() && c->playerControlled) {
                car = c;
            }
        }
    }
    ASSERT_TRUE(car) << "no active player car in the level";
    std::vector<platform::Renderer*> parts;
    car->object().getComponentsInChildren(parts, false);
    platform::Renderer* body = nullptr;
    float biggest = 0;
    for (auto* r : parts) {
        platform::Vec3 s = r->transform().lossyScale();
        float volume = std::fabs(s.x * s.y * s.z);
        if (r->isActiveAndEnabled() && r->mesh == platform::MeshKind::Box && volume > biggest) {
            biggest = volume;
            body = r;
        }
    }
    ASSERT_TRUE(body) << "the player car has no box body";
    int x = 0, y = 0;
    // The chase camera sees the car's back: aim at the upper part of the body's rear face,
    // clear of the cabin above it and the lights and plate below.
    platform::Vec3 rear = body->transform().transformPoint({0, 0.3f, -0.5f});
    ASSERT_TRUE(project(rear, 1280, 720, x, y)) << "the car is off screen";
    platform::Color paint = body->drawMaterial().color();
    Rgb seen = average(shot.image, {x - 3, y - 2, 7, 5});
    EXPECT_LT(difference(hue(seen), hue({paint.r, paint.g, paint.b})), 0.3f)
        << "at " << x << "," << y << " the picture shows " << seen.r << " " << seen.g << " "
        << seen.b << ", the paint is " << paint.r << " " << paint.g << " " << paint.b;
}

// The gold rims bought and chosen in the showroom, seen from beside the level's car: the rear
// wheel's disc shows gold, not the silver every car starts with.
TEST(LevelShot, ThePlayerCarWearsTheRimsChosenInTheShowroom) {
    testsupport::TestWorld world;
    platform::PrefStore::setInt("Difficulty", 1);
    platform::PrefStore::setInt("CurrentLevel_Easy", 1);
    platform::PrefStore::setInt("r1", 1);
    platform::PrefStore::setInt("SelectedRim", 1);
    platform::PrefStore::commit();
    ASSERT_TRUE(
        platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds" / "difficulty.json"));
    ASSERT_TRUE(world.engine().loadSceneNow(platform::Scenes::indexOf("GamePlay")));
    world.engine().runFrames(2);
    platform::SceneObject* car = world.engine().activeScene().findPath("/Cars/Car1");
    ASSERT_TRUE(car && car->activeInHierarchy()) << "the level does not show car 1";
    // The left rear disc of a rim set.
    auto rimOf = [&](const char* set) {
        platform::SceneObject* rims = car->findChild("Rims");
        platform::SceneObject* s = rims ? rims->findChild(set) : nullptr;
        return s ? s->findChild("RimRL") : nullptr;
    };
    platform::SceneObject* rim = rimOf("RimSet1");
    ASSERT_TRUE(rim && rim->activeInHierarchy()) << "the gold set is not fitted";

    // The chase view sees the car from behind; a camera put beside it sees the left rear wheel.
    platform::SceneObject* eye = world.engine().activeScene().findPath("/MainCamera");
    ASSERT_NE(eye, nullptr);
    for (const auto& c : eye->components()) {
        if (!dynamic_cast<platform::Camera*>(c.get())) {
            c->setEnabled(false); // the chase and look-back views would move it back
        }
    }
    const platform::Vec3 hub = rim->transform().position();
    const platform::Quat carTurn = car->transform().rotation();
    eye->transform().setPosition(hub + carTurn * platform::Vec3{-4.0f, 0.3f, 0.0f});
    eye->transform().setRotation(carTurn * platform::Quat::fromEuler({4, 90, 0}));
    Shot shot = shoot(world, 1280, 720, 3);
    ASSERT_EQ(shot.exitCode, 0);

    int x = 0, y = 0;
    ASSERT_TRUE(project(hub + carTurn * platform::Vec3{-0.05f, 0, 0}, 1280, 720, x, y))
        << "the wheel is off screen";
    const Rgb seen = average(shot.image, {x - 4, y - 4, 9, 9});
    auto colourOf = [&](const char* set) {
        platform::Color c = rimOf(set)->getComponent<platform::Renderer>()->drawMaterial().color();
        return hue({c.r, c.g, c.b});
    };
    const Rgb gold = colourOf("RimSet1");
    const Rgb silver = colourOf("RimSet0");
    EXPECT_LT(difference(hue(seen), gold), 0.25f) << "at " << x << "," << y << " the picture shows "
                                                  << seen.r << " " << seen.g << " " << seen.b;
    EXPECT_GT(difference(hue(seen), silver), 0.25f) << "the wheel still shows the silver rim";
}

// The career level scene (build index 1) as the career menus leave it, shot after setup.
class CareerLevelShot : public ::testing::Test {
  protected:
    void SetUp() override {
        carpark::GamePlay::instance.reset();
        carpark::FailGame::count = false;
        ASSERT_TRUE(
            platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds" / "career.json"));
    }
    void open(bool tutorialWatched) {
        if (tutorialWatched) {
            platform::PrefStore::setString("Tutorial", "Watch");
        }
        platform::PrefStore::commit();
        ASSERT_TRUE(world.engine().loadSceneNow(1));
        world.stepFrames(2);
        ASSERT_TRUE(carpark::GamePlay::instance);
    }
    platform::SceneObject* find(std::string_view path) {
        return world.engine().activeScene().findPath(path);
    }
    /// Keeps the picture in docs/screenshots when CARPARK_SCREENSHOTS=DIR is set.
    void keep(const std::string& name) {
        if (const char* dir = std::getenv("CARPARK_SCREENSHOTS")) {
            std::filesystem::copy_file(world.dataDir().path() / "shot.png",
                                       std::filesystem::path(dir) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    testsupport::TestWorld world;
};

constexpr Rgb kPanelLight{0.14f, 0.17f, 0.23f};
constexpr Rgb kGreen{0.18f, 0.72f, 0.36f};
constexpr Rgb kOrange{0.96f, 0.55f, 0.12f};
constexpr Rgb kSignBlue{0.2f, 0.48f, 0.9f};
constexpr Rgb kGold{1.0f, 0.8f, 0.2f};

TEST_F(CareerLevelShot, TutorialTypesItsIntroAtTheStart) {
    open(false);
    Shot shot = shoot(world, 1280, 720, 90);
    ASSERT_EQ(shot.exitCode, 0);
    keep("career_tutorial");
    // The intro panel in the middle, its green READY button, and typed text on it.
    EXPECT_GT(shareNear(shot.image, {260, 220, 760, 40}, kPanelLight, 0.06f), 0.5f);
    EXPECT_GT(shareNear(shot.image, {510, 418, 260, 44}, kGreen, 0.12f), 0.6f);
    Box typed = inkBounds(shot.image, {250, 260, 780, 110}, kPanelLight, 0.2f);
    EXPECT_GT(typed.width, 80);
}

TEST_F(CareerLevelShot, MidRouteShowsTheArrowAndTheSign) {
    open(true);
    auto& game = *carpark::GamePlay::instance;
    platform::SceneObject* level = game.activeLevel();
    ASSERT_TRUE(level);
    // Past the first gate, with the next sign on the HUD, as a player driving would be.
    platform::SceneObject& car = *game.activecar;
    level->findChild("Gate1")->getComponent<carpark::CareerGate>()->onTriggerEnter(
        *car.getComponent<platform::Collider>());
    platform::SceneObject* gate2 = level->findChild("Gate2");
    car.transform().setPosition(gate2->transform().position() + platform::Vec3{0, 0, -2});
    car.getComponent<platform::RigidBody>()->syncFromTransform();
    auto* sign = level->findPath("Signs")->child(1)->getComponent<carpark::Direction>();
    sign->Activate(find("/HUD/Directions/Right"));
    Shot shot = shoot(world, 1280, 720, 150); // the chase camera catches up with the car
    ASSERT_EQ(shot.exitCode, 0);
    keep("career_route");
    EXPECT_GT(shareNear(shot.image, {500, 145, 280, 50}, kSignBlue, 0.12f), 0.5f);
    EXPECT_GT(distinctColours(shot.image), 150);
    // The arrow rides below the view's centre, in the gates' marker yellow.
    int x = 0, y = 0;
    ASSERT_TRUE(
        project(find("/MainCamera/WaypointArrow")->transform().position(), 1280, 720, x, y));
    EXPECT_GT(shareNear(shot.image, {x - 30, y - 12, 60, 24}, {1.0f, 0.88f, 0.3f}, 0.25f), 0.25f)
        << "at " << x << "," << y;
}

TEST_F(CareerLevelShot, CrashShowsTheContinuePanelWithItsCountdown) {
    open(true);
    carpark::FailGame::count = true;
    world.stepFrames(2);
    Shot shot = shoot(world, 1280, 720, 20);
    ASSERT_EQ(shot.exitCode, 0);
    keep("career_continue");
    EXPECT_GT(shareNear(shot.image, {420, 400, 440, 50}, kOrange, 0.12f), 0.6f);
    // The countdown, gold on the box beside the title; nothing of the HUD drawn over the box.
    EXPECT_GT(shareNear(shot.image, {350, 260, 110, 70}, kGold, 0.2f), 0.08f);
    EXPECT_GT(shareNear(shot.image, {340, 240, 600, 20}, kPanelLight, 0.06f), 0.9f);
}

TEST_F(CareerLevelShot, FinishedParkShowsTheCompletePanel) {
    open(true);
    carpark::GamePlay::instance->ParkFinished();
    Shot shot = shoot(world, 1280, 720, 20);
    ASSERT_EQ(shot.exitCode, 0);
    keep("career_complete");
    // The green NEXT LEVEL button under the results, on a box the HUD does not draw over; the
    // wallet at the end of the subtitle's line; the first of the results' stars lit.
    EXPECT_GT(shareNear(shot.image, {480, 367, 320, 36}, kGreen, 0.12f), 0.6f);
    EXPECT_GT(shareNear(shot.image, {340, 59, 600, 14}, kPanelLight, 0.06f), 0.9f);
    EXPECT_GT(shareNear(shot.image, {790, 160, 64, 32}, kGold, 0.2f), 0.1f);
    EXPECT_GT(shareNear(shot.image, {566, 195, 36, 36}, kGold, 0.2f), 0.2f);
}

} // namespace

namespace {

// The best attempt's ghost in a later attempt: Easy 3 parked once by its autopilot, then begun
// again with the car standing at the start while the ghost drives ahead, drawn see-through:
// neither the ground behind it nor the solid paint of the car it copies.
TEST(LevelShot, TheGhostOfTheBestAttemptDrivesAheadSeeThrough) {
    testsupport::TestWorld world;
    carpark::prefs::GameSettings settings = carpark::prefs::settings();
    settings.controlsHelpSeen = true;
    carpark::prefs::setSettings(settings);
    platform::PrefStore::setInt("Difficulty", 1);
    platform::PrefStore::setInt("CurrentLevel_Easy", 3);
    platform::PrefStore::setInt("TutHand", 1);
    platform::PrefStore::commit();
    ASSERT_TRUE(
        platform::Scenes::loadBuildList(testsupport::contentRoot() / "builds" / "difficulty.json"));
    const int index = platform::Scenes::indexOf("GamePlay");
    ASSERT_TRUE(world.engine().loadSceneNow(index));
    world.stepFrames(2);
    auto find = [&](std::string_view path) { return world.engine().activeScene().findPath(path); };
    platform::SceneObject* level = find("/EasyLevels/Level3");
    ASSERT_NE(level, nullptr);
    ASSERT_NE(carpark::app::startAutopilot(*level, *carpark::GameplayNew::instance->activecar),
              nullptr);
    for (int i = 0; i < 6000 && !find("/HUD/CompletePanel")->activeInHierarchy(); ++i) {
        world.stepFrames(1);
    }
    ASSERT_TRUE(find("/HUD/CompletePanel")->activeInHierarchy());

    carpark::GameplayNew::instance->Replay();
    world.stepFrames(2);
    world.runFor(2.5);
    platform::SceneObject* ghost = find("/GhostCar");
    ASSERT_NE(ghost, nullptr) << "no ghost in the second attempt";
    Shot shot = shoot(world, 1280, 720, 3);
    ASSERT_EQ(shot.exitCode, 0);
    if (const char* dir = std::getenv("CARPARK_SCREENSHOTS")) {
        std::filesystem::copy_file(world.dataDir().path() / "shot.png",
                                   std::filesystem::path(dir) / "level_ghost.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The ghost's body: its largest box, seen on its roof-side face.
    std::vector<platform::Renderer*> parts;
    ghost->getComponentsInChildren(parts, false);
    platform::Renderer* body = nullptr;
    float biggest = 0;
    for (auto* r : parts) {
        platform::Vec3 s = r->transform().lossyScale();
        float volume = std::fabs(s.x * s.y * s.z);
        if (r->mesh == platform::MeshKind::Box && volume > biggest) {
            biggest = volume;
            body = r;
        }
    }
    ASSERT_TRUE(body);
    int x = 0, y = 0;
    ASSERT_TRUE(project(body->transform().transformPoint({0, 0.3f, -0.5f}), 1280, 720, x, y))
        << "the ghost is off screen";
    const Rgb seen = average(shot.image, {x - 3, y - 2, 7, 5});
    const Rgb ground = average(shot.image, {x - 3, y + 60, 7, 5});
    const platform::Color paint = body->drawMaterial().color();
    EXPECT_LT(paint.a, 1.0f);
    EXPECT_GT(difference(seen, ground), 0.05f)
        << "at " << x << "," << y << " the ghost does not show over the ground";
    EXPECT_GT(difference(hue(seen), hue({paint.r, paint.g, paint.b})), 0.05f)
        << "at " << x << "," << y << " the ghost is drawn solid";
    EXPECT_LT(difference(hue(seen), hue({paint.r, paint.g, paint.b})),
              difference(hue(ground), hue({paint.r, paint.g, paint.b})))
        << "at " << x << "," << y << " the ghost's paint does not show through";
}

} // namespace
