/*
 * Imitates an advert SDK and a video-ad network in memory, with a frame counter as its clock.
 * Calls made through the handles reach one shared Core, which queues closures that update() runs
 * on a later frame. Load results are chosen when the request is made, while the outcome of a show
 * is chosen only when the advert is about to open. A full-screen advert reserves the screen when
 * show() is accepted, occupies it from beginShow(), and leaves through endShow() by time, skip or
 * destroy. Scripted results take precedence over the settings, which come from the caller or from
 * a JSON file on first use.
 */
#include "platform/ads_simulated.h"

#include "platform/log.h"
#include "platform/resources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <map>

namespace platform {

// ---- settings --------------------------------------------------------------------------------

namespace {
// Printed as an int in the refusal message, so keep it a whole number.
constexpr float kMaxShowSeconds = 600;

using Json = nlohmann::json;

// Carries the first fault out of the nested readers. It does not derive from std::exception and
// fromJson() catches it by this type, so the readers below must be called inside that try block.
struct SettingsError {
    std::string message;
};

// Joins field and fault into one message, for example "showSeconds: must not be negative". Being
// noreturn, it lets the readers go on after a failed check without an else branch.
[[noreturn]] void fail(const std::string& field, const std::string& what) {
    throw SettingsError{field + ": " + what};
}

// Accepts 3 as well as 3.5, but not the text "3". Range checks are left to the caller.
float readNumber(const Json& j, const std::string& field) {
    if (!j.is_number()) {
        fail(field, "expected a number");
    }
    return j.get<float>();
}

// Accepts 1 to 100000; 2.0 is refused because JSON holds it as a fraction. The range is tested as
// long long before the value is narrowed, so 5000000000 is refused and not cut down to some other
// int.
int readFrames(const Json& j, const std::string& field) {
    if (!j.is_number_integer() || j.get<long long>() < 1 || j.get<long long>() > 100000) {
        fail(field, "expected a whole number of frames from 1");
    }
    return j.get<int>();
}

// Only the JSON literals count: 0, 1 and "true" are refused.
bool readBool(const Json& j, const std::string& field) {
    if (!j.is_boolean()) {
        fail(field, "expected true or false");
    }
    return j.get<bool>();
}

std::string readText(const Json& j, const std::string& field) {
    if (!j.is_string() || j.get<std::string>().empty()) {
        fail(field, "expected a non-empty text");
    }
    return j.get<std::string>();
}

// A list of identifiers, or an object naming each one by its use ({"banner": "..."}).
std::vector<std::string> readIds(const Json& j, const std::string& field) {
    // An object's keys serve only to name a faulty entry, as in "sdk.adUnits.banner" against
    // "sdk.adUnits[1]" for a list; the result holds just the values. An empty list or object is
    // accepted and gives an empty result.
    std::vector<std::string> out;
    if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i) {
            out.push_back(readText(j[i], field + "[" + std::to_string(i) + "]"));
        }
    } else if (j.is_object()) {
        for (auto& [key, value] : j.items()) {
            out.push_back(readText(value, field + "." + key));
        }
    } else {
        fail(field, "expected a list or an object of identifiers");
    }
    return out;
}

// Needed before contains(), which simply answers false on a value that is not an object: without
// this check, a section of the wrong shape would be ignored and its defaults used in silence.
void expectObject(const Json& j, const std::string& field) {
    if (!j.is_object()) {
        fail(field, "expected an object");
    }
}

} // namespace

