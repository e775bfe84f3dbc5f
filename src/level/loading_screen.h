#pragma once
// A level scene's loading screen: the next scene loads behind it while its bar fills, so a
// scene change never shows a frozen frame. Both flows' level controllers load through it.
#include "ads/ads_manager.h"
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/ui.h"

#include <optional>

namespace carpark {

/// The loading bar's sequence, run after `load` was started with its activation held back: after
/// a short wait the bar fills with the load's progress (full at the 90 % a held load stops at) and
/// the percentage counts up; full, it shows "100%" for one drawn frame and lets the new scene take
/// over. The references must outlive the sequence (members of the component that runs it).
platform::Sequence fillLoadingBar(std::optional<platform::AsyncLoad>& load,
                                  const platform::Ref<platform::Image>& bar,
                                  const platform::Ref<platform::Text>& percent);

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
    std::optional<platform::AsyncLoad> m_load;
    // The screen covers everything, the banners too, until it goes with its scene.
    BannerCover m_bannerCover;
};

} // namespace carpark
