#include "level/gameplay_new.h"

#include "ads/ads_manager.h"
#include "garage/store.h"
#include "level/countdown_text.h"
#include "level/gameplay_new_check.h"
#include "level/level_stars.h"
#include "level/level_stat.h"
#include "level/loading_screen.h"
#include "level/replay_attempt.h"
#include "level/results_summary.h"
#include "level_objects/check_on.h"
#include "level_objects/level_signals.h"
#include "level_objects/player_car.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/coins.h"
#include "prefs/level_records.h"
#include "prefs/preference_keys.h"

#include <array>
#include <cmath>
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
// The GO hint has done its work once the car has gone this far from its start, either way.
constexpr float kHandHintMovedMetres = 0.5f;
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

void GameplayNew::describe(platform::TypeBuilder<GameplayNew>& t) {
    t.required("car1", &GameplayNew::car1)
        .required("car2", &GameplayNew::car2)
        .required("car3", &GameplayNew::car3)
        .required("car4", &GameplayNew::car4)
        .required("car5", &GameplayNew::car5)
        .required("activecar", &GameplayNew::activecar)
        .required("levels", &GameplayNew::levels)
        .required("levelhard", &GameplayNew::levelhard)
        .required("E_lvl_position", &GameplayNew::E_lvl_position)
        .required("H_lvl_position", &GameplayNew::H_lvl_position)
        .required("failpanel", &GameplayNew::failpanel)
        .required("TimeDisplay", &GameplayNew::TimeDisplay)
        .required("showcoin", &GameplayNew::showcoin)
        .required("showTotalCoins", &GameplayNew::showTotalCoins)
        .required("pausepanel", &GameplayNew::pausepanel)
        .required("Completepanel", &GameplayNew::Completepanel)
        .required("drvpanel", &GameplayNew::drvpanel)
        .required("counterPanel", &GameplayNew::counterPanel)
        .required("pic", &GameplayNew::pic)
        .required("chktext", &GameplayNew::chktext)
        .field("speedText", &GameplayNew::speedText)
        .field("gearText", &GameplayNew::gearText)
        .required("tutHand", &GameplayNew::tutHand)
        .required("loadingScreen", &GameplayNew::loadingScreen)
        .required("controlPanel", &GameplayNew::controlPanel)
        .required("CollectSFX", &GameplayNew::CollectSFX)
        .required("CheckPointSFX", &GameplayNew::CheckPointSFX)
        .field("CrashSFX", &GameplayNew::CrashSFX)
        .field("TimeOverSFX", &GameplayNew::TimeOverSFX)
        .field("ParkSFX", &GameplayNew::ParkSFX)
        .field("CompleteSFX", &GameplayNew::CompleteSFX)
        .field("HornSFX", &GameplayNew::HornSFX)
        .required("btn_internerNotConnnect", &GameplayNew::btn_internerNotConnnect)
        .required("coinContinuButton", &GameplayNew::coinContinuButton)
        .required("last_checkPointPosistion", &GameplayNew::last_checkPointPosistion)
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
        .handler("WatchReplay", &GameplayNew::WatchReplay)
        .check(&checkGameplayNew);
}

