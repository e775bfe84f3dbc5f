#pragma once

namespace carpark {

/// Registers the advert components (AdsManager, InitializeAdsManager) under their scene names.
void registerAdsComponents();

} // namespace carpark
