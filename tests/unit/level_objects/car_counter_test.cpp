/*
 * Checks that, of two counters loaded one after the other, the first stays the registered instance
 * and keeps its own value while the later one drops out.
 */
#include "level_objects/car_counter.h"

#include "platform/scene.h"
#include "test_world.h"

#include <gtest/gtest.h>

using namespace carpark;

namespace {

TEST(CarCounter, TheFirstOneSurvivesLoadsAndANewcomerStepsAside) {
    testsupport::TestWorld world;
    // The instance is static, so one left by an earlier test would count as the first and make
    // this scene's counter the newcomer.
    CarCounter::instance.reset();
    platform::Scene& first = world.loadSceneText(R"({"name":"A","objects":[
        {"name":"Counter","components":[{"type":"CarCounter","counter":4}]}]})");
    CarCounter* kept = first.findPath("/Counter")->getComponent<CarCounter>();
    EXPECT_EQ(CarCounter::instance.get(), kept);
    world.stepFrames(1);

    platform::Scene& second = world.loadSceneText(R"({"name":"B","objects":[
        {"name":"Counter2","components":[{"type":"CarCounter","counter":9}]}]})");
    world.stepFrames(1);
    ASSERT_TRUE(CarCounter::instance);
    EXPECT_EQ(CarCounter::instance.get(), kept);
    // 4 rather than 9: the newcomer's value must not overwrite the one kept.
    EXPECT_EQ(CarCounter::instance->counter, 4);
    CarCounter* newcomer = second.findPath("/Counter2")->getComponent<CarCounter>();
    // Its object stays; the component itself no longer takes part.
    ASSERT_NE(second.findPath("/Counter2"), nullptr);
    EXPECT_TRUE(newcomer == nullptr || !newcomer->enabled());
    CarCounter::instance.reset();
}

} // namespace
