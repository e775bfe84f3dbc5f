#pragma once
// The career menu's behaviour: car browsing and unlocking, page navigation, sound, the rate
// offer and the loading screen. Every scene object comes from DataLoader::Instance.
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/sequence.h"

#include <string>

namespace carpark {

class MainBehaviours : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<MainBehaviours>& t);
    static platform::Ref<MainBehaviours> Instance;

    void onCreate() override;
    void onDestroy() override;

    // Cars.
    void CarSelectionInitialize();
    void CarsLocker();
    void HideInactiveCarsAndShowActiveOnly();
    void Next();
    void Previous();
    void HideNextPreviousButton();
    void SaveSelectedVehicleAndAds();
    /// Price of the displayed car.
    int CarPrice() const;
    static int carPrice(int index);
    void UnlockCarViaCoin();

    // Pages, sound, rating, loading.
    void Play();
    void More();
    void RateUs();
    void AudioControl();
    void ModeSelection_Back();
    void SaveSelectedLevel();
    void LevelSelection_Back();
    void StoreControl();
    void ControlSelection_Back();
    void Exit();
    void SaveMode();
    void Locker();
    platform::Sequence StartWait();
    platform::Sequence EndWait();

  private:
    void browse(int step);
    bool carOwned(int index) const;
};

} // namespace carpark
