#include "level/gameplay_new.h"

#include "ads/ads_manager.h"
#include "garage/store.h"
#include "level/countdown_text.h"
#include "level/level_stat.h"
#include "level_objects/check_on.h"
#include "level_objects/level_signals.h"
#include "level_objects/player_car.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/coins.h"
#include "prefs/preference_keys.h"

#include <array>
#include <string>
#include <vector>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;
using platform::Ref;
using platform::SceneObject;

Ref<GameplayNew> GameplayNew::instance;
int GameplayNew::chkpoint = 0;
bool GameplayNew::isNext = false;
bool GameplayNew::isPaused = false;

namespace {

constexpr int kEasy = 1;
constexpr int kHard = 2;
constexpr float kHandHintSeconds = 7.0f;
constexpr float kCompleteDelaySeconds = 1.5f;
constexpr float kGaugeStep = 0.01f;

void freeze(const Ref<SceneObject>& car) {
    if (car) {
        if (auto* body = car->getComponent<platform::RigidBody>()) {
            body->setKinematic(true);
        }
    }
}

/// Moves a car (and its body) to a world position.
void moveCar(SceneObject& car, platform::Vec3 position) {
    car.transform().setPosition(position);
    if (auto* body = car.getComponent<platform::RigidBody>()) {
        body->syncFromTransform();
    }
}

} // namespace

