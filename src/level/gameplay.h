#pragma once
// The career flow's level controller: sets the stored level up, wires the level screen's
// buttons by child index, runs the level countdown, pays the completion reward and changes
// scenes behind the loading bar.
#include "level/level_score.h"
#include "level_objects/level_host.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/scene.h"
#include "platform/sequence.h"
#include "platform/signal.h"
#include "platform/ui.h"

#include <optional>
#include <vector>

namespace carpark {

class SafeLocationManager;

class GamePlay : public platform::Component, public LevelHost {
  public:
    static void describe(platform::TypeBuilder<GamePlay>& t);

    /// The live controller, set at creation; the bay, the relocation service and the tutorial
    /// call through it.
    static platform::Ref<GamePlay> instance;

    /// Number of designed career levels; "CheckPoint" comes from this table.
    static constexpr int kLevelCount = 14;
    static constexpr int kCheckpoints[kLevelCount] = {4, 6, 8, 8, 7, 6, 9, 8, 9, 12, 3, 3, 3, 3};

    platform::Ref<platform::Text> TimeDisplay;
    std::vector<platform::Ref<platform::Text>> Coins;
    std::vector<platform::Ref<platform::SceneObject>> SafeLocations;
    /// The car driven: chosen at creation from the children of "SelectionObjects".
    platform::Ref<platform::SceneObject> activecar;
    platform::Ref<platform::Text> CheckPoint;
    /// The tutorial shown one frame after start while it has not been watched.
    platform::Ref<platform::SceneObject> TutorialObject;
    /// The continue button's caption, which shows the price of the next continue.
    platform::Ref<platform::Text> ContinuePrice;
    int timepassed = 0;
    std::vector<platform::AudioClipRef> Finish;
    std::vector<platform::AudioClipRef> Collect;

    void onCreate() override;
    void onStart() override;
    void onStep() override;

    void TimeBasedReward();
    void ManuallyStartTime();
    void UpdateCoins();
    void Resume();
    void Restart();
    void MainMenu();
    void Next();
    void Pause();
    void Steering();
    void Button();
    void Tilt();
    void CollectSound();
    void FinishSound();
    void Rimhandle();
    void ActivateNextCheckPoint();
    void ResumeFromHit();
    /// "Watch replay" on the complete and fail panels: the attempt just finished, again.
    void WatchReplay();
    platform::Sequence LevelTimeDisplay(int time);

    /// The graded bay reports a finished park: reward, the complete panel and a finish sound,
    /// once, and never after the level has failed. False when the reward could not be saved:
    /// nothing is shown as won, and the park may finish again.
    bool ParkFinished();
    /// A gate of the active level was passed: k of the level's gates so far.
    void CheckpointPassed(int k);
    /// False once the level has failed: a finished park then pays and completes nothing.
    bool levelOpen() const;

    // LevelHost: what the career gates and the graded bay need of the running level.
    void playCheckpointSound() override { CollectSound(); }
    void playCoinSound() override { CollectSound(); }
    /// Career continues go to the nearest safe spot, not to the last gate.
    void setRelocationPoint(platform::SceneObject& point) override { (void)point; }
    int gatesToOpenBay() const override;
    bool parkFinished() override { return ParkFinished(); }
    void gatePassed(int passed) override { CheckpointPassed(passed); }

    // Read-only views for tests, the playtest and the level check.
    int levelTime() const { return LevelTime; }
    int storedLevel() const { return level; }
    platform::SceneObject* levelRoot() const { return GamePlayCanvas.get(); }
    platform::SceneObject* activeLevel() const { return m_activeLevel.get(); }
    platform::SceneObject* controls() const { return ControlCanvas.get(); }
    /// How this attempt went, once the park is finished, and the stars it earned.
    const std::optional<LevelResult>& result() const { return m_result; }
    int earnedStars() const { return m_stars; }

  private:
    platform::SceneObject* screenChild(std::string_view name) const;
    void setScreenChild(std::string_view name, bool active) const;
    void startCountdown();
    void applyControlType();
    SafeLocationManager* activeService() const;
    void chooseCar();
    void wireButtons();
    void startLoad(int buildIndex);
    void ResumeGame();
    void RestartGame();
    platform::Sequence EndWait();
    platform::Sequence ShowTutorialNextFrame();
    void playOne(const std::vector<platform::AudioClipRef>& clips);
    /// Scores the finished park, keeps the level's record and fills the complete panel.
    void scorePark(int coinsEarned);

    std::vector<platform::Ref<platform::SceneObject>> Levels;
    platform::Ref<platform::SceneObject> ControlCanvas;
    platform::Ref<platform::SceneObject> GamePlayCanvas;
    platform::Ref<platform::SceneObject> Loading;
    platform::Ref<platform::Image> LoadingBar;
    platform::Ref<platform::Text> LoadingBarTex;
    std::optional<platform::AsyncLoad> load;
    platform::Ref<platform::SceneObject> m_activeLevel;
    int LevelTime = 0;
    int level = 0;
    bool m_career = false;
    std::vector<platform::Connection> m_wired;
    /// Bumped by each countdown started; an older one ends at its next tick.
    int m_countdown = 0;
    int m_hits = 0;         // crashes that offered a continue this attempt
    double m_startedAt = 0; // game time at start
    std::optional<LevelResult> m_result;
    int m_stars = 0;
};

} // namespace carpark
