/*
 * Exercises the adverts façade against a simulated advert service and checks what was requested,
 * shown, logged and paid. A test takes a façade that has its identifiers but is not started, or
 * one already started, calls it as a button or page would, then advances simulated frames so
 * loads, videos and the reward check can run. Results are read from the façade's own counters, the
 * simulator's counters, the log and the stored preferences. The façade handle, its flags, the
 * preferences and the time scale are shared by the whole process, so tables of cases reset them
 * between passes and tests restore the clock.
 */
#include "ads/ads_manager.h"

#include "ads_fixture.h"
#include "platform/scene_object.h"

#include <string>
#include <vector>

using carpark::AdsManager;
using platform::AdKind;
using platform::PrefStore;
using platform::ShowResult;

namespace {

// The log lines (level and text) of a recorder, in order.
std::vector<std::string> texts(const testsupport::LogRecorder& log) {
    std::vector<std::string> out;
    for (auto& [level, text] : log.lines) {
        // The level is dropped, so comparing this result checks wording and order only.
        out.push_back(text);
    }
    return out;
}

// Both the level and the whole text must match, at whatever position the line was logged. A line
// with the right words at the wrong level does not count.
bool hasLine(const testsupport::LogRecorder& log, platform::LogLevel level,
             const std::string& text) {
    for (auto& [l, t] : log.lines) {
        if (l == level && t == text) {
            return true;
        }
    }
    return false;
}

} // namespace

using AdsManagerInstance = AdsTest;

TEST_F(AdsManagerInstance, IsOneKeptObjectThatOutlivesSceneLoads) {
    // Nothing exists until Instance() is first called. This has to be checked before that call,
    // because the call itself creates the object.
    EXPECT_FALSE(AdsManager::instance);
    AdsManager& first = AdsManager::Instance();
    EXPECT_EQ(&AdsManager::Instance(), &first);
    EXPECT_EQ(first.object().name(), "AdsManager");
    EXPECT_NE(first.object().scene(), &world->engine().activeScene())
        << "it is kept apart from the scene that will be unloaded";

    // Replacing the active scene would take the façade with it if it belonged to that scene. The
    // address comparison below shows that the same object survived, not that a new one was made
    // under the same name.
    world->engine().newScene("Elsewhere");
    world->stepFrames(2);
    ASSERT_TRUE(AdsManager::instance);
    EXPECT_EQ(&AdsManager::Instance(), &first);
    EXPECT_NE(platform::SceneObject::find("AdsManager"), nullptr);
}

// The static handle follows the lifetime of the object: it reads as empty once the object is gone,
// and that is what lets Instance() build a replacement instead of returning a dead reference.
TEST_F(AdsManagerInstance, IsCreatedAgainAfterItsObjectWasDestroyed) {
    AdsManager::Instance().object().destroy();
    world->stepFrames(1);
    EXPECT_FALSE(AdsManager::instance);
    AdsManager& again = AdsManager::Instance();
    EXPECT_TRUE(AdsManager::instance);
    EXPECT_EQ(again.object().name(), "AdsManager");
}

using AdsManagerInterstitial = AdsTest;

// An interstitial that has not finished loading is dropped and replaced, so two calls in a row
// create two and show none. The third call comes after the load: it shows number two and creates
// number three, which gives three created and three requested.
TEST_F(AdsManagerInterstitial, NotLoadedShowsNothingAndLoadsAFreshOne) {
    AdsManager& ads = configured();
    ads.ShowInterstitial();
    ads.ShowInterstitial();
    EXPECT_EQ(ads.interstitialsCreated(), 2) << "every call replaces the interstitial";
    // The façade and the simulator count separately. Equal numbers show that what the façade
    // counts as created really reached the service.
    EXPECT_EQ(sim->interstitialsCreated(), 2);
    EXPECT_EQ(sim->showCalls(AdKind::Interstitial), 0);
    world->stepFrames(5);
    EXPECT_FALSE(platform::Adverts::showing());

    // The second one has loaded by now: the next call shows it and loads another.
    ads.ShowInterstitial();
    world->stepFrames(3);
    EXPECT_TRUE(platform::Adverts::showing());
    EXPECT_EQ(sim->adsShown(AdKind::Interstitial), 1);
    EXPECT_EQ(ads.interstitialsCreated(), 3);
    EXPECT_EQ(ads.interstitialRequests(), 3);
    // Creating the third interstitial dropped the façade's hold on the second while that one was
    // still on screen. It must still be able to finish, or the game would stay behind an advert
    // that does not end.
    playOut();
    EXPECT_FALSE(platform::Adverts::showing()) << "the replaced interstitial ran to its end";
}

