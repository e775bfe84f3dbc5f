#pragma once
// Hands the advert façade its identifiers from the scene and starts it, unless adverts are off.
#include "ads/banner_pos.h"
#include "platform/component.h"
#include "platform/reflection.h"

#include <string>

namespace carpark {

class InitializeAdsManager : public platform::Component {
  public:
    BannerPos myBannerPosition = BannerPos::Bottom;
    std::string myPelkoBannerID1;
    std::string myPelkoBannerID2;
    std::string myPelkoIntersID;
    std::string myPelkoRewardedID;
    std::string myVexalGameID;

    void onStart() override;

    static void describe(platform::TypeBuilder<InitializeAdsManager>& t);
};

} // namespace carpark
