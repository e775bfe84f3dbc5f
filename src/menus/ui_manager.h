#pragma once
// The career menu's bootstrap: adds the menu's companion components to its own object, fills
// the reference record, wires the buttons, skins, and starts the start-up sequence.
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

class UI_Manager : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<UI_Manager>& t);

    void onCreate() override;
    void onFrame() override;
    void Initialize();

  private:
    bool m_refreshCarPage = false; // car or mode selection is on
};

} // namespace carpark