// What the controller looks up in its scene and in the levels it may switch on, reported
// without running it (carpark check).
static void check(const GameplayNew& g, platform::CheckReport& report) {
    const SceneObject& self = g.object();
    auto need = [&](bool set, const char* field) {
        if (!set) {
            report.problem(self, std::string("GameplayNew.") + field + " is empty");
        }
    };
    need(bool(g.car1), "car1");
    need(bool(g.car2), "car2");
    need(bool(g.car3), "car3");
    need(bool(g.car4), "car4");
    need(bool(g.car5), "car5");
    need(bool(g.activecar), "activecar");
    need(bool(g.levels), "levels");
    need(bool(g.levelhard), "levelhard");
    need(bool(g.E_lvl_position), "E_lvl_position");
    need(bool(g.H_lvl_position), "H_lvl_position");
    need(bool(g.failpanel), "failpanel");
    need(bool(g.TimeDisplay), "TimeDisplay");
    need(bool(g.showcoin), "showcoin");
    need(bool(g.showTotalCoins), "showTotalCoins");
    need(bool(g.pausepanel), "pausepanel");
    need(bool(g.Completepanel), "Completepanel");
    need(bool(g.drvpanel), "drvpanel");
    need(bool(g.counterPanel), "counterPanel");
    need(bool(g.pic), "pic");
    need(bool(g.chktext), "chktext");
    need(bool(g.tutHand), "tutHand");
    need(bool(g.controlPanel), "controlPanel");
    need(g.CollectSFX.isSet(), "CollectSFX");
    need(g.CheckPointSFX.isSet(), "CheckPointSFX");
    need(bool(g.btn_internerNotConnnect), "btn_internerNotConnnect");
    need(bool(g.coinContinuButton), "coinContinuButton");
    need(bool(g.last_checkPointPosistion), "last_checkPointPosistion");

    if (!self.getComponent<platform::AudioSource>()) {
        report.problem(self, "no AudioSource: the gate and coin sounds have nothing to play on");
    }
    if (platform::Scenes::indexOf("MainMenu") < 0) {
        report.problem(self, "no scene \"MainMenu\" in the build list: Home and Next load it");
    }
    for (const auto* button : {&g.btn_internerNotConnnect, &g.coinContinuButton}) {
        if (*button && !(*button)->getComponent<platform::Button>()) {
            report.problem(**button, "no Button: the crash panel cannot enable this continue");
        }
    }
    // A full gauge at load completes the level on the first step in the bay.
    if (g.pic && g.pic->fillAmount() > 0.0f) {
        report.problem(g.pic->object(), "the parking gauge's fill amount is " +
                                            std::to_string(g.pic->fillAmount()) +
                                            ", not 0: parking completes too early");
    }

    for (const auto* car : {&g.car1, &g.car2, &g.car3, &g.car4, &g.car5}) {
        const SceneObject* c = car->get();
        if (!c) {
            continue;
        }
        if (!c->getComponent<platform::RigidBody>()) {
            report.problem(*c, "no RigidBody: the car cannot be frozen");
        }
        if (!c->getComponent<FailGame>()) {
            report.problem(*c, "no FailGame: touching an obstacle is never a crash");
        }
        std::vector<platform::Collider*> colliders;
        c->getComponentsInChildren(colliders);
        bool onPlayerLayer = false;
        for (const platform::Collider* collider : colliders) {
            onPlayerLayer = onPlayerLayer || collider->object().layer() == kPlayerCarLayer;
        }
        if (!onPlayerLayer) {
            report.problem(*c, "no collider on layer " + std::to_string(kPlayerCarLayer) +
                                   ": gates, coins and the bay never see this car");
        }
    }

    auto checkLevels = [&](const Ref<SceneObject>& container, const Ref<SceneObject>& starts,
                           const char* difficulty) {
        if (!container) {
            return;
        }
        // The level pages offer nine levels of each difficulty.
        constexpr std::size_t kOffered = 9;
        const std::size_t count = container->childCount();
        if (count < kOffered) {
            report.problem(*container, std::string(difficulty) + " has " + std::to_string(count) +
                                           " levels; the level page offers " +
                                           std::to_string(kOffered));
        }
        if (starts && starts->childCount() < count) {
            report.problem(*starts, std::to_string(starts->childCount()) + " start points for " +
                                        std::to_string(count) + " " + difficulty +
                                        " levels: level " +
                                        std::to_string(starts->childCount() + 1) +
                                        " has none");
        }
        for (std::size_t i = 0; i < count; ++i) {
            const SceneObject& level = *container->child(i);
            const std::string which = std::string(difficulty) + " level " + std::to_string(i + 1);
            if (level.activeSelf()) {
                report.problem(level, which + " is active in the scene: only the chosen level "
                                              "may be switched on");
            }
            const auto* stat = level.getComponent<LevelStat>();
            if (!stat) {
                report.problem(level, which + " has no LevelStat on its root: no time limit "
                                              "and no gate count");
            } else if (stat->leveltime <= 0) {
                report.problem(level, which + ": LevelStat.leveltime is " +
                                          std::to_string(stat->leveltime) +
                                          ": the level fails at once");
            }
            if (!level.getComponentInChildren<Parking>(true)) {
                report.problem(level, which + " has no bay: no Parking in the level");
            }
            const auto* holder = level.getComponentInChildren<CheckOn>(true);
            if (!holder) {
                report.problem(level, which + " has no gate holder: no CheckOn in the level");
                continue;
            }
            // Only gates the holder can open count towards the bay.
            int gates = 0;
            const std::size_t reachable = static_cast<std::size_t>(CheckOn::kLastGate) + 1;
            for (std::size_t k = 0; k < holder->object().childCount() && k < reachable; ++k) {
                gates += holder->object().child(k)->getComponent<Checkpoint>() ? 1 : 0;
            }
            if (stat && stat->chkpoint > gates) {
                report.problem(level, which + ": LevelStat.chkpoint is " +
                                          std::to_string(stat->chkpoint) + " but only " +
                                          std::to_string(gates) +
                                          " gates can be passed: the bay never opens");
            }
        }
    };
    checkLevels(g.levels, g.E_lvl_position, "Easy");
    checkLevels(g.levelhard, g.H_lvl_position, "Hard");
}

