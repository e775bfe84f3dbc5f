#pragma once
// Shows the chosen rim set on the store's car on show and remembers the choice.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

namespace carpark {

class RimHandler : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<RimHandler>& t);

    /// The handler, stored at start.
    static inline platform::Ref<RimHandler> instance;

    /// Rim sets of the car on show at the last choice (children of its child 1).
    int count = 0;

    /// Cars that wear the chosen rim set from start and after every choice: the showroom's,
    /// and the level's, so that the car driven has the rims chosen. Optional.
    platform::Ref<platform::SceneObject> car1, car2, car3, car4, car5;

    void onStart() override;

    /// Button handler, one button per rim set 0..4.
    void rimSelected(int rim);
    /// Stores temp under "SelectedRim" and leaves rim set temp the only one active.
    void rimHandler(int temp);

  private:
    /// Shows rim set `rim` on each listed car that has it.
    void fitListedCars(int rim) const;
};

} // namespace carpark
