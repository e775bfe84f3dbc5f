#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// The crash-continue countdown on the "Continue" panel's text: 10 when shown, one less a
/// second, and a failed level when it runs out.
class Timer : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Timer>& t);
    void onEnable() override;
    void onDisable() override;
    void Check();
};

} // namespace carpark
