// Handles and the pools scene objects and components come from: a freed block is handed out
// again, and a reference to what lived there before still reads empty.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/scene_object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace platform;

namespace {
class Small : public Component {};
class Large : public Component {
  public:
    unsigned char payload[3000] = {}; // beyond the pools' largest block
};
class alignas(64) Aligned : public Component {
  public:
    float lanes[16] = {};
};
} // namespace

TEST(Handle, ReferencesToADestroyedObjectReadEmptyWhenItsBlockIsReused) {
    auto first = std::make_unique<SceneObject>("First");
    Ref<SceneObject> oldRef(first.get());
    const void* block = first.get();
    first.reset();
    EXPECT_FALSE(oldRef.isValid());
    EXPECT_TRUE(oldRef.isDestroyed());

    // Same size, freed last: the pool hands the block out again, and the old reference must not
    // see the new tenant.
    auto second = std::make_unique<SceneObject>("Second");
    Ref<SceneObject> newRef(second.get());
    if (Identity::pooled()) {
        EXPECT_EQ(static_cast<const void*>(second.get()), block);
    }
    EXPECT_EQ(oldRef.get(), nullptr);
    EXPECT_EQ(newRef.get(), second.get());
    EXPECT_FALSE(oldRef == newRef);
}

TEST(Handle, ComponentsOfEverySizeAndAlignmentLiveAndDieCleanly) {
    std::vector<std::unique_ptr<Component>> made;
    std::vector<Ref<Component>> refs;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            switch (i % 3) {
            case 0:
                made.push_back(std::make_unique<Small>());
                break;
            case 1:
                made.push_back(std::make_unique<Large>());
                break;
            default:
                made.push_back(std::make_unique<Aligned>());
                break;
            }
            refs.emplace_back(made.back().get());
        }
        for (std::size_t i = 0; i < made.size(); ++i) {
            ASSERT_EQ(refs[i].get(), made[i].get());
            if (auto* a = dynamic_cast<Aligned*>(made[i].get())) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(Aligned), 0u);
                a->lanes[15] = 1; // the whole object is writable
            }
            if (auto* l = dynamic_cast<Large*>(made[i].get())) {
                l->payload[sizeof l->payload - 1] = 1;
            }
        }
        // Free every other one, so later rounds mix reused and fresh blocks.
        for (std::size_t i = 0; i < made.size(); i += 2) {
            made[i].reset();
            EXPECT_FALSE(refs[i].isValid());
        }
        std::erase(made, nullptr);
        std::erase_if(refs, [](const Ref<Component>& r) { return !r.isValid(); });
    }
}
