#pragma once
// Advert services: the advertising SDK (banners, interstitials, the rewarded video) and the
// video-ad network (placements under a game identifier), as interfaces. The desktop and the
// headless runner use the simulated services of ads_simulated.h; a phone port installs real
// ones. Every notification reaches its listener on a later frame than the call that caused it,
// from the advert system's end-of-frame hook (docs/frame_order.md).
#include "platform/engine_system.h"
#include "platform/signal.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Engine;

// ---- the advertising SDK -------------------------------------------------------------------

/// What an ad request carries. Requests are always plain: no targeting, keywords or test
/// devices, so there is nothing in it yet.
struct AdRequest {
    static AdRequest plain() { return {}; }
};

/// Banner sizes in density-independent pixels: 320x50 and 300x250.
enum class BannerSize { Standard, MediumRectangle };
/// Where a banner sits on the screen.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

/// Width and height of a banner size in density-independent pixels.
struct AdExtent {
    int width = 0;
    int height = 0;
};
AdExtent bannerExtent(BannerSize size);
const char* toString(BannerSize size);
const char* toString(AdPosition position);

/// A banner created for one ad unit. Shown banners appear once loaded. Dropping the handle
/// removes the banner like destroy().
class BannerView {
  public:
    virtual ~BannerView() = default;
    /// Starts loading; the banner is filled on a later frame (or fails to load).
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// Removes the banner for good; later calls do nothing.
    virtual void destroy() = 0;
    virtual bool isLoaded() const = 0;
    /// Shown, loaded and not destroyed: on the screen now.
    virtual bool isVisible() const = 0;
};

/// A full-screen advert for one ad unit, shown at most once. Dropping the handle lets an
/// advert that is on the screen finish; destroy() removes it at once.
class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    /// Covers the screen from a later frame until the advert ends. Does nothing unless loaded.
    virtual void show() = 0;
    virtual void destroy() = 0;
};

/// The reward a rewarded video grants.
struct AdReward {
    std::string type;
    double amount = 0;
};

/// The SDK's one process-wide rewarded video: load, show, and its seven events.
class RewardedVideo {
  public:
    virtual ~RewardedVideo() = default;
    virtual void load(const AdRequest& request, std::string_view adUnit) = 0;
    virtual bool isLoaded() const = 0;
    /// Plays the loaded video from a later frame; does nothing unless one is loaded.
    virtual void show() = 0;

    Signal<> loaded;
    /// The SDK's message says why.
    Signal<std::string> failedToLoad;
    Signal<> opening;
    Signal<> started;
    /// The viewer has earned the reward; comes before closed.
    Signal<AdReward> rewarded;
    Signal<> closed;
    Signal<> leftApplication;
};

class AdSdk {
  public:
    virtual ~AdSdk() = default;
    /// Starts the SDK; done runs on a later frame. Adverts may be created before it is done.
    virtual void initialize(std::function<void()> done) = 0;
    virtual std::unique_ptr<BannerView> createBanner(std::string_view adUnit, BannerSize size,
                                                     AdPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(std::string_view adUnit) = 0;
    /// The process-wide rewarded video; lives as long as the SDK.
    virtual RewardedVideo& rewardedVideo() = 0;
};

// ---- the video-ad network ------------------------------------------------------------------

/// How a network advert ended, as its finish callback reports it.
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };
const char* toString(ShowResult result);

/// What a placement currently holds.
class PlacementContent {
  public:
    virtual ~PlacementContent() = default;
    virtual const std::string& placement() const = 0;
    /// True for a video that is ready to show; anything else cannot be shown.
    virtual bool isShowableVideo() const = 0;
    virtual bool isRewarded() const = 0;
};

class VideoAdNetwork {
  public:
    virtual ~VideoAdNetwork() = default;
    virtual bool isSupported() const = 0;
    virtual bool isInitialized() const = 0;
    /// Starts the network for a game; placements fill on later frames.
    virtual void initialize(std::string_view gameId, bool testMode) = 0;
    virtual bool isReady(std::string_view placement) const = 0;
    /// The placement's content, or null when the placement is unknown or the network is not
    /// started. Valid until the next frame.
    virtual std::shared_ptr<PlacementContent> placementContent(std::string_view placement) = 0;
    /// Shows content that is a showable video; finished (may be empty) gets the outcome on a
    /// later frame. Anything that cannot be shown reports Failed.
    virtual void show(const std::shared_ptr<PlacementContent>& content,
                      std::function<void(ShowResult)> finished) = 0;
};

// ---- what is on the screen -----------------------------------------------------------------

/// A full-screen advert being shown, for the front end to draw as a card over the game.
struct AdOverlay {
    std::string title;  // "Advert", "Rewarded video"
    std::string adUnit; // the ad unit or placement name
    float secondsLeft = 0;
    bool skippable = false;
    /// The card's text: the title and the whole seconds left, "Advert — 3".
    std::string text() const;
};

/// A banner on the screen, for the front end to draw.
struct BannerOnScreen {
    std::string adUnit;
    BannerSize size = BannerSize::Standard;
    AdPosition position = AdPosition::Top;
};

/// The services in use and what they put on the screen. The services belong to the engine's
/// AdvertSystem; without one, a never-advancing simulated pair is used (with one warning) so
/// that game code never meets a missing service.
class Adverts {
  public:
    static AdSdk& sdk();
    static VideoAdNetwork& network();
    /// True while a full-screen advert covers the screen.
    static bool showing();
    /// Runs frames of 1/60 s while a full-screen advert covers the screen, as a player waits
    /// for it to end; false if one still does after maxFrames.
    static bool waitOut(Engine& engine, int maxFrames = 3600);
    /// The full-screen advert on the screen, or null. Valid until the end of the frame.
    static const AdOverlay* overlay();
    /// The card text of the advert on the screen, or an empty text.
    static std::string overlayText();
    /// Banners on the screen now, in creation order.
    static std::vector<BannerOnScreen> visibleBanners();
    /// The player closes a skippable advert early (it ends as skipped). False when the advert
    /// on the screen cannot be skipped or there is none.
    static bool skip();
};

class AdServices;
/// Makes the advert services of this device; installed by the front end in src/app/ before the
/// engine starts. Without one the engine uses the simulated services.
using AdServicesFactory = std::function<std::unique_ptr<AdServices>()>;
void setAdServicesFactory(AdServicesFactory factory);

/// The pieces a set of advert services is made of.
class AdServices {
  public:
    virtual ~AdServices() = default;
    virtual AdSdk& sdk() = 0;
    virtual VideoAdNetwork& network() = 0;
    /// Advances loads, adverts on the screen and queued notifications; seconds are unscaled.
    virtual void update(float seconds) = 0;
    virtual const AdOverlay* overlay() const = 0;
    virtual std::vector<BannerOnScreen> visibleBanners() const = 0;
    virtual bool skip() = 0;
};

/// The engine system that owns the advert services and advances them at the end of each frame
/// by the frame's unscaled duration, so adverts run while game time is stopped.
class AdvertSystem : public EngineSystem {
  public:
    /// The installed factory's services, else simulated ones configured from
    /// "Resources/ads.json" (read on first use).
    AdvertSystem();
    explicit AdvertSystem(std::unique_ptr<AdServices> services);
    ~AdvertSystem() override;
    AdServices& services() { return *m_services; }
    void endFrame() override;
    /// A full-screen advert covers the game: a phone pauses the game behind it.
    bool holdsGame() const override;

  private:
    std::unique_ptr<AdServices> m_services;
};

} // namespace platform