TEST_F(AdsManagerInterstitial, ADestroyedInterstitialIsNotShown) {
    AdsManager& ads = started();
    ads.DestroyInterstitial();
    ads.ShowInterstitial();
    // Three frames are enough for a loaded interstitial to appear in the test above, so a count of
    // 0 here means that none was shown and not that the check came too early.
    world->stepFrames(3);
    EXPECT_EQ(sim->adsShown(AdKind::Interstitial), 0);
}

// With no network video ready, ShowVexalAds hands over to the interstitial path. One call
// therefore raises both request counters to 1, and the network is not even asked to show.
TEST_F(AdsManagerInterstitial, VexalAdsFallBackToTheInterstitialWithoutShowableVideo) {
    AdsManager& ads = configured();
    ads.RequestInterstitial(); // loaded, but the network was never started
    settle();
    ads.ShowVexalAds();
    world->stepFrames(3);
    EXPECT_EQ(ads.videoRequests(), 1);
    EXPECT_EQ(ads.interstitialRequests(), 1);
    EXPECT_EQ(sim->adsShown(AdKind::Interstitial), 1);
    EXPECT_EQ(sim->showCalls(AdKind::NetworkVideo), 0);
}

// When the network video is ready the interstitial path is not entered at all, so its request
// counter stays at 0.
TEST_F(AdsManagerInterstitial, VexalAdsPlayTheNetworkVideoWhenItIsReady) {
    AdsManager& ads = started();
    ads.ShowVexalAds();
    world->stepFrames(3);
    EXPECT_EQ(sim->adsShown(AdKind::NetworkVideo), 1);
    EXPECT_EQ(ads.interstitialRequests(), 0);
    EXPECT_EQ(sim->showCalls(AdKind::Interstitial), 0);
    // Recording starts once the video is on screen, so only what its ending logs is caught. The
    // rewarded flow would log a line for its result at this point.
    testsupport::LogRecorder log;
    playOut();
    EXPECT_FALSE(AdsManager::callbackCalled) << "the end-of-level video rewards nothing";
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 0);
    EXPECT_TRUE(log.lines.empty()) << "its result is ignored";
}

TEST_F(AdsManagerInterstitial, RemoveAdsSwitchesOffInterstitialsVideosAndBanners) {
    // Both 1 and 2 are tried because the preference is not a plain yes or no: values other than 1
    // must switch adverts off too.
    for (int removeAds : {1, 2}) {
        SCOPED_TRACE(removeAds);
        fresh();
        AdsManager& ads = started();
        // The preference is set after start-up, when the adverts are already loaded. Nothing
        // appearing is then due to the preference and not to a missing advert.
        PrefStore::setInt("RemoveAds", removeAds);
        ads.HideAllAds();
        int createdBefore = sim->interstitialsCreated();

        ads.ShowInterstitial();
        ads.ShowVexalAds();
        ads.ShowBannerTop();
        ads.ShowBannerRectangle();
        world->stepFrames(5);
        EXPECT_FALSE(platform::Adverts::showing());
        EXPECT_EQ(sim->showCalls(AdKind::Interstitial), 0);
        EXPECT_EQ(sim->showCalls(AdKind::NetworkVideo), 0);
        // A blocked ShowInterstitial must also not replace the loaded interstitial, so the number
        // created is compared with the one taken before the calls.
        EXPECT_EQ(sim->interstitialsCreated(), createdBefore);
        EXPECT_TRUE(platform::Adverts::visibleBanners().empty());
        // ShowInterstitial and ShowVexalAds were both called, yet the interstitial counter is 1. A
        // blocked ShowVexalAds counts its own video request and stops, without falling back to the
        // interstitial, which would have made it 2.
        EXPECT_EQ(ads.interstitialRequests(), 1) << "the request is still counted";
        EXPECT_EQ(ads.videoRequests(), 1);
    }
}

