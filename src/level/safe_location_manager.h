#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

#include <vector>

namespace carpark {

/// The relocation service of one level's safe-location group: puts the crashed car back on the
/// nearest safe spot (the group's root or an active descendant) for a price that rises with
/// every attempt.
class SafeLocationManager : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<SafeLocationManager>& t);

    int ResumeCounter = 0;
    std::vector<platform::Ref<platform::SceneObject>> TotalSafeLocations;
    platform::Ref<platform::SceneObject> target;
    std::vector<float> distances;
    platform::Ref<platform::SceneObject> ClosestSafePoint;

    void onStart() override;
    void ResetTransform();
    /// The price of the next attempt.
    int GetPrice() const;
    /// The price of attempt number counter (0 the first).
    static int priceFor(int counter);

  private:
    bool CheckBalance(int price);
    void CalculateDistances();
};

} // namespace carpark
