#pragma once
#include "platform/handle.h"
#include "platform/scene_object.h"
#include "platform/sequence.h"

#include <cstdint>
#include <string_view>

namespace platform {

class Collider;
struct Collision;

/// Base of every behaviour. Callbacks run in the order docs/frame_order.md gives; none of them
/// may throw. A component lives on one scene object and dies with it.
class Component : public Identity {
  public:
    Component() = default;
    ~Component() override;

    /// The object this component lives on; valid for the component's whole life.
    SceneObject& object() const { return *m_object; }
    /// The transform of object().
    Transform& transform() const { return m_object->transform(); }

    /// The component's own enabled flag, whatever its object's activity.
    bool enabled() const { return m_enabled; }
    /// Enabling runs onEnable (and queues onStart once); disabling runs onDisable.
    void setEnabled(bool enabled);
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const {
        return m_enabled && m_object && m_object->activeInHierarchy();
    }
    /// True once onStart has run; it never runs again.
    bool hasStarted() const { return m_started; }

    // Callbacks. Defaults do nothing; the four frame passes' defaults also tell the engine that
    // this type has nothing for that pass, so it stops calling them (an override therefore never
    // calls Component::onFrame, onStep, onAfterFrame or onGui).
    /// Once, when the object is first active (or at once when added to an active object).
    virtual void onCreate() {}
    /// Each time the component becomes enabled on an active object.
    virtual void onEnable() {}
    /// Once, before the first step or frame callback of an active and enabled component.
    virtual void onStart() {}
    /// Once a frame.
    virtual void onFrame() { m_emptyPasses |= 1u << kFramePass; }
    /// Once a physics step of 0.02 s of game time.
    virtual void onStep() { m_emptyPasses |= 1u << kStepPass; }
    /// Once a frame, after the frame callbacks, sequences and scheduled calls.
    virtual void onAfterFrame() { m_emptyPasses |= 1u << kAfterFramePass; }
    /// Once a frame in the GUI pass: immediate-mode GUI calls go here.
    virtual void onGui() { m_emptyPasses |= 1u << kGuiPass; }
    /// Each time it stops being enabled on an active object, before onDestroy on the way out.
    virtual void onDisable() {}
    /// When the object is destroyed or its scene unloaded.
    virtual void onDestroy() {}
    /// Trigger and collision events; other is the other collider. Valid during the call only.
    virtual void onTriggerEnter(Collider& other) { (void)other; }
    virtual void onTriggerStay(Collider& other) { (void)other; }
    virtual void onTriggerExit(Collider& other) { (void)other; }
    virtual void onCollisionBegin(const Collision& collision) { (void)collision; }

    /// Starts a timed sequence owned by this component; it runs to its first wait at once.
    /// It stops when this component is destroyed or its object deactivated.
    void startSequence(Sequence sequence);
    /// Stops every sequence this component started.
    void stopSequences();

    /// Calls the registered handler of this component's type after delay seconds of game time.
    void scheduleCall(std::string_view handler, float delay);
    /// The same, then every period seconds.
    void scheduleRepeating(std::string_view handler, float delay, float period);
    /// Cancels scheduled calls of one handler, or all of them when handler is empty.
    void cancelCall(std::string_view handler = {});
    /// True while a call of the handler (any handler when empty) is scheduled and not cancelled.
    bool isCallScheduled(std::string_view handler) const;

  private:
    friend class SceneObject;
    friend class Engine;

    // The frame passes, in the engine's lists of live components.
    enum Pass { kGuiPass, kStepPass, kFramePass, kAfterFramePass, kPassCount };

    SceneObject* m_object = nullptr;
    int m_passSlot[kPassCount] = {-1, -1, -1, -1}; // slot in each pass's list, -1 when not in it
    std::uint8_t m_emptyPasses = 0;                // bit per pass whose callback is the default
    bool m_enabled = true;
    bool m_created = false;
    bool m_started = false;
    bool m_startQueued = false;
    bool m_enabledCalled = false;   // onEnable ran without a matching onDisable
    bool m_startedSequence = false; // ever: a teardown of one that never did skips the search
};

} // namespace platform
