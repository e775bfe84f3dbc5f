/*
 * Steps the simulated advert services frame by frame and checks what game code would see of them:
 * load results, events, the full-screen overlay, banners and video placements. A load or show call
 * only files a request, and its result arrives in a later update(), so the tests make a call, run
 * a number of frames and then read flags, events or counters. Interstitials and rewarded videos
 * compete for one overlay, and scripted results replace the normal outcome where a test needs a
 * failure or a skip. The last tests run the same services inside an Engine, where AdvertSystem
 * does the stepping and game code goes through Adverts.
 */
#include "platform/ads.h"
#include "platform/ads_simulated.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/time.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// At 60 frames a second, an advert of one second covers the screen for about 60 updates.
constexpr float kFrame = 1.0f / 60.0f;

// The shared baseline: adverts of one second, and two-frame delays for both loading and placement
// filling. The frame counts in the tests below follow from these numbers, so a change here shifts
// them.
SimulatedAdSettings settings() {
    SimulatedAdSettings s;
    s.showSeconds = 1.0f;
    s.loadFrames = 2;
    s.adUnits = {"banner-1", "inters-1", "rewarded-1"};
    s.gameIds = {"game-1"};
    s.readyFrames = 2;
    // The first flag makes a placement rewarded and the second lets the viewer skip it, so "video"
    // can be skipped and "rewardedVideo" cannot.
    s.placements["video"] = {false, true, true};
    s.placements["rewardedVideo"] = {true, false, true};
    return s;
}

// Records the rewarded video's events in order.
struct RewardedLog {
    std::vector<std::string> events;
    std::vector<Connection> connections;
    // The handlers capture this, so a log has to stay where it was constructed; a copy would leave
    // them appending to the first object.
    explicit RewardedLog(RewardedVideo& v) {
        connections.push_back(v.loaded.connect([this] { events.push_back("loaded"); }));
        connections.push_back(v.failedToLoad.connect(
            [this](const std::string& m) { events.push_back("failed:" + m); }));
        connections.push_back(v.opening.connect([this] { events.push_back("opening"); }));
        connections.push_back(v.started.connect([this] { events.push_back("started"); }));
        connections.push_back(v.rewarded.connect(
            [this](const AdReward& r) { events.push_back("rewarded:" + r.type); }));
        connections.push_back(v.closed.connect([this] { events.push_back("closed"); }));
        connections.push_back(v.leftApplication.connect([this] { events.push_back("left"); }));
    }
};

void run(SimulatedAdServices& ads, int frames) {
    for (int i = 0; i < frames; ++i) {
        ads.update(kFrame);
    }
}

// Runs frames until the screen is free again (bounded).
void runUntilClear(SimulatedAdServices& ads) {
    // Waiting on pending notifications as well as the overlay covers the frames between show() and
    // the advert going up, and outcomes not yet delivered. The bound of 1000 frames, nearly 17 s,
    // turns an advert that never ends into a failed check instead of a hang.
    for (int i = 0; i < 1000 && (ads.overlay() || ads.pendingNotifications() > 0); ++i) {
        ads.update(kFrame);
    }
}

} // namespace

