#pragma once
// The splash scene: after 3 s it moves on to the main menu.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/sequence.h"

namespace carpark {

class StartSplash : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<StartSplash>& t);
    void onStart() override;

  private:
    platform::Sequence showSplash();
};

} // namespace carpark
