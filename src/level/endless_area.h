#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// The free-driving ground of the "Endless" mode: its children show in every mode but
/// "Career" (the exact text, as the level controller tests it) and stay hidden in career levels.
class EndlessArea : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<EndlessArea>& t);
    void onCreate() override;
};

} // namespace carpark
