/*
 * Routes the game's advert requests to two services: an SDK with banners, interstitials and
 * rewarded videos, and a video network that is tried first for rewarded and end-of-level videos.
 * InitializeAds starts both and loads the SDK's adverts; the show calls then use whatever is
 * ready. A finished rewarded video raises the process-wide callbackCalled, which onFrame later
 * turns into "Cash" when the reward kind is 0. An offer with the caller's own reward is marked by
 * the services' events and handed over from onFrame. Banner visibility follows from two wanted
 * flags and a count of screen covers.
 */
#include "ads/ads_manager.h"

#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/scene_object.h"
#include "platform/time.h"

#include <limits>

namespace carpark {

namespace {

// The network's placement for rewarded videos.
constexpr const char* kRewardedPlacement = "rewardedVideo";

// Read from the store on each call, so a change takes effect at the next gated request. The
// rewarded-video paths do not consult it.
bool adsRemoved() {
    return platform::PrefStore::getInt("RemoveAds", 0) != 0;
}

// Content that is not a showable video counts as no content.
std::shared_ptr<platform::PlacementContent> showableContent(std::string_view placement) {
    auto content = platform::Adverts::network().placementContent(placement);
    if (content && !content->isShowableVideo()) {
        // Drops the local reference only, so callers have a single null test for both "no content"
        // and "not a showable video".
        content.reset();
    }
    return content;
}

} // namespace

platform::Ref<AdsManager> AdsManager::instance;
bool AdsManager::isInitialized = false;
bool AdsManager::callbackCalled = false;

AdsManager& AdsManager::Instance() {
    if (AdsManager* live = instance.get()) {
        return *live;
    }
    platform::SceneObject& object = platform::SceneObject::create("AdsManager");
    AdsManager& ads = object.addComponent<AdsManager>();
    instance = platform::Ref<AdsManager>(ads);
    // Without this the object would go with its scene, and the wanted flags, the cover count and a
    // running offer would be lost with it.
    object.keepAcrossLoads();
    return ads;
}

// Forgets the façade without destroying its component; the next Instance() call creates another
// one.
void AdsManager::resetProcessState() {
    isInitialized = false;
    callbackCalled = false;
    instance.reset();
}

// ---- interstitials and the end-of-level video ------------------------------------------------

void AdsManager::RequestInterstitial() {
    // The replaced interstitial is released; one already on the screen still runs to its end.
    interstitial = platform::Adverts::sdk().createInterstitial(PelkoIntersID);
    ++m_interstitialsCreated;
    interstitial->load(platform::AdRequest::plain());
}

void AdsManager::ShowInterstitial() {
    ++m_interstitialRequests;
    // With adverts removed the call is counted but nothing is created: interstitialRequests()
    // rises by 1 and interstitialsCreated() stays as it was.
    if (adsRemoved()) {
        return;
    }
    if (interstitial && interstitial->isLoaded()) {
        interstitial->show();
    }
    // Reached whether or not one was shown, so each ungated call leaves a fresh interstitial
    // loading for the next.
    RequestInterstitial();
}

void AdsManager::HideInterstitial() {}

void AdsManager::DestroyInterstitial() {
    if (interstitial) {
        interstitial->destroy();
    }
}

void AdsManager::ShowVexalAds() {
    ++m_videoRequests;
    auto content = showableContent(placementId);
    if (adsRemoved()) {
        return;
    }
    if (!content) {
        // The fallback counts in both recorders: one call without content adds 1 to
        // videoRequests() and 1 to interstitialRequests().
        ShowInterstitial();
        return;
    }
    // No result callback is passed, so this video can neither raise callbackCalled nor end an
    // offer.
    platform::Adverts::network().show(content, nullptr);
}

// ---- start-up and banners ------------------------------------------------------------------

void AdsManager::InitializeAds() {
    if (isInitialized) {
        return;
    }
    // Set before the work below, so a repeated call returns at the guard and does not request the
    // adverts again.
    isInitialized = true;
    platform::Log::info("Initializing ads");
    platform::AdSdk& sdk = platform::Adverts::sdk();
    sdk.initialize([] {});
    RequestBanner();
    RequestInterstitial();
    InitializeVexalAds();
    // Has to come before the request on the next line, which silently does nothing while the
    // pointer is null.
    rewardBasedVideo = &sdk.rewardedVideo();
    RequestRewardBasedVideo();
    connectRewardedVideo();
}

// Needs rewardBasedVideo to be set, since it is dereferenced without a test; both callers assign
// it first.
void AdsManager::connectRewardedVideo() {
    // The connections go with this component, so a destroyed façade hears nothing.
    platform::Ref<AdsManager> self(this);
    // Turns a member function without arguments into an event handler that looks the façade up
    // again at each event. The failedToLoad and rewarded events carry an argument, so they have
    // lambdas of their own.
    auto call = [self](void (AdsManager::*fn)()) {
        return [self, fn] {
            if (AdsManager* a = self.get()) {
                (a->*fn)();
            }
        };
    };
    platform::RewardedVideo& video = *rewardBasedVideo;
    // PrepareRewardedVideo may have connected already when InitializeAds comes here; dropping the
    // old connections keeps each event from being handled twice.
    m_rewardedConnections.clear();
    m_rewardedConnections.push_back(
        video.loaded.connect(call(&AdsManager::HandleRewardBasedVideoLoaded)));
    m_rewardedConnections.push_back(video.failedToLoad.connect([self](const std::string& m) {
        if (AdsManager* a = self.get()) {
            a->HandleRewardBasedVideoFailedToLoad(m);
        }
    }));
    m_rewardedConnections.push_back(
        video.opening.connect(call(&AdsManager::HandleRewardBasedVideoOpened)));
    m_rewardedConnections.push_back(
        video.started.connect(call(&AdsManager::HandleRewardBasedVideoStarted)));
    m_rewardedConnections.push_back(video.rewarded.connect([self](const platform::AdReward& r) {
        if (AdsManager* a = self.get()) {
            a->HandleRewardBasedVideoRewarded(r);
        }
    }));
    m_rewardedConnections.push_back(
        video.closed.connect(call(&AdsManager::HandleRewardBasedVideoClosed)));
    m_rewardedConnections.push_back(
        video.leftApplication.connect(call(&AdsManager::HandleRewardBasedVideoLeftApplication)));
}

void AdsManager::RequestBanner() {
    platform::AdSdk& sdk = platform::Adverts::sdk();
    // The standard banner sits at the top whatever BannerPosition says; players know it there.
    bannerView1 =
        sdk.createBanner(PelkoBannerID, platform::BannerSize::Standard, platform::AdPosition::Top);
    rectBannerView = sdk.createBanner(RectBannerID, platform::BannerSize::MediumRectangle,
                                      platform::AdPosition::BottomRight);
    platform::AdRequest request = platform::AdRequest::plain();
    bannerView1->load(request);
    rectBannerView->load(request);
}

// The one rule for banner visibility: shown when wanted and no cover is up, hidden otherwise.
// Callers pass the pointer unchecked, so a banner that was never requested or is already destroyed
// is accepted and ignored.
void AdsManager::placeBanner(platform::BannerView* view, bool wanted) const {
    if (!view) {
        return;
    }
    if (wanted && m_screenCovers == 0) {
        view->show();
    } else {
        view->hide();
    }
}

void AdsManager::ShowBannerTop() {
    // A banner that is not there yet is not wanted later either.
    if (adsRemoved() || !bannerView1) {
        return;
    }
    m_topWanted = true;
    placeBanner(bannerView1.get(), m_topWanted);
}

void AdsManager::ShowBannerRectangle() {
    if (adsRemoved() || !rectBannerView) {
        return;
    }
    m_rectWanted = true;
    placeBanner(rectBannerView.get(), m_rectWanted);
}

// Not gated by adsRemoved(), so a banner that is already up can still be taken down after adverts
// are removed.
void AdsManager::HidePelkoBannerTop() {
    m_topWanted = false;
    placeBanner(bannerView1.get(), m_topWanted);
}

void AdsManager::HidePelkoBannerRectangle() {
    m_rectWanted = false;
    placeBanner(rectBannerView.get(), m_rectWanted);
}

void AdsManager::HideAllAds() {
    HidePelkoBannerTop();
    HidePelkoBannerRectangle();
}

// Covers nest: two overlapping pages take the count from 0 to 2, the first to go leaves it at 1
// with the banners still hidden, and the second brings it to 0, where the wanted ones return.
void AdsManager::coverScreen() {
    ++m_screenCovers;
    placeBanner(bannerView1.get(), m_topWanted);
    placeBanner(rectBannerView.get(), m_rectWanted);
}

void AdsManager::uncoverScreen() {
    // Keeps the count from going negative. At -1 the next cover would raise it to 0, and
    // placeBanner would show the banners over the page that had just covered the screen.
    if (m_screenCovers > 0) {
        --m_screenCovers;
    }
    placeBanner(bannerView1.get(), m_topWanted);
    placeBanner(rectBannerView.get(), m_rectWanted);
}

void BannerCover::cover() {
    AdsManager* ads = AdsManager::instance.get();
    // A live m_ads means this holder is already counted. If the façade it counted on has been
    // destroyed, the reference reads null and the cover is taken on the current one instead.
    if (m_ads.get() || !ads) {
        return;
    }
    ads->coverScreen();
    // Remembers which façade was raised, so release() lowers the same count even if instance has
    // changed by then.
    m_ads = platform::Ref<AdsManager>(*ads);
}

void BannerCover::release() {
    if (AdsManager* ads = m_ads.get()) {
        ads->uncoverScreen();
    }
    // Makes a second release, including the destructor's, do nothing, so one holder lowers the
    // count at most once per cover. A destroyed façade took its count with it.
    m_ads.reset();
}

void AdsManager::DestroyPelkoBannerTop() {
    if (bannerView1) {
        bannerView1->destroy();
        bannerView1.reset();
    }
    // Cleared so that a banner requested later stays hidden through cover changes until
    // ShowBannerTop asks for it.
    m_topWanted = false;
}

void AdsManager::DestroyPelkoRectangle() {
    if (rectBannerView) {
        rectBannerView->destroy();
        rectBannerView.reset();
    }
    m_rectWanted = false;
}

// ---- rewarded videos -----------------------------------------------------------------------

void AdsManager::RequestRewardBasedVideo() {
    // Before InitializeAds there is no rewarded video to load.
    if (rewardBasedVideo) {
        rewardBasedVideo->load(platform::AdRequest::plain(), myPelkoRewardedID);
    }
}

// True when either service has a video. The SDK is asked first here although showing prefers the
// network; for a yes or no the order makes no difference.
bool AdsManager::CheckRewardedVideo() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        return true;
    }
    return platform::Adverts::network().isReady(kRewardedPlacement);
}