// The preference is read inside the façade's methods, so reaching one of them through Instance()
// creates the object even when adverts are off.
TEST_F(AdsManagerInterstitial, RemoveAdsStillCreatesTheFacade) {
    PrefStore::setInt("RemoveAds", 1);
    AdsManager::Instance().ShowVexalAds();
    EXPECT_TRUE(AdsManager::instance);
    EXPECT_NE(platform::SceneObject::find("AdsManager"), nullptr);
}

using AdsManagerStartUp = AdsTest;

// One InitializeAds call starts the SDK and the network and asks for two banners, one interstitial
// and one rewarded video. Calling it again must leave all these counts as they were, since a scene
// may ask for the start more than once.
TEST_F(AdsManagerStartUp, StartsBothServicesAndLoadsEveryAdvertOnce) {
    testsupport::LogRecorder log;
    AdsManager& ads = configured();
    ads.InitializeAds();
    EXPECT_TRUE(AdsManager::isInitialized);
    EXPECT_EQ(sim->sdkInitializations(), 1);
    EXPECT_EQ(sim->networkInitializations(), 1);
    EXPECT_EQ(sim->networkGameId(), kGame);
    EXPECT_FALSE(sim->networkTestMode());
    EXPECT_EQ(sim->loadRequests(AdKind::Banner), 2);
    EXPECT_EQ(sim->loadRequests(AdKind::Interstitial), 1);
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 1);
    // The two lines are read by index, so the test has to stop here if they are absent. Their
    // order is part of the check: the general line comes before the network's own.
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].second, "Initializing ads");
    EXPECT_EQ(log.lines[1].second, std::string("Initialize Vexal Ads using Game ID ") + kGame +
                                       " with Test Mode disabled.");
    // Loads finish some frames after they are requested. The loaded event can only be expected
    // once those frames have run.
    settle();
    EXPECT_TRUE(
        hasLine(log, platform::LogLevel::Info, "HandleRewardBasedVideoLoaded event received"));

    // A second start touches nothing.
    ads.InitializeAds();
    settle();
    EXPECT_EQ(sim->sdkInitializations(), 1);
    EXPECT_EQ(sim->loadRequests(AdKind::Banner), 2);
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 1);
    EXPECT_EQ(sim->banners().size(), 2u);
    EXPECT_EQ(ads.interstitialsCreated(), 1);
}

// The BannerPosition setting does not move anything: with Top and with Bottom the standard banner
// stands at the top and the rectangle at the bottom right. The standard banner is created first,
// which the indexes below rely on.
TEST_F(AdsManagerStartUp, BannersTakeTheirFixedPlaces) {
    for (carpark::BannerPos pos : {carpark::BannerPos::Top, carpark::BannerPos::Bottom}) {
        SCOPED_TRACE(carpark::toString(pos));
        // A façade that has been started ignores a second start, so without a reset the second
        // position would be checked against the banners of the first.
        fresh();
        AdsManager& ads = configured();
        ads.BannerPosition = pos;
        ads.InitializeAds();
        auto banners = sim->banners();
        ASSERT_EQ(banners.size(), 2u);
        EXPECT_EQ(banners[0].adUnit, kBanner);
        EXPECT_EQ(banners[0].size, platform::BannerSize::Standard);
        EXPECT_EQ(banners[0].position, platform::AdPosition::Top);
        EXPECT_EQ(banners[1].adUnit, kRectangle);
        EXPECT_EQ(banners[1].size, platform::BannerSize::MediumRectangle);
        EXPECT_EQ(banners[1].position, platform::AdPosition::BottomRight);
    }
}

