/*
 * Runs a level from scene load to the next scene load. Creation finds the screen, picks the car
 * and, in career mode, switches on the stored level; the start then sets the clock, tutorial,
 * sound and attempt recording going. Whether the level is still open is not held in a flag but
 * read from the screen's "Fail" and "Complete" panels, which the countdown and the parking code
 * switch on. Each step passes the state of the driving controls to the car and turns a crash into
 * a continue offer. Leaving goes through one shared load behind the loading screen, and the stored
 * level text decides which level the reloaded scene shows.
 */
#include "level/gameplay.h"

#include "level/career_car.h"
#include "level/countdown_text.h"
#include "level/level_stars.h"
#include "level/loading_screen.h"
#include "level/replay_attempt.h"
#include "level/results_summary.h"
#include "level/safe_location_manager.h"
#include "level/tutorial.h"
#include "level_objects/career_gate.h"
#include "level_objects/fail_game.h"
#include "level_objects/precise_parking.h"
#include "platform/app.h"
#include "platform/physics.h"
#include "platform/pref_store.h"
#include "platform/time.h"
#include "platform/vehicle.h"
#include "prefs/coins.h"
#include "prefs/decimal_text.h"
#include "prefs/level_records.h"
#include "prefs/preference_keys.h"
#include "prefs/settings.h"

#include <string>

