#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// Carries a number across scene loads; only the first live one counts.
class CarCounter : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CarCounter>& t);
    static platform::Ref<CarCounter> instance;
    int counter = 0;
    void onCreate() override;
    void onStart() override;
};

} // namespace carpark