TEST(SimulatedSdk, LoadsFillOnALaterFrame) {
    SimulatedAdServices ads(settings());
    auto banner = ads.sdk().createBanner("banner-1", BannerSize::Standard, AdPosition::Top);
    auto inters = ads.sdk().createInterstitial("inters-1");
    RewardedVideo& video = ads.sdk().rewardedVideo();
    RewardedLog log(video);

    banner->load(AdRequest::plain());
    inters->load(AdRequest::plain());
    video.load(AdRequest::plain(), "rewarded-1");
    // Even a request that will succeed changes nothing in the frame it is made.
    EXPECT_FALSE(banner->isLoaded());
    EXPECT_FALSE(inters->isLoaded());
    EXPECT_FALSE(video.isLoaded());

    run(ads, 2); // loadFrames = 2: the result lands with the second frame's update
    EXPECT_FALSE(inters->isLoaded());
    EXPECT_TRUE(log.events.empty());
    // One update more than loadFrames: with 2 set, isLoaded() is still false after two updates and
    // true after three. That is why other tests run three frames after a load.
    run(ads, 1);
    EXPECT_TRUE(banner->isLoaded());
    EXPECT_TRUE(inters->isLoaded());
    EXPECT_TRUE(video.isLoaded());
    EXPECT_EQ(log.events, std::vector<std::string>{"loaded"});
    EXPECT_EQ(ads.loadRequests(AdKind::Banner), 1);
    EXPECT_EQ(ads.loadRequests(AdKind::Interstitial), 1);
    EXPECT_EQ(ads.loadRequests(AdKind::RewardedVideo), 1);
}