// Reads into a local value that is returned only when every check has passed, so a caller never
// gets half-read settings. Absent fields keep their defaults, unknown fields are ignored, and
// error is written only on failure.
std::optional<SimulatedAdSettings> SimulatedAdSettings::fromJson(std::string_view text,
                                                                 std::string& error) {
    // The last argument turns parse exceptions off, so bad text comes back as a discarded value
    // and is reported below.
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    SimulatedAdSettings s;
    try {
        expectObject(root, "(root)");
        if (root.contains("showSeconds")) {
            s.showSeconds = readNumber(root["showSeconds"], "showSeconds");
            // Zero is allowed: such an advert still opens and then ends on the update after the
            // one that opened it.
            if (s.showSeconds < 0) {
                fail("showSeconds", "must not be negative");
            }
            // The screen waits for the advert: a show time this long never ends for a player
            // (and past some 280,000 s a frame's time no longer changes what is left of it).
            if (s.showSeconds > kMaxShowSeconds) {
                fail("showSeconds", "is more than " +
                                        std::to_string(static_cast<int>(kMaxShowSeconds)) +
                                        " s: the advert would never end");
            }
        }
        if (root.contains("loadFrames")) {
            s.loadFrames = readFrames(root["loadFrames"], "loadFrames");
        }
        if (root.contains("sdk")) {
            const Json& sdk = root["sdk"];
            expectObject(sdk, "sdk");
            if (sdk.contains("adUnits")) {
                s.adUnits = readIds(sdk["adUnits"], "sdk.adUnits");
            }
            if (sdk.contains("fill")) {
                s.fill = readBool(sdk["fill"], "sdk.fill");
            }
            if (sdk.contains("reward")) {
                const Json& r = sdk["reward"];
                expectObject(r, "sdk.reward");
                if (r.contains("type")) {
                    s.reward.type = readText(r["type"], "sdk.reward.type");
                }
                if (r.contains("amount")) {
                    s.reward.amount = readNumber(r["amount"], "sdk.reward.amount");
                }
            }
        }
        if (root.contains("network")) {
            const Json& net = root["network"];
            expectObject(net, "network");
            if (net.contains("supported")) {
                s.networkSupported = readBool(net["supported"], "network.supported");
            }
            if (net.contains("gameIds")) {
                s.gameIds = readIds(net["gameIds"], "network.gameIds");
            }
            if (net.contains("readyFrames")) {
                s.readyFrames = readFrames(net["readyFrames"], "network.readyFrames");
            }
            if (net.contains("placements")) {
                const Json& ps = net["placements"];
                expectObject(ps, "network.placements");
                for (auto& [name, value] : ps.items()) {
                    std::string field = "network.placements." + name;
                    expectObject(value, field);
                    // Starts from the defaults, so an empty object is a valid placement: not
                    // rewarded, skippable and filling.
                    Placement p;
                    if (value.contains("rewarded")) {
                        p.rewarded = readBool(value["rewarded"], field + ".rewarded");
                    }
                    if (value.contains("skippable")) {
                        p.skippable = readBool(value["skippable"], field + ".skippable");
                    }
                    if (value.contains("fill")) {
                        p.fill = readBool(value["fill"], field + ".fill");
                    }
                    s.placements[name] = p;
                }
            }
        }
    } catch (const SettingsError& e) {
        // The first fault ends the reading; later ones are not collected.
        error = e.message;
        return std::nullopt;
    }
    return s;
}

// ---- the simulation ----------------------------------------------------------------------------

namespace {

// A banner or an interstitial as the SDK holds it.
struct Slot {
    AdKind kind = AdKind::Banner;
    std::string adUnit;
    BannerSize size = BannerSize::Standard;
    AdPosition position = AdPosition::Top;
    // Counts load requests, including those whose results went stale.
    int loads = 0;
    int loadSerial = 0; // a reload makes the result of an earlier load stale
    bool loading = false;
    // Cleared as soon as a new load starts, so a visible banner disappears until its reload fills.
    bool loaded = false;
    bool shown = false; // banner: asked to show; interstitial: has been on the screen
    // Never goes back to false. The slot can outlive its handle, so queued work tests this flag
    // before it touches the slot.
    bool destroyed = false;
};

// A snapshot taken by placementContent(). It does not follow the placement afterwards, which is
// why Network::show() looks at the placement's ready flag again.
class SimContent : public PlacementContent {
  public:
    SimContent(std::string placement, bool showable, bool rewarded)
        : m_placement(std::move(placement)), m_showable(showable), m_rewarded(rewarded) {}
    const std::string& placement() const override { return m_placement; }
    bool isShowableVideo() const override { return m_showable; }
    bool isRewarded() const override { return m_rewarded; }

  private:
    std::string m_placement;
    bool m_showable;
    bool m_rewarded;
};

} // namespace

// Holds all state shared by the services and their handles. It must be owned by a shared_ptr,
// since the handles get their link from weak_from_this(); they keep only weak pointers and so do
// not prolong its life. Closures in pending use a raw pointer or this, because a shared pointer
// stored inside Core to itself would keep it alive forever.
struct SimulatedAdServices::Core : std::enable_shared_from_this<Core> {
    class Sdk : public AdSdk {
      public:
        explicit Sdk(Core& core) : m_core(core) {}
        void initialize(std::function<void()> done) override;
        std::unique_ptr<BannerView> createBanner(std::string_view adUnit, BannerSize size,
                                                 AdPosition position) override;
        std::unique_ptr<InterstitialAd> createInterstitial(std::string_view adUnit) override;
        RewardedVideo& rewardedVideo() override;

