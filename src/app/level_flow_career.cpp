/*
 * Lets the same harness loops play the career levels run by GamePlay. choose leaves the run in the
 * preference store, attach picks up the running GamePlay, and the later queries read that
 * controller or look for panels by name below its level root. Until a controller is attached no
 * panel is found, so the state stays Playing.
 */
#include "app/level_flow_career.h"

#include "level/gameplay.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "prefs/preference_keys.h"

namespace carpark::app {
namespace {

namespace keys = preference_keys;

// A position in the build list, not a name: moving the level scene in that list means changing
// this number too.
constexpr int kLevelScene = 1;
constexpr int kCareerCars = 5;

// The panels are children of the level screen, as GamePlay finds them by name.
class CareerLevels : public LevelFlow {
  public:
    std::string label() const override { return "career"; }
    int levelCount() const override { return GamePlay::kLevelCount; }
    int carCount() const override { return kCareerCars; }
    void choose(int level, int car) const override {
        using platform::PrefStore;
        PrefStore::setString(keys::Mode, keys::values::Career);
        // The level is stored as text counted from 1, the vehicle as a number counted from 0.
        // Level 3 with car 2 is written as "3" and 1.
        PrefStore::setString(keys::Level, std::to_string(level));
        PrefStore::setInt(keys::Vehicle, car - 1);
        PrefStore::setString(keys::Tutorial, keys::values::Watch);
    }
    int levelScene() const override {
        // Index 1 exists once the list holds two scenes. A list of one gives 1 > 1, which is
        // false, and the answer is -1.
        return static_cast<int>(platform::Scenes::buildList().size()) > kLevelScene ? kLevelScene
                                                                                    : -1;
    }
    bool attach() override {
        m_game = GamePlay::instance;
        return static_cast<bool>(m_game);
    }
    platform::SceneObject* level() const override {
        return m_game ? m_game->activeLevel() : nullptr;
    }
    platform::SceneObject* car() const override {
        return m_game ? m_game->activecar.get() : nullptr;
    }
    int timeLimit() const override { return m_game ? m_game->levelTime() : 0; }
    // The first panel found showing decides, so Complete wins over Fail and Fail over Continue.
    // With none of them showing the level is still being played.
    LevelState state() const override {
        if (shown("Complete")) {
            return LevelState::Parked;
        }
        if (shown("Fail")) {
            return LevelState::TimeOver;
        }
        return shown("Continue") ? LevelState::Crashed : LevelState::Playing;
    }
    // The paid continue back to the nearest safe spot.
    void takeContinue() override {
        if (m_game) {
            m_game->ResumeFromHit();
        }
    }
    int coinsCollected() const override { return 0; } // career levels have no coins to collect
    std::optional<LevelResult> result() const override {
        return m_game ? m_game->result() : std::nullopt;
    }
    int stars() const override { return m_game ? m_game->earnedStars() : 0; }
    const Wallet& wallet() const override { return kCareerCoins; }
    int playtestPurse() const override { return 10000; }

  private:
    // A missing controller, level root or panel all read as not shown. The panel is looked up
    // afresh on each call, so no pointer to it is kept from one level to the next.
    bool shown(std::string_view panel) const {
        const platform::SceneObject* root = m_game ? m_game->levelRoot() : nullptr;
        const platform::SceneObject* o = root ? root->findChild(panel) : nullptr;
        return o && o->activeInHierarchy();
    }
    platform::Ref<GamePlay> m_game;
};

} // namespace

std::unique_ptr<LevelFlow> careerLevels() {
    return std::make_unique<CareerLevels>();
}

} // namespace carpark::app
