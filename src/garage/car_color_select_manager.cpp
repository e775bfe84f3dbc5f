/*
 * Paints the five garage cars and remembers the choice for each. A swatch handler calls
 * selectPaint, which updates the store's status text, saves the colour name under the car's
 * preference key and recolours the car. onStart reads the same keys back, so a saved colour
 * returns when a scene with this manager starts. Macros generate the 25 handlers and their
 * registrations, and both sets must keep matching names. The check walks the scene ahead of play
 * to find cars that paintCar would silently skip.
 */
#include "garage/car_color_select_manager.h"

#include "garage/store.h"
#include "prefs/preference_keys.h"

#include "platform/pref_store.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <array>
#include <string>

namespace carpark {

namespace keys = preference_keys;

namespace {

using Paint = CarColorSelectManager::Paint;
// onStart compares saved names with this list only, so a new Paint must be added here too or its
// saved choice is not restored.
constexpr std::array<Paint, 5> kPaints{Paint::Green, Paint::Blue, Paint::Red, Paint::Cyan,
                                       Paint::White};

// The colour is looked up by its saved name first; the switch supplies the platform's basic colour
// when that name is not known. White leaves the switch and shares the final return.
platform::Color paintColor(Paint p) {
    platform::Color c;
    if (platform::namedColor(CarColorSelectManager::paintValue(p), c)) {
        return c;
    }
    switch (p) {
    case Paint::Green:
        return platform::Color::green();
    case Paint::Blue:
        return platform::Color::blue();
    case Paint::Red:
        return platform::Color::red();
    case Paint::Cyan:
        return platform::Color::cyan();
    case Paint::White:
        break;
    }
    return platform::Color::white();
}

// Whether a button in the subtree calls a handler on the target object.
bool bindsTo(const platform::SceneObject& o, const platform::SceneObject& target) {
    if (const auto* button = o.getComponent<platform::Button>()) {
        for (const platform::Binding& b : button->onClick) {
            // Only the target object is compared, not the handler's name, so a button bound to any
            // component on that object counts.
            if (b.target.get() == &target) {
                return true;
            }
        }
    }
    for (const auto& child : o.children()) {
        if (bindsTo(*child, target)) {
            return true;
        }
    }
    return false;
}

} // namespace

// The returned text has two uses: it is written to the preferences and looked up as a colour name.
// Changing a word would leave colours already saved under the old one unmatched in onStart.
std::string_view CarColorSelectManager::paintValue(Paint p) {
    switch (p) {
    case Paint::Green:
        return "green";
    case Paint::Blue:
        return "blue";
    case Paint::Red:
        return "red";
    case Paint::Cyan:
        return "cyan";
    case Paint::White:
        break;
    }
    return "white";
}

// Each use defines five methods for one car by pasting the number into the name: n = 3 gives
// car3_color_green, which calls selectPaint(3, Paint::Green). The number is both part of the name
// and the car number passed on.
#define CARPARK_PAINT_HANDLERS(n)                                                                  \
    void CarColorSelectManager::car##n##_color_green() {                                           \
        selectPaint(n, Paint::Green);                                                              \
    }                                                                                              \
    void CarColorSelectManager::car##n##_color_blue() {                                            \
        selectPaint(n, Paint::Blue);                                                               \
    }                                                                                              \
    void CarColorSelectManager::car##n##_color_red() {                                             \
        selectPaint(n, Paint::Red);                                                                \
    }                                                                                              \
    void CarColorSelectManager::car##n##_color_cyan() {                                            \
        selectPaint(n, Paint::Cyan);                                                               \
    }                                                                                              \
    void CarColorSelectManager::car##n##_color_white() {                                           \
        selectPaint(n, Paint::White);                                                              \
    }
CARPARK_PAINT_HANDLERS(1)
CARPARK_PAINT_HANDLERS(2)
CARPARK_PAINT_HANDLERS(3)
CARPARK_PAINT_HANDLERS(4)
CARPARK_PAINT_HANDLERS(5)
#undef CARPARK_PAINT_HANDLERS

