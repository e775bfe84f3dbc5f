/*
 * Reports setup faults of a GameplayNew scene to a CheckReport without changing anything. The
 * controller's own object, its continue buttons, its gauge and its five car slots are looked at
 * first, then one shared lambda walks the easy and the hard level containers. Level checks compare
 * numbers in LevelStat with what the level's children provide, so they depend on child order and
 * on LevelStat sitting on the level's root. A fault does not end the run, so one pass can list
 * many problems.
 */
#include "level/gameplay_new_check.h"

#include "level/gameplay_new.h"
#include "level/level_stars.h"
#include "level/level_stat.h"
#include "level_objects/check_on.h"
#include "level_objects/checkpoint.h"
#include "level_objects/fail_game.h"
#include "level_objects/parking.h"
#include "level_objects/player_car.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace carpark {

using platform::Ref;
using platform::SceneObject;

void checkGameplayNew(const GameplayNew& g, platform::CheckReport& report) {
    const SceneObject& self = g.object();
    if (!self.getComponent<platform::AudioSource>()) {
        report.problem(self, "no AudioSource: the gate and coin sounds have nothing to play on");
    }
    // A negative index means the name is not in the build list.
    if (platform::Scenes::indexOf("MainMenu") < 0) {
        report.problem(self, "no scene \"MainMenu\" in the build list: Home and Next load it");
    }
    // The loop goes over addresses of the references, so an unassigned button is skipped and a
    // problem is raised just for an assigned object that has no Button component.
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

    // A car slot may stay empty; the checks below apply to the slots that are filled.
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
            // One collider on the player layer anywhere in the car is enough, so body and wheel
            // colliders may sit on other layers.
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
        // Too few levels is reported but does not stop the walk: the levels that do exist are
        // still checked below.
        if (count < kOffered) {
            report.problem(*container, std::string(difficulty) + " has " + std::to_string(count) +
                                           " levels; the level page offers " +
                                           std::to_string(kOffered));
        }
        // Start points pair with levels by index. With 7 starts for 9 levels the message names
        // level 8, the first one left without; surplus starts are accepted, and so is an
        // unassigned starts reference.
        if (starts && starts->childCount() < count) {
            report.problem(*starts, std::to_string(starts->childCount()) + " start points for " +
                                        std::to_string(count) + " " + difficulty +
                                        " levels: level " +
                                        std::to_string(starts->childCount() + 1) + " has none");
        }
        for (std::size_t i = 0; i < count; ++i) {
            const SceneObject& level = *container->child(i);
            // Messages count levels from 1 while the child index starts at 0, so child 0 is
            // reported as level 1.
            const std::string which = std::string(difficulty) + " level " + std::to_string(i + 1);
            if (level.activeSelf()) {
                report.problem(level, which + " is active in the scene: only the chosen level "
                                              "may be switched on");
            }
            const auto* stat = level.getComponent<LevelStat>();
            if (!stat) {
                report.problem(level, which + " has no LevelStat on its root: no time limit "
                                              "and no gate count");
            } else if (stat->chkpoint <= 0) {
                report.problem(level, which + ": LevelStat.chkpoint is " +
                                          std::to_string(stat->chkpoint) +
                                          ": the bay opens before a single gate is passed");
            }
            if (stat && stat->leveltime <= 0) {
                report.problem(level, which + ": LevelStat.leveltime is " +
                                          std::to_string(stat->leveltime) +
                                          ": the level fails at once");
            }
            // The true argument makes the search include inactive objects, which matters because
            // the level itself should be switched off at this point.
            if (!level.getComponentInChildren<Parking>(true)) {
                report.problem(level, which + " has no bay: no Parking in the level");
            }
            if (!level.getComponent<LevelStars>()) {
                report.problem(level, which + " has no LevelStars on its root: its stars would "
                                              "ask nothing");
            }
            const auto* holder = level.getComponentInChildren<CheckOn>(true);
            if (!holder) {
                report.problem(level, which + " has no gate holder: no CheckOn in the level");
                // The gate count below needs the holder, so a level without one goes no further. A
                // new check that does not need the holder belongs above this point.
                continue;
            }
            // Only gates the holder can open count towards the bay.
            int gates = 0;
            // kLastGate is an index, so adding one gives the number of child positions the holder
            // can reach.
            const std::size_t reachable = static_cast<std::size_t>(CheckOn::kLastGate) + 1;
            for (std::size_t k = 0; k < holder->object().childCount() && k < reachable; ++k) {
                // Position counts, not just presence: a child without a Checkpoint still uses up
                // one of the reachable places but adds nothing to the total.
                gates += holder->object().child(k)->getComponent<Checkpoint>() ? 1 : 0;
            }
            // Asking for 5 gates where 4 can be passed is a fault; asking for 4 or fewer of those
            // 4 is fine.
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

} // namespace carpark
