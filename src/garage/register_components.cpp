/*
 * Ties each garage component type to the name it is registered under. A new garage component needs
 * its own line here.
 */
#include "garage/register_components.h"

#include "garage/car_color_select_manager.h"
#include "garage/chosen_marker.h"
#include "garage/read_from_text_file.h"
#include "garage/rim_handler.h"
#include "garage/store.h"
#include "garage/vehicle_customizations.h"
#include "garage/wheel_models.h"

#include "platform/reflection.h"

namespace carpark {

// The names are given as text, so renaming a class does not change the name it is registered
// under.
void registerGarageComponents() {
    using platform::TypeRegistry;
    TypeRegistry::registerComponent<Store>("Store");
    TypeRegistry::registerComponent<CarColorSelectManager>("CarColorSelectManager");
    TypeRegistry::registerComponent<RimHandler>("RimHandler");
    TypeRegistry::registerComponent<ChosenMarker>("ChosenMarker");
    TypeRegistry::registerComponent<WheelModels>("WheelModels");
    // A nested type rather than a component, hence registerRecord.
    TypeRegistry::registerRecord<Vehicle_Customizations::vehicle>("vehicle");
    TypeRegistry::registerComponent<Vehicle_Customizations>("Vehicle_Customizations");
    TypeRegistry::registerComponent<ReadFromTextFile>("ReadFromTextFile");
}

} // namespace carpark
