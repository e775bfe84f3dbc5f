#pragma once
// The car the career menu has on display. The garage panel and the level's flare zones sit
// below the menus and reach that car through this; the menu's reference record (`DataLoader`)
// is the showcase and registers itself when it is created.
#include "platform/component.h"
#include "platform/handle.h"

namespace carpark {

class CarShowcase : public platform::Component {
  public:
    /// The menu's showcase; empty once the menu scene is gone, so in a level.
    static platform::Ref<CarShowcase> current();

    /// Index of the car on display in the menu's list of cars.
    virtual int shownCarIndex() const = 0;
    /// The car on display, or null when the index names no car.
    virtual platform::SceneObject* shownCar() const = 0;

  protected:
    /// Makes this the showcase; held weakly, so a destroyed showcase reads as none.
    void becomeCurrent();
};

} // namespace carpark