TEST(SimulatedSdk, FailedLoadsReportTheirMessage) {
    struct Case {
        const char* name;
        // When empty, nothing is scripted and the request fails on its ad unit alone.
        std::optional<std::string> script; // scripted failure message
        std::string adUnit;
        std::string expected;
    };
    const Case cases[] = {
        {"scripted", std::string("No fill"), "rewarded-1", "failed:No fill"},
        {"unknown unit", std::nullopt, "nobody", "failed:Invalid ad unit"},
        {"empty unit", std::nullopt, "", "failed:Invalid request: the ad unit is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogRecorder quiet;
        SimulatedAdServices ads(settings());
        if (c.script) {
            ads.scriptLoad(AdKind::RewardedVideo, false, *c.script);
        }
        RewardedVideo& video = ads.sdk().rewardedVideo();
        RewardedLog log(video);
        video.load(AdRequest::plain(), c.adUnit);
        // Two frames more than a load needs, so a second or late event would show up in the log as
        // well.
        run(ads, 5);
        EXPECT_FALSE(video.isLoaded());
        EXPECT_EQ(log.events, std::vector<std::string>{c.expected});
    }
}

TEST(SimulatedSdk, ScriptedResultsApplyToOneRequestEach) {
    SimulatedAdServices ads(settings());
    // Queues a single failure. The first request made uses it up, and the second, for the same ad
    // unit, loads normally.
    ads.scriptLoad(AdKind::Interstitial, false);
    auto first = ads.sdk().createInterstitial("inters-1");
    auto second = ads.sdk().createInterstitial("inters-1");
    first->load(AdRequest::plain());
    second->load(AdRequest::plain());
    run(ads, 3);
    EXPECT_FALSE(first->isLoaded());
    EXPECT_TRUE(second->isLoaded());
}

TEST(SimulatedSdk, RewardedVideoEndsFinishedOrSkippedExactlyOnce) {
    struct Case {
        ShowResult outcome;
        std::vector<std::string> events;
    };
    // A finished video gives its reward before it closes, and a skipped one closes without a
    // reward. A failed show adds no event at all, so its list ends at "loaded".
    const Case cases[] = {
        {ShowResult::Finished, {"loaded", "opening", "started", "rewarded:Reward", "closed"}},
        {ShowResult::Skipped, {"loaded", "opening", "started", "closed"}},
        {ShowResult::Failed, {"loaded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.outcome));
        SimulatedAdServices ads(settings());
        RewardedVideo& video = ads.sdk().rewardedVideo();
        RewardedLog log(video);
        video.load(AdRequest::plain(), "rewarded-1");
        run(ads, 3);
        // The outcome has to be scripted before show() for this showing to use it.
        ads.scriptOutcome(AdKind::RewardedVideo, c.outcome);
        video.show();
        EXPECT_EQ(log.events.size(), 1u) << "nothing is delivered in the frame of the call";
        EXPECT_FALSE(video.isLoaded()) << "a shown video is used up";
        run(ads, 200); // far longer than the advert
        EXPECT_EQ(log.events, c.events);
        EXPECT_FALSE(ads.overlay());
    }
}

TEST(SimulatedSdk, ShowingCoversTheScreenForTheSetUnscaledSeconds) {
    SimulatedAdSettings s = settings();
    // Long enough for the countdown to pass through 3, 2 and 1.
    s.showSeconds = 3.0f;
    SimulatedAdServices ads(s);
    auto inters = ads.sdk().createInterstitial("inters-1");
    inters->load(AdRequest::plain());
    run(ads, 3);
    inters->show();
    run(ads, 1);
    EXPECT_FALSE(ads.overlay()) << "the advert goes up on a later frame";
    run(ads, 1);
    ASSERT_TRUE(ads.overlay());
    EXPECT_EQ(ads.overlay()->text(), "Advert \u2014 3");
    // The countdown rounds up. After 1.5 s about 1.5 s remain, which reads 2; after another 1.4 s
    // about 0.1 s remains, which reads 1; the last 0.2 s goes past the end and clears the screen.
    ads.update(1.5f);
    EXPECT_EQ(ads.overlay()->text(), "Advert \u2014 2");
    ads.update(1.4f);
    ASSERT_TRUE(ads.overlay());
    EXPECT_EQ(ads.overlay()->text(), "Advert \u2014 1");
    ads.update(0.2f);
    EXPECT_FALSE(ads.overlay());
    EXPECT_EQ(ads.adsShown(AdKind::Interstitial), 1);
}

TEST(SimulatedSdk, AnInterstitialShowsOnceAndOnlyWhenLoaded) {
    SimulatedAdServices ads(settings());
    auto inters = ads.sdk().createInterstitial("inters-1");
    inters->show(); // not loaded: refused
    run(ads, 2);
    EXPECT_FALSE(ads.overlay());
    inters->load(AdRequest::plain());
    run(ads, 3);
    inters->show();
    runUntilClear(ads);
    // Showing used up the loaded advert, and with no new load this call is refused.
    inters->show();
    runUntilClear(ads);
    // Refused calls are counted here too: one before loading, one that works and one after use.
    // Only the middle one reaches adsShown().
    EXPECT_EQ(ads.showCalls(AdKind::Interstitial), 3);
    EXPECT_EQ(ads.adsShown(AdKind::Interstitial), 1);
}

TEST(SimulatedSdk, ADroppedInterstitialOnTheScreenRunsToItsEndButDestroyEndsIt) {
    SimulatedAdServices ads(settings());
    auto dropped = ads.sdk().createInterstitial("inters-1");
    auto destroyed = ads.sdk().createInterstitial("inters-1");
    dropped->load(AdRequest::plain());
    destroyed->load(AdRequest::plain());
    run(ads, 3);

    dropped->show();
    // The handle goes before the advert has reached the screen, so the pending show must not
    // depend on it.
    dropped.reset();
    run(ads, 2);
    EXPECT_TRUE(ads.overlay()) << "the advert keeps the screen after its handle is gone";
    runUntilClear(ads);

    destroyed->show();
    run(ads, 2);
    ASSERT_TRUE(ads.overlay());
    // An explicit destroy() takes the overlay down at once, with no update in between.
    destroyed->destroy();
    EXPECT_FALSE(ads.overlay());
    // Only the explicit destroy() is counted; dropping the other handle is not.
    EXPECT_EQ(ads.interstitialsDestroyed(), 1);
}

TEST(SimulatedSdk, OneFullScreenAdvertAtATime) {
    SimulatedAdServices ads(settings());
    auto inters = ads.sdk().createInterstitial("inters-1");
    RewardedVideo& video = ads.sdk().rewardedVideo();
    inters->load(AdRequest::plain());
    video.load(AdRequest::plain(), "rewarded-1");
    run(ads, 3);
    // The overlay goes up only on a later frame, so the refusal of the video cannot rest on the
    // overlay being visible: an accepted show already claims the screen.
    inters->show();
    video.show(); // same frame: refused, the video stays loaded
    runUntilClear(ads);
    EXPECT_EQ(ads.adsShown(AdKind::Interstitial), 1);
    EXPECT_EQ(ads.adsShown(AdKind::RewardedVideo), 0);
    EXPECT_TRUE(video.isLoaded());
}

TEST(SimulatedSdk, BannersAppearWhenShownAndLoaded) {
    SimulatedAdServices ads(settings());
    auto top = ads.sdk().createBanner("banner-1", BannerSize::Standard, AdPosition::Top);
    auto rect =
        ads.sdk().createBanner("banner-1", BannerSize::MediumRectangle, AdPosition::BottomRight);
    top->load(AdRequest::plain());
    rect->load(AdRequest::plain());
    // The two banners each miss one condition: the top one is shown but not loaded yet, while the
    // other one loads but is not shown. After the load only the top one appears.
    top->show();
    EXPECT_TRUE(ads.visibleBanners().empty()) << "a banner shows once it has loaded";
    run(ads, 3);
    auto visible = ads.visibleBanners();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].size, BannerSize::Standard);
    EXPECT_EQ(visible[0].position, AdPosition::Top);

    rect->show();
    top->hide();
    visible = ads.visibleBanners();
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0].position, AdPosition::BottomRight);

    rect->destroy();
    // Showing a destroyed banner has no effect, so the list stays empty; the top banner was hidden
    // above.
    rect->show();
    EXPECT_TRUE(ads.visibleBanners().empty());
    top.reset(); // dropping a handle removes its banner
    // Records outlast their banners. Both are still listed, marked destroyed, whether the end came
    // from destroy() or from dropping the handle.
    auto records = ads.banners();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].destroyed);
    EXPECT_TRUE(records[1].destroyed);
}

