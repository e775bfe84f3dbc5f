// Vehicle lights and level effects: brake lamps that follow the car's brakes, flare zones,
// the blinking light group, the highlight and the scrolling textures.
#include "level_objects/brake.h"
#include "level_objects/flare_control.h"
#include "level_objects/high_light.h"
#include "level_objects/light_group.h"
#include "level_objects/scroll.h"
#include "menus/data_loader.h"
#include "test_world.h"

#include "platform/input.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/vehicle.h"

#include <gtest/gtest.h>

using namespace carpark;
using platform::Color;
using platform::SceneObject;

namespace {

// Reads the colour from the material the renderer draws with, so the tests see what is displayed
// and not what Brake believes it has set.
Color reflect(const platform::Renderer& r) {
    return r.drawMaterial().colorProperty(Brake::kProperty);
}

class Lights : public ::testing::Test {
  protected:
    // The tests build their objects in code, so they need a scene to create them in.
    Lights() { world.engine().newScene("Lights"); }
    // Fed keys are global state: a key still held when a test stops early would otherwise brake
    // the car of the next one.
    ~Lights() override { platform::Input::reset(); }

    /// A lamp with the shared material name, under parent.
    platform::Renderer& lamp(SceneObject& parent, const char* material) {
        SceneObject& o = SceneObject::create("BrakeLight", &parent);
        auto& r = o.addComponent<platform::Renderer>();
        // The material goes on before Brake is added, so that the lamp has it from the start.
        r.setSharedMaterial(platform::Material::shared(material));
        o.addComponent<Brake>();
        return r;
    }

