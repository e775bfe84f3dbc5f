/*
 * Checks how long listeners of a Signal last and what happens when they change the signal while it
 * is emitting. Connecting returns a Connection that owns the registration, so a listener is heard
 * until that object is reset, destroyed or cut off by the signal. The last test holds the Button
 * and Slider widgets to the same rule.
 */
#include "platform/signal.h"

#include "platform/scene_object.h"
#include "platform/ui.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

TEST(Signal, ListenersGoWithTheirConnection) {
    Signal<int> signal;
    int sum = 0;
    {
        Connection c = signal.connect([&](const int& v) { sum += v; });
        signal.emit(2);
        EXPECT_EQ(signal.listenerCount(), 1u);
        Connection moved = std::move(c); // a move hands the registration on
        EXPECT_FALSE(c.isConnected());
        signal.emit(3);
    }
    // Both connections ended with the block, so this 5 is not added and the sum stays at 2 + 3.
    signal.emit(5);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(signal.listenerCount(), 0u);
}

TEST(Signal, ConnectionsMayOutliveTheirSignal) {
    Connection c;
    {
        Signal<> signal;
        c = signal.connect([] {});
    }
    // Still true after the signal is gone: it tells that the registration has not been given up,
    // not that a signal exists.
    EXPECT_TRUE(c.isConnected());
    c.reset(); // releases nothing, touches no freed list
    EXPECT_FALSE(c.isConnected());
}

TEST(Signal, ListenersMayRewireAndReemitWhileEmitted) {
    Signal<> signal;
    std::vector<std::string> calls;
    Connection self, other, late;
    int depth = 0;
    self = signal.connect([&] {
        calls.push_back("self");
        self.reset();
    });
    other = signal.connect([&] {
        calls.push_back("other");
        // Only the first call goes in here; without the counter the nested emit would recurse
        // without end.
        if (depth++ == 0) {
            late = signal.connect([&] { calls.push_back("late"); });
            signal.emit(); // a nested emit must not move entries under the outer one
        }
    });
    Connection last = signal.connect([&] { calls.push_back("last"); });
    signal.emit();
    // The nested emit sees the listener connected before it; the outer one does not.
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other", "last", "late", "last"}));
    calls.clear();
    signal.emit();
    EXPECT_EQ(calls, (std::vector<std::string>{"other", "last", "late"}));
    calls.clear();
    // Drops the listeners although their Connection objects are still alive.
    signal.disconnectAll();
    signal.emit();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(signal.listenerCount(), 0u);
}

TEST(Signal, ButtonAndSliderListenersLastAsLongAsTheirConnection) {
    testsupport::TestWorld world;
    SceneObject& o = SceneObject::create("Widgets");
    auto& button = o.addComponent<Button>();
    auto& slider = o.addComponent<Slider>();
    int clicks = 0;
    std::vector<float> heard;
    {
        Connection click = button.addListener([&] { ++clicks; });
        Connection drag = slider.addListener([&](float v) { heard.push_back(v); });
        EXPECT_TRUE(button.click());
        slider.setValue(0.5f);
        EXPECT_EQ(button.listenerCount(), 1u);
    }
    // A click succeeds even with nobody listening.
    EXPECT_TRUE(button.click());
    slider.setValue(0.25f);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heard, std::vector<float>{0.5f});
    EXPECT_EQ(button.listenerCount(), 0u);
}
