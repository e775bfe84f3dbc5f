#pragma once
// A career car as the level drives it: the garage's paint, wheel set and upgrades applied from
// the keys stored under the car's garage name.
#include "platform/component.h"
#include "platform/reflection.h"
#include "platform/render.h"

#include <string>
#include <vector>

namespace carpark {

class CareerCar : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CareerCar>& t);

    /// The garage name: the prefix of the car's garage keys.
    std::string vehicleName;
    /// The painted body and the garage palette (element 0: the car's own paint).
    platform::Ref<platform::Renderer> Body;
    std::vector<platform::Color> Colors;
    /// The stats the garage starts the car with; upgrades scale the tuning by how far the
    /// stored stats have risen above these.
    int Acceleration = 0;
    int Braking = 0;
    int Handling = 0;

    /// Paints the body, shows the stored wheel set and scales the driving tuning. Once: the
    /// tuning scale is taken from the scene's values.
    void applyGarage();
    bool applied() const { return m_applied; }

  private:
    bool m_applied = false;
};

} // namespace carpark