    testsupport::TestWorld world;
};

TEST_F(Lights, LampsSharingAMaterialLightTogetherAndGoOffWhenDisabled) {
    SceneObject& a = SceneObject::create("ShowroomCarA");
    SceneObject& b = SceneObject::create("ShowroomCarB");
    platform::Renderer& ra = lamp(a, "LampShared");
    platform::Renderer& rb = lamp(b, "LampShared");
    world.stepFrames(1);
    Brake& brake = *ra.object().getComponent<Brake>();
    EXPECT_EQ(reflect(rb), brake.off);
    brake.LightsOn();
    EXPECT_EQ(reflect(rb), brake.On) << "one shared material colours both";
    // Instance is the lamp added last, here B's, even though A's was the one switched on.
    EXPECT_EQ(Brake::Instance.get(), rb.object().getComponent<Brake>());
    // Disabled while lit: without putting the colour back, the lamp would stay bright with nothing
    // left to turn it off.
    brake.setEnabled(false);
    EXPECT_EQ(reflect(ra), brake.off);
}

TEST_F(Lights, ADrivenCarsLampsFollowItsBrakesHoweverItIsDrivenAndLeaveParkedCopiesDark) {
    SceneObject& ground = SceneObject::create("Ground");
    // The box is 1 thick, so a centre at -0.5 puts the ground's surface at y = 0.
    ground.transform().setPosition({0, -0.5f, 0});
    ground.addComponent<platform::BoxCollider>().size = {300, 1, 300};
    SceneObject& car = SceneObject::create("Car");
    car.transform().setPosition({0, 0.7f, 0});
    car.addComponent<platform::RigidBody>();
    car.addComponent<platform::BoxCollider>().size = {1.8f, 0.8f, 4.2f};
    for (const char* name : {"WheelFL", "WheelFR", "WheelRL", "WheelRR"}) {
        SceneObject::create(name, &car);
    }
    auto& cc = car.addComponent<platform::CarController>();
    // The wheels are the car's children 0 to 3 only because they are created before the lamps;
    // adding a lamp earlier would put it among the wheels.
    for (std::size_t i = 0; i < 4; ++i) {
        cc.wheelObjects.emplace_back(car.child(i));
    }
    platform::Renderer& left = lamp(car, "LampOfTheModel");
    platform::Renderer& right = lamp(car, "LampOfTheModel");
    SceneObject& parked = SceneObject::create("Parked");
    // All three lamps name the same material. Unlike the showroom lamps above, those of a driven
    // car must not colour the shared one, or this lamp would light up too.
    platform::Renderer& parkedLamp = lamp(parked, "LampOfTheModel");
    // Time for the car to drop onto its wheels before the first reading.
    world.runFor(0.5);
    const Brake& b = *left.object().getComponent<Brake>();
    EXPECT_EQ(reflect(left), b.off);

    // The keyboard's brake.
    platform::Input::feedKey(platform::Key::Down, true);
    // The key press takes effect through the car's controller, so a few frames are allowed for it
    // to reach the lamps.
    world.stepFrames(6);
    EXPECT_EQ(reflect(left), b.On);
    EXPECT_EQ(reflect(right), b.On);
    EXPECT_EQ(reflect(parkedLamp), b.off) << "a parked copy of the model stays dark";
    platform::Input::feedKey(platform::Key::Down, false);
    world.stepFrames(6);
    EXPECT_EQ(reflect(left), b.off);

    // A driver other than the player (the autopilot, a script).
    cc.playerControlled = false;
    platform::DriveInput in;
    in.brake = 1;
    cc.setInput(in);
    world.stepFrames(6);
    EXPECT_EQ(reflect(right), b.On);
    // A default input has the brake released.
    cc.setInput({});
    world.stepFrames(6);
    EXPECT_EQ(reflect(right), b.off);
}

TEST_F(Lights, FlareZonesSwitchTheCurrentCarsLightsByColliderName) {
    auto carWithLights = [](SceneObject& parent, const char* name) -> SceneObject& {
        SceneObject& car = SceneObject::create(name, &parent);
        SceneObject::create("FrontLights", &car).setActive(false);
        SceneObject::create("BackLights", &car).setActive(false);
        return car;
    };
    SceneObject& cars = SceneObject::create("SelectionObjects");
    SceneObject& first = carWithLights(cars, "First");
    SceneObject& second = carWithLights(cars, "Second");
    // Leaves Second as the active car. It is also at index 1, the value stored for "Vehicle"
    // below.
    first.setActive(false);
    FlareControl& zone = SceneObject::create("Tunnel").addComponent<FlareControl>();
    auto collider = [](const char* name) -> platform::Collider& {
        return SceneObject::create(name).addComponent<platform::BoxCollider>();
    };
    platform::Collider& front = collider("FlareTargetFront");
    platform::Collider& frontEnd = collider("FrontEnd");
    platform::Collider& back = collider("FlareTargetBack");
    platform::Collider& backEnd = collider("BackEnd");
    platform::Collider& other = collider("Cone");

    // In a level: the driven car, chosen by "Vehicle" among the active ones.
    platform::PrefStore::setInt("Vehicle", 1);
    zone.onTriggerStay(front);
    zone.onTriggerStay(back);
    EXPECT_TRUE(second.findChild("FrontLights")->activeSelf());
    EXPECT_TRUE(second.findChild("BackLights")->activeSelf());
    zone.onTriggerStay(other);
    EXPECT_TRUE(second.findChild("FrontLights")->activeSelf()) << "other names change nothing";
    // An end collider puts its lights out on entry, and staying in a target collider lights them
    // again, so the zone keeps no memory of having switched off.
    zone.onTriggerEnter(frontEnd);
    EXPECT_FALSE(second.findChild("FrontLights")->activeSelf());
    zone.onTriggerStay(front);
    EXPECT_TRUE(second.findChild("FrontLights")->activeSelf());
    // Exit from an end collider puts the lights out as entry does, whereas the exit from a target
    // collider below leaves them as they are.
    zone.onTriggerExit(backEnd);
    EXPECT_FALSE(second.findChild("BackLights")->activeSelf());
    zone.onTriggerExit(front);
    EXPECT_TRUE(second.findChild("FrontLights")->activeSelf())
        << "leaving switches nothing on or off";

    // With the career menu's record alive, its displayed car is the one.
    SceneObject& menu = SceneObject::create("Menu");
    DataLoader& d = menu.addComponent<DataLoader>();
    d.Cars = {&first, &second};
    // Index 0 is First, which is inactive and is not the car that "Vehicle" selects, so its lights
    // going on shows that the menu's record takes precedence over the stored choice.
    d.CurrentActiveCarIndex = 0;
    zone.onTriggerStay(back);
    EXPECT_TRUE(first.findChild("BackLights")->activeSelf());
    menu.destroy();
    // The record has to be gone before the cars are, so that the last check meets neither.
    world.stepFrames(1);

    // No record and no career cars: nothing to switch, and nothing breaks.
    cars.destroy();
    world.stepFrames(1);
    EXPECT_EQ(FlareControl::currentCar(), nullptr);
    // The call has no car to act on and must simply return.
    zone.onTriggerStay(front);
}

TEST_F(Lights, TheLightGroupLightsItsLampsInTurnAfterItsDelay) {
    SceneObject& group = SceneObject::create("Barrier");
    for (const char* name : {"Lamp0", "Lamp1", "Lamp2"}) {
        SceneObject::create(name, &group);
    }
    // Gives the group an authored pattern, 110, that no step of the sequence produces, so the
    // first step is plain to see.
    group.child(2)->setActive(false);
    group.addComponent<LightGroup>().waitTime = 2.0f;
    auto lit = [&] {
        std::string s;
        for (std::size_t i = 0; i < 3; ++i) {
            s += group.child(i)->activeSelf() ? '1' : '0';
        }
        return s;
    };
    world.stepFrames(1);
    // Together with the frame before it this is just under the 2 s delay; the next 0.1 s carries
    // it past.
    world.runFor(1.95);
    EXPECT_EQ(lit(), "110") << "authored states until the first step";
    world.runFor(0.1);
    // The first step leaves Lamp1 alone lit, not Lamp0.
    EXPECT_EQ(lit(), "010");
    // Each further 0.4 s moves the light on by one lamp, and after Lamp2 it wraps round to Lamp0.
    world.runFor(0.4);
    EXPECT_EQ(lit(), "001");
    world.runFor(0.4);
    EXPECT_EQ(lit(), "100");
    world.runFor(0.4);
    EXPECT_EQ(lit(), "010");
}

TEST_F(Lights, TheHighlightSwitchesItsImage) {
    SceneObject& o = SceneObject::create("Target");
    auto& image = o.addComponent<platform::Image>();
    auto& h = o.addComponent<HighLight>();
    h.RefrenceImage = &image;
    // Hidden first, since showing an image that is already enabled would prove nothing.
    h.HideEffect();
    EXPECT_FALSE(image.enabled());
    h.ShowEffect();
    EXPECT_TRUE(image.enabled());
}

TEST_F(Lights, ScrollingTexturesStepOnceAFrameAndResetWhenSwitched) {
    SceneObject& arrows = SceneObject::create("Arrows");
    auto& ra = arrows.addComponent<platform::Renderer>();
    auto& scroll = arrows.addComponent<Scroll>();
    scroll.speed = 0.1f;
    SceneObject& banner = SceneObject::create("Banner");
    auto& rb = banner.addComponent<platform::Renderer>();
    auto& finish = banner.addComponent<ScrollFinish>();
    finish.speed = 0.05f;
    world.stepFrames(1);
    EXPECT_FLOAT_EQ(ra.drawMaterial().mainTextureOffset().x, 0.0f);
    // The first frame leaves the offset at 0, so three more at 0.1 each give -0.3: the step is per
    // frame and does not depend on elapsed time.
    world.stepFrames(3);
    EXPECT_NEAR(ra.drawMaterial().mainTextureOffset().x, -0.3f, 1e-5f);
    scroll.setEnabled(false);
    EXPECT_FLOAT_EQ(ra.drawMaterial().mainTextureOffset().x, 0.0f);

    // The banner sweeps 0.9, 0.85, … to the last value above -0.45, pauses a frame, restarts.
    std::vector<float> seen;
    // The offset is read before each step, so seen[0] belongs to the fourth frame. The low point
    // comes 23 entries later, at index 23, and the restart at 25; 32 samples hold both without
    // reaching a second low.
    for (int i = 0; i < 32; ++i) {
        seen.push_back(rb.drawMaterial().mainTextureOffset().x);
        world.stepFrames(1);
    }
    EXPECT_NEAR(seen[0], 0.9f - 3 * 0.05f, 1e-4f); // its fourth frame
    // Returns the first of equal minima, so the index below is the frame that arrives at the low
    // value and the entry after it is the pause.
    auto low = std::min_element(seen.begin(), seen.end());
    EXPECT_NEAR(*low, -0.4f, 1e-4f);
    std::size_t at = static_cast<std::size_t>(low - seen.begin());
    // Guards the two reads past the low point, which would otherwise run off the end if the sweep
    // came out longer.
    ASSERT_LT(at + 2, seen.size());
    EXPECT_FLOAT_EQ(seen[at + 1], seen[at]) << "one frame without a change";
    EXPECT_NEAR(seen[at + 2], 0.9f, 1e-5f);
}

} // namespace
