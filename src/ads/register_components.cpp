/*
 * Ties three component types to the names they are registered under; the type registry is the only
 * thing changed here.
 */
#include "ads/register_components.h"

#include "ads/ads_manager.h"
#include "ads/initialize_ads_manager.h"
#include "ads/reward_system.h"
#include "platform/reflection.h"

namespace carpark {

void registerAdsComponents() {
    platform::TypeRegistry::registerComponent<AdsManager>("AdsManager");
    platform::TypeRegistry::registerComponent<InitializeAdsManager>("InitializeAdsManager");
    platform::TypeRegistry::registerComponent<RewardSystem>("RewardSystem");
}

} // namespace carpark