TEST(SimulatedNetwork, PlacementsBecomeReadyAfterStart) {
    SimulatedAdServices ads(settings());
    VideoAdNetwork& net = ads.network();
    EXPECT_TRUE(net.isSupported());
    EXPECT_FALSE(net.isInitialized());
    EXPECT_FALSE(net.isReady("video"));
    // Before the network has started, even a configured placement has no content object.
    EXPECT_EQ(net.placementContent("video"), nullptr);

    net.initialize("game-1", false);
    EXPECT_FALSE(net.isInitialized());
    // readyFrames is spent twice: two frames until the network is initialized, then two more until
    // its placements fill.
    run(ads, 2);
    EXPECT_TRUE(net.isInitialized());
    EXPECT_FALSE(net.isReady("video"));
    // Between the two stages content exists but cannot be shown yet, so callers have to test more
    // than the pointer.
    auto early = net.placementContent("video");
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(early->isShowableVideo());
    run(ads, 2);
    EXPECT_TRUE(net.isReady("video"));
    EXPECT_TRUE(net.isReady("rewardedVideo"));
    EXPECT_FALSE(net.isReady("nothing"));
    EXPECT_EQ(net.placementContent("nothing"), nullptr);
    EXPECT_TRUE(net.placementContent("rewardedVideo")->isRewarded());
    EXPECT_EQ(ads.networkGameId(), "game-1");
    EXPECT_FALSE(ads.networkTestMode());
}

TEST(SimulatedNetwork, StartRefusals) {
    testsupport::LogRecorder log;
    SimulatedAdServices unknown(settings());
    // This id is not in the settings' gameIds, so the network never starts and the log gives the
    // reason.
    unknown.network().initialize("someone-else", false);
    run(unknown, 5);
    EXPECT_FALSE(unknown.network().isInitialized());
    EXPECT_TRUE(log.contains("unknown game id"));

    SimulatedAdServices unsupported(settings());
    // Set before initialize(), so the start is refused although the game id is a known one.
    unsupported.setNetworkSupported(false);
    unsupported.network().initialize("game-1", false);
    run(unsupported, 5);
    EXPECT_FALSE(unsupported.network().isSupported());
    EXPECT_FALSE(unsupported.network().isInitialized());
}

