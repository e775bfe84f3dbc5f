#pragma once
// The car page of the difficulty flow: five showroom cars to browse and buy, rims and colours
// to buy, the coin balance and the purchase messages.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"
#include "platform/sequence.h"
#include "platform/ui.h"

#include <string>

namespace carpark {

class Store : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<Store>& t);

    /// The showroom's cars, car1 to car5.
    static constexpr int kCarCount = 5;

    /// The store that started most recently; never cleared. Reads empty once the menu scene
    /// is unloaded, which is why the car choice is also kept in lastCount.
    static inline platform::Ref<Store> instance;
    /// The last store's count (0..4), kept across scene loads: the level scene reads it after
    /// the menu is gone. 0 (car 1) when no store ever ran in this process.
    static inline int lastCount = 0;
    /// The car choice for the next level: the live store's count, else lastCount.
    static int carChoice();

    /// Index of the car on show, 0..4 for car1..car5.
    int count = 0;

    platform::Ref<platform::SceneObject> nextbtn, previousbtn;
    platform::Ref<platform::SceneObject> car1, car2, car3, car4, car5;
    platform::Ref<platform::SceneObject> car1_specfication, car2_specification, car3_specification,
        car4_specification, car5_specification;
    platform::Ref<platform::SceneObject> activeCar;
    platform::Ref<platform::SceneObject> buybtn, selectbtn;
    platform::Ref<platform::Text> Totalcoin;
    platform::Ref<platform::Text> PriceCar;
    platform::Ref<platform::SceneObject> purchaseSucessText, unableToPurchaseText;
    platform::Ref<platform::SceneObject> lockcolr1, lockcolor2, lockcolor3, lockcolor4;
    platform::Ref<platform::SceneObject> lockrim1, lockrim2, lockrim3, lockrim4;
    platform::Ref<platform::SceneObject> colorSet_Car1, colorSet_Car2, colorSet_Car3, colorSet_Car4,
        colorSet_Car5;
    platform::Ref<platform::Text> Rim_Status;
    platform::Ref<platform::Text> Color_Status;

    void onStart() override;
    void onStep() override;
    void onDisable() override;
    void onDestroy() override;

    // Button handlers.
    void Next();
    void Previous();
    void btn_buy();
    void btn_buy_rim1(int rimNo);
    void btn_buy_Color(int colorNo);

    // Message sequences: each shows its message object for 2 s of game time.
    platform::Sequence purchase_sucess();
    platform::Sequence unable_purchase();
    platform::Sequence rim_purchase_successfully();
    platform::Sequence rim_purchase_unsuccessfully(std::string rimRate);
    platform::Sequence color_purchase_successfully();
    platform::Sequence color_purchase_unsuccessfully(std::string colorRate);

    /// Price of car index 1..4 (car2..car5); 0 for car 1 or an index out of range.
    static int carPrice(int index);
    /// Price of rim 1..4; 0 otherwise.
    static int rimPrice(int rimNo);
    /// Price of colour 1..4; 0 otherwise.
    static int colorPrice(int colorNo);

    /// How one kind of item (rims, colours) is sold.
    struct ItemKind;

  private:
    void showCar(int index);
    void buyItem(const ItemKind& kind, int n);
};

} // namespace carpark