void AdsManager::ShowRewardBasedVideo(int myrewardType) {
    // Stored before anything is shown, because the reward comes later and GiveRewardsMine reads
    // the kind then: 0 credits "Cash", any other value does not.
    rewardType = myrewardType;
    if (platform::Adverts::network().isReady(kRewardedPlacement)) {
        ShowVexalRewardedVideo();
        return;
    }
    // The SDK ignores a show with nothing loaded; the reload after it fetches the next video.
    if (rewardBasedVideo) {
        rewardBasedVideo->show();
    }
    RequestRewardBasedVideo();
}

void AdsManager::InitializeVexalAds() {
    platform::VideoAdNetwork& network = platform::Adverts::network();
    if (VexalGameID.empty()) {
        platform::Log::error("Failed to initialize Vexal Ads. Game ID is null or empty.");
        return;
    }
    if (!network.isSupported()) {
        platform::Log::warning("Unable to initialize Vexal Ads. Platform not supported.");
        return;
    }
    // The network outlives the façade, so it may already be running from an earlier call.
    if (network.isInitialized()) {
        platform::Log::info("Vexal Ads is already initialized.");
        return;
    }
    platform::Log::info("Initialize Vexal Ads using Game ID " + VexalGameID +
                        " with Test Mode disabled.");
    network.initialize(VexalGameID, false);
}