TEST(SimulatedNetwork, ShowReportsItsOutcomeExactlyOnceThenRefills) {
    for (ShowResult outcome : {ShowResult::Finished, ShowResult::Skipped, ShowResult::Failed}) {
        SCOPED_TRACE(toString(outcome));
        SimulatedAdServices ads(settings());
        VideoAdNetwork& net = ads.network();
        net.initialize("game-1", false);
        // Two frames to start and two to fill, with one to spare.
        run(ads, 5);
        ads.scriptOutcome(AdKind::NetworkVideo, outcome);
        std::vector<ShowResult> results;
        net.show(net.placementContent("rewardedVideo"),
                 [&](ShowResult r) { results.push_back(r); });
        // The placement is emptied by the call itself, while the callback waits for a later frame.
        EXPECT_FALSE(net.isReady("rewardedVideo"));
        EXPECT_TRUE(results.empty());
        // Long enough for the one-second advert to end and the placement to refill, so a repeated
        // callback would be caught too.
        run(ads, 200);
        EXPECT_EQ(results, std::vector<ShowResult>{outcome});
        EXPECT_TRUE(net.isReady("rewardedVideo")) << "the placement fills again";
        // A failed show still reports and refills but never counts as an advert shown.
        EXPECT_EQ(ads.adsShown(AdKind::NetworkVideo), outcome == ShowResult::Failed ? 0 : 1);
    }
}

TEST(SimulatedNetwork, ContentThatCannotShowReportsFailed) {
    SimulatedAdServices ads(settings());
    VideoAdNetwork& net = ads.network();
    net.initialize("game-1", false);
    // Just enough for the network to start, but not for "video" to fill.
    run(ads, 2);
    auto notReady = net.placementContent("video"); // fetched before it filled
    std::vector<ShowResult> results;
    net.show(notReady, [&](ShowResult r) { results.push_back(r); });
    net.show(nullptr, [&](ShowResult r) { results.push_back(r); });
    net.show(nullptr, nullptr); // no callback: nothing to report, nothing breaks
    run(ads, 3);
    // Two reports for three calls: unready content and null content each report Failed, and the
    // call without a callback has nowhere to report.
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Failed, ShowResult::Failed}));
    EXPECT_FALSE(ads.overlay());
}

TEST(SimulatedNetwork, EmptyPlacementsStayEmptyUntilTheyFill) {
    SimulatedAdServices ads(settings());
    ads.setPlacementFill("video", false);
    ads.network().initialize("game-1", false);
    // Well past the four frames a filled placement needs, so "video" is empty because its fill is
    // off and not because it is early.
    run(ads, 10);
    EXPECT_FALSE(ads.network().isReady("video"));
    EXPECT_TRUE(ads.network().isReady("rewardedVideo"));
    ads.setPlacementFill("video", true);
    run(ads, 3);
    EXPECT_TRUE(ads.network().isReady("video"));
}

TEST(SimulatedNetwork, TheViewerMaySkipOnlyASkippableVideo) {
    SimulatedAdServices ads(settings());
    VideoAdNetwork& net = ads.network();
    net.initialize("game-1", false);
    run(ads, 5);
    std::vector<ShowResult> results;
    net.show(net.placementContent("rewardedVideo"), [&](ShowResult r) { results.push_back(r); });
    run(ads, 2);
    ASSERT_TRUE(ads.overlay());
    // A refused skip returns false and the video plays on; it is reported as Finished below.
    EXPECT_FALSE(ads.skip());
    runUntilClear(ads);
    // "video" filled along with the other placement and has not been used, so no further wait is
    // needed.
    net.show(net.placementContent("video"), [&](ShowResult r) { results.push_back(r); });
    run(ads, 2);
    ASSERT_TRUE(ads.overlay());
    EXPECT_TRUE(ads.skip());
    EXPECT_FALSE(ads.overlay());
    // No frame runs after the accepted skip, so its result must have been delivered inside skip().
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Finished, ShowResult::Skipped}));
}