// Painting reaches the renderer on child 0 of child 0 of each car and writes the store's
// colour status.
static void check(const CarColorSelectManager& manager, platform::CheckReport& report) {
    const platform::SceneObject& self = manager.object();
    const std::array<const platform::Ref<platform::SceneObject>*, 5> cars{
        &manager.car1, &manager.car2, &manager.car3, &manager.car4, &manager.car5};
    for (std::size_t k = 0; k < cars.size(); ++k) {
        const platform::SceneObject* car = cars[k]->get();
        if (!car) {
            continue; // a required field, reported as empty
        }
        // This is the same path that paintCar follows, so the two must change together. A missing
        // body also leaves part null and is reported as the same problem.
        const platform::SceneObject* body = car->child(0);
        const platform::SceneObject* part = body ? body->child(0) : nullptr;
        if (!part) {
            report.problem(*car, "the car has no child 0 of child 0: no painted part");
        } else if (!part->getComponent<platform::Renderer>()) {
            report.problem(*part, "the painted part has no Renderer");
        }
    }
    // Both facts are gathered over all roots of the scene before judging, since the store and the
    // swatches may sit under different ones.
    bool hasStore = false;
    bool hasSwatches = false;
    if (const platform::Scene* scene = self.scene()) {
        for (const auto& root : scene->roots()) {
            hasStore = hasStore || root->getComponentInChildren<Store>(true);
            hasSwatches = hasSwatches || bindsTo(*root, self);
        }
    }
    // A level's manager only repaints its cars at start; swatches need the store's status.
    if (hasSwatches && !hasStore) {
        report.problem(self, "no Store in the scene: the swatches have no colour status to set");
    }
}

void CarColorSelectManager::describe(platform::TypeBuilder<CarColorSelectManager>& t) {
    using C = CarColorSelectManager;
    t.required("car1", &C::car1)
        .required("car2", &C::car2)
        .required("car3", &C::car3)
        .required("car4", &C::car4)
        .required("car5", &C::car5);
// The handler text is built from the same number as the method name: n = 3 registers
// "car3_color_green". Bindings refer to handlers by this text, so renaming one here cuts off the
// buttons that use the old name.
#define CARPARK_PAINT_BINDINGS(n)                                                                  \
    t.handler("car" #n "_color_green", &C::car##n##_color_green)                                   \
        .handler("car" #n "_color_blue", &C::car##n##_color_blue)                                  \
        .handler("car" #n "_color_red", &C::car##n##_color_red)                                    \
        .handler("car" #n "_color_cyan", &C::car##n##_color_cyan)                                  \
        .handler("car" #n "_color_white", &C::car##n##_color_white);
    CARPARK_PAINT_BINDINGS(1)
    CARPARK_PAINT_BINDINGS(2)
    CARPARK_PAINT_BINDINGS(3)
    CARPARK_PAINT_BINDINGS(4)
    CARPARK_PAINT_BINDINGS(5)
#undef CARPARK_PAINT_BINDINGS
    t.check(&check);
}

void CarColorSelectManager::onCreate() {
    // The last manager created takes the shared pointer over from an earlier one.
    instacne = this;
}

// A car with nothing saved, or with a word that is no known paint, matches none of the names and
// keeps the colour its material came with. This path calls paintCar directly, so it neither writes
// preferences nor touches the store's status.
void CarColorSelectManager::onStart() {
    for (int carNo = 1; carNo <= 5; ++carNo) {
        const std::string stored = platform::PrefStore::getString(keys::carColor(carNo));
        for (Paint p : kPaints) {
            if (stored == paintValue(p)) {
                paintCar(carNo, p);
            }
        }
    }
}

void CarColorSelectManager::selectPaint(int carNo, Paint paint) {
    // The status text is optional: without a Store the choice is still saved and painted. Green is
    // the one paint shown as "Free"; no payment is taken here for the others.
    if (Store* store = Store::instance.get()) {
        setText(store->Color_Status, paint == Paint::Green ? "Free" : "Purchased");
    }
    // The choice is saved whether or not the car can be painted, so it holds even when paintCar
    // finds no renderer.
    platform::PrefStore::setString(keys::carColor(carNo), paintValue(paint));
    paintCar(carNo, paint);
}

platform::SceneObject* CarColorSelectManager::carObject(int carNo) const {
    const std::array<const platform::Ref<platform::SceneObject>*, 5> cars{&car1, &car2, &car3,
                                                                          &car4, &car5};
    // Car numbers start at 1 and the array at 0, so the range is tested before the subtraction: 0
    // or 6 gives null, 5 reads index 4. An empty reference gives null as well.
    if (carNo < 1 || carNo > 5) {
        return nullptr;
    }
    return cars[static_cast<std::size_t>(carNo - 1)]->get();
}

void CarColorSelectManager::paintCar(int carNo, Paint paint) const {
    // Every step passes a null on, so an absent car, body, part or renderer ends in the one test
    // below and nothing is painted.
    platform::SceneObject* car = carObject(carNo);
    platform::SceneObject* body = car ? car->child(0) : nullptr;
    platform::SceneObject* part = body ? body->child(0) : nullptr;
    platform::Renderer* renderer = part ? part->getComponent<platform::Renderer>() : nullptr;
    if (!renderer) {
        return;
    }
    // The renderer's own instance, so cars sharing a material are painted independently.
    renderer->material().setColor(paintColor(paint));
}

} // namespace carpark