void AdsManager::ShowVexalRewardedVideo() {
    platform::VideoAdNetwork& network = platform::Adverts::network();
    // Repeated here because this method is also a handler of its own and can be reached without
    // the check in ShowRewardBasedVideo.
    if (!network.isReady(kRewardedPlacement)) {
        return;
    }
    // The result may arrive after this façade is gone; the flag it sets is process-wide, so
    // whichever façade is current hears it.
    network.show(showableContent(kRewardedPlacement), [](platform::ShowResult result) {
        if (AdsManager* a = instance.get()) {
            a->HandleShowResult(static_cast<int>(result));
        } else if (result == platform::ShowResult::Finished) {
            // Without a façade there is no offer left to end; the raised flag waits for the
            // onFrame of the next one.
            Callback();
        }
    });
}

void AdsManager::PrepareRewardedVideo(std::string_view adUnit) {
    // An identifier that is already set wins over adUnit.
    if (myPelkoRewardedID.empty()) {
        myPelkoRewardedID = std::string(adUnit);
    }
    // The video is taken and connected once per façade; later calls only make sure that one is
    // loaded.
    if (!rewardBasedVideo) {
        rewardBasedVideo = &platform::Adverts::sdk().rewardedVideo();
        connectRewardedVideo();
    }
    if (!rewardBasedVideo->isLoaded()) {
        RequestRewardBasedVideo();
    }
}

