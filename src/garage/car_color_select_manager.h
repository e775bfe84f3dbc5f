#pragma once
// Paints the five showroom cars of the store and remembers each car's paint.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"

#include <string_view>

namespace carpark {

class CarColorSelectManager : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<CarColorSelectManager>& t);

    /// The component, stored at creation.
    static inline platform::Ref<CarColorSelectManager> instacne;

    /// The five car models in store order; the painted part is child 0 of child 0.
    platform::Ref<platform::SceneObject> car1, car2, car3, car4, car5;

    void onCreate() override;
    void onStart() override;

    /// The paints in swatch order; value is what the car's key stores.
    enum class Paint { Green, Blue, Red, Cyan, White };
    static std::string_view paintValue(Paint p);

    /// One swatch press: status text, key, paint. carNo is 1..5.
    void selectPaint(int carNo, Paint paint);

    void car1_color_green();
    void car1_color_blue();
    void car1_color_red();
    void car1_color_cyan();
    void car1_color_white();
    void car2_color_green();
    void car2_color_blue();
    void car2_color_red();
    void car2_color_cyan();
    void car2_color_white();
    void car3_color_green();
    void car3_color_blue();
    void car3_color_red();
    void car3_color_cyan();
    void car3_color_white();
    void car4_color_green();
    void car4_color_blue();
    void car4_color_red();
    void car4_color_cyan();
    void car4_color_white();
    void car5_color_green();
    void car5_color_blue();
    void car5_color_red();
    void car5_color_cyan();
    void car5_color_white();

  private:
    platform::SceneObject* carObject(int carNo) const;
    void paintCar(int carNo, Paint paint) const;
};

} // namespace carpark