namespace {
// Where the banners on screen stand, in their order.
std::vector<platform::AdPosition> positions() {
    std::vector<platform::AdPosition> out;
    for (auto& b : platform::Adverts::visibleBanners()) {
        out.push_back(b.position);
    }
    return out;
}
} // namespace

TEST_F(AdsManagerStartUp, BannersShowHideAndDestroy) {
    AdsManager& ads = started();
    using P = platform::AdPosition;
    ads.ShowBannerTop();
    ads.ShowBannerRectangle();
    EXPECT_EQ(positions(), (std::vector<P>{P::Top, P::BottomRight}));
    // The two banners are hidden independently: taking the rectangle away must leave the top one
    // standing, while HideAllAds takes down whatever remains.
    ads.HidePelkoBannerRectangle();
    EXPECT_EQ(positions(), (std::vector<P>{P::Top}));
    ads.HideAllAds();
    EXPECT_TRUE(positions().empty());
    // Destroying is final, unlike hiding. The show and hide calls that follow have to cope with
    // banners that are no longer there.
    ads.DestroyPelkoBannerTop();
    ads.DestroyPelkoRectangle();
    ads.ShowBannerTop(); // nothing left to show, and nothing breaks
    ads.ShowBannerRectangle();
    ads.HideAllAds();
    EXPECT_TRUE(positions().empty());
    for (auto& b : sim->banners()) {
        EXPECT_TRUE(b.destroyed);
    }
}

// Covers are counted, and the wish to show a banner is kept apart from whether it can be seen. Two
// covers need two uncovers: after the first one a cover is still left and the screen stays empty,
// after the second the banners still wanted appear. Show and hide calls made in between change
// only the wish, so the rectangle comes up and the top banner does not.
TEST_F(AdsManagerStartUp, ACoveredScreenHoldsTheBannersBackUntilTheLastCoverGoes) {
    AdsManager& ads = started();
    using P = platform::AdPosition;
    ads.ShowBannerTop();
    ads.coverScreen();
    ads.coverScreen(); // a second page over the first
    EXPECT_TRUE(positions().empty());
    // Asked for while covered: the rectangle waits, the top banner is hidden for good.
    ads.ShowBannerRectangle();
    ads.HidePelkoBannerTop();
    EXPECT_TRUE(positions().empty());
    ads.uncoverScreen();
    EXPECT_TRUE(positions().empty());
    ads.uncoverScreen();
    EXPECT_EQ(positions(), (std::vector<P>{P::BottomRight}));
    // The count stops at zero. If it went to -1, the next single cover would only bring it back to
    // 0 and would not hide the banners.
    ads.uncoverScreen(); // one too many changes nothing
    ads.ShowBannerTop();
    EXPECT_EQ(positions(), (std::vector<P>{P::Top, P::BottomRight}));

    // A page holds its cover once, and lets go at its end.
    {
        carpark::BannerCover page;
        page.cover();
        // The page object remembers that it already holds a cover. If this second call were
        // counted, the single release at the end of the block would leave one cover behind and the
        // banners would stay hidden.
        page.cover();
        EXPECT_TRUE(positions().empty());
    }
    EXPECT_EQ(positions(), (std::vector<P>{P::Top, P::BottomRight}));
    // Without a façade there is nothing to cover, and none is made for it.
    AdsManager::instance.reset();
    carpark::BannerCover page;
    page.cover();
    EXPECT_FALSE(AdsManager::instance);
}

