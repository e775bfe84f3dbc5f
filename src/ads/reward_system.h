#pragma once
// The career flow's coin panel: makes sure the "Coins" wallet exists, shows the balance with a
// looping scramble-reveal, credits rewarded videos and reports their outcome.
#include "ads/ads_manager.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "platform/reflection.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <string>

namespace carpark {

class RewardSystem : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<RewardSystem>& t);

    /// A new player's wallet.
    static constexpr int kStartingCoins = 100;
    /// What a watched rewarded video is worth.
    static constexpr int kVideoCoins = 100;
    /// Length of one pass of the balance's reveal, seconds.
    static constexpr float kRevealSeconds = 3.0f;

    platform::Ref<platform::SceneObject> Result;
    platform::Ref<platform::Text> CoinsValue;
    platform::Ref<platform::SceneObject> NotEnoughCoins;
    /// The ad unit of the rewarded video offered for coins (a setting of the scene).
    std::string RewardedAdUnit;
    bool OverrideCoins = false;
    int Overridevalue = 0;

    /// The first live reward system of the active scene, or null: purchases refresh it.
    static RewardSystem* find();

    void onStart() override;

    void UpdateCoins();
    /// Adds amount (negative amounts charge) to "Coins", held at the 32-bit limits.
    void AddCoins(int amount);
    void VideoCoins();
    void Successful();
    void Failed();
    void Skip();
    void NoInternet();
    void NotAvailable();
    void NotEnoughCoinsCallBack();
    void ShowTutorial(bool value);
    /// Offers a rewarded video for coins through the advert façade: reports no connection or
    /// no video, else plays one; watched to its end it credits kVideoCoins and saves them, cut
    /// short or failed it credits nothing and says which. A press while a video runs is ignored.
    void WatchVideoForCoins();

    // The outcome texts, two lines each.
    static constexpr const char* kSuccessful = "Congratulation \r\n You Have Earned Reward";
    static constexpr const char* kFailed = "Failed \r\n Try Again Later";
    static constexpr const char* kSkip = "Failed \r\n Don't Skip The Video";
    static constexpr const char* kNoInternet = "No Internet \r\n Connect To Internet & Try Again";
    static constexpr const char* kNotAvailable = "No Video Available \r\n Try Again Later";

  private:
    void showTutorialArg(int value); // a button binding passes the switch as 0 or 1
    void showResult(const char* message);
    void reveal(int shown, int target);
    /// The end of a video offered by WatchVideoForCoins. The coins are the player's even when
    /// the panel is gone by then; the panel, when there, says what happened.
    static void videoEnded(RewardSystem* panel, RewardedOutcome outcome);
};

} // namespace carpark