void GameplayNew::describe(platform::TypeBuilder<GameplayNew>& t) {
    t.field("car1", &GameplayNew::car1)
        .field("car2", &GameplayNew::car2)
        .field("car3", &GameplayNew::car3)
        .field("car4", &GameplayNew::car4)
        .field("car5", &GameplayNew::car5)
        .field("activecar", &GameplayNew::activecar)
        .field("levels", &GameplayNew::levels)
        .field("levelhard", &GameplayNew::levelhard)
        .field("E_lvl_position", &GameplayNew::E_lvl_position)
        .field("H_lvl_position", &GameplayNew::H_lvl_position)
        .field("failpanel", &GameplayNew::failpanel)
        .field("TimeDisplay", &GameplayNew::TimeDisplay)
        .field("showcoin", &GameplayNew::showcoin)
        .field("showTotalCoins", &GameplayNew::showTotalCoins)
        .field("pausepanel", &GameplayNew::pausepanel)
        .field("Completepanel", &GameplayNew::Completepanel)
        .field("drvpanel", &GameplayNew::drvpanel)
        .field("counterPanel", &GameplayNew::counterPanel)
        .field("pic", &GameplayNew::pic)
        .field("chktext", &GameplayNew::chktext)
        .field("tutHand", &GameplayNew::tutHand)
        .field("controlPanel", &GameplayNew::controlPanel)
        .field("CollectSFX", &GameplayNew::CollectSFX)
        .field("CheckPointSFX", &GameplayNew::CheckPointSFX)
        .field("btn_internerNotConnnect", &GameplayNew::btn_internerNotConnnect)
        .field("coinContinuButton", &GameplayNew::coinContinuButton)
        .field("last_checkPointPosistion", &GameplayNew::last_checkPointPosistion)
        .handler("CollectCheckPoint", &GameplayNew::CollectCheckPoint)
        .handler("CollectSound", &GameplayNew::CollectSound)
        .handler("controlOn", &GameplayNew::controlOn)
        .handler("controlCanel", &GameplayNew::controlCanel)
        .handler("steeringControl", &GameplayNew::steeringControl)
        .handler("buttonsControl", &GameplayNew::buttonsControl)
        .handler("tiltControl", &GameplayNew::tiltControl)
        .handler("Pause", &GameplayNew::Pause)
        .handler("Resume", &GameplayNew::Resume)
        .handler("Replay", &GameplayNew::Replay)
        .handler("Home", &GameplayNew::Home)
        .handler("Next", &GameplayNew::Next)
        .handler("Position_On_Ad", &GameplayNew::Position_On_Ad)
        .handler("setLastPosition", &GameplayNew::setLastPosition)
        .handler("LevelComplete", &GameplayNew::LevelComplete)
        .handler("adShow", &GameplayNew::adShow)
        .handler("Check_internetConnection_and_Coins",
                 &GameplayNew::Check_internetConnection_and_Coins)
        .handler("TutHandOff", &GameplayNew::TutHandOff)
        .check(&check);
}