// InitializeVexalAds is called directly, without the rest of the start-up, so exactly one line is
// expected in each case. The level matters as much as the text: a missing id is an error, an
// unsupported platform a warning, a repeated start plain information.
TEST_F(AdsManagerStartUp, VexalStartUpProblemsAreLogged) {
    struct Case {
        const char* name;
        std::string gameId;
        bool supported;
        bool startTwice;
        platform::LogLevel level;
        std::string line;
    };
    const Case cases[] = {
        {"no game id", "", true, false, platform::LogLevel::Error,
         "Failed to initialize Vexal Ads. Game ID is null or empty."},
        {"unsupported", kGame, false, false, platform::LogLevel::Warning,
         "Unable to initialize Vexal Ads. Platform not supported."},
        {"already started", kGame, true, true, platform::LogLevel::Info,
         "Vexal Ads is already initialized."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        sim->setNetworkSupported(c.supported);
        AdsManager& ads = configured();
        // This comes after configured(), which fills in a valid id that the first case has to
        // overwrite with the empty one.
        ads.VexalGameID = c.gameId;
        if (c.startTwice) {
            // The first start runs before the recorder exists, so the recorder holds only what the
            // second start says.
            ads.InitializeVexalAds();
            settle();
        }
        testsupport::LogRecorder log;
        ads.InitializeVexalAds();
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_TRUE(hasLine(log, c.level, c.line)) << testing::PrintToString(texts(log));
        // The repeated start leaves the count at the 1 of the first start, and the two refused
        // starts do not reach the network.
        EXPECT_EQ(sim->networkInitializations(), c.startTwice ? 1 : 0);
    }
}

using AdsManagerRewardedVideo = AdsTest;

// The SDK's rewarded video is not scripted or blocked here, so a count of 0 for it shows that the
// network is asked first. Of the three endings only Finished credits 100; the others log their
// line and leave the balance alone.
TEST_F(AdsManagerRewardedVideo, TheNetworkVideoIsPreferredAndPaysOnlyWhenFinished) {
    struct Case {
        ShowResult outcome;
        platform::LogLevel level;
        const char* line;
        int cash;
    };
    const Case cases[] = {
        {ShowResult::Finished, platform::LogLevel::Info,
         "Video completed - Offer a reward to the player", 100},
        {ShowResult::Skipped, platform::LogLevel::Warning,
         "Video was skipped - Do NOT reward the player", 0},
        {ShowResult::Failed, platform::LogLevel::Error, "Video failed to show", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::toString(c.outcome));
        fresh();
        AdsManager& ads = started();
        sim->scriptOutcome(AdKind::NetworkVideo, c.outcome);
        // The recorder is created after start-up, so the start and load messages do not disturb
        // the count of exactly one line.
        testsupport::LogRecorder log;
        ads.ShowRewardBasedVideo(0);
        playOut();
        EXPECT_EQ(sim->showCalls(AdKind::NetworkVideo), 1);
        EXPECT_EQ(sim->showCalls(AdKind::RewardedVideo), 0);
        EXPECT_EQ(log.lines.size(), 1u) << testing::PrintToString(texts(log));
        EXPECT_TRUE(hasLine(log, c.level, c.line));
        EXPECT_EQ(PrefStore::getInt("Cash", 0), c.cash);
        // For a finished video the flag was raised and then cleared by the periodic check that
        // paid the cash. For the other two endings there is nothing to pay.
        EXPECT_FALSE(AdsManager::callbackCalled);
    }
}

TEST_F(AdsManagerRewardedVideo, TheSdkVideoPlaysWhenTheNetworkHasNoneAndIsReloaded) {
    // Set before start-up, so that the network has no rewarded video to offer from the beginning
    // and the façade has to turn to the SDK.
    sim->setPlacementFill("rewardedVideo", false);
    AdsManager& ads = started();
    EXPECT_TRUE(ads.CheckRewardedVideo()) << "the SDK video has loaded";
    testsupport::LogRecorder log;
    ads.ShowRewardBasedVideo(0);
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 2) << "the next one loads at once";
    playOut();
    EXPECT_EQ(sim->adsShown(AdKind::RewardedVideo), 1);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
    // The order is deliberate. The next video is requested as soon as this one is shown and
    // finishes loading while this one still plays, so its loaded event comes before the closed
    // event.
    EXPECT_EQ(texts(log), (std::vector<std::string>{
                              "HandleRewardBasedVideoOpened event received",
                              "HandleRewardBasedVideoStarted event received",
                              "HandleRewardBasedVideoLoaded event received",
                              "HandleRewardBasedVideoClosed event received",
                          }));
}

