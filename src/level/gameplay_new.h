#pragma once
// The difficulty flow's level controller: picks the car and the level, runs the countdown,
// polls the level signals each physics step and serves the level screen's buttons.
#include "level/level_score.h"
#include "level/loading_screen.h"
#include "level_objects/level_host.h"
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/sequence.h"
#include "platform/ui.h"

#include <optional>

namespace carpark {

class GameplayNew : public platform::Component, public LevelHost {
  public:
    static void describe(platform::TypeBuilder<GameplayNew>& t);

    /// The live controller, set at start; it is also the running level's host.
    static platform::Ref<GameplayNew> instance;
    /// Gates the active level requires, copied from its LevelStat at start.
    static int chkpoint;
    /// Set by Next; never cleared.
    static bool isNext;
    /// Set by Pause, cleared by Next only.
    static bool isPaused;

    /// Coins that the crash panel's paid continue costs.
    static constexpr int kContinuePrice = 500;

    platform::Ref<platform::SceneObject> car1, car2, car3, car4, car5;
    platform::Ref<platform::SceneObject> activecar;
    platform::Ref<platform::SceneObject> levels, levelhard;
    platform::Ref<platform::SceneObject> E_lvl_position, H_lvl_position;
    platform::Ref<platform::SceneObject> failpanel;
    platform::Ref<platform::Text> TimeDisplay;
    platform::Ref<platform::Text> showcoin;
    platform::Ref<platform::Text> showTotalCoins;
    platform::Ref<platform::SceneObject> pausepanel;
    platform::Ref<platform::SceneObject> Completepanel;
    platform::Ref<platform::SceneObject> drvpanel;
    platform::Ref<platform::SceneObject> counterPanel;
    platform::Ref<platform::Image> pic;
    platform::Ref<platform::Text> chktext;
    /// The car's speed in km/h and its gear, "D" or "R" (optional).
    platform::Ref<platform::Text> speedText, gearText;
    platform::Ref<platform::SceneObject> tutHand;
    /// Where the level loads again for "Watch replay".
    platform::Ref<LoadingScreen> loadingScreen;
    platform::Ref<platform::SceneObject> controlPanel;
    platform::AudioClipRef CollectSFX;
    platform::AudioClipRef CheckPointSFX;
    // The outcomes' sounds and the horn (H); optional, an unset clip stays silent.
    platform::AudioClipRef CrashSFX, TimeOverSFX, ParkSFX, CompleteSFX, HornSFX;
    platform::Ref<platform::SceneObject> btn_internerNotConnnect;
    platform::Ref<platform::SceneObject> coinContinuButton;
    /// Relocation target of a continue; each gate passed writes itself here.
    platform::Ref<platform::SceneObject> last_checkPointPosistion;

    void onStart() override;
    void onStep() override;
    void onFrame() override;

    // The sounds of a gate passed and a coin picked up.
    void CollectCheckPoint();
    void CollectSound();

    // LevelHost: what gates, coins and the bay need of the running level.
    void playCheckpointSound() override { CollectCheckPoint(); }
    void playCoinSound() override { CollectSound(); }
    void setRelocationPoint(platform::SceneObject& point) override {
        last_checkPointPosistion = &point;
    }
    int gatesToOpenBay() const override { return chkpoint; }

    // Button handlers.
    void controlOn();
    void controlCanel();
    void steeringControl();
    void buttonsControl();
    void tiltControl();
    void Pause();
    void Resume();
    void Replay();
    void Home();
    void Next();
    void Position_On_Ad();
    void setLastPosition();
    /// "Watch replay" on the complete and fail panels: the attempt just finished, again.
    void WatchReplay();

    platform::Sequence LevelTimeDisplay(int time);
    platform::Sequence Complete();
    void LevelComplete();
    void adShow();
    void Check_internetConnection_and_Coins();

    // Read-only views of the private state, for tests and the level check.
    platform::SceneObject* activeLevel() const { return activelevel.get(); }
    int levelTime() const { return LevelTime; }
    bool adPending() const { return isAdshow; }
    /// How this attempt went, once the car has touched the bay, and the stars it earned.
    const std::optional<LevelResult>& result() const { return m_result; }
    int earnedStars() const { return m_stars; }

  private:
    void control();
    /// The HUD's gate count, coins, wallet, speed and gear as they stand now.
    void showHud();
    void play(const platform::AudioClipRef& clip);
    /// Shows or hides the on-screen driving controls, and with them the player's hold on the
    /// car: behind any panel of the level no key, controller or finger drives it.
    void setDriving(bool on);
    void TutHandOff();
    /// Fills the run's result as the car touches the bay, before it is frozen.
    void scoreTouch();
    StarThresholds starThresholds() const;
    void continueAtLastGate();

    int LevelTime = 0;
    platform::Ref<platform::SceneObject> activelevel;
    bool isAdshow = true;
    bool TimeOver = false;
    bool m_completing = false; // a completion sequence is waiting out its 1.5 s
    bool m_parked = false;     // the car reached the bay this attempt; time over is moot
    int m_remaining = 0;       // the countdown's seconds left
    int m_hits = 0;            // crashes this attempt
    bool m_hudShown = false;   // the HUD was filled in once, before any step
    double m_startedAt = 0;    // game time at start
    platform::Vec3 m_carFrom;  // where the car stood at start: the GO hint goes once it moves
    std::optional<LevelResult> m_result;
    int m_stars = 0;
};

} // namespace carpark