      private:
        Core& m_core;
    };

    // There is a single instance, so one rewarded video at most is loaded at a time and a new load
    // replaces the previous one.
    class Rewarded : public RewardedVideo {
      public:
        explicit Rewarded(Core& core) : m_core(core) {}
        void load(const AdRequest& request, std::string_view adUnit) override;
        bool isLoaded() const override { return m_loaded; }
        void show() override;

        std::string m_adUnit;
        // Number of the newest load; a queued result with a lower number is dropped.
        int m_serial = 0;
        bool m_loaded = false;

      private:
        Core& m_core;
    };

    class Network : public VideoAdNetwork {
      public:
        explicit Network(Core& core) : m_core(core) {}
        bool isSupported() const override { return m_core.networkSupported(); }
        bool isInitialized() const override { return m_core.netInitialized; }
        void initialize(std::string_view gameId, bool testMode) override;
        bool isReady(std::string_view placement) const override;
        std::shared_ptr<PlacementContent> placementContent(std::string_view placement) override;
        void show(const std::shared_ptr<PlacementContent>& content,
                  std::function<void(ShowResult)> finished) override;

      private:
        Core& m_core;
    };

    // Live state of one network placement. ready and filling are never both true: refill() refuses
    // to start when either is set, and its closure clears filling before it sets ready.
    struct PlacementState {
        SimulatedAdSettings::Placement config;
        bool ready = false;
        bool filling = false;
    };

    // The one full-screen advert now on the screen, with what endShow() needs to report its end.
    struct Showing {
        AdKind kind = AdKind::Interstitial;
        AdOverlay overlay;
        // Lets destroy() recognise that its own advert is the one on the screen.
        std::shared_ptr<Slot> slot; // interstitial
        std::string placement;      // network video
        std::function<void(ShowResult)> finished;
        // Chosen before opening and applied when the time runs out; skip() and destroy() pass
        // Skipped in its place.
        ShowResult outcome = ShowResult::Finished;
        bool fresh = true; // went up this update; its time starts with the next one
    };

    struct Pending {
        // Value of frame from which update() may run fn.
        long due;
        std::function<void()> fn;
    };

    // Empty until settings() is first called, unless the constructor was given settings.
    std::optional<SimulatedAdSettings> config;
    // Once set, it wins over the networkSupported setting.
    std::optional<bool> supportedOverride;
    long frame = 0;
    std::vector<Pending> pending;
    // First in, first out for each kind; an entry is removed by the request that uses it.
    std::map<AdKind, std::deque<std::pair<bool, std::string>>> loadScripts;
    std::map<AdKind, std::deque<ShowResult>> outcomeScripts;
    std::map<AdKind, int> loadCount, showCallCount, shownCount;
    int sdkInits = 0;
    int netInits = 0;
    std::string gameId;
    bool testMode = false;
    int interstitialsCreated = 0;
    int interstitialsDestroyed = 0;
    // Entries are not removed on destroy, so banners() can still report them.
    std::vector<std::shared_ptr<Slot>> banners;
    bool netInitialized = false;
    bool netInitializing = false;
    // The transparent comparison allows a lookup by string_view without building a string.
    std::map<std::string, PlacementState, std::less<>> placements;
    std::optional<Showing> showing;
    // True from an accepted show() until its closure opens or drops the advert. It closes the gap
    // in which showing is still empty, so a second show() in that gap is refused.
    bool showQueued = false;

    Sdk sdkImpl{*this};
    Rewarded rewardedImpl{*this};
    Network networkImpl{*this};

    const SimulatedAdSettings& settings() {
        if (!config) {
            // Defaults are stored before the file is tried, so the file is read and a fault logged
            // just once, however often this is called.
            config = SimulatedAdSettings{};
            const char* file = "Resources/ads.json";
            if (auto text = Resources::readText(file)) {
                std::string error;
                if (auto s = SimulatedAdSettings::fromJson(*text, error)) {
                    config = std::move(*s);
                } else {
                    Log::error(std::string(file) + ": " + error + "; simulated defaults apply");
                }
            }
            // Copies only the configuration; readiness starts at false and is earned through
            // refill().
            for (auto& [name, p] : config->placements) {
                placements[name].config = p;
            }
        }
        return *config;
    }