TEST_F(AdsManagerRewardedVideo, FailedLoadsAreLoggedWithTheSdkMessage) {
    sim->scriptLoad(AdKind::RewardedVideo, false, "No fill");
    // Recording has to begin before start-up here, because the failing load is the one that
    // start-up requests.
    testsupport::LogRecorder log;
    started();
    EXPECT_TRUE(hasLine(log, platform::LogLevel::Info,
                        "HandleRewardBasedVideoFailedToLoad event received with message: No fill"));
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 1) << "nothing is retried";
}

// The answer is true if either service has a video. Both are empty at first, then only the
// network's placement is filled, and that alone turns the answer to true.
TEST_F(AdsManagerRewardedVideo, CheckRewardedVideoAsksBothServices) {
    AdsManager& ads = configured();
    EXPECT_FALSE(ads.CheckRewardedVideo());
    sim->scriptLoad(AdKind::RewardedVideo, false);
    sim->setPlacementFill("rewardedVideo", false);
    ads.InitializeAds();
    settle();
    EXPECT_FALSE(ads.CheckRewardedVideo());
    sim->setPlacementFill("rewardedVideo", true);
    settle();
    EXPECT_TRUE(ads.CheckRewardedVideo());
}

// Only kind 0 credits cash. Kind 1 is remembered as pending and its video plays, but the balance
// key is not even created, which hasKey can tell apart from a stored 0.
TEST_F(AdsManagerRewardedVideo, OtherRewardKindsPlayButCreditNothing) {
    AdsManager& ads = started();
    ads.ShowRewardBasedVideo(1);
    EXPECT_EQ(ads.pendingRewardType(), 1);
    playOut();
    EXPECT_EQ(sim->adsShown(AdKind::NetworkVideo), 1);
    EXPECT_FALSE(AdsManager::callbackCalled) << "the flag is cleared all the same";
    EXPECT_FALSE(PrefStore::hasKey("Cash"));
}

TEST_F(AdsManagerRewardedVideo, RewardedVideosPlayWhateverRemoveAdsSays) {
    // Set before start-up, so the video has to load as well as play while the preference is on.
    PrefStore::setInt("RemoveAds", 1);
    AdsManager& ads = started();
    ads.ShowRewardBasedVideo(0);
    playOut();
    EXPECT_EQ(sim->adsShown(AdKind::NetworkVideo), 1);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
}

using AdsManagerReward = AdsTest;

// Callback raises a flag and does not count. Two notifications before the next check therefore pay
// once, 40 + 100 = 140 and not 240, and the further three seconds show that the check cleared the
// flag.
TEST_F(AdsManagerReward, SeveralNotificationsBeforeOneCheckCreditOnce) {
    PrefStore::setInt("Cash", 40);
    // The object must exist before time runs, since it is its update that looks at the flag.
    AdsManager::Instance();
    AdsManager::Callback();
    AdsManager::Callback();
    world->runFor(1.1);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 140);
    world->runFor(3.0);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 140);
}

// The interval runs on its own and is not started by the notification. At 0.5 + 0.4 = 0.9 s
// nothing is paid; at 1.1 s the check has come round, although only 0.6 s have passed since the
// notification.
TEST_F(AdsManagerReward, TheCheckRunsEveryUpdateFrequencyOfScaledTime) {
    AdsManager::Instance();
    world->runFor(0.5); // part of the first interval has passed
    AdsManager::Callback();
    world->runFor(0.4);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 0) << "the check waits for its interval";
    world->runFor(0.2);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
}

// At a time scale of 0 no scaled time passes, so a wait measured in it would not end. The check
// then runs each frame, and a reward earned while the game is paused is paid on the next one.
TEST_F(AdsManagerReward, AStoppedClockChecksEveryFrame) {
    AdsManager::Instance();
    platform::Time::setTimeScale(0);
    world->stepFrames(1);
    AdsManager::Callback();
    world->stepFrames(1);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
    // The time scale is global, so it is put back for whatever runs next.
    platform::Time::setTimeScale(1);
}

