#pragma once
// The level pages of the difficulty flow: completion marks, the chosen level, difficulty and
// control scheme, and the asynchronous load of the level scene behind a progress bar.
#include "ads/ads_manager.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/scene_object.h"
#include "platform/sequence.h"
#include "platform/ui.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace carpark {

class LevelSelection : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<LevelSelection>& t);

    /// The live component, stored at start.
    static inline platform::Ref<LevelSelection> instance;

    platform::Ref<platform::SceneObject> loadingPanel;
    platform::Ref<platform::Image> loadingFiller;
    platform::Ref<platform::SceneObject> controlsPanel;
    /// Completion marks: l1..l9 for Easy levels 1..9, l10..l18 for Hard levels 1..9.
    platform::Ref<platform::SceneObject> l1, l2, l3, l4, l5, l6, l7, l8, l9;
    platform::Ref<platform::SceneObject> l10, l11, l12, l13, l14, l15, l16, l17, l18;

    void onStart() override;
    void onStep() override;

    void selectLevel(int levelNo);
    void selectLevelHard(int levelno);
    void backControl();
    void steeringControl();
    void buttonsControl();
    void tiltControl();
    /// Hides the mark of every level whose Done key holds exactly 1.
    void LevelChker();
    /// Loads the named scene asynchronously and waits until it has replaced this one.
    platform::Sequence Loading(std::string LevelName);

    /// The load started by a control button, if any.
    const std::optional<platform::AsyncLoad>& asyncLoad() const { return asyncLevel; }

  private:
    void startLevel(std::string_view control);
    /// Mark 1..18, or an empty reference.
    const platform::Ref<platform::SceneObject>& mark(int number) const;

    std::optional<platform::AsyncLoad> asyncLevel;
    // The loading panel covers the whole screen, the banners too, until the menu scene goes.
    BannerCover m_bannerCover;
};

} // namespace carpark
