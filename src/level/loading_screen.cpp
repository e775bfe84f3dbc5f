#include "level/loading_screen.h"

#include <string>

namespace carpark {

namespace {

// Short loads would flash the bar; the screen alone shows for this long first.
constexpr float kBarDelay = 0.3f;
constexpr float kHeldProgress = 0.9f; // a held load waits here for its activation

} // namespace

void LoadingScreen::describe(platform::TypeBuilder<LoadingScreen>& t) {
    t.field("bar", &LoadingScreen::bar).field("percent", &LoadingScreen::percent);
}

bool LoadingScreen::load(int buildIndex) {
    if (m_load || buildIndex < 0 ||
        static_cast<std::size_t>(buildIndex) >= platform::Scenes::buildList().size()) {
        return false;
    }
    // Active first: a sequence stops with its object.
    object().setActive(true);
    m_bannerCover.cover();
    m_load = platform::Scenes::loadAsync(buildIndex);
    m_load->setAllowActivation(false);
    startSequence(fillLoadingBar(m_load, bar, percent));
    return true;
}

platform::Sequence fillLoadingBar(std::optional<platform::AsyncLoad>& load,
                                  const platform::Ref<platform::Image>& bar,
                                  const platform::Ref<platform::Text>& percent) {
    co_await platform::WaitSeconds{kBarDelay};
    while (load && !load->isDone()) {
        const float p = load->progress();
        if (platform::Image* b = bar.get()) {
            b->setFillAmount(p / kHeldProgress);
        }
        if (p < kHeldProgress) {
            platform::setText(percent, std::to_string(static_cast<int>(p * 100.0f)) + "%");
        } else if (!load->allowActivation()) {
            // Full for one drawn frame before the new scene takes over.
            platform::setText(percent, "100%");
            co_await platform::NextFrame{};
            load->setAllowActivation(true);
        }
        co_await platform::NextFrame{};
    }
}

} // namespace carpark
