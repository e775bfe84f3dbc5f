// The career level's effects on the shipped scene: the covered deck switches the driven car's
// beams by its own flare layer, and the blinking lamps and scrolling arrows run.
#include "career_fixture.h"

#include "level/gameplay.h"
#include "platform/physics.h"
#include "platform/render.h"

#include <set>

using platform::PrefStore;
using platform::SceneObject;

namespace flows {
namespace {

class CareerLevelEffects : public CareerFlow {
  protected:
    /// The endless area (where the deck stands) with the first car.
    void openEndless() {
        PrefStore::setString("Mode", "Endless");
        PrefStore::setString("Level", "1");
        PrefStore::setInt("Vehicle", 0);
        PrefStore::setString("Tutorial", "Watch");
        openIndex(1, 5);
        ASSERT_TRUE(carpark::GamePlay::instance);
    }
    SceneObject& car() { return *find("/SelectionObjects")->child(0); }
    /// Puts the car at rest at a world point and lets the physics see it there.
    void placeCar(platform::Vec3 at) {
        car().transform().setPosition(at);
        auto* body = car().getComponent<platform::RigidBody>();
        body->setVelocity({0, 0, 0});
        body->syncFromTransform();
        world.stepFrames(4);
    }
};

TEST_F(CareerLevelEffects, TheCoveredDeckTurnsTheBeamsOnUnderItsRoofAndOffPastItsMouth) {
    openEndless();
    SceneObject* deck = find("/EndlessArea/Effects/CoveredDeck");
    ASSERT_NE(deck, nullptr);
    platform::Vec3 centre = deck->transform().position();
    SceneObject* front = car().findChild("FrontLights");
    SceneObject* back = car().findChild("BackLights");
    ASSERT_TRUE(front && back);
    EXPECT_FALSE(front->activeSelf());
    placeCar({centre.x, 0.7f, centre.z});
    EXPECT_TRUE(front->activeSelf());
    EXPECT_TRUE(back->activeSelf());
    placeCar({centre.x, 0.7f, centre.z + 8.5f}); // just past the exit
    EXPECT_FALSE(front->activeSelf());
    EXPECT_FALSE(back->activeSelf());
    placeCar({centre.x, 0.7f, centre.z + 30.0f});
    EXPECT_FALSE(front->activeSelf()) << "nothing turns them on outside the deck";
}

TEST_F(CareerLevelEffects, TheBarrierLampsBlinkAndTheArrowsScroll) {
    openEndless();
    SceneObject* lamps = find("/EndlessArea/Effects/BarrierLamps");
    ASSERT_NE(lamps, nullptr);
    std::set<int> lit;
    for (int i = 0; i < 120; ++i) {
        world.stepFrames(1);
        for (int k = 0; k < 3; ++k) {
            if (lamps->child(static_cast<std::size_t>(k))->activeSelf()) {
                lit.insert(k);
            }
        }
    }
    EXPECT_EQ(lit.size(), 3u) << "every lamp took its turn";
    auto* arrows = find("/EndlessArea/Effects/RoadArrows")->getComponent<platform::Renderer>();
    EXPECT_LT(arrows->drawMaterial().mainTextureOffset().x, -0.5f);
}

} // namespace
} // namespace flows
