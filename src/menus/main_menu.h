#pragma once
// The difficulty flow's main menu: panel switching, the one-time welcome bonus, the coin
// balance, and the return path onto a level page after a level's Next button.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

namespace carpark {

class MainMenu : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<MainMenu>& t);

    /// Coins granted once per installation on the first visit.
    static constexpr int kWelcomeBonus = 500;

    platform::Ref<platform::SceneObject> mainmenu, exitmenue;
    platform::Ref<platform::SceneObject> levelselection_Easy, levelselection_Hard;
    platform::Ref<platform::SceneObject> carselection, controlselection, modeselection;
    platform::Ref<platform::SceneObject> rateusPanel, welcomePanel;
    platform::Ref<platform::SceneObject> page1_easy, page2_easy, page1_hard, page2_hard;
    platform::Ref<platform::Text> totalCoins;

    void onStart() override;

    // Panel handlers.
    void Play();
    void BackToMain();
    void Select();
    void BackToMode();
    void EasyMode();
    void HardMode();
    void BakToLevel();
    void Next();
    void Previous();
    void Exit();
    void Rate();
    void No();
    void welcomePanelOff();

    // External actions.
    void Yes();
    void rateus();
    void More();
};

} // namespace carpark