// A very slow clock must not be mistaken for a stopped one. A frame adds 0.0001 / 60 s, so the
// interval of 0.0005 s takes 300 frames: after 250 nothing is paid, after 350 the reward is there.
TEST_F(AdsManagerReward, ASlowClockWaitsForAFullInterval) {
    AdsManager& ads = AdsManager::Instance();
    ads.updateFrequency = 0.0005f; // 300 frames of 1/60 s at a time scale of 0.0001
    platform::Time::setTimeScale(0.0001f);
    AdsManager::Callback();
    world->stepFrames(250);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 0);
    world->stepFrames(100);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
    platform::Time::setTimeScale(1);
}

// The sum would be 2147483700, which is 53 above the largest int. The balance is held at that
// limit, because wrapping would turn it negative.
TEST_F(AdsManagerReward, TheBalanceDoesNotWrap) {
    PrefStore::setInt("Cash", 2147483600);
    AdsManager::Instance().GiveRewardsMine(0);
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 2147483647);
}

// The handlers are looked up by their text names, so renaming a method without its registration
// would break the lookup without a compile error. The last part calls one through its descriptor
// and checks that the integer argument arrives.
TEST_F(AdsManagerReward, HandlersAreReachableByName) {
    const platform::TypeDesc* type = platform::TypeRegistry::find("AdsManager");
    ASSERT_NE(type, nullptr);
    for (const char* name : {"ShowInterstitial", "ShowVexalAds", "ShowBannerRectangle",
                             "HideAllAds", "DestroyPelkoBannerTop", "DestroyPelkoRectangle",
                             "DestroyInterstitial", "ShowRewardBasedVideo"}) {
        EXPECT_NE(type->findHandler(name), nullptr) << name;
    }
    const platform::HandlerDesc* show = type->findHandler("ShowRewardBasedVideo");
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->takesInt);
    show->call(AdsManager::Instance(), 3);
    EXPECT_EQ(AdsManager::Instance().pendingRewardType(), 3);
}

// Rewarded videos whose reward the caller gives: the career coin panel's offer.
using AdsManagerOffer = AdsTest;
using carpark::RewardedOutcome;

// An offer reports its ending to the caller's function and leaves the cash path alone. The same
// three endings must come out the same way from both services, so the caller need not know which
// one played.
TEST_F(AdsManagerOffer, EachServiceReportsHowTheVideoEndedOnceAndPaysNoCash) {
    struct Case {
        bool network; // the network's placement is ready, else only the SDK has a video
        ShowResult how;
        RewardedOutcome outcome;
    };
    const Case cases[] = {
        {true, ShowResult::Finished, RewardedOutcome::Completed},
        {true, ShowResult::Skipped, RewardedOutcome::Skipped},
        {true, ShowResult::Failed, RewardedOutcome::Failed},
        {false, ShowResult::Finished, RewardedOutcome::Completed},
        {false, ShowResult::Skipped, RewardedOutcome::Skipped},
        {false, ShowResult::Failed, RewardedOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.network ? "network " : "sdk ") << platform::toString(c.how));
        fresh();
        sim->setPlacementFill("rewardedVideo", c.network);
        AdsManager& ads = started();
        sim->scriptOutcome(c.network ? AdKind::NetworkVideo : AdKind::RewardedVideo, c.how);
        // Collecting the reports in a list checks their number as well as their kind: a second
        // report would make the comparison below fail.
        std::vector<RewardedOutcome> heard;
        ASSERT_TRUE(ads.ShowRewardedVideoFor([&](RewardedOutcome o) { heard.push_back(o); }));
        EXPECT_TRUE(heard.empty()) << "nothing is reported before the video has run";
        // An SDK video that never opens is given up only after the wait.
        world->runFor(AdsManager::kOpenWait + sim->settings().showSeconds + 1.0);
        EXPECT_EQ(heard, std::vector<RewardedOutcome>{c.outcome});
        EXPECT_FALSE(ads.rewardedOfferRunning());
        // A video that failed to show is not counted as shown, even though the façade did try it.
        EXPECT_EQ(sim->adsShown(c.network ? AdKind::NetworkVideo : AdKind::RewardedVideo),
                  c.how == ShowResult::Failed ? 0 : 1);
        EXPECT_FALSE(PrefStore::hasKey("Cash")) << "the caller gives the reward";
        EXPECT_FALSE(AdsManager::callbackCalled);
    }
}

