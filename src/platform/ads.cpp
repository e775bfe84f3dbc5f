/*
 * Connects game code to whichever advert services are in use. AdvertSystem owns one set, made by
 * the installed factory or else simulated, and advances it at the end of each frame. The static
 * Adverts calls find that system through the current engine on each call and pass the request on,
 * with a fallback when there is none.
 */
#include "platform/ads.h"

#include "platform/ads_simulated.h"
#include "platform/dispatch.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/time.h"

#include <cmath>

namespace platform {

AdExtent bannerExtent(BannerSize size) {
    switch (size) {
    case BannerSize::Standard:
        return {320, 50};
    case BannerSize::MediumRectangle:
        return {300, 250};
    }
    // Reached only by a value outside the enum, which gets an extent of 0 by 0.
    return {};
}

const char* toString(BannerSize size) {
    switch (size) {
    case BannerSize::Standard:
        return "Standard";
    case BannerSize::MediumRectangle:
        return "MediumRectangle";
    }
    return "?";
}

const char* toString(AdPosition position) {
    switch (position) {
    case AdPosition::Top:
        return "Top";
    case AdPosition::Bottom:
        return "Bottom";
    case AdPosition::TopLeft:
        return "TopLeft";
    case AdPosition::TopRight:
        return "TopRight";
    case AdPosition::BottomLeft:
        return "BottomLeft";
    case AdPosition::BottomRight:
        return "BottomRight";
    case AdPosition::Center:
        return "Center";
    }
    return "?";
}

const char* toString(ShowResult result) {
    switch (result) {
    case ShowResult::Failed:
        return "Failed";
    case ShowResult::Skipped:
        return "Skipped";
    case ShowResult::Finished:
        return "Finished";
    }
    return "?";
}

std::string AdOverlay::text() const {
    // Whole seconds rounded up, so the card never reads 0 while it is still up.
    int seconds = static_cast<int>(std::ceil(std::max(secondsLeft, 0.0f)));
    return title + " \u2014 " + std::to_string(seconds);
}

// ---- the system ----------------------------------------------------------------------------

namespace {
// Being local to the function, the factory is constructed on first use, so it can be installed
// even during static initialisation.
AdServicesFactory& adServicesFactory() {
    static AdServicesFactory factory;
    return factory;
}
std::unique_ptr<AdServices> makeAdServices() {
    // An empty factory is the normal case and leads quietly to the simulated services; only a
    // factory that returns null logs an error.
    if (const AdServicesFactory& make = adServicesFactory()) {
        if (auto services = make()) {
            return services;
        }
        Log::error("advert services: the installed factory made none; using the simulated ones");
    }
    return std::make_unique<SimulatedAdServices>();
}
} // namespace

// Affects only systems constructed later, as the services are made in the AdvertSystem
// constructor.
void setAdServicesFactory(AdServicesFactory factory) {
    adServicesFactory() = std::move(factory);
}

AdvertSystem::AdvertSystem() : m_services(makeAdServices()) {}

// The services must not be null: the other methods use them without a test.
AdvertSystem::AdvertSystem(std::unique_ptr<AdServices> services)
    : m_services(std::move(services)) {}

AdvertSystem::~AdvertSystem() = default;

void AdvertSystem::endFrame() {
    // Listeners are game code: give them the same commit-at-end scope as any other callback.
    DispatchScope scope;
    m_services->update(Time::unscaledDeltaTime());
}

bool AdvertSystem::holdsGame() const {
    return m_services->overlay() != nullptr;
}

namespace {

AdServices& services() {
    if (Engine::exists()) {
        if (auto* system = Engine::current().system<AdvertSystem>()) {
            return system->services();
        }
    }
    // Game code must never meet a missing service; without the system nothing ever loads.
    static SimulatedAdServices fallback{SimulatedAdSettings{}};
    static bool warned = false;
    if (!warned) {
        warned = true;
        Log::warning("advert services: no AdvertSystem in the engine; adverts will not load");
    }
    return fallback;
}

} // namespace

AdSdk& Adverts::sdk() {
    return services().sdk();
}
VideoAdNetwork& Adverts::network() {
    return services().network();
}
bool Adverts::showing() {
    return services().overlay() != nullptr;
}
// At the default of 3600 frames this waits at most 60 seconds of frame time. The final test runs
// after the last frame, so an advert that ends on it still counts as ended.
bool Adverts::waitOut(Engine& engine, int maxFrames) {
    for (int i = 0; i < maxFrames && showing(); ++i) {
        engine.runFrame(1.0f / 60.0f);
    }
    return !showing();
}
const AdOverlay* Adverts::overlay() {
    return services().overlay();
}

std::string Adverts::overlayText() {
    const AdOverlay* o = services().overlay();
    return o ? o->text() : std::string();
}

std::vector<BannerOnScreen> Adverts::visibleBanners() {
    return services().visibleBanners();
}
bool Adverts::skip() {
    return services().skip();
}

// Null when real services are installed, and also without an AdvertSystem: the fallback set above
// is not handed out.
SimulatedAdServices* simulatedAdverts() {
    if (!Engine::exists()) {
        return nullptr;
    }
    auto* system = Engine::current().system<AdvertSystem>();
    return system ? dynamic_cast<SimulatedAdServices*>(&system->services()) : nullptr;
}

} // namespace platform