bool AdsManager::ShowRewardedVideoFor(std::function<void(RewardedOutcome)> done) {
    if (m_offer) {
        return false;
    }
    if (!CheckRewardedVideo()) {
        RequestRewardBasedVideo();
        if (done) {
            // Called before this method returns and with no offer stored, so the listener may
            // start another offer from inside it. The result is still true, because the request
            // was answered.
            done(RewardedOutcome::NotAvailable);
        }
        return true;
    }
    Offer offer;
    offer.done = std::move(done);
    // The same choice ShowRewardBasedVideo makes: the network first.
    offer.viaSdk = !platform::Adverts::network().isReady(kRewardedPlacement);
    // Stored before the show, so an event raised during the show call itself finds the offer;
    // endOffer ignores results while there is none.
    m_offer = std::move(offer);
    ShowRewardBasedVideo(kCallerReward);
    return true;
}

// The first outcome stands: after Completed, a later Skipped or Failed changes nothing. It only
// marks the offer; deliverOffer calls the listener.
void AdsManager::endOffer(RewardedOutcome outcome) {
    if (m_offer && !m_offer->outcome) {
        m_offer->outcome = outcome;
    }
}

void AdsManager::deliverOffer() {
    if (!m_offer) {
        return;
    }
    if (!m_offer->outcome && m_offer->viaSdk && !m_offer->opened) {
        // Unscaled time keeps the wait running while the game is paused at time scale 0. With
        // frames of 0.5 seconds the tenth brings waited to 5.0, which is not above kOpenWait, and
        // the eleventh fails the offer.
        m_offer->waited += platform::Time::unscaledDeltaTime();
        if (m_offer->waited > kOpenWait) {
            platform::Log::warning("The rewarded video never opened");
            m_offer->outcome = RewardedOutcome::Failed;
        }
    }
    if (!m_offer->outcome) {
        return;
    }
    // Cleared before the call, so the listener may offer the next video at once.
    Offer ended = std::move(*m_offer);
    m_offer.reset();
    // Calling an empty std::function throws, so an offer made without a listener ends quietly
    // here.
    if (ended.done) {
        ended.done(*ended.outcome);
    }
}

void AdsManager::HandleShowResult(int result) {
    switch (result) {
    case static_cast<int>(platform::ShowResult::Finished):
        platform::Log::info("Video completed - Offer a reward to the player");
        // Both routes are signalled. An offer is shown with kind 1, so onFrame clears this flag
        // without crediting "Cash" and the listener gives the reward; without an offer, endOffer
        // does nothing.
        Callback();
        endOffer(RewardedOutcome::Completed);
        break;
    case static_cast<int>(platform::ShowResult::Skipped):
        platform::Log::warning("Video was skipped - Do NOT reward the player");
        endOffer(RewardedOutcome::Skipped);
        break;
    case static_cast<int>(platform::ShowResult::Failed):
        platform::Log::error("Video failed to show");
        endOffer(RewardedOutcome::Failed);
        break;
    default:
        break;
    }
}

void AdsManager::GiveRewardsMine(int a) {
    (void)a;
    if (rewardType != 0) {
        return;
    }
    // The test below subtracts from the limit because cash + 100 could itself overflow. A balance
    // of 250 becomes 350; with a 32-bit int, 2147483600 is above 2147483547 and becomes
    // 2147483647.
    int cash = platform::PrefStore::getInt("Cash", 0);
    // Saturate rather than wrap: a wrapped balance would turn a reward into a debt.
    int credited =
        cash > std::numeric_limits<int>::max() - 100 ? std::numeric_limits<int>::max() : cash + 100;
    platform::PrefStore::setInt("Cash", credited);
}

// Only raises the flag; the credit follows in onFrame. Being static, it also works when no façade
// exists.
void AdsManager::Callback() {
    callbackCalled = true;
}

void AdsManager::onFrame() {
    // An offer's outcome is handed over every frame; the "Cash" check keeps its own pace.
    deliverOffer();
    // At a time scale of 0 game time stands still, so the check runs every frame instead.
    if (platform::Time::timeScale() > 0) {
        // With updateFrequency at 1.0 and frames of 0.25 seconds, the fourth frame reaches exactly
        // 1.0 and still returns; the fifth, at 1.25, runs the check. The surplus is dropped when
        // the timer restarts at 0.
        adTimer += platform::Time::deltaTime();
        if (!(adTimer > updateFrequency)) {
            return;
        }
        adTimer = 0;
    }
    if (callbackCalled) {
        GiveRewardsMine(0);
        // Cleared for every reward kind, so a flag left by a caller-rewarded video cannot credit
        // "Cash" for a later video of kind 0.
        callbackCalled = false;
    }
}

