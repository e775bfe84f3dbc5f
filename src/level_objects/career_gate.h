#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// A checkpoint gate of a career level. Child 0 is its armed look, child 1 its idle look; the
/// box volume is on while armed. Driven through by the career car it goes idle, arms `next`
/// (the following gate, or the bay's volume after the last gate) and reports itself passed.
class CareerGate : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CareerGate>& t);

    /// 1-based place of the gate on the route.
    int number = 1;
    platform::Ref<platform::SceneObject> next;

    void onTriggerEnter(platform::Collider& other) override;
    /// Volume on, armed look shown.
    void arm();
    bool passed() const { return m_passed; }

  private:
    bool m_passed = false;
};

} // namespace carpark