void GameplayNew::onStart() {
    instance = this;
    becomeCurrent(*this, *this);
    platform::Time::setTimeScale(1.0f);
    isAdshow = true;
    m_startedAt = platform::Time::time();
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

    if (activecar) {
        m_carFrom = activecar->transform().position();
    }

    if (activelevel) {
        if (auto* stat = activelevel->getComponent<LevelStat>()) {
            LevelTime = stat->leveltime;
            startSequence(LevelTimeDisplay(LevelTime));
            chkpoint = stat->chkpoint;
        }
        auto* car = activecar ? activecar->getComponent<platform::CarController>() : nullptr;
        if (car) {
            const bool easy = PrefStore::getInt(keys::Difficulty) == kEasy;
            replay::beginAttempt(
                *car, {easy ? "easy" : "hard",
                       PrefStore::getInt(easy ? keys::CurrentLevel_Easy : keys::CurrentLevel_Hard),
                       LevelTime});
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
        // Once parked the level is won: the clock stops where the results summary reads it,
        // and so cannot fail the level behind the gauge and the complete panel. The crash
        // panel gets no such grace.
        if (m_parked) {
            co_return;
        }
        if (remaining <= 0) {
            setText(TimeDisplay, "00:00");
            TimeOver = true;
            co_return;
        }
        remaining -= 1;
        m_remaining = remaining;
        setText(TimeDisplay, countdownText(remaining));
        co_await platform::WaitSeconds{1.0};
    }
}

void GameplayNew::showHud() {
    setText(chktext, std::to_string(Checkpoint::count) + "/" + std::to_string(chkpoint));
    setText(showcoin, std::to_string(CollectCoin::count));
    if (auto* car = activecar ? activecar->getComponent<platform::CarController>() : nullptr) {
        const long kmh = std::lround(std::fabs(car->forwardSpeedKmh()));
        setText(speedText, std::to_string(kmh));
        setText(gearText, car->inReverse() ? "R" : "D");
    }
    setText(showTotalCoins, std::to_string(kTotalCoins.balance()));
}

void GameplayNew::onStep() {
    control();
    showHud();
    if (tutHand && tutHand->activeSelf() && activecar) {
        platform::Vec3 moved = activecar->transform().position() - m_carFrom;
        moved.y = 0;
        if (platform::length(moved) > kHandHintMovedMetres) {
            TutHandOff();
        }
    }

    if (TimeOver) {
        play(TimeOverSFX);
        setActive(failpanel, true);
        setDriving(false);
        freeze(activecar);
        TimeOver = false;
        replay::endAttempt(false);
        adShow();
    }

    if (FailGame::count) {
        // One crash, one bang: scrapes while the panel is up stay quiet.
        if (!(counterPanel && counterPanel->activeSelf())) {
            play(CrashSFX);
            ++m_hits;
        }
        setActive(counterPanel, true);
        setDriving(false);
        Check_internetConnection_and_Coins();
        FailGame::count = false;
    }

    if (Parking::count) {
        if (!m_parked) {
            play(ParkSFX);
            scoreTouch();
        }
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
    LevelComplete();
    // The panel says the level is done, so only once that is saved; a failed save is on the
    // screen, and the car still in the bay tries again.
    if (!PrefStore::commit()) {
        m_completing = false;
        co_return;
    }
    play(CompleteSFX);
    if (m_result && Completepanel) {
        if (auto* summary = Completepanel->getComponentInChildren<ResultsSummary>(true)) {
            summary->show(*m_result, starThresholds());
        }
    }
    setActive(Completepanel, true);
    setDriving(false);
    Parking::count = false;
    m_completing = false;
    replay::endAttempt(true, m_stars);
}

void GameplayNew::LevelComplete() {
    int difficulty = PrefStore::getInt(keys::Difficulty);
    // The record goes with the progress key, in the same commit.
    auto keepRecord = [this](std::string_view set, int n) {
        if (m_result) {
            records::keep(set, n, m_stars, m_result->seconds);
        }
    };
    if (difficulty == kEasy) {
        int n = PrefStore::getInt(keys::CurrentLevel_Easy);
        if (n >= 1 && n <= 9) {
            PrefStore::setInt(keys::CurrentLevel_Easy_DoneN(n), 1);
            keepRecord(records::kEasy, n);
        }
    } else if (difficulty == kHard) {
        int n = PrefStore::getInt(keys::CurrentLevel_Hard);
        if (n >= 1 && n <= 9) {
            PrefStore::setInt(keys::CurrentLevel_Hard_DoneN(n), 1);
            keepRecord(records::kHard, n);
        }
    }
    adShow();
}

StarThresholds GameplayNew::starThresholds() const {
    const LevelStars* bars = activelevel ? activelevel->getComponent<LevelStars>() : nullptr;
    return bars ? bars->thresholds() : StarThresholds{};
}

void GameplayNew::scoreTouch() {
    LevelResult r;
    r.timeLeft = m_remaining;
    r.coins = CollectCoin::count;
    r.hits = m_hits;
    r.seconds = platform::Time::time() - m_startedAt;
    // The pose is read as the car first touches the bay: the difficulty flow completes on
    // that touch, so how it came in is what the stars grade.
    const Parking* bay = activelevel ? activelevel->getComponentInChildren<Parking>() : nullptr;
    if (bay && activecar) {
        const platform::Transform& b = bay->transform();
        const platform::Transform& c = activecar->transform();
        BayTouch touch;
        touch.lateral = platform::dot(c.position() - b.position(), b.right());
        if (const auto* volume = bay->object().getComponent<platform::BoxCollider>()) {
            touch.halfWidth = volume->size.x * b.lossyScale().x / 2;
        }
        touch.alignment = platform::dot(c.forward(), b.forward());
        if (const auto* car = activecar->getComponent<platform::CarController>()) {
            touch.speedKmh = car->forwardSpeedKmh();
        }
        r.precision = touchPrecision(touch);
    }
    m_result = r;
    m_stars = starsFor(r, starThresholds());
}

void GameplayNew::adShow() {
    // An attempt played again was paid for with its adverts the first time.
    if (!isAdshow || replay::playing()) {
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

void GameplayNew::play(const platform::AudioClipRef& clip) {
    if (!clip.isSet()) {
        return;
    }
    if (auto* source = object().getComponent<platform::AudioSource>()) {
        source->playOneShot(clip);
    }
}

void GameplayNew::setDriving(bool on) {
    setActive(drvpanel, on);
    if (auto* car = activecar ? activecar->getComponent<platform::CarController>() : nullptr) {
        car->playerControlled = on;
    }
}

void GameplayNew::onFrame() {
    using platform::Input;
    using platform::Key;
    // On the first frame as well as each step: under the first level's controls help no step
    // runs, and the scene's placeholders (a wallet of 0, no gates) would stand until it closes.
    // By now the level's gates and coins have started and set their counts back.
    if (!m_hudShown) {
        m_hudShown = true;
        showHud();
    }
    // While the attempt plays again the keys belong to the playback, not to the level.
    if (replay::playing()) {
        return;
    }
    const bool driving = drvpanel && drvpanel->activeInHierarchy();
    // The horn only while the player drives, not behind a panel.
    if (Input::keyDown(Key::H) && driving) {
        play(HornSFX);
    }
    // The pause binding (P, a controller's Start) pauses and resumes (Esc does too, through the
    // pause and resume buttons' cancel role).
    if (platform::Bindings::pressed(platform::Action::Pause)) {
        if (pausepanel && pausepanel->activeSelf()) {
            Resume();
        } else if (driving) {
            Pause();
        }
    }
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
    replay::recordAction(replay::Action::Pause);
    // Not 0: steps and sequences keep advancing, ten thousand times slower.
    platform::Time::setTimeScale(0.0001f);
    setActive(pausepanel, true);
    setDriving(false);
    isPaused = true;
    adShow();
}

void GameplayNew::Resume() {
    replay::recordAction(replay::Action::Resume);
    setDriving(true);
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
    replay::recordAction(replay::Action::FreeContinue);
    continueAtLastGate();
}

void GameplayNew::continueAtLastGate() {
    if (activecar && last_checkPointPosistion) {
        moveCar(*activecar, last_checkPointPosistion->transform().position());
    }
    setActive(counterPanel, false);
    setDriving(true);
    // Scrapes while the crash panel was open must not reopen it the moment the player has
    // continued (and, for the paid continue, been charged).
    FailGame::count = false;
}

void GameplayNew::setLastPosition() {
    // The button may have been enabled while the wallet held enough and spent since; a
    // continue is never given on credit.
    if (kTotalCoins.spend(kContinuePrice)) {
        replay::recordAction(replay::Action::PaidContinue);
        continueAtLastGate();
    }
}

void GameplayNew::WatchReplay() {
    // The level loads again behind the loading screen: a synchronous load froze the frame.
    replay::watchLastAttempt([this](int buildIndex) {
        platform::Time::setTimeScale(1.0f);
        setActive(Completepanel, false);
        setActive(failpanel, false);
        if (LoadingScreen* screen = loadingScreen.get()) {
            screen->load(buildIndex);
        } else {
            platform::Scenes::load(buildIndex);
        }
    });
}

} // namespace carpark
