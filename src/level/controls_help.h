#pragma once
// The "show controls" help: a panel listing the keys and controller buttons as they are bound
// now. The settings pages open it; in a level it opens by itself on the first level the player
// ever starts, with the level's time stopped until it is closed.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/ui.h"

#include <string>

namespace carpark {

/// Every action with its keys and controller control, then the fixed keys, one line each.
std::string controlsHelpText();

class ControlsHelp : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ControlsHelp>& t);
    /// The panel shown and hidden (not the object this sits on, which stays active).
    platform::Ref<platform::SceneObject> panel;
    /// Where the bindings are listed.
    platform::Ref<platform::Text> text;
    /// In a level: open by itself the first time any level starts, and stop time while open.
    bool showOnFirstLevel = false;

    void Open();
    void Close();
    void onFrame() override;
    void onDisable() override;

  private:
    bool m_checkedFirst = false;
    bool m_stoppedTime = false;
};

} // namespace carpark