void AdsManager::HandleRewardBasedVideoLoaded() {
    platform::Log::info("HandleRewardBasedVideoLoaded event received");
}

void AdsManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    platform::Log::info("HandleRewardBasedVideoFailedToLoad event received with message: " +
                        message);
}

void AdsManager::HandleRewardBasedVideoOpened() {
    platform::Log::info("HandleRewardBasedVideoOpened event received");
    if (m_offer) {
        // Ends the wait counted in deliverOffer, so a video that has opened can run for any length
        // without being failed.
        m_offer->opened = true;
    }
}

void AdsManager::HandleRewardBasedVideoStarted() {
    platform::Log::info("HandleRewardBasedVideoStarted event received");
}

void AdsManager::HandleRewardBasedVideoRewarded(const platform::AdReward& reward) {
    (void)reward;
    Callback();
    if (m_offer) {
        // Not an outcome yet: the offer ends when the video closes, and this mark decides how.
        m_offer->rewarded = true;
    }
}

void AdsManager::HandleRewardBasedVideoClosed() {
    platform::Log::info("HandleRewardBasedVideoClosed event received");
    // The SDK's reward comes before its close: a close without it is a video cut short.
    if (m_offer && m_offer->viaSdk) {
        // Reached only for offers shown through the SDK, so a close event from it cannot end an
        // offer the network is playing. With rewarded set the result is Completed, without it
        // Skipped.
        endOffer(m_offer->rewarded ? RewardedOutcome::Completed : RewardedOutcome::Skipped);
    }
}

void AdsManager::HandleRewardBasedVideoLeftApplication() {
    platform::Log::info("HandleRewardBasedVideoLeftApplication event received");
}

// The registered names are strings separate from the C++ identifiers, so renaming a member does
// not rename its entry. The cover calls and the offer calls are not registered and are reached
// from code only.
void AdsManager::describe(platform::TypeBuilder<AdsManager>& t) {
    t.field("PelkoIntersID", &AdsManager::PelkoIntersID)
        .field("placementId", &AdsManager::placementId)
        .field("updateFrequency", &AdsManager::updateFrequency)
        .field("BannerPosition", &AdsManager::BannerPosition)
        .field("PelkoBannerID", &AdsManager::PelkoBannerID)
        .field("RectBannerID", &AdsManager::RectBannerID)
        .field("myPelkoRewardedID", &AdsManager::myPelkoRewardedID)
        .field("VexalGameID", &AdsManager::VexalGameID)
        .handler("RequestInterstitial", &AdsManager::RequestInterstitial)
        .handler("ShowInterstitial", &AdsManager::ShowInterstitial)
        .handler("HideInterstitial", &AdsManager::HideInterstitial)
        .handler("DestroyInterstitial", &AdsManager::DestroyInterstitial)
        .handler("ShowVexalAds", &AdsManager::ShowVexalAds)
        .handler("InitializeAds", &AdsManager::InitializeAds)
        .handler("RequestBanner", &AdsManager::RequestBanner)
        .handler("ShowBannerTop", &AdsManager::ShowBannerTop)
        .handler("ShowBannerRectangle", &AdsManager::ShowBannerRectangle)
        .handler("HidePelkoBannerTop", &AdsManager::HidePelkoBannerTop)
        .handler("HidePelkoBannerRectangle", &AdsManager::HidePelkoBannerRectangle)
        .handler("HideAllAds", &AdsManager::HideAllAds)
        .handler("DestroyPelkoBannerTop", &AdsManager::DestroyPelkoBannerTop)
        .handler("DestroyPelkoRectangle", &AdsManager::DestroyPelkoRectangle)
        .handler("RequestRewardBasedVideo", &AdsManager::RequestRewardBasedVideo)
        .handler("ShowRewardBasedVideo", &AdsManager::ShowRewardBasedVideo)
        .handler("InitializeVexalAds", &AdsManager::InitializeVexalAds)
        .handler("ShowVexalRewardedVideo", &AdsManager::ShowVexalRewardedVideo)
        .handler("HandleShowResult", &AdsManager::HandleShowResult)
        .handler("GiveRewardsMine", &AdsManager::GiveRewardsMine);
}

} // namespace carpark
