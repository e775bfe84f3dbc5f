/*
 * Turns the car's collision with an object tagged "Enemy" into a static flag that stays true until
 * it is cleared, as onStart does. The flag is shared by all instances and outlives them.
 * Separately, describe registers a scene check that walks the object trees from the roots and
 * reports a setup in which no crash could be raised.
 */
#include "level_objects/fail_game.h"

#include "platform/physics.h"
#include "platform/scene.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace carpark {

bool FailGame::count = false;

namespace {
constexpr std::string_view kEnemyTag = "Enemy";
} // namespace

namespace {
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because this form of std::equal reads as many characters from b as
    // a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char can hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

void findObstacles(const platform::SceneObject& o, const platform::SceneObject& car,
                   platform::CheckReport& report, int& enemies) {
    if (o.compareTag(kEnemyTag)) {
        ++enemies;
    } else if (sameIgnoringCase(o.tag(), kEnemyTag) && o.getComponent<platform::Collider>()) {
        // A near miss such as "enemy" is reported only on an object with a collider, since nothing
        // else can be hit.
        report.problem(o, "tag \"" + o.tag() + "\" is not \"" + std::string(kEnemyTag) +
                              "\": touching it is never a crash");
    }
    for (const auto& child : o.children()) {
        // Passing over the car leaves out its whole subtree too, so its own parts are not counted
        // as obstacles.
        if (child.get() != &car) {
            findObstacles(*child, car, report, enemies);
        }
    }
}
} // namespace

// The crash is a collision of the car's own body with an object tagged exactly "Enemy".
static void check(const FailGame& fail, platform::CheckReport& report) {
    const platform::SceneObject& car = fail.object();
    if (!car.getComponent<platform::RigidBody>()) {
        report.problem(car, "FailGame is not beside a RigidBody: the car reports no collisions");
    }
    const platform::Scene* scene = car.scene();
    if (!scene) {
        return;
    }
    int enemies = 0;
    for (const auto& root : scene->roots()) {
        findObstacles(*root, car, report, enemies);
    }
    if (enemies == 0) {
        report.problem(car, "nothing in the scene is tagged \"" + std::string(kEnemyTag) +
                                "\": no obstacle can end the run");
    }
}

void FailGame::describe(platform::TypeBuilder<FailGame>& t) {
    t.check(&check);
}

void FailGame::onStart() {
    // A static keeps its value across scene loads, so a crash from the previous run would still
    // read true.
    count = false;
}

void FailGame::onCollisionBegin(const platform::Collision& collision) {
    if (collision.object && collision.object->compareTag(kEnemyTag)) {
        count = true;
    }
}

} // namespace carpark
