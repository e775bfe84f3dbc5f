#pragma once
// A level scene's loading screen: the next scene loads behind it while its bar fills, so a
// scene change never shows a frozen frame. Both flows' level controllers load through it.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/ui.h"

#include <optional>

namespace carpark {

class LoadingScreen : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LoadingScreen>& t);

    platform::Ref<platform::Image> bar;
    /// "37%" as the load goes, "100%" for the frame the bar shows full.
    platform::Ref<platform::Text> percent;

    /// Shows the screen and loads the scene of a build index behind it. A load already under
    /// way is kept: a second press must not load twice. False when none was started.
    bool load(int buildIndex);

  private:
    platform::Sequence fill();

    std::optional<platform::AsyncLoad> m_load;
};

} // namespace carpark
