/*
 * Builds the car page that the garage tests share, without loading a scene file. The constructor
 * opens a new scene, creates the objects under one page, then adds the store and fills its
 * references before any frame runs. Tests can therefore write preferences or change fields first
 * and let step() start the components. The pointers kept here let them read the results straight
 * from the objects.
 */
#pragma once
// A car page built in code: the store with every reference it reads, five cars with a painted
// part (child 0 of child 0) and rim sets (children of child 1), and the message objects.
#include "garage/store.h"
#include "test_world.h"

#include "platform/render.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <array>
#include <string>

namespace garagetest {

using platform::Ref;
using platform::SceneObject;

struct StoreScene {
    // Declared first, so the world is built before the constructor body needs it. The raw pointers
    // below own nothing; they refer to objects of the current scene and must not be used once
    // another scene replaces it.
    testsupport::TestWorld world;
    SceneObject* page = nullptr;
    carpark::Store* store = nullptr;
    std::array<SceneObject*, 5> cars{};
    std::array<SceneObject*, 5> specs{};
    std::array<SceneObject*, 5> colorSets{};
    std::array<platform::Renderer*, 5> paint{};
    // Four locks for five items, since item 0 is free: the lock of item n is at index n - 1.
    std::array<SceneObject*, 4> rimLocks{};
    std::array<SceneObject*, 4> colorLocks{};
    SceneObject* next = nullptr;
    SceneObject* previous = nullptr;
    SceneObject* buy = nullptr;
    SceneObject* select = nullptr;
    SceneObject* success = nullptr;
    SceneObject* failure = nullptr;
    platform::Text* total = nullptr;
    platform::Text* price = nullptr;
    platform::Text* rimStatus = nullptr;
    platform::Text* colorStatus = nullptr;

    /// rimSets: rim sets under each car's child 1.
    explicit StoreScene(int rimSets = 5) {
        // Must come before the first create call, because a new scene replaces the objects of the
        // old one.
        world.engine().newScene("MainMenu");
        SceneObject& canvas = SceneObject::create("Canvas");
        page = &SceneObject::create("CarPage", &canvas);
        // Without a parent the object goes under the page, so switching the page off also takes
        // the cars, buttons and messages out of view.
        auto obj = [&](const std::string& name, SceneObject* parent = nullptr) {
            return &SceneObject::create(name, parent ? parent : page);
        };
        auto text = [&](const std::string& name, const std::string& initial = "") {
            platform::Text& t = obj(name)->addComponent<platform::Text>();
            t.text = initial;
            return &t;
        };
        for (std::size_t i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i + 1);
            cars[i] = obj("Car" + n);
            // Creation order sets the child indexes: Body becomes child 0 and Rims, created below,
            // child 1. Swapping them would break the paths by which the painted part and the rim
            // sets are found.
            SceneObject* body = obj("Body", cars[i]);
            SceneObject* part = obj("Paint", body);
            paint[i] = &part->addComponent<platform::Renderer>();
            // Every car shares one material, as showroom cars often do.
            paint[i]->setSharedMaterial(platform::Material::shared("ShowroomPaint"));
            SceneObject* rims = obj("Rims", cars[i]);
            for (int r = 0; r < rimSets; ++r) {
                // New sets start active, so a hidden set later on shows that some component
                // switched it off.
                obj("Rim" + std::to_string(r), rims);
            }
            specs[i] = obj("Spec" + n);
            colorSets[i] = obj("ColorSet" + n);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            rimLocks[i] = obj("LockRim" + std::to_string(i + 1));
            colorLocks[i] = obj("LockColor" + std::to_string(i + 1));
        }
        next = obj("Next");
        previous = obj("Previous");
        buy = obj("Buy");
        select = obj("Select");
        success = obj("Purchased");
        failure = obj("NotEnough");
        failure->addComponent<platform::Text>().text = "Failed !! Not Enough Coins.";
        // Both messages start hidden, so an active one means a purchase attempt has shown it.
        success->setActive(false);
        failure->setActive(false);
        total = text("TotalCoins");
        price = text("Price");
        rimStatus = text("RimStatus");
        colorStatus = text("ColorStatus");

        store = &page->addComponent<carpark::Store>();
        carpark::Store& s = *store;
        // The spellings below are the store's real field names; the registration test looks some
        // of them up as strings.
        s.nextbtn = next;
        s.previousbtn = previous;
        s.car1 = cars[0];
        s.car2 = cars[1];
        s.car3 = cars[2];
        s.car4 = cars[3];
        s.car5 = cars[4];
        s.car1_specfication = specs[0];
        s.car2_specification = specs[1];
        s.car3_specification = specs[2];
        s.car4_specification = specs[3];
        s.car5_specification = specs[4];
        s.colorSet_Car1 = colorSets[0];
        s.colorSet_Car2 = colorSets[1];
        s.colorSet_Car3 = colorSets[2];
        s.colorSet_Car4 = colorSets[3];
        s.colorSet_Car5 = colorSets[4];
        s.lockrim1 = rimLocks[0];
        s.lockrim2 = rimLocks[1];
        s.lockrim3 = rimLocks[2];
        s.lockrim4 = rimLocks[3];
        s.lockcolr1 = colorLocks[0];
        s.lockcolor2 = colorLocks[1];
        s.lockcolor3 = colorLocks[2];
        s.lockcolor4 = colorLocks[3];
        s.buybtn = buy;
        s.selectbtn = select;
        s.purchaseSucessText = success;
        s.unableToPurchaseText = failure;
        s.Totalcoin = total;
        s.PriceCar = price;
        s.Rim_Status = rimStatus;
        s.Color_Status = colorStatus;
    }

    /// Runs frames until at least one physics step has run.
    void step() { world.runFor(0.021); }

    /// Index of the one active car, or -1 when none or several are.
    int shownCar() const {
        int shown = -1;
        for (std::size_t i = 0; i < 5; ++i) {
            if (cars[i]->activeSelf()) {
                // A second active car ends the search: with cars 1 and 3 active, shown is 0 when
                // index 2 is reached, and the result is -1.
                if (shown != -1) {
                    return -1;
                }
                shown = static_cast<int>(i);
            }
        }
        return shown;
    }
};

} // namespace garagetest