void GameplayNew::onStart() {
    instance = this;
    becomeCurrent(*this, *this);
    platform::Time::setTimeScale(1.0f);
    isAdshow = true;
    // The parked signal outlives the scene like the others; an attempt left while the car
    // stood in the bay must not complete the next one. Gates, coins and hazards reset theirs
    // at their own start, the bay's belongs to every attempt whichever bay is switched on.
    Parking::count = false;

    if (PrefStore::getInt(keys::TutHand) == 0) {
        setActive(tutHand, true);
        scheduleCall("TutHandOff", kHandHintSeconds);
        PrefStore::setInt(keys::TutHand, 1);
    } else {
        setActive(tutHand, false);
    }

    // Without a store ever started the choice reads 0, so the level drives car 1.
    int k = Store::carChoice();
    const std::array<Ref<SceneObject>*, 5> cars{&car1, &car2, &car3, &car4, &car5};
    if (k >= 0 && k < static_cast<int>(cars.size())) {
        for (int i = 0; i < static_cast<int>(cars.size()); ++i) {
            setActive(*cars[static_cast<std::size_t>(i)], i == k);
        }
        activecar = *cars[static_cast<std::size_t>(k)];
    }

    control();

    // A difficulty or level number that names no level leaves the car where the scene put it
    // and starts no countdown; the step polling still runs.
    auto enterLevel = [this](const Ref<SceneObject>& container, const Ref<SceneObject>& starts,
                             int n) {
        if (!container || n < 1) {
            return;
        }
        SceneObject* level = container->child(static_cast<std::size_t>(n - 1));
        if (!level) {
            return;
        }
        activelevel = level;
        level->setActive(true);
        SceneObject* start = starts ? starts->child(static_cast<std::size_t>(n - 1)) : nullptr;
        if (start && activecar) {
            activecar->transform().setRotation(start->transform().rotation());
            moveCar(*activecar, start->transform().position());
        }
    };
    if (PrefStore::getInt(keys::Difficulty) == kEasy) {
        enterLevel(levels, E_lvl_position, PrefStore::getInt(keys::CurrentLevel_Easy));
    }
    if (PrefStore::getInt(keys::Difficulty) == kHard) {
        enterLevel(levelhard, H_lvl_position, PrefStore::getInt(keys::CurrentLevel_Hard));
    }

    if (activelevel) {
        if (auto* stat = activelevel->getComponent<LevelStat>()) {
            LevelTime = stat->leveltime;
            startSequence(LevelTimeDisplay(LevelTime));
            chkpoint = stat->chkpoint;
        }
    }
}

void GameplayNew::control() {
    std::string scheme = PrefStore::getString(keys::Control);
    using platform::MobileControlType;
    using platform::VehicleSettings;
    if (scheme == keys::values::Button) {
        VehicleSettings::setMobileControlType(MobileControlType::TouchButtons);
    } else if (scheme == keys::values::Tilt) {
        VehicleSettings::setMobileControlType(MobileControlType::GyroTilt);
    } else if (scheme == keys::values::Steering) {
        VehicleSettings::setMobileControlType(MobileControlType::SteeringWheel);
    }
}

void GameplayNew::TutHandOff() {
    setActive(tutHand, false);
}

platform::Sequence GameplayNew::LevelTimeDisplay(int time) {
    int remaining = time;
    while (true) {
        if (remaining <= 0) {
            setText(TimeDisplay, "00:00");
            TimeOver = true;
            co_return;
        }
        remaining -= 1;
        setText(TimeDisplay, countdownText(remaining));
        co_await platform::WaitSeconds{1.0};
    }
}

void GameplayNew::onStep() {
    control();

    setText(chktext, std::to_string(Checkpoint::count) + "/" + std::to_string(chkpoint));
    setText(showcoin, std::to_string(CollectCoin::count));
    setText(showTotalCoins, std::to_string(kTotalCoins.balance()));

    // Once parked the level is won: the clock running on behind the gauge and the complete
    // panel must not fail it. The crash panel gets no such grace.
    if (TimeOver && m_parked) {
        TimeOver = false;
    }
    if (TimeOver) {
        setActive(failpanel, true);
        setActive(drvpanel, false);
        freeze(activecar);
        TimeOver = false;
        adShow();
    }

    if (FailGame::count) {
        setActive(counterPanel, true);
        setActive(drvpanel, false);
        Check_internetConnection_and_Coins();
        FailGame::count = false;
    }

    if (Parking::count) {
        m_parked = true;
        freeze(activecar);
        if (platform::Image* gauge = pic.get()) {
            float fill = gauge->fillAmount() + kGaugeStep;
            // A hundred float steps of 0.01 land a hair below 1; snap so that an empty gauge
            // fills in exactly 100 steps.
            if (fill > 1.0f - kGaugeStep / 2) {
                fill = 1.0f;
            }
            gauge->setFillAmount(fill);
            // Later steps would start the same idempotent sequence again; one run suffices.
            if (gauge->fillAmount() == 1.0f && !m_completing) {
                m_completing = true;
                startSequence(Complete());
            }
        }
    }
}