    bool networkSupported() {
        return supportedOverride ? *supportedOverride : settings().networkSupported;
    }

    // With frame at 5, queue(1) gives due 6. Called from a closure inside update(), it runs in the
    // next update. Called between updates, it is passed over by the coming one, which still works
    // at frame 5, and runs in the one after. The minimum of 1 keeps anything from being delivered
    // in the frame that queued it.
    void queue(int frames, std::function<void()> fn) {
        pending.push_back({frame + std::max(frames, 1), std::move(fn)});
    }

    // The order of the checks matters. An empty ad unit fails without using up a script entry; a
    // scripted result then applies even to an ad unit the settings do not know; only unscripted
    // requests reach the list and the general fill setting. The message has meaning only when the
    // first value is false.
    std::pair<bool, std::string> decideLoad(AdKind kind, const std::string& adUnit) {
        const SimulatedAdSettings& s = settings();
        if (adUnit.empty()) {
            return {false, "Invalid request: the ad unit is empty"};
        }
        auto& script = loadScripts[kind];
        if (!script.empty()) {
            auto result = script.front();
            script.pop_front();
            return result;
        }
        if (!s.adUnits.empty() &&
            std::find(s.adUnits.begin(), s.adUnits.end(), adUnit) == s.adUnits.end()) {
            Log::warning("advert SDK: unknown ad unit '" + adUnit + "'");
            return {false, "Invalid ad unit"};
        }
        return {s.fill, "No fill"};
    }

    // Called from the show closures and not from show(), so a refused show() does not use up a
    // scripted outcome.
    ShowResult decideOutcome(AdKind kind) {
        auto& script = outcomeScripts[kind];
        if (script.empty()) {
            return ShowResult::Finished;
        }
        ShowResult r = script.front();
        script.pop_front();
        return r;
    }

    void loadSlot(const std::shared_ptr<Slot>& slot) {
        if (slot->destroyed) {
            return;
        }
        ++loadCount[slot->kind];
        ++slot->loads;
        slot->loading = true;
        slot->loaded = false;
        // Two loads in a row get serials 1 and 2. When the first result arrives it finds
        // loadSerial at 2 and changes nothing; only the second one counts.
        int serial = ++slot->loadSerial;
        // Decided now and not on delivery, so scripts are used up in the order of the requests,
        // even by a load that later goes stale.
        auto [fills, message] = decideLoad(slot->kind, slot->adUnit);
        // A pending load must not keep an advert alive: once an interstitial's handle is dropped,
        // its result has nowhere to go and is discarded.
        std::weak_ptr<Slot> weak = slot;
        queue(settings().loadFrames, [weak, serial, fills = fills] {
            auto s = weak.lock();
            if (s && !s->destroyed && s->loadSerial == serial) {
                s->loading = false;
                s->loaded = fills;
            }
        });
    }

    // Whether a full-screen advert may be accepted now.
    bool screenFree() const { return !showing && !showQueued; }

    // Turns the reservation into a running advert. The callers leave secondsLeft at 0 because it
    // is filled in here.
    void beginShow(Showing s) {
        showQueued = false;
        ++shownCount[s.kind];
        s.overlay.secondsLeft = settings().showSeconds;
        s.fresh = true;
        showing = std::move(s);
        if (showing->kind == AdKind::RewardedVideo) {
            // Signals go out after showing is set, so a handler that asks for another advert finds
            // the screen taken.
            rewardedImpl.opening.emit();
            rewardedImpl.started.emit();
        }
    }

    // Requires showing to hold an advert; each caller checks this first.
    void endShow(ShowResult outcome) {
        // The advert is moved out and the screen freed before anyone is told, so a handler may
        // request the next advert at once and its callback stays alive in the local copy.
        Showing s = std::move(*showing);
        showing.reset();
        switch (s.kind) {
        case AdKind::RewardedVideo:
            // The reward comes before closed, and only for a finished video; a skipped one sends
            // closed alone.
            if (outcome == ShowResult::Finished) {
                rewardedImpl.rewarded.emit(settings().reward);
            }
            rewardedImpl.closed.emit();
            break;
        case AdKind::NetworkVideo:
            // Runs before the callback, so the next fill is already queued when the game hears of
            // the end.
            refill(s.placement);
            if (s.finished) {
                s.finished(outcome);
            }
            break;
        default:
            break;
        }
    }

