/*
 * Lets a harness play the levels run by GameplayNew through the LevelFlow interface, chooses the
 * adapters for a flow and puts a driver on a level's car. choose leaves the run in the preference
 * store and Store::lastCount rather than in the adapter, so it has to come before the level
 * starts. attach then picks up the running controller, which the later queries read. Until that
 * succeeds, level and car are null, the time limit and stars are 0 and the state is Playing.
 */
#include "app/level_flow.h"

#include "app/level_flow_career.h"
#include "garage/store.h"
#include "level/gameplay_new.h"
#include "level_objects/check_on.h"
#include "level_objects/collect_coin.h"
#include "level_objects/parking.h"
#include "platform/autopilot.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/vehicle.h"
#include "prefs/preference_keys.h"

namespace carpark::app {
namespace {

namespace keys = preference_keys;

// A null reference counts as inactive, so a panel that is not set never decides the state.
bool isActive(const platform::Ref<platform::SceneObject>& o) {
    return o && o->activeInHierarchy();
}

// The bay faces the way a parked car does; a car arriving against that direction backs in.
bool backsIn(const platform::SceneObject& bay, platform::Vec3 from) {
    // With the bay at z=10 facing +z, a car coming from z=0 has approach +10 and a positive dot
    // product, so it drives in nose first. From z=20 the approach is -10, the product is negative
    // and it backs in. An arrival exactly from the side gives 0 and counts as nose first.
    platform::Vec3 approach = bay.transform().position() - from;
    return platform::dot(approach, bay.transform().forward()) < 0;
}

// "GamePlay" run by GameplayNew: the complete, fail and crash panels are the controller's own.
class DifficultyLevels : public LevelFlow {
  public:
    explicit DifficultyLevels(bool easy) : m_easy(easy) {}

    std::string label() const override { return m_easy ? "easy" : "hard"; }
    int levelCount() const override { return 9; }
    int carCount() const override { return Store::kCarCount; }
    void choose(int level, int car) const override {
        using platform::PrefStore;
        PrefStore::setInt(keys::Difficulty, m_easy ? 1 : 2);
        // Easy and hard keep their current level under separate keys, so choosing a run of one
        // leaves the other's level alone.
        PrefStore::setInt(m_easy ? keys::CurrentLevel_Easy : keys::CurrentLevel_Hard, level);
        PrefStore::setString(keys::Control, "Button");
        PrefStore::setInt(keys::TutHand, 1);
        // No store runs here, so the level takes the store's last choice.
        Store::lastCount = car - 1;
    }
    int levelScene() const override { return platform::Scenes::indexOf("GamePlay"); }
    bool attach() override {
        // The adapter does not own the controller. This plain pointer is good for as long as that
        // controller lives, so attach has to be called again after another scene load.
        m_game = GameplayNew::instance.get();
        return m_game != nullptr;
    }
    platform::SceneObject* level() const override {
        return m_game ? m_game->activeLevel() : nullptr;
    }
    platform::SceneObject* car() const override {
        return m_game ? m_game->activecar.get() : nullptr;
    }
    int timeLimit() const override { return m_game ? m_game->levelTime() : 0; }
    // The order of the tests settles what is reported when two panels show at once: complete wins
    // over fail, and fail wins over the counter panel, which stands for a crash.
    LevelState state() const override {
        if (!m_game) {
            return LevelState::Playing;
        }
        if (isActive(m_game->Completepanel)) {
            return LevelState::Parked;
        }
        if (isActive(m_game->failpanel)) {
            return LevelState::TimeOver;
        }
        return isActive(m_game->counterPanel) ? LevelState::Crashed : LevelState::Playing;
    }
    // The free continue a player takes after watching an advert.
    void takeContinue() override {
        if (m_game) {
            m_game->Position_On_Ad();
        }
    }
    // The count is static in CollectCoin, so this reads it without going through the controller.
    int coinsCollected() const override { return CollectCoin::count; }
    std::optional<LevelResult> result() const override {
        return m_game ? m_game->result() : std::nullopt;
    }
    int stars() const override { return m_game ? m_game->earnedStars() : 0; }
    const Wallet& wallet() const override { return kTotalCoins; }
    // The continue costs nothing in this flow, so a playtest needs no coins to start with.
    int playtestPurse() const override { return 0; }

  private:
    bool m_easy;
    GameplayNew* m_game = nullptr;
};

} // namespace

std::vector<std::unique_ptr<LevelFlow>> levelFlows(const std::string& flow,
                                                   const std::string& difficulty) {
    std::vector<std::unique_ptr<LevelFlow>> flows;
    // Career has a single set, so the difficulty is ignored here.
    if (flow == "career") {
        flows.push_back(careerLevels());
        return flows;
    }
    if (flow != "difficulty") {
        return flows;
    }
    // An empty difficulty passes both tests and gives easy, then hard. A word other than these two
    // passes neither and gives an empty list.
    if (difficulty.empty() || difficulty == "easy") {
        flows.push_back(std::make_unique<DifficultyLevels>(true));
    }
    if (difficulty.empty() || difficulty == "hard") {
        flows.push_back(std::make_unique<DifficultyLevels>(false));
    }
    return flows;
}

platform::Autopilot* startAutopilot(platform::SceneObject& level, platform::SceneObject& car) {
    const platform::Autopilot* plan = level.getComponentInChildren<platform::Autopilot>(true);
    CheckOn* gates = level.getComponentInChildren<CheckOn>(true);
    Parking* bay = level.getComponentInChildren<Parking>(true);
    platform::CarController* controller = car.getComponent<platform::CarController>();
    // A plan is enough by itself, as it carries its own route and bay. Without one, both the gates
    // and a bay are needed. The car needs a controller either way.
    if (!controller || (!plan && (!gates || !bay))) {
        return nullptr;
    }
    // This adds a new component on each call, so call it once for a car. The plan found in the
    // level is left as it is and its values are copied onto the car's pilot.
    platform::Autopilot& pilot = car.addComponent<platform::Autopilot>();
    pilot.car = controller;
    if (plan) {
        pilot.route = plan->route;
        pilot.bay = plan->bay;
        pilot.reverseIntoBay = plan->reverseIntoBay;
        pilot.cruiseSpeed = plan->cruiseSpeed;
    } else {
        // Holds where the final leg starts, which decides between driving and backing in. It
        // begins as the car's own position, so a gates object without children still gives a
        // direction; otherwise the last gate's position is what remains. The route follows the
        // order of the children.
        platform::Vec3 last = car.transform().position();
        for (const auto& gate : gates->object().children()) {
            pilot.route.emplace_back(gate.get());
            last = gate->transform().position();
        }
        pilot.bay = &bay->object();
        pilot.reverseIntoBay = backsIn(bay->object(), last);
    }
    return &pilot;
}

} // namespace carpark::app