platform::Sequence GameplayNew::Complete() {
    co_await platform::WaitSeconds{kCompleteDelaySeconds};
    setActive(Completepanel, true);
    setActive(drvpanel, false);
    Parking::count = false;
    LevelComplete();
    m_completing = false;
}

void GameplayNew::LevelComplete() {
    int difficulty = PrefStore::getInt(keys::Difficulty);
    if (difficulty == kEasy) {
        int n = PrefStore::getInt(keys::CurrentLevel_Easy);
        if (n >= 1 && n <= 9) {
            PrefStore::setInt(keys::CurrentLevel_Easy_DoneN(n), 1);
        }
    } else if (difficulty == kHard) {
        int n = PrefStore::getInt(keys::CurrentLevel_Hard);
        if (n >= 1 && n <= 9) {
            PrefStore::setInt(keys::CurrentLevel_Hard_DoneN(n), 1);
        }
    }
    adShow();
}

void GameplayNew::adShow() {
    if (!isAdshow) {
        return;
    }
    platform::Log::info("ad show");
    AdsManager::Instance().ShowVexalAds();
    isAdshow = false;
}

void GameplayNew::Check_internetConnection_and_Coins() {
    setInteractable(btn_internerNotConnnect,
                    platform::App::reachability() != platform::Reachability::NotReachable);
    setInteractable(coinContinuButton, kTotalCoins.canAfford(kContinuePrice));
}

void GameplayNew::CollectCheckPoint() {
    if (auto* source = object().getComponent<platform::AudioSource>()) {
        source->playOneShot(CheckPointSFX);
    }
}

void GameplayNew::CollectSound() {
    if (auto* source = object().getComponent<platform::AudioSource>()) {
        source->playOneShot(CollectSFX);
    }
}

void GameplayNew::controlOn() {
    setActive(controlPanel, true);
}
void GameplayNew::controlCanel() {
    setActive(controlPanel, false);
}

void GameplayNew::steeringControl() {
    setActive(controlPanel, false);
    PrefStore::setString(keys::Control, keys::values::Steering);
}

void GameplayNew::buttonsControl() {
    setActive(controlPanel, false);
    PrefStore::setString(keys::Control, keys::values::Button);
}

void GameplayNew::tiltControl() {
    setActive(controlPanel, false);
    PrefStore::setString(keys::Control, keys::values::Tilt);
}

void GameplayNew::Pause() {
    // Not 0: steps and sequences keep advancing, ten thousand times slower.
    platform::Time::setTimeScale(0.0001f);
    setActive(pausepanel, true);
    setActive(drvpanel, false);
    isPaused = true;
    adShow();
}

void GameplayNew::Resume() {
    setActive(drvpanel, true);
    setActive(pausepanel, false);
    platform::Time::setTimeScale(1.0f);
}

void GameplayNew::Replay() {
    platform::Scenes::load(platform::Scenes::activeBuildIndex());
}

void GameplayNew::Home() {
    platform::Scenes::load("MainMenu");
}

void GameplayNew::Next() {
    isNext = true;
    isPaused = false;
    int difficulty = PrefStore::getInt(keys::Difficulty);
    if (difficulty == kEasy || difficulty == kHard) {
        PrefStore::setInt(keys::Panel_Next, difficulty);
    }
    platform::Scenes::load("MainMenu");
}

void GameplayNew::Position_On_Ad() {
    if (activecar && last_checkPointPosistion) {
        moveCar(*activecar, last_checkPointPosistion->transform().position());
    }
    setActive(counterPanel, false);
    setActive(drvpanel, true);
    // Scrapes while the crash panel was open must not reopen it the moment the player has
    // continued (and, for the paid continue, been charged).
    FailGame::count = false;
}

void GameplayNew::setLastPosition() {
    // The button may have been enabled while the wallet held enough and spent since; a
    // continue is never given on credit.
    if (kTotalCoins.spend(kContinuePrice)) {
        Position_On_Ad();
    }
}

} // namespace carpark