    // Starts a fill unless one is running, the placement is ready, its fill is off, or the network
    // has not started. Callers can therefore call it freely; the filling flag prevents two fills
    // at once.
    void refill(const std::string& name) {
        auto it = placements.find(name);
        if (it == placements.end() || !netInitialized || it->second.filling || it->second.ready ||
            !it->second.config.fill) {
            return;
        }
        it->second.filling = true;
        queue(settings().readyFrames, [this, name] {
            auto& p = placements[name];
            p.filling = false;
            // Reads the setting again on delivery: if setPlacementFill() turned fill off during
            // the wait, the placement stays unready.
            p.ready = p.config.fill;
        });
    }

    void update(float seconds) {
        // Deliver what is due in the order queued; what they queue waits for a later frame.
        std::vector<Pending> due;
        // Entries not yet due move to the front and due ones to the back, each group in its old
        // order. At frame 6, dues of 7, 6, 8, 6 leave 7 and 8 pending and deliver the two sixes in
        // turn.
        auto split = std::stable_partition(pending.begin(), pending.end(),
                                           [this](const Pending& p) { return p.due > frame; });
        // Due entries leave pending before any of them runs, because they may call queue(), and
        // growing the vector would invalidate iterators into it.
        std::move(split, pending.end(), std::back_inserter(due));
        pending.erase(split, pending.end());
        for (auto& p : due) {
            p.fn();
        }
        if (showing) {
            // The time passed in covers a span before the advert was up, so it is not charged.
            // With 3 s and updates of 0.5 s, the advert ends on the sixth update after the one
            // that opened it.
            if (showing->fresh) {
                showing->fresh = false;
            } else {
                showing->overlay.secondsLeft -= seconds;
                if (showing->overlay.secondsLeft <= 0) {
                    endShow(showing->outcome);
                }
            }
        }
        // Advances last, so whatever the callbacks above queued is due at a higher frame than the
        // one just handled.
        ++frame;
    }
};

// ---- handles -----------------------------------------------------------------------------------

namespace {

using Core = SimulatedAdServices::Core;

// Handle to a banner whose slot is also kept by Core. Dropping the handle destroys the banner but
// leaves its record; once the services are gone, load() does nothing.
class SimBanner : public BannerView {
  public:
    SimBanner(std::weak_ptr<Core> core, std::shared_ptr<Slot> slot)
        : m_core(std::move(core)), m_slot(std::move(slot)) {}
    ~SimBanner() override { destroy(); }
    void load(const AdRequest&) override {
        if (auto core = m_core.lock()) {
            core->loadSlot(m_slot);
        }
    }
    // May come before the load fills: the wish is remembered and the banner appears once loaded is
    // true. After destroy() it has no effect.
    void show() override { m_slot->shown = !m_slot->destroyed; }
    void hide() override { m_slot->shown = false; }
    void destroy() override {
        m_slot->destroyed = true;
        m_slot->shown = false;
        m_slot->loaded = false;
    }
    bool isLoaded() const override { return m_slot->loaded; }
    bool isVisible() const override { return m_slot->shown && m_slot->loaded; }