// With nothing to play, the report comes from inside the call, which still returns true. A caller
// must therefore have its own state ready before calling. The scripted failure spoils only the
// start-up load, so the one requested here succeeds.
TEST_F(AdsManagerOffer, WithNoVideoReadyItSaysSoAtOnceAndFetchesOne) {
    sim->scriptLoad(AdKind::RewardedVideo, false);
    sim->setPlacementFill("rewardedVideo", false);
    AdsManager& ads = started();
    std::vector<RewardedOutcome> heard;
    ASSERT_TRUE(ads.ShowRewardedVideoFor([&](RewardedOutcome o) { heard.push_back(o); }));
    EXPECT_EQ(heard, std::vector<RewardedOutcome>{RewardedOutcome::NotAvailable});
    EXPECT_FALSE(ads.rewardedOfferRunning());
    EXPECT_EQ(sim->showCalls(AdKind::RewardedVideo), 0);
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 2) << "the next press may find one";
    settle();
    EXPECT_TRUE(ads.CheckRewardedVideo());
}

// A refused offer returns false and its function is not called, so the caller must not wait for a
// report. The running offer keeps its own function and ends once.
TEST_F(AdsManagerOffer, ASecondOfferWhileOneRunsIsRefusedAndTheFirstEndsOnce) {
    sim->setPlacementFill("rewardedVideo", false);
    AdsManager& ads = started();
    int first = 0, second = 0;
    ASSERT_TRUE(ads.ShowRewardedVideoFor([&](RewardedOutcome) { ++first; }));
    EXPECT_FALSE(ads.ShowRewardedVideoFor([&](RewardedOutcome) { ++second; }));
    playOut();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(sim->showCalls(AdKind::RewardedVideo), 1);
    // Ended, the next offer plays again.
    settle();
    ASSERT_TRUE(ads.ShowRewardedVideoFor([&](RewardedOutcome) { ++second; }));
    playOut();
    EXPECT_EQ(second, 1);
}

// Preparing fetches the rewarded video alone: the SDK start, the banners and the interstitial are
// left out, and isInitialized stays false so that a full start remains possible.
TEST_F(AdsManagerOffer, PreparingTheVideoAloneStartsNoOtherAdvertAndLeavesCashPaying) {
    AdsManager& ads = AdsManager::Instance();
    ads.PrepareRewardedVideo(kRewarded);
    settle();
    EXPECT_EQ(ads.myPelkoRewardedID, kRewarded);
    EXPECT_TRUE(ads.CheckRewardedVideo());
    EXPECT_EQ(sim->sdkInitializations(), 0);
    EXPECT_TRUE(sim->banners().empty());
    EXPECT_EQ(sim->interstitialsCreated(), 0);
    EXPECT_FALSE(AdsManager::isInitialized);
    ads.PrepareRewardedVideo("another-unit");
    EXPECT_EQ(ads.myPelkoRewardedID, kRewarded) << "a set ad unit is kept";
    EXPECT_EQ(sim->loadRequests(AdKind::RewardedVideo), 1) << "a loaded video is not reloaded";
    // The reward kind 0 of the other flow still pays "Cash" after an offer.
    bool ended = false;
    ASSERT_TRUE(ads.ShowRewardedVideoFor([&](RewardedOutcome) { ended = true; }));
    playOut();
    ASSERT_TRUE(ended);
    settle();
    // The offer must not leave its function in place, or this video would report to it instead of
    // paying. The final 100 comes from this call alone.
    ads.ShowRewardBasedVideo(0);
    playOut();
    EXPECT_EQ(PrefStore::getInt("Cash", 0), 100);
}
