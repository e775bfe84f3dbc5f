#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// On the gate holder: opens gate n (child n) once n gates are passed, for n = 1 … 14.
class CheckOn : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CheckOn>& t);
    /// The last child index that takes part: fifteen gates at most.
    static constexpr int kLastGate = 14;
    void onFrame() override;
};

} // namespace carpark
