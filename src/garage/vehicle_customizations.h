#pragma once
// The career garage panel: for the car on the career car page, its name, upgrade level and
// three stats, its paints and wheel sets (unlocked with coins) and the next upgrade.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/render.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace carpark {

class Vehicle_Customizations : public platform::Component {
  public:
    /// One career car's garage configuration; its progress is stored under keys built from
    /// name.
    struct vehicle {
        static void describe(platform::TypeBuilder<vehicle>& t);
        std::string name;
        /// Shown instead of name when set (the car data file renames the shown car only, so
        /// that what was bought stays under the configured name).
        std::string displayName;
        int Acceleration = 0, Braking = 0, Handling = 0;
        int Max_Acceleration = 100, Max_Braking = 100, Max_Handling = 100;
        int Current_Level = 1;
        int Next_Upgrade_charges = 0;
        int Next_Upgrade_index = 0;
        std::vector<int> Upgrade_charges;
        std::vector<platform::Vec3> Upgrade_Amount;
        platform::Ref<platform::Renderer> Body;
        std::vector<platform::Color> Colors;
        std::vector<int> Color_Prices;
        std::vector<platform::Ref<platform::SceneObject>> Wheels;
        std::vector<int> Wheels_Prices;
        std::vector<platform::SpriteRef> WheelSprite;

        const std::string& shownName() const { return displayName.empty() ? name : displayName; }
    };

    static void describe(platform::TypeBuilder<Vehicle_Customizations>& t);
    static platform::Ref<Vehicle_Customizations> Instance;

    platform::Ref<platform::SceneObject> Parent;
    platform::Ref<platform::Text> Name, Level, Upgrade_Price;
    platform::Ref<platform::Slider> Accel, Brake, Handle;
    platform::Ref<platform::Slider> Next_Accel, Next_Brake, Next_Handle;
    platform::Ref<platform::Text> MaxAccel, MaxBrake, MaxHandle;
    std::vector<platform::Ref<platform::SceneObject>> ColorsReference;
    std::vector<platform::Ref<platform::SceneObject>> ColorsLocks;
    platform::Ref<platform::SceneObject> ColorPopUp, UpgradePopUp, WheelPopUp;
    platform::Ref<platform::SceneObject> NotEnoughCoins;
    std::vector<platform::Ref<platform::SceneObject>> WheelLocks;
    std::vector<platform::Ref<platform::Image>> WheelSprite;
    std::vector<vehicle> vehicles;

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

    void SetValues();
    void GetValues();
    bool CheckBalance(int price);
    void CheckColorStatus();
    void SetColor();
    void UnlockColor();
    void CheckWheelStatus();
    void Set_Wheel();
    void UnlockWheel();
    void checkUpgradeStatus();
    void Upgrade_To_Next_Level();
    void PositiveRotateStart();
    void PositiveRotateEnd();
    void NegativeRotateStart();
    void NegativeRotateEnd();

    /// The record of the car on the car page, or null when there is none for it.
    vehicle* current();
    /// The engine's colour text: "RGBA(r, g, b, a)" with three decimals each.
    static std::string colorText(platform::Color c);

  private:
    void upgrade();
    void paint(vehicle& v, int k);
    void showWheel(vehicle& v, int k);
    /// The pressed swatch's index when it names one of count swatches, else -1.
    static int pressedSwatch(std::size_t count);
    void showUpgradeOffer(vehicle& v);
    /// Saves a purchase just made. A save that fails is undone and its cause is on the screen;
    /// the pop-up then closes and the page shows again what is kept. True once saved.
    bool saved(const platform::Ref<platform::SceneObject>& popUp);

    int color_to_unlock = 0;
    int wheel_to_unlock = 0;
    int y = 0;
    bool _positive = false;
    bool _negative = false;
};

} // namespace carpark

template <> struct platform::FieldTraits<carpark::Vehicle_Customizations::vehicle> {
    static void read(const Value& v, carpark::Vehicle_Customizations::vehicle& out,
                     FieldContext& ctx);
};
