#pragma once
// Simulated advert services that behave like real ones without a network: loads fill on a later
// frame, notifications are queued and delivered on a later frame, and a shown advert covers the
// screen for a set number of unscaled seconds. Tests script fill and outcomes per request and
// read back what was asked for.
#include "platform/ads.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Kinds of advert, for scripting and counting.
enum class AdKind { Banner, Interstitial, RewardedVideo, NetworkVideo };

/// How the simulated services behave; content sets it in "Resources/ads.json".
struct SimulatedAdSettings {
    /// Unscaled seconds a full-screen advert stays on the screen.
    float showSeconds = 3.0f;
    /// Frames from a load request to its result (at least 1).
    int loadFrames = 1;
    /// Ad units the SDK knows; empty accepts every non-empty ad unit.
    std::vector<std::string> adUnits;
    /// Whether a load of a known ad unit fills when no result is scripted.
    bool fill = true;
    /// The reward the SDK's rewarded video grants.
    AdReward reward{"Reward", 1};

    bool networkSupported = true;
    /// Game identifiers the network knows; empty accepts every non-empty one.
    std::vector<std::string> gameIds;
    /// Frames from network start (or the end of a placement's advert) until a placement is ready.
    int readyFrames = 1;
    struct Placement {
        bool rewarded = false;
        bool skippable = true;
        bool fill = true;
    };
    std::map<std::string, Placement, std::less<>> placements;

    /// Reads settings from JSON text. On bad text returns nothing and sets error (with the
    /// field when one is at fault).
    static std::optional<SimulatedAdSettings> fromJson(std::string_view text, std::string& error);
};

/// One banner as the SDK holds it, for tests.
struct BannerRecord {
    std::string adUnit;
    BannerSize size = BannerSize::Standard;
    AdPosition position = AdPosition::Top;
    int loads = 0;
    bool loaded = false;
    bool shown = false;
    bool destroyed = false;
};

class SimulatedAdServices : public AdServices {
  public:
    /// Settings come from "Resources/ads.json" on first use; a missing or bad file is logged
    /// once and the defaults apply.
    SimulatedAdServices();
    explicit SimulatedAdServices(SimulatedAdSettings settings);
    ~SimulatedAdServices() override;

    AdSdk& sdk() override;
    VideoAdNetwork& network() override;
    void update(float seconds) override;
    const AdOverlay* overlay() const override;
    std::vector<BannerOnScreen> visibleBanners() const override;
    bool skip() override;

    const SimulatedAdSettings& settings();

    // Scripting, consumed in order by the next requests of the kind; unscripted requests
    // follow the settings.
    /// The next load of this kind fills, or fails with message.
    void scriptLoad(AdKind kind, bool fills, std::string message = "No fill");
    /// The next advert of this kind that goes on the screen ends this way. Failed means it
    /// never opens (the network reports Failed; the SDK sends nothing).
    void scriptOutcome(AdKind kind, ShowResult outcome);
    /// Whether a network placement fills from now on (a ready one stays ready until shown).
    void setPlacementFill(std::string_view placement, bool fills);
    /// Whether the network reports support for this platform.
    void setNetworkSupported(bool supported);

    // Recorder.
    int loadRequests(AdKind kind) const;
    /// show() calls, shown or refused.
    int showCalls(AdKind kind) const;
    /// Adverts that went on the screen.
    int adsShown(AdKind kind) const;
    int sdkInitializations() const;
    int networkInitializations() const;
    const std::string& networkGameId() const;
    bool networkTestMode() const;
    int interstitialsCreated() const;
    int interstitialsDestroyed() const;
    /// Every banner created, in order, destroyed ones included.
    std::vector<BannerRecord> banners() const;
    /// Notifications waiting for a later frame.
    std::size_t pendingNotifications() const;

    struct Core;

  private:
    std::shared_ptr<Core> m_core;
};

/// The simulated services of the running engine's AdvertSystem, or null when real services
/// are installed (tests script the simulation through it).
SimulatedAdServices* simulatedAdverts();

} // namespace platform