  private:
    std::weak_ptr<Core> m_core;
    std::shared_ptr<Slot> m_slot;
};

// Handle to an interstitial. Core does not list these slots, so only the handle, an accepted show
// or the running advert keeps one alive.
class SimInterstitial : public InterstitialAd {
  public:
    SimInterstitial(std::weak_ptr<Core> core, std::shared_ptr<Slot> slot)
        : m_core(std::move(core)), m_slot(std::move(slot)) {}
    // An advert already on the screen keeps running after its handle is dropped.
    ~SimInterstitial() override = default;
    void load(const AdRequest&) override {
        // shown is set when a show is accepted and is not cleared, so a used interstitial cannot
        // be loaded again, even if its outcome was Failed and it never opened.
        if (auto core = m_core.lock(); core && !m_slot->shown) {
            core->loadSlot(m_slot);
        }
    }
    bool isLoaded() const override { return m_slot->loaded; }
    void show() override {
        auto core = m_core.lock();
        if (!core) {
            return;
        }
        // Counted before the checks, so refused calls are included.
        ++core->showCallCount[AdKind::Interstitial];
        if (!m_slot->loaded || m_slot->destroyed || !core->screenFree()) {
            return;
        }
        // An interstitial shows once.
        m_slot->loaded = false;
        m_slot->shown = true;
        // Reserves the screen until the closure below runs; each path through that closure must
        // release it, directly or through beginShow().
        core->showQueued = true;
        // The accepted show holds the advert, so dropping the handle now does not cancel it.
        Core* c = core.get();
        core->queue(1, [c, slot = m_slot] {
            // destroy() was called between the accepted show and the opening: the screen is
            // released, no scripted outcome is used and no advert is counted as shown.
            if (slot->destroyed) {
                c->showQueued = false;
                return;
            }
            ShowResult outcome = c->decideOutcome(AdKind::Interstitial);
            if (outcome == ShowResult::Failed) {
                c->showQueued = false;
                return;
            }
            Core::Showing s;
            s.kind = AdKind::Interstitial;
            s.overlay = {"Advert", slot->adUnit, 0, true};
            s.slot = slot;
            s.outcome = outcome;
            c->beginShow(std::move(s));
        });
    }
    // Only the first call counts. Unlike dropping the handle, it takes a running advert off the
    // screen and raises interstitialsDestroyed.
    void destroy() override {
        auto core = m_core.lock();
        if (m_slot->destroyed) {
            return;
        }
        m_slot->destroyed = true;
        m_slot->loaded = false;
        if (core) {
            ++core->interstitialsDestroyed;
            if (core->showing && core->showing->slot == m_slot) {
                core->endShow(ShowResult::Skipped);
            }
        }
    }

  private:
    std::weak_ptr<Core> m_core;
    std::shared_ptr<Slot> m_slot;
};

} // namespace

void Core::Sdk::initialize(std::function<void()> done) {
    ++m_core.sdkInits;
    // Loads the settings now, so a fault in the file is logged at start and not at the first
    // request.
    m_core.settings();
    // Each call with a callback is answered, repeated ones too, and not before a later frame.
    if (done) {
        m_core.queue(1, std::move(done));
    }
}

std::unique_ptr<BannerView> Core::Sdk::createBanner(std::string_view adUnit, BannerSize size,
                                                    AdPosition position) {
    auto slot = std::make_shared<Slot>();
    slot->kind = AdKind::Banner;
    slot->adUnit = std::string(adUnit);
    slot->size = size;
    slot->position = position;
    // Shared with the handle, so visibleBanners() and banners() see each change made through it.
    m_core.banners.push_back(slot);
    return std::make_unique<SimBanner>(m_core.weak_from_this(), slot);
}

std::unique_ptr<InterstitialAd> Core::Sdk::createInterstitial(std::string_view adUnit) {
    auto slot = std::make_shared<Slot>();
    slot->kind = AdKind::Interstitial;
    slot->adUnit = std::string(adUnit);
    ++m_core.interstitialsCreated;
    return std::make_unique<SimInterstitial>(m_core.weak_from_this(), slot);
}

RewardedVideo& Core::Sdk::rewardedVideo() {
    return m_core.rewardedImpl;
}

void Core::Rewarded::load(const AdRequest&, std::string_view adUnit) {
    ++m_core.loadCount[AdKind::RewardedVideo];
    m_adUnit = std::string(adUnit);
    // A video that was ready is given up at once, even if the new load then fails.
    m_loaded = false;
    int serial = ++m_serial;
    auto [fills, message] = m_core.decideLoad(AdKind::RewardedVideo, m_adUnit);
    m_core.queue(m_core.settings().loadFrames, [this, serial, fills = fills, message = message] {
        if (serial != m_serial) {
            return; // a newer load replaced this one
        }
        // Set before the signal, so a handler of loaded can call show() straight away.
        m_loaded = fills;
        if (fills) {
            loaded.emit();
        } else {
            failedToLoad.emit(message);
        }
    });
}

