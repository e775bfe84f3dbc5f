/*
 * Runs paint handlers of the colour manager and checks three effects: the paint name stored under
 * the car's key, the colour of that car's renderer, and the status text. PaintScene adds the
 * manager to the shared car page, and the rows of kPaints each get a fresh scene. The first step
 * starts the components, and the start repaints from stored names, so a test of the start must
 * write its values before that step and the others step first.
 */
#include "garage/car_color_select_manager.h"
#include "store_fixture.h"

#include "platform/pref_store.h"

#include <gtest/gtest.h>

namespace {

using carpark::CarColorSelectManager;
using garagetest::StoreScene;
using platform::Color;
using platform::PrefStore;

struct PaintScene : StoreScene {
    CarColorSelectManager* manager = nullptr;
    PaintScene() {
        auto& o = platform::SceneObject::create("Paints", page);
        manager = &o.addComponent<CarColorSelectManager>();
        manager->car1 = cars[0];
        manager->car2 = cars[1];
        manager->car3 = cars[2];
        manager->car4 = cars[3];
        manager->car5 = cars[4];
    }
    // carNo runs from 1 to 5 while paint is indexed from 0, so car 4 reads paint[3]. There is no
    // range check.
    Color colorOf(int carNo) const {
        return paint[static_cast<std::size_t>(carNo - 1)]->drawMaterial().color();
    }
};

struct PaintCase {
    // A pointer to member lets each row name its handler before any manager exists; the loop binds
    // it to the current scene's manager.
    void (CarColorSelectManager::*handler)();
    int carNo;
    const char* stored;
    Color color;
    const char* status;
};

const PaintCase kPaints[] = {
    {&CarColorSelectManager::car1_color_green, 1, "green", Color::green(), "Free"},
    {&CarColorSelectManager::car1_color_blue, 1, "blue", Color::blue(), "Purchased"},
    {&CarColorSelectManager::car2_color_red, 2, "red", Color::red(), "Purchased"},
    {&CarColorSelectManager::car4_color_cyan, 4, "cyan", Color::cyan(), "Purchased"},
    // White paints white; the stored value stays "white".
    {&CarColorSelectManager::car5_color_white, 5, "white", Color::white(), "Purchased"},
};

TEST(CarColorSelectManager, ASwatchPaintsItsCarStoresThePaintAndSetsTheStatus) {
    for (const PaintCase& c : kPaints) {
        PaintScene s;
        s.step();
        // Start from a colour no paint has, so the white case shows a change.
        for (platform::Renderer* r : s.paint) {
            // material() gives each renderer its own copy, so ShowroomPaint stays white, as the
            // last check of the loop expects.
            r->material().setColor(Color::grey());
        }
        SCOPED_TRACE(c.stored);
        (s.manager->*c.handler)();
        EXPECT_EQ(PrefStore::getString("car" + std::to_string(c.carNo) + "_color"), c.stored);
        EXPECT_EQ(s.colorOf(c.carNo), c.color);
        EXPECT_EQ(s.colorStatus->text, c.status);
        // Only that car's renderer changes, though all five share one material.
        for (int other = 1; other <= 5; ++other) {
            if (other != c.carNo) {
                EXPECT_EQ(s.colorOf(other), Color::grey()) << other;
            }
        }
        EXPECT_EQ(platform::Material::shared("ShowroomPaint")->color(), Color::white());
    }
}

TEST(CarColorSelectManager, PaintsACarThatIsNotOnShow) {
    PaintScene s;
    s.step();
    // Count 0 means car 1 is on show, so painting car 3 must go through the manager's own car3
    // reference and not the store's active car.
    EXPECT_EQ(s.store->count, 0);
    s.manager->car3_color_red();
    EXPECT_EQ(PrefStore::getString("car3_color"), "red");
    EXPECT_EQ(s.colorOf(3), Color::red());
}

TEST(CarColorSelectManager, StartRepaintsFromTheStoredValuesOnly) {
    PaintScene s;
    PrefStore::setString("car1_color", "blue");
    PrefStore::setString("car2_color", "Blue"); // letter case differs: not a paint
    PrefStore::setString("car3_color", "white");
    PrefStore::setInt("car4_color", 3); // an integer reads as missing
    // The grey must go on before the first step, because the start does the repainting. Where grey
    // survives, the stored value was missing or named no paint.
    for (platform::Renderer* r : s.paint) {
        r->material().setColor(Color::grey());
    }
    s.step();
    EXPECT_EQ(s.colorOf(1), Color::blue());
    EXPECT_EQ(s.colorOf(2), Color::grey());
    EXPECT_EQ(s.colorOf(3), Color::white());
    EXPECT_EQ(s.colorOf(4), Color::grey());
    EXPECT_EQ(s.colorOf(5), Color::grey());
    EXPECT_EQ(s.colorStatus->text, ""); // start leaves the status alone
}

TEST(CarColorSelectManager, ACarWithoutItsPaintedPartIsLeftAlone) {
    PaintScene s;
    s.step();
    // This object has no children, so the walk to child 0 of child 0 finds nothing. The choice is
    // still stored and the status still set; just the painting is skipped.
    platform::SceneObject& bare = platform::SceneObject::create("Bare", s.page);
    s.manager->car2 = &bare;
    s.manager->car2_color_green();
    EXPECT_EQ(PrefStore::getString("car2_color"), "green");
    EXPECT_EQ(s.colorStatus->text, "Free");
}

} // namespace
