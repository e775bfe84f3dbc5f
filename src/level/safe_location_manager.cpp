/*
 * Sells the player a move to the nearest safe spot. The spots are this object and its active
 * descendants, gathered once at start; a purchase takes the price from the career coins, measures
 * the distances again and puts the car on the closest spot. ResumeCounter sets the price.
 */
#include "level/safe_location_manager.h"

#include "level/gameplay.h"
#include "platform/physics.h"
#include "prefs/coins.h"

#include <array>
#include <limits>

namespace carpark {

using platform::SceneObject;

namespace {
constexpr std::array<int, 6> kPrices{25, 50, 75, 100, 150, 250};
constexpr int kLaterPrice = 500;

// Parents come before their children, and an inactive child leaves out its whole subtree, since
// the walk doesn't enter it.
void collectActive(SceneObject& o, std::vector<platform::Ref<SceneObject>>& out) {
    for (const auto& child : o.children()) {
        if (child->activeSelf()) {
            out.emplace_back(child.get());
            collectActive(*child, out);
        }
    }
}
} // namespace

static void check(const SafeLocationManager& s, platform::CheckReport& report) {
    if (!platform::findAtStart(s.object(), "Car", true)) {
        report.problem(s.object(), "no active object tagged \"Car\": nothing to relocate");
    }
}

void SafeLocationManager::describe(platform::TypeBuilder<SafeLocationManager>& t) {
    t.field("ResumeCounter", &SafeLocationManager::ResumeCounter)
        .handler("ResetTransform", &SafeLocationManager::ResetTransform)
        .check(&check);
}

// Counters 0 to 5 index the table, so 0 costs 25 and 5 costs 250; 6 and up, or a negative one,
// cost 500.
int SafeLocationManager::priceFor(int counter) {
    return counter >= 0 && static_cast<std::size_t>(counter) < kPrices.size()
               ? kPrices[static_cast<std::size_t>(counter)]
               : kLaterPrice;
}

int SafeLocationManager::GetPrice() const {
    return priceFor(ResumeCounter);
}

void SafeLocationManager::onStart() {
    target = SceneObject::findWithTag("Car");
    TotalSafeLocations.clear();
    TotalSafeLocations.emplace_back(&object());
    collectActive(object(), TotalSafeLocations);
    // Matches TotalSafeLocations index for index, so it must be sized again whenever that list is
    // rebuilt.
    distances.assign(TotalSafeLocations.size(), 0.0f);
    CalculateDistances();
}

void SafeLocationManager::CalculateDistances() {
    if (!target) {
        return;
    }
    const platform::Vec3 car = target->transform().position();
    float best = 0;
    // Null means no spot taken yet, so the first live one wins whatever best holds.
    ClosestSafePoint = nullptr;
    for (std::size_t i = 0; i < TotalSafeLocations.size(); ++i) {
        SceneObject* spot = TotalSafeLocations[i].get();
        if (!spot) {
            continue;
        }
        distances[i] = platform::distance(spot->transform().position(), car);
        // Strictly smaller: a tie stays with the earlier spot, the group's root first.
        if (!ClosestSafePoint || distances[i] < best) {
            best = distances[i];
            ClosestSafePoint = spot;
        }
    }
}

// Spends the coins as well as checking them: after true, the price is already gone.
bool SafeLocationManager::CheckBalance(int price) {
    if (!kCareerCoins.spend(price)) {
        return false;
    }
    if (GamePlay* gp = GamePlay::instance.get()) {
        gp->UpdateCoins();
    }
    return true;
}

void SafeLocationManager::ResetTransform() {
    const int price = GetPrice();
    if (CheckBalance(price)) {
        // The car may have moved since onStart, so the spot found there can be stale.
        CalculateDistances();
        SceneObject* car = target.get();
        SceneObject* spot = ClosestSafePoint.get();
        if (car && spot) {
            car->transform().setPosition(spot->transform().position());
            car->transform().setRotation(spot->transform().rotation());
            // Comes after both setters, so the body takes over the finished pose.
            if (auto* body = car->getComponent<platform::RigidBody>()) {
                body->syncFromTransform();
            }
        }
        if (SceneObject* root = SceneObject::findWithTag("UI")) {
            if (SceneObject* offer = root->findChild("Continue")) {
                offer->setActive(false);
            }
        }
    }
    // Stops at the largest int, as adding one there would be signed overflow.
    ResumeCounter =
        ResumeCounter < std::numeric_limits<int>::max() ? ResumeCounter + 1 : ResumeCounter;
}

} // namespace carpark