TEST(SimulatedAdSettings, BadValuesNameTheirField) {
    // A settings text that must be refused, and the part of the error message that tells the
    // reader where the fault lies.
    struct Case {
        const char* text;
        const char* field;
    };
    // Errors name a field by its full path, with dots for object keys and an index for array
    // entries, as in sdk.adUnits[0]. The rows cover broken JSON, a wrong root type, wrong value
    // types and values out of range: negative showSeconds, zero loadFrames and an empty ad unit.
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "(root)"},
        {R"({"showSeconds": "long"})", "showSeconds"},
        {R"({"showSeconds": -1})", "showSeconds"},
        {R"({"loadFrames": 0})", "loadFrames"},
        {R"({"sdk": {"adUnits": [""]}})", "sdk.adUnits[0]"},
        {R"({"sdk": {"adUnits": {"banner": 3}}})", "sdk.adUnits.banner"},
        {R"({"network": {"placements": {"video": {"rewarded": 1}}}})",
         "network.placements.video.rewarded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(SimulatedAdSettings::fromJson(c.text, error));
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST(SimulatedAdSettings, TheShippedSettingsRead) {
    Resources::setContentRoot(testsupport::contentRoot());
    auto text = Resources::readText("Resources/ads.json");
    ASSERT_TRUE(text);
    std::string error;
    auto s = SimulatedAdSettings::fromJson(*text, error);
    ASSERT_TRUE(s) << error;
    // Pins the contents of the shipped ads.json, so adding or removing an ad unit there means
    // changing this number.
    EXPECT_EQ(s->adUnits.size(), 4u);
    EXPECT_EQ(s->gameIds.size(), 1u);
    EXPECT_TRUE(s->placements.contains("video"));
    EXPECT_TRUE(s->placements.contains("rewardedVideo"));
    EXPECT_TRUE(s->placements.at("rewardedVideo").rewarded);
}

TEST(AdvertSystem, AdvertsRunOnUnscaledTimeAtTheEndOfEachFrame) {
    SimulatedAdSettings s = settings();
    s.showSeconds = 0.5f;
    Engine engine;
    // The system takes ownership of the services, which is why the test reaches them through
    // system.services() afterwards.
    auto& system = engine.addSystem<AdvertSystem>(std::make_unique<SimulatedAdServices>(s));
    ASSERT_EQ(simulatedAdverts(), &system.services());
    auto inters = Adverts::sdk().createInterstitial("inters-1");
    inters->load(AdRequest::plain());
    engine.runFrames(3);
    ASSERT_TRUE(inters->isLoaded());

    Time::setTimeScale(0); // a paused game still plays its adverts out
    inters->show();
    engine.runFrames(2);
    EXPECT_TRUE(Adverts::showing());
    // The half second set above is rounded up to 1 in the countdown.
    EXPECT_EQ(Adverts::overlayText(), "Advert \u2014 1");
    engine.runFrames(40); // 0.67 s of real time
    EXPECT_FALSE(Adverts::showing());
    EXPECT_EQ(Adverts::overlayText(), "");
    // Puts the global time scale back, since later tests would otherwise run with game time
    // stopped.
    Time::setTimeScale(1);
}

TEST(AdvertSystem, WithoutTheSystemGameCodeStillFindsServices) {
    testsupport::LogRecorder log;
    Engine engine;
    // No AdvertSystem was added, so there are no simulated services to find. Adverts::sdk() and
    // Adverts::network() must still return objects that accept calls, so that game code needs no
    // check of its own.
    EXPECT_EQ(simulatedAdverts(), nullptr);
    auto inters = Adverts::sdk().createInterstitial("x");
    inters->load(AdRequest::plain());
    inters->show();
    engine.runFrames(5);
    EXPECT_FALSE(Adverts::showing());
    EXPECT_FALSE(Adverts::network().isReady("video"));
}