void Core::Rewarded::show() {
    ++m_core.showCallCount[AdKind::RewardedVideo];
    if (!m_loaded || !m_core.screenFree()) {
        return;
    }
    // Used up on acceptance: even if the outcome is Failed, a new load is needed before the next
    // show.
    m_loaded = false;
    m_core.showQueued = true;
    m_core.queue(1, [this] {
        ShowResult outcome = m_core.decideOutcome(AdKind::RewardedVideo);
        if (outcome == ShowResult::Failed) {
            // Releases the screen without any signal; the caller is not told that the video did
            // not open.
            m_core.showQueued = false;
            return;
        }
        Showing s;
        s.kind = AdKind::RewardedVideo;
        s.overlay = {"Rewarded video", m_adUnit, 0, false};
        s.outcome = outcome;
        m_core.beginShow(std::move(s));
    });
}

void Core::Network::initialize(std::string_view id, bool test) {
    // The count, game id and test mode are recorded before any check, so they reflect refused and
    // repeated calls as well.
    ++m_core.netInits;
    m_core.gameId = std::string(id);
    m_core.testMode = test;
    const SimulatedAdSettings& s = m_core.settings();
    if (!isSupported() || m_core.netInitialized || m_core.netInitializing) {
        return;
    }
    // Returns without marking the network as started, so a later call with an accepted id can
    // still succeed.
    if (id.empty() || (!s.gameIds.empty() &&
                       std::find(s.gameIds.begin(), s.gameIds.end(), id) == s.gameIds.end())) {
        Log::warning("video-ad network: unknown game id '" + std::string(id) + "'");
        return;
    }
    m_core.netInitializing = true;
    m_core.queue(1, [this] {
        m_core.netInitializing = false;
        m_core.netInitialized = true;
        // Fills requested before this point were turned away by refill(), so each placement gets
        // its first one here.
        for (auto& [name, p] : m_core.placements) {
            m_core.refill(name);
        }
    });
}

bool Core::Network::isReady(std::string_view placement) const {
    auto it = m_core.placements.find(placement);
    return m_core.netInitialized && it != m_core.placements.end() && it->second.ready;
}

// A known placement that is not ready still gives content, with isShowableVideo() false; null
// means the network has not started or does not know the name.
std::shared_ptr<PlacementContent> Core::Network::placementContent(std::string_view placement) {
    auto it = m_core.placements.find(placement);
    if (!m_core.netInitialized || it == m_core.placements.end()) {
        return nullptr;
    }
    return std::make_shared<SimContent>(std::string(placement), it->second.ready,
                                        it->second.config.rewarded);
}

void Core::Network::show(const std::shared_ptr<PlacementContent>& content,
                         std::function<void(ShowResult)> finished) {
    ++m_core.showCallCount[AdKind::NetworkVideo];
    // Reports the refusal on a later frame, never from inside show(). Taking finished by reference
    // is fine because the lambda is used only during this call; the queued closure holds its own
    // copy.
    auto refuse = [this, &finished] {
        if (finished) {
            m_core.queue(1, [finished] { finished(ShowResult::Failed); });
        }
    };
    if (!content || !content->isShowableVideo() || !m_core.screenFree()) {
        return refuse();
    }
    auto it = m_core.placements.find(content->placement());
    if (it == m_core.placements.end() || !it->second.ready) {
        return refuse(); // the content was fetched before the placement was used up
    }
    // Used up on acceptance, so other content fetched earlier for the same placement is refused
    // from now on.
    it->second.ready = false;
    m_core.showQueued = true;
    std::string name = content->placement();
    bool skippable = it->second.config.skippable;
    // finished is moved away here, so refuse() must not be called past this point.
    m_core.queue(1, [this, name, skippable, finished = std::move(finished)] {
        ShowResult outcome = m_core.decideOutcome(AdKind::NetworkVideo);
        if (outcome == ShowResult::Failed) {
            m_core.showQueued = false;
            // A failed advert never reaches endShow(), so its refill is started here.
            m_core.refill(name);
            if (finished) {
                finished(ShowResult::Failed);
            }
            return;
        }
        Showing s;
        s.kind = AdKind::NetworkVideo;
        s.overlay = {"Advert", name, 0, skippable};
        s.placement = name;
        s.finished = finished;
        s.outcome = outcome;
        m_core.beginShow(std::move(s));
    });
}

// ---- the services ------------------------------------------------------------------------------

SimulatedAdServices::SimulatedAdServices() : m_core(std::make_shared<Core>()) {}

