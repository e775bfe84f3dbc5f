#pragma once
// Three lamps lit in turn, 1 → 2 → 0 → 1 …, one step every 0.4 s after a first delay: a
// blinking barrier or bay sign.
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

class LightGroup : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LightGroup>& t);
    static constexpr float kStep = 0.4f;

    float waitTime = 0;

    void onStart() override;
    void _1();
    void _2();
    void _3();

  private:
    void light(std::size_t lit);
};

} // namespace carpark
