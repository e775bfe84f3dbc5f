#pragma once
// The splash scene: after 3 s it moves on to the flow's main menu.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/sequence.h"

#include <string>

namespace carpark {

class StartSplash : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<StartSplash>& t);
    /// The scene it moves on to: the difficulty flow's menu unless the scene says otherwise.
    std::string NextScene = "MainMenu";
    void onStart() override;

  private:
    platform::Sequence showSplash();
};

} // namespace carpark