namespace carpark {

namespace keys = preference_keys;
using platform::PrefStore;
using platform::Ref;
using platform::SceneObject;
using platform::setActive;

// Set at creation. TimeBasedReward goes through it to refresh the coin texts of the controller now
// in charge.
Ref<GamePlay> GamePlay::instance;

namespace {
constexpr int kMenuBuildIndex = 0;
// Passed to scheduleCall by Resume, Restart and Next, which set the time scale back to 1 before
// they schedule.
constexpr float kSceneChangeDelay = 0.1f;
constexpr int kNeverSleep = -1;
constexpr std::string_view kCarRoot = "SelectionObjects";

// The default makes a missing mode count as career. The comparison is exact, so text in another
// case is not career.
bool isCareer() {
    return PrefStore::getString(keys::Mode, keys::values::Career) == keys::values::Career;
}

// A null object counts as inactive, so a panel missing from the screen reads as not showing.
bool activeSelf(const SceneObject* o) {
    return o && o->activeSelf();
}

/// The first text on an active object of the subtree, the object itself first, depth first.
platform::Text* firstActiveText(SceneObject& o) {
    // An inactive object ends the search of its whole branch, since nothing below it can be active
    // in the hierarchy either.
    if (!o.activeInHierarchy()) {
        return nullptr;
    }
    if (auto* t = o.getComponent<platform::Text>()) {
        return t;
    }
    for (const auto& child : o.children()) {
        if (auto* t = firstActiveText(*child)) {
            return t;
        }
    }
    return nullptr;
}
} // namespace

// Declared ahead because describe registers it, while its body stands at the end with the lookups
// it mirrors.
static void check(const GamePlay& g, platform::CheckReport& report);

void GamePlay::describe(platform::TypeBuilder<GamePlay>& t) {
    // Resume, Restart and Next pass "ResumeGame" and "RestartGame" to scheduleCall as text, so a
    // method renamed here must be renamed there too.
    t.field("TimeDisplay", &GamePlay::TimeDisplay)
        .field("Coins", &GamePlay::Coins)
        .field("SafeLocations", &GamePlay::SafeLocations)
        .field("activecar", &GamePlay::activecar)
        .field("CheckPoint", &GamePlay::CheckPoint)
        .field("TutorialObject", &GamePlay::TutorialObject)
        .field("ContinuePrice", &GamePlay::ContinuePrice)
        .field("timepassed", &GamePlay::timepassed)
        .field("Finish", &GamePlay::Finish)
        .field("Collect", &GamePlay::Collect)
        .handler("TimeBasedReward", &GamePlay::TimeBasedReward)
        .handler("ManuallyStartTime", &GamePlay::ManuallyStartTime)
        .handler("WatchReplay", &GamePlay::WatchReplay)
        .handler("UpdateCoins", &GamePlay::UpdateCoins)
        .handler("Resume", &GamePlay::Resume)
        .handler("Restart", &GamePlay::Restart)
        .handler("MainMenu", &GamePlay::MainMenu)
        .handler("Next", &GamePlay::Next)
        .handler("Pause", &GamePlay::Pause)
        .handler("Steering", &GamePlay::Steering)
        .handler("Button", &GamePlay::Button)
        .handler("Tilt", &GamePlay::Tilt)
        .handler("CollectSound", &GamePlay::CollectSound)
        .handler("FinishSound", &GamePlay::FinishSound)
        .handler("Rimhandle", &GamePlay::Rimhandle)
        .handler("ActivateNextCheckPoint", &GamePlay::ActivateNextCheckPoint)
        .handler("ResumeFromHit", &GamePlay::ResumeFromHit)
        .handler("ResumeGame", &GamePlay::ResumeGame)
        .handler("RestartGame", &GamePlay::RestartGame)
        .check(&check);
}

// Null until creation has found the object tagged "UI", and null again for a name the screen does
// not have; callers must accept both.
SceneObject* GamePlay::screenChild(std::string_view name) const {
    return GamePlayCanvas ? GamePlayCanvas->findChild(name) : nullptr;
}

void GamePlay::setScreenChild(std::string_view name, bool active) const {
    setActive(screenChild(name), active);
}

void GamePlay::onCreate() {
    instance = this;
    becomeCurrent(*this, *this);
    UpdateCoins();
    // Pause leaves the scale at 0, so a level starts by setting it rather than relying on what the
    // previous scene left.
    platform::Time::setTimeScale(1.0f);
    platform::App::setSleepTimeout(kNeverSleep);

    // Kept as a reference because Pause hides this object and ResumeGame must reach it again while
    // it is inactive.
    ControlCanvas = SceneObject::findWithTag("Player");
    GamePlayCanvas = SceneObject::findWithTag("UI");

    // Must come before the rims and the garage work, as both act on activecar, which is chosen
    // here.
    chooseCar();
    Rimhandle();
    // After the rims: a wheel set chosen in the garage is the later, more specific choice.
    if (auto* garage = activecar ? activecar->getComponent<CareerCar>() : nullptr) {
        garage->applyGarage();
    }

    // Read once, so a mode stored later does not change the level already running.
    m_career = isCareer();
    Settings* settings = Settings::Instance();
    if (m_career) {
        // Filled in child order, so level n is Levels[n - 1]. Outside career the list is not
        // rebuilt.
        Levels.clear();
        if (SceneObject* container = SceneObject::find("Levels")) {
            for (const auto& child : container->children()) {
                Levels.emplace_back(child.get());
            }
        }
        // A level text that does not parse leaves the level set up undone; the buttons below
        // are wired all the same.
        if (std::optional<int> stored = parseDecimal(PrefStore::getString(keys::Level, "1"))) {
            // Kept even when out of range; each later use tests its own bounds.
            level = *stored;
            // Past the last group or subtree (or below the first) nothing is switched on.
            if (level >= 1 && static_cast<std::size_t>(level) <= SafeLocations.size()) {
                setActive(SafeLocations[static_cast<std::size_t>(level - 1)].get(), true);
            }
            // Testing mode swaps the subtree shown, which also gives scorePark its bay and star
            // thresholds. With level 1 stored and LevelToLoad 3, Levels[2] is shown, while the
            // safe locations, time and gate count still come from index 0.
            int shown = settings && settings->TestingMode ? settings->LevelToLoad : level;
            if (shown >= 1 && static_cast<std::size_t>(shown) <= Levels.size()) {
                m_activeLevel = Levels[static_cast<std::size_t>(shown - 1)];
                setActive(m_activeLevel.get(), true);
            }
            // This range protects the index into kCheckpoints. The time list has its own size
            // test, and a list that is too short leaves LevelTime as it was.
            if (level >= 1 && level <= kLevelCount) {
                const std::size_t i = static_cast<std::size_t>(level - 1);
                if (settings && i < settings->LevelsTime.size()) {
                    LevelTime = settings->LevelsTime[i];
                }
                // The gate count travels through the store: onStart, CheckpointPassed and
                // gatesToOpenBay all read it back, so it has to be written before any of them
                // runs.
                PrefStore::setInt(keys::CheckPoint, kCheckpoints[i]);
            }
        }
        // Replaces whatever text the scene set. If the bar holds no active text this becomes null,
        // and the countdown then ends without ever failing the level.
        if (SceneObject* bar = screenChild("TimeBar")) {
            TimeDisplay = firstActiveText(*bar);
        }
    }
    wireButtons();
    // Found by position: child 4 is the loading screen, its child 0/0 the bar image and its child
    // 2 the percentage. Reordering the screen's children breaks this, and a missing step leaves
    // null.
    Loading = GamePlayCanvas ? GamePlayCanvas->child(4) : nullptr;
    if (Loading) {
        SceneObject* barHolder = Loading->child(0);
        SceneObject* bar = barHolder ? barHolder->child(0) : nullptr;
        LoadingBar = bar ? bar->getComponent<platform::Image>() : nullptr;
        SceneObject* percent = Loading->child(2);
        LoadingBarTex = percent ? percent->getComponent<platform::Text>() : nullptr;
    }
}

void GamePlay::chooseCar() {
    SceneObject* cars = SceneObject::find(kCarRoot);
    if (!cars || cars->childCount() == 0) {
        return;
    }
    // A stored car the scene does not hold drives the first (free) one.
    int v = PrefStore::getInt(keys::Vehicle);
    // With five cars, a stored 4 picks the last one, while 5 or -1 falls back to 0.
    std::size_t chosen = v >= 0 && static_cast<std::size_t>(v) < cars->childCount()
                             ? static_cast<std::size_t>(v)
                             : 0;
    // Sets every car, not just the chosen one, so exactly one is left switched on whatever the
    // scene had.
    for (std::size_t i = 0; i < cars->childCount(); ++i) {
        cars->child(i)->setActive(i == chosen);
    }
    activecar = cars->child(chosen);
    // The cameras follow the car driven, not the first of the five.
    std::vector<platform::ChaseCamera*> cameras;
    for (const auto& root : platform::Scenes::active().roots()) {
        root->getComponentsInChildren(cameras);
    }
    for (platform::ChaseCamera* camera : cameras) {
        camera->target = activecar;
    }
}

void GamePlay::wireButtons() {
    if (!GamePlayCanvas) {
        return;
    }
    using Handler = void (GamePlay::*)();
    // Both numbers are child positions: the panel within the level screen, then the button within
    // that panel.
    struct Wire {
        std::size_t panel;
        std::size_t button;
        Handler handler;
    };
    // Panels 0, 1 and 2 are pause, fail and complete, and buttons count from child 1. The check at
    // the end expects 3, 2 and 3 buttons for them, so a row added here needs its count raised
    // there.
    static constexpr Wire kWires[] = {
        {0, 1, &GamePlay::Resume},  {0, 2, &GamePlay::Restart},  {0, 3, &GamePlay::MainMenu},
        {1, 1, &GamePlay::Restart}, {1, 2, &GamePlay::MainMenu}, {2, 1, &GamePlay::Next},
        {2, 2, &GamePlay::Restart}, {2, 3, &GamePlay::MainMenu},
    };
    for (const Wire& w : kWires) {
        SceneObject* panel = GamePlayCanvas->child(w.panel);
        SceneObject* button = panel ? panel->child(w.button) : nullptr;
        auto* b = button ? button->getComponent<platform::Button>() : nullptr;
        if (b) {
            // Held here: the buttons stop calling this controller when it goes.
            Handler h = w.handler;
            m_wired.push_back(b->addListener([this, h] { (this->*h)(); }));
        }
    }
}

void GamePlay::onStart() {
    // The zero point for the seconds that scorePark puts in the result and the record.
    m_startedAt = platform::Time::time();
    if (CheckPoint) {
        CheckPoint->text = "0/" + std::to_string(PrefStore::getInt(keys::CheckPoint));
    }
    Settings* settings = Settings::Instance();
    // Without settings the level counts as untimed, which hides the time bar below.
    const bool useTime = settings && settings->UseTime;
    if (m_career) {
        ActivateNextCheckPoint();
        if (useTime && PrefStore::hasKey(keys::Tutorial)) {
            startCountdown();
        }
        if (!useTime) {
            setScreenChild("TimeBar", false);
        }
        // The tutorial is offered as long as its key is absent from the store, whatever value the
        // key would hold.
        if (!PrefStore::hasKey(keys::Tutorial) && TutorialObject) {
            startSequence(ShowTutorialNextFrame());
        }
    } else {
        setScreenChild("TimeBar", false);
    }
    if (PrefStore::getString(keys::Audio, keys::values::On) != keys::values::On) {
        platform::Audio::setPaused(true);
    } else {
        platform::Audio::setPaused(false);
        // Resume reads this key without a default, so an On that was only assumed above is stored
        // for it to find.
        PrefStore::setString(keys::Audio, keys::values::On);
    }
    // Called in every mode, because the sequence itself ends at once outside career or without a
    // clock text. In career it starts from the full LevelTime.
    startCountdown();
    applyControlType();
    auto* car = activecar ? activecar->getComponent<platform::CarController>() : nullptr;
    // Comes after creation has settled level and LevelTime, since both go into the description of
    // the attempt. No attempt is begun outside career or for a car without a controller.
    if (m_career && car) {
        replay::beginAttempt(*car, {"career", level, LevelTime});
    }
}

// Waits one frame, then tests the reference again before using it. An object without a Tutorial
// component is simply switched on.
platform::Sequence GamePlay::ShowTutorialNextFrame() {
    co_await platform::NextFrame{};
    if (Tutorial* tutorial = TutorialObject ? TutorialObject->getComponent<Tutorial>() : nullptr) {
        tutorial->Show();
    } else {
        setActive(TutorialObject.get(), true);
    }
}

// Pausing and running out of time only hide the controls object; this step is what takes the
// driver from the car, and gives it back when the controls return.
void GamePlay::onStep() {
    // Hidden (or unusable) driving controls leave the car without a driver on every device,
    // as on a phone, where the on-screen controls are the only way to drive.
    if (auto* car = activecar ? activecar->getComponent<platform::CarController>() : nullptr) {
        // While the attempt plays again only the recording drives.
        car->playerControlled = !replay::playing() && ControlCanvas &&
                                ControlCanvas->activeInHierarchy() &&
                                platform::UiSystem::groupInteractable(*ControlCanvas);
    }
    // A crash offers the paid continue while the level still runs.
    if (FailGame::count) {
        // Cleared before the tests, so a crash during an open offer or after the level has ended
        // is dropped and does not raise an offer later.
        FailGame::count = false;
        SceneObject* offer = screenChild("Continue");
        // A hit is counted once per offer shown: further crashes while the offer is up add nothing
        // to m_hits, which later goes into the result.
        if (offer && !offer->activeSelf() && levelOpen()) {
            ++m_hits;
            offer->setActive(true);
            // The player sees what this continue costs before taking it.
            if (const SafeLocationManager* service = activeService(); service && ContinuePrice) {
                ContinuePrice->text =
                    "CONTINUE - " + std::to_string(service->GetPrice()) + " COINS";
            }
        }
    }
}

// The number creation stored from kCheckpoints for the level.
int GamePlay::gatesToOpenBay() const {
    return PrefStore::getInt(keys::CheckPoint);
}

// Both panels must be off. Since a missing panel counts as off, a screen lacking them never closes
// the level.
bool GamePlay::levelOpen() const {
    return !activeSelf(screenChild("Fail")) && !activeSelf(screenChild("Complete"));
}

// Begins again at the full level time, not at what was left on the clock.
void GamePlay::startCountdown() {
    startSequence(LevelTimeDisplay(LevelTime));
}

void GamePlay::ManuallyStartTime() {
    startCountdown();
}

// Counts in whole seconds and takes the first one straight away. A LevelTime of 90 shows 01:29 at
// once, reaches 00:01 after 88 more seconds, and the pass after that fails the level.
platform::Sequence GamePlay::LevelTimeDisplay(int time) {
    // Starting a countdown retires the one running, so only one ever counts.
    const int generation = ++m_countdown;
    int remaining = time;
    // Untimed modes and a screen without a countdown text have no clock at all.
    if (!m_career || !TimeDisplay) {
        co_return;
    }
    // A newer countdown raises m_countdown, so the older sequence finds its number out of date
    // when it next wakes and stops without touching the screen.
    while (generation == m_countdown) {
        SceneObject* complete = screenChild("Complete");
        // The two ways to end share the clean-up. If "Complete" is showing the level was won, so
        // the clock just goes; otherwise the time ran out and the fail branch below applies.
        if (remaining < 2 || activeSelf(complete)) {
            if (platform::Text* text = TimeDisplay.get()) {
                // Hides the text's parent, so the surroundings of the clock go with it.
                setActive(text->object().parent(), false);
            }
            setActive(SceneObject::findWithTag("Player"), false);
            if (!activeSelf(complete)) {
                // From here levelOpen is false, so crashes raise no offer and a later ParkFinished
                // pays nothing. An offer still on screen is withdrawn too.
                setScreenChild("Fail", true);
                setScreenChild("Pause", false);
                setScreenChild("Continue", false);
                replay::endAttempt(false);
            }
            co_return;
        }
        // The clock also stands still while a new player reads the tutorial, which restarts it
        // when it hands the car over: reading slowly must not fail the first level.
        if (!activeSelf(screenChild("Fail")) && !activeSelf(TutorialObject.get())) {
            remaining -= 1;
            // Holds the seconds left, not the seconds gone. The reward and the result both use it
            // in that sense.
            timepassed = remaining;
        }
        if (platform::Text* text = TimeDisplay.get()) {
            text->text = countdownText(remaining);
        }
        // The wait follows the level's time, so a scale of 0 holds the clock without any test
        // here.
        co_await platform::WaitSeconds{1.0};
    }
}

void GamePlay::UpdateCoins() {
    const std::string balance = std::to_string(kCareerCoins.balance());
    // Entries may be null, and the rest are still updated.
    for (const auto& text : Coins) {
        if (text) {
            text->text = balance;
        }
    }
}

void GamePlay::TimeBasedReward() {
    // A failed level pays nothing, however the bay was reached.
    if (activeSelf(screenChild("Fail"))) {
        return;
    }
    // The seconds left are added to the balance and the sum is doubled: 100 coins with 40 seconds
    // left become 280. The sum is done in long long so that doubling cannot overflow int.
    kCareerCoins.set(2 * (static_cast<long long>(kCareerCoins.balance()) + timepassed));
    if (GamePlay* live = instance.get()) {
        live->UpdateCoins();
    }
}

// Returns true when the level is completed now or had already ended, so a repeated call pays
// nothing more. On false the level stays open and a later call goes through reward, score and save
// again.
bool GamePlay::ParkFinished() {
    if (!levelOpen()) {
        return true;
    }
    // The reward is known only as a difference: a balance going from 100 to 280 is passed on as
    // 180 coins earned.
    const int before = kCareerCoins.balance();
    TimeBasedReward();
    // The record goes with the reward, in the same commit.
    scorePark(kCareerCoins.balance() - before);
    // The panel shows the reward as won, so only once it is saved; a failed save is undone and
    // on the screen, and the coin texts go back to what is kept.
    if (!PrefStore::commit()) {
        UpdateCoins();
        return false;
    }
    // Showing the panel also closes the level: levelOpen turns false and the countdown ends on its
    // next pass without failing it.
    setScreenChild("Complete", true);
    FinishSound();
    // Needs the stars scorePark has just worked out, so it cannot move ahead of that call.
    replay::endAttempt(true, m_stars);
    return true;
}

// Builds the result, grades it, stores the record and fills in the summary. It does not commit;
// ParkFinished does that next, so call it between the reward and the save.
void GamePlay::scorePark(int coinsEarned) {
    LevelResult r;
    r.timeLeft = timepassed;
    r.coins = coinsEarned;
    r.hits = m_hits;
    r.seconds = platform::Time::time() - m_startedAt;
    // The graded bay's score, out of its 2, is how well this flow's car is parked.
    const PreciseParking* bay =
        m_activeLevel ? m_activeLevel->getComponentInChildren<PreciseParking>() : nullptr;
    // A level without such a bay keeps the precision a fresh LevelResult starts with.
    if (bay) {
        // Brings the score to a fraction: 1.5 out of 2 gives 0.75.
        r.precision = bay->finishScore() / PreciseParking::kMaxScore;
    }
    // Looked for on the level object itself, not below it. Without one the default thresholds
    // apply, both for the stars and for the summary.
    const LevelStars* bars = m_activeLevel ? m_activeLevel->getComponent<LevelStars>() : nullptr;
    const StarThresholds thresholds = bars ? bars->thresholds() : StarThresholds{};
    m_result = r;
    m_stars = starsFor(r, thresholds);
    // Stored under the level played.
    if (m_career && level >= 1 && level <= kLevelCount) {
        records::keep(records::kCareer, level, m_stars, r.seconds);
    }
    // Filled in while the panel is still hidden, because ParkFinished shows it only after the save
    // has worked.
    if (SceneObject* complete = screenChild("Complete")) {
        if (auto* summary = complete->getComponentInChildren<ResultsSummary>(true)) {
            summary->show(r, thresholds);
        }
    }
}

// The caller gives the number of gates passed; with k at 2 and 5 stored, the text reads "2/5".
void GamePlay::CheckpointPassed(int k) {
    CollectSound();
    if (CheckPoint) {
        CheckPoint->text =
            std::to_string(k) + "/" + std::to_string(PrefStore::getInt(keys::CheckPoint));
    }
}

// Stops sound and time and hides the controls, which makes onStep take the driver away. Showing
// the pause panel is not done here.
void GamePlay::Pause() {
    replay::recordAction(replay::Action::CareerPause);
    platform::Audio::setPaused(true);
    setActive(ControlCanvas.get(), false);
    platform::Time::setTimeScale(0.0f);
}

void GamePlay::Resume() {
    replay::recordAction(replay::Action::CareerResume);
    // Sound comes back only if the player's setting is On, so pausing and resuming does not undo a
    // mute.
    platform::Audio::setPaused(PrefStore::getString(keys::Audio) != keys::values::On);
    platform::Time::setTimeScale(1.0f);
    // Time runs again first and the controls follow a moment later through ResumeGame.
    scheduleCall("ResumeGame", kSceneChangeDelay);
}

void GamePlay::ResumeGame() {
    setActive(ControlCanvas.get(), true);
}

// Leaves the stored level alone, so the reloaded scene shows the same one.
void GamePlay::Restart() {
    platform::Time::setTimeScale(1.0f);
    setScreenChild("Complete", false);
    setScreenChild("Fail", false);
    setActive(Loading.get(), true);
    scheduleCall("RestartGame", kSceneChangeDelay);
}

void GamePlay::Next() {
    // From a paused screen the loading bar's waits would never end at time scale 0.
    platform::Time::setTimeScale(1.0f);
    // Works from the stored level, not from the member; text that does not parse counts as level
    // 1.
    int stored = parseDecimal(PrefStore::getString(keys::Level, "1")).value_or(1);
    // After the last level there is no next one to store: back to the career menu.
    if (Levels.empty() || stored < 0 || static_cast<std::size_t>(stored) >= Levels.size()) {
        MainMenu();
        return;
    }
    // Has to be stored before the reload, since the new scene picks its level from this key at
    // creation.
    PrefStore::setString(keys::Level, std::to_string(stored + 1));
    // Loading on would replay the level just finished; staying shows the save notice, and
    // Next can be pressed again.
    if (!PrefStore::commit()) {
        return;
    }
    setScreenChild("Complete", false);
    setScreenChild("Fail", false);
    setActive(Loading.get(), true);
    scheduleCall("RestartGame", kSceneChangeDelay);
}

// Serves both Restart and Next: the same scene is loaded again, and the stored level makes the
// difference.
void GamePlay::RestartGame() {
    startLoad(platform::Scenes::activeBuildIndex());
}

// Starts the load at once, without the delay the other buttons use.
void GamePlay::MainMenu() {
    setScreenChild("Complete", false);
    setScreenChild("Fail", false);
    platform::Time::setTimeScale(1.0f);
    setActive(Loading.get(), true);
    startLoad(kMenuBuildIndex);
}

void GamePlay::startLoad(int buildIndex) {
    // A load already under way is kept: a second press must not load twice.
    if (load) {
        return;
    }
    load = platform::Scenes::loadAsync(buildIndex);
    // Set before EndWait runs, so the new scene is held back while the loading bar fills.
    load->setAllowActivation(false);
    startSequence(EndWait());
}

// Not a coroutine itself: it hands on the sequence of the shared bar filler, which gets the load
// together with the bar and text found at creation.
platform::Sequence GamePlay::EndWait() {
    return fillLoadingBar(load, LoadingBar, LoadingBarTex);
}

// This and the two schemes below store the choice first, because applyControlType takes it from
// the store and not from an argument.
void GamePlay::Steering() {
    PrefStore::setString(keys::ControlType, keys::values::Steering);
    applyControlType();
}
void GamePlay::Button() {
    PrefStore::setString(keys::ControlType, keys::values::Button);
    applyControlType();
}
void GamePlay::Tilt() {
    PrefStore::setString(keys::ControlType, keys::values::Tilt);
    applyControlType();
}

// The scheme chosen on the menus' control page, or here, is the one the controls show; any
// other text leaves them as they are.
void GamePlay::applyControlType() {
    using platform::MobileControlType;
    const std::string scheme = PrefStore::getString(keys::ControlType);
    if (scheme == keys::values::Steering) {
        platform::VehicleSettings::setMobileControlType(MobileControlType::SteeringWheel);
    } else if (scheme == keys::values::Button) {
        platform::VehicleSettings::setMobileControlType(MobileControlType::TouchButtons);
    } else if (scheme == keys::values::Tilt) {
        platform::VehicleSettings::setMobileControlType(MobileControlType::GyroTilt);
    }
}

void GamePlay::playOne(const std::vector<platform::AudioClipRef>& clips) {
    auto* source = object().getComponent<platform::AudioSource>();
    // A controller without an audio source, or an empty clip list, plays nothing.
    if (!source || clips.empty()) {
        return;
    }
    // Relies on the upper bound being left out: three clips must give an index from 0 to 2.
    int i = platform::Random::range(0, static_cast<int>(clips.size()));
    source->playOneShot(clips[static_cast<std::size_t>(i)]);
}

void GamePlay::CollectSound() {
    playOne(Collect);
}
void GamePlay::FinishSound() {
    playOne(Finish);
}

void GamePlay::Rimhandle() {
    // Found by position: child 1 of a car holds its rim sets, one child per set.
    SceneObject* rims = activecar ? activecar->child(1) : nullptr;
    if (!rims) {
        return;
    }
    // An index naming no rim set of this car leaves the sets as the scene gave them, so the
    // car never drives on no wheels at all.
    int n = PrefStore::getInt(keys::SelectedRim);
    if (n < 0 || static_cast<std::size_t>(n) >= rims->childCount()) {
        return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        rims->child(i)->setActive(false);
    }
    rims->child(static_cast<std::size_t>(n))->setActive(true);
}

// Opens the first gate of the stored level, child 0 of its subtree, by enabling its volume and
// showing the first of its two looks. Outside the list, as when no levels were gathered, it does
// nothing.
void GamePlay::ActivateNextCheckPoint() {
    if (level < 1 || static_cast<std::size_t>(level) > Levels.size()) {
        return;
    }
    SceneObject* lvl = Levels[static_cast<std::size_t>(level - 1)].get();
    SceneObject* gate = lvl ? lvl->child(0) : nullptr;
    if (!gate) {
        return;
    }
    if (auto* volume = gate->getComponent<platform::BoxCollider>()) {
        volume->setEnabled(true);
    }
    setActive(gate->child(0), true);
    setActive(gate->child(1), false);
}

// Returns the first service that is active and enabled, or null. Creation switches on only the
// chosen level's group, and that is how the right service is found; the price shown and the reset
// both rely on it.
SafeLocationManager* GamePlay::activeService() const {
    std::vector<SafeLocationManager*> services;
    for (const auto& root : platform::Scenes::active().roots()) {
        root->getComponentsInChildren(services, false);
    }
    for (SafeLocationManager* service : services) {
        if (service->isActiveAndEnabled()) {
            return service;
        }
    }
    return nullptr;
}

void GamePlay::ResumeFromHit() {
    // Recorded before the lookup, so the press is in the recording even if no service is active.
    replay::recordAction(replay::Action::CareerContinue);
    if (SafeLocationManager* service = activeService()) {
        service->ResetTransform();
    }
}

void GamePlay::WatchReplay() {
    // Behind the loading screen, as the level's other loads.
    replay::watchLastAttempt([this](int buildIndex) {
        platform::Time::setTimeScale(1.0f);
        setScreenChild("Complete", false);
        setScreenChild("Fail", false);
        setActive(Loading.get(), true);
        startLoad(buildIndex);
    });
}

// What the controller looks up at creation, reported without running it (carpark check).
static void check(const GamePlay& g, platform::CheckReport& report) {
    const SceneObject& self = g.object();
    const SceneObject* root = platform::findAtStart(self, "UI", true);
    if (!root) {
        report.problem(self, "no active object tagged \"UI\": the level screen is missing");
    } else {
        struct Need {
            std::size_t index;
            const char* name;
            std::size_t buttons;
        };
        // Positions and button counts follow the wiring table in wireButtons, while the names are
        // those screenChild looks up; the two must agree on the same panels.
        for (const Need& n : {Need{0, "Pause", 3}, Need{1, "Fail", 2}, Need{2, "Complete", 3}}) {
            const SceneObject* panel = root->child(n.index);
            if (!panel || panel->name() != n.name) {
                report.problem(*root, "child " + std::to_string(n.index) +
                                          " of the level screen "
                                          "is not \"" +
                                          n.name + "\"");
                // With the wrong panel in this place, reports about its buttons would only
                // mislead.
                continue;
            }
            for (std::size_t b = 1; b <= n.buttons; ++b) {
                const SceneObject* button = panel->child(b);
                if (!button || !button->getComponent<platform::Button>()) {
                    report.problem(*panel, "child " + std::to_string(b) +
                                               " has no Button: a "
                                               "level screen button is never wired");
                }
            }
        }
        // Walks the same child positions as onCreate; change both together.
        const SceneObject* loading = root->child(4);
        const SceneObject* holder = loading ? loading->child(0) : nullptr;
        const SceneObject* bar = holder ? holder->child(0) : nullptr;
        const SceneObject* percent = loading ? loading->child(2) : nullptr;
        if (!bar || !bar->getComponent<platform::Image>() || !percent ||
            !percent->getComponent<platform::Text>()) {
            report.problem(*root, "child 4 (the loading screen) lacks its bar image at child "
                                  "0/0 or its percentage text at child 2");
        }
        // These two are reached by name only, so their position does not matter.
        for (const char* name : {"TimeBar", "Continue"}) {
            if (!root->findChild(name)) {
                report.problem(*root,
                               std::string("the level screen has no child \"") + name + "\"");
            }
        }
    }
    if (!platform::findAtStart(self, "Player", true)) {
        report.problem(self, "no active object tagged \"Player\": no driving controls");
    }
    const SceneObject* levels = platform::findAtStart(self, "Levels", false);
    if (!levels) {
        report.problem(self, "no active object named \"Levels\"");
        // Everything below compares against the level subtrees, so there is nothing more to check
        // without them.
        return;
    }
    if (levels->childCount() < static_cast<std::size_t>(GamePlay::kLevelCount)) {
        report.problem(*levels, std::to_string(levels->childCount()) +
                                    " levels; the career "
                                    "offers " +
                                    std::to_string(GamePlay::kLevelCount));
    }
    // Levels and groups are paired by index, so a short list leaves the last levels without a
    // group to switch on.
    if (g.SafeLocations.size() < levels->childCount()) {
        report.problem(self, std::to_string(g.SafeLocations.size()) +
                                 " safe-location groups "
                                 "for " +
                                 std::to_string(levels->childCount()) + " levels");
    }
    for (std::size_t i = 0; i < levels->childCount(); ++i) {
        const SceneObject& lvl = *levels->child(i);
        const std::string which = "career level " + std::to_string(i + 1);
        // onCreate switches the chosen level on but never switches another off, so one left active
        // would show together with it.
        if (lvl.activeSelf()) {
            report.problem(lvl, which + " is active in the scene: only the chosen level may be "
                                        "switched on");
        }
        std::vector<const CareerGate*> gates;
        // Counts gates among the direct children only; one nested deeper is not found.
        for (const auto& child : lvl.children()) {
            if (const auto* gate = child->getComponent<CareerGate>()) {
                gates.push_back(gate);
            }
        }
        // The first test keeps the index inside kCheckpoints for subtrees beyond the career's
        // count. The number matters because the gate text and gatesToOpenBay use it, not the gates
        // in the scene.
        if (i < static_cast<std::size_t>(GamePlay::kLevelCount) &&
            gates.size() != static_cast<std::size_t>(GamePlay::kCheckpoints[i])) {
            report.problem(lvl, which + " has " + std::to_string(gates.size()) +
                                    " gates; its checkpoint count is " +
                                    std::to_string(GamePlay::kCheckpoints[i]));
        }
        if (const auto* stars = lvl.getComponent<LevelStars>(); !stars) {
            report.problem(lvl, which + " has no LevelStars: its stars would ask nothing");
        } else if (const Settings* settings = Settings::Instance();
                   settings && i < settings->LevelsTime.size() &&
                   stars->timeLeft3 >= settings->LevelsTime[i]) {
            // The clock takes its first second at once, so a 90 second level never has 90 left,
            // and a threshold equal to the level time is already out of reach.
            report.problem(lvl, which + ": LevelStars asks for " +
                                    std::to_string(stars->timeLeft3) + " s left of a " +
                                    std::to_string(settings->LevelsTime[i]) + " s level");
        }
        const SceneObject* gate = lvl.child(0);
        // ActivateNextCheckPoint depends on this shape: a box volume to enable and two children to
        // switch between.
        if (!gate || !gate->getComponent<platform::BoxCollider>() || gate->childCount() < 2) {
            report.problem(lvl, which + ": child 0 is not a gate with a box volume and two "
                                        "looks");
        }
        if (i < g.SafeLocations.size()) {
            const SceneObject* group = g.SafeLocations[i].get();
            if (!group || !group->getComponent<SafeLocationManager>()) {
                report.problem(self, "SafeLocations[" + std::to_string(i) +
                                         "] has no "
                                         "SafeLocationManager");
            } else if (group->activeSelf()) {
                // A second active group could be the one activeService meets first, and the
                // continue would then use another level's service.
                report.problem(*group,
                               "the safe-location group of " + which + " is active in the scene");
            }
        }
    }
}

} // namespace carpark