SimulatedAdServices::SimulatedAdServices(SimulatedAdSettings settings)
    : m_core(std::make_shared<Core>()) {
    // With config set, settings() never reads the file. It also skips its copying of placements,
    // which therefore has to be done here.
    m_core->config = std::move(settings);
    for (auto& [name, p] : m_core->config->placements) {
        m_core->placements[name].config = p;
    }
}

SimulatedAdServices::~SimulatedAdServices() = default;

AdSdk& SimulatedAdServices::sdk() {
    return m_core->sdkImpl;
}
VideoAdNetwork& SimulatedAdServices::network() {
    return m_core->networkImpl;
}
void SimulatedAdServices::update(float seconds) {
    m_core->update(seconds);
}

// Points into the running advert: it is valid only until that advert ends, so fetch it again after
// update() or skip().
const AdOverlay* SimulatedAdServices::overlay() const {
    return m_core->showing ? &m_core->showing->overlay : nullptr;
}

std::vector<BannerOnScreen> SimulatedAdServices::visibleBanners() const {
    std::vector<BannerOnScreen> out;
    for (auto& b : m_core->banners) {
        if (b->shown && b->loaded && !b->destroyed) {
            out.push_back({b->adUnit, b->size, b->position});
        }
    }
    return out;
}

// False when nothing is on the screen or the advert does not allow skipping. On success a network
// video's callback runs inside this call.
bool SimulatedAdServices::skip() {
    if (!m_core->showing || !m_core->showing->overlay.skippable) {
        return false;
    }
    m_core->endShow(ShowResult::Skipped);
    return true;
}

const SimulatedAdSettings& SimulatedAdServices::settings() {
    return m_core->settings();
}

// Network videos have no load request, so an entry for that kind is never used; setPlacementFill()
// steers them.
void SimulatedAdServices::scriptLoad(AdKind kind, bool fills, std::string message) {
    m_core->loadScripts[kind].emplace_back(fills, std::move(message));
}

void SimulatedAdServices::scriptOutcome(AdKind kind, ShowResult outcome) {
    m_core->outcomeScripts[kind].push_back(outcome);
}

void SimulatedAdServices::setPlacementFill(std::string_view placement, bool fills) {
    // Must come first: otherwise a later first read of the settings could overwrite the value set
    // below.
    m_core->settings();
    // Creates a placement the settings do not list, with default configuration.
    auto& p = m_core->placements[std::string(placement)];
    p.config.fill = fills;
    // With fill on and the network started, a fill begins now; in other cases refill() does
    // nothing.
    m_core->refill(std::string(placement));
}

void SimulatedAdServices::setNetworkSupported(bool supported) {
    // Affects later isSupported() and initialize() calls; a network that has already started stays
    // started.
    m_core->supportedOverride = supported;
}

namespace {
// Uses find() because the map is const; a kind that was never counted gives 0.
int countOf(const std::map<AdKind, int>& m, AdKind kind) {
    auto it = m.find(kind);
    return it == m.end() ? 0 : it->second;
}
} // namespace

int SimulatedAdServices::loadRequests(AdKind kind) const {
    return countOf(m_core->loadCount, kind);
}
int SimulatedAdServices::showCalls(AdKind kind) const {
    return countOf(m_core->showCallCount, kind);
}
int SimulatedAdServices::adsShown(AdKind kind) const {
    return countOf(m_core->shownCount, kind);
}
int SimulatedAdServices::sdkInitializations() const {
    return m_core->sdkInits;
}
int SimulatedAdServices::networkInitializations() const {
    return m_core->netInits;
}
const std::string& SimulatedAdServices::networkGameId() const {
    return m_core->gameId;
}
bool SimulatedAdServices::networkTestMode() const {
    return m_core->testMode;
}
int SimulatedAdServices::interstitialsCreated() const {
    return m_core->interstitialsCreated;
}
int SimulatedAdServices::interstitialsDestroyed() const {
    return m_core->interstitialsDestroyed;
}

std::vector<BannerRecord> SimulatedAdServices::banners() const {
    std::vector<BannerRecord> out;
    for (auto& b : m_core->banners) {
        out.push_back(
            {b->adUnit, b->size, b->position, b->loads, b->loaded, b->shown, b->destroyed});
    }
    return out;
}

std::size_t SimulatedAdServices::pendingNotifications() const {
    // Includes internal work such as loads, openings and refills, not only callbacks to the game.
    return m_core->pending.size();
}

} // namespace platform
