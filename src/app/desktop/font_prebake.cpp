/*
 * Guesses which font atlases the current scenes need and bakes them away from the calling thread.
 * The guess walks the active and kept scenes into a duplicate-free key list, which the constructor
 * moves into a job for a new thread or the given worker. The job alone fills m_baked, with no
 * lock, so the owner must not read it until take() has waited for the job to end. An empty key
 * list starts nothing, and take() then returns at once with empty results.
 */
#include "app/desktop/font_prebake.h"

#include "app/desktop/assets.h"
#include "app/desktop/gl_preload.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

namespace carpark::desktop {

std::vector<AtlasKey> atlasesOfActiveTexts(int width, int height) {
    std::vector<AtlasKey> keys;
    if (!platform::Engine::exists() || width <= 0 || height <= 0) {
        return keys;
    }
    // The size rule of UiRenderer::drawText and Assets::atlas.
    float scale = platform::Canvas::scaleFor(
        platform::Vec2{static_cast<float>(width), static_cast<float>(height)});
    auto& engine = platform::Engine::current();
    std::vector<platform::Text*> texts;
    for (platform::Scene* s : {&engine.activeScene(), &engine.keptScene()}) {
        for (const auto& root : s->roots()) {
            if (root->activeInHierarchy()) {
                root->getComponentsInChildren(texts, false);
            }
        }
    }
    for (const platform::Text* t : texts) {
        if (!t->isActiveAndEnabled() || t->text.empty()) {
            continue;
        }
        float em = static_cast<float>(t->fontSize) * scale;
        if (em < 1) {
            continue;
        }
        // The key holds whole pixels, so sizes that round alike share an atlas: font size 25 at
        // scale 1.5 is 37.5 and becomes 38.
        AtlasKey key{t->font.name.empty() ? std::string(Assets::kDefaultFont) : t->font.name,
                     std::max(1, static_cast<int>(std::lround(em)))};
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

FontPrebake::FontPrebake(std::filesystem::path contentRoot, std::vector<AtlasKey> keys,
                         GlPreload* worker) {
    if (keys.empty()) {
        return;
    }
    // The job owns its copies of the path and keys, but it writes through this, so the object must
    // stay in place until the job has run.
    auto job = [this, root = std::move(contentRoot), keys = std::move(keys)] { bake(root, keys); };
    if (worker) {
        m_posted = worker->post(std::move(job));
    } else {
        m_worker = std::thread(std::move(job));
    }
}

void FontPrebake::bake(const std::filesystem::path& root, const std::vector<AtlasKey>& keys) {
    for (const AtlasKey& key : keys) {
        // A font is loaded once and shared by its later sizes.
        auto it = std::find_if(m_baked.fonts.begin(), m_baked.fonts.end(),
                               [&](const auto& f) { return f.first == key.font; });
        if (it == m_baked.fonts.end()) {
            std::vector<std::string> problems;
            std::unique_ptr<Font> font =
                Font::loadFirst(Assets::fontFiles(root, key.font), problems);
            if (!font) {
                // Assets reports a missing or broken font when it is asked for it.
                continue;
            }
            // A broken file another copy stood in for is reported when Assets takes the font
            // (the log is the main thread's).
            for (const std::string& p : problems) {
                m_baked.problems.push_back("font \"" + key.font + "\": " + p +
                                           "; another copy stands in");
            }
            m_baked.fonts.emplace_back(key.font, std::move(font));
            it = std::prev(m_baked.fonts.end());
        }
        // The atlas keeps a reference to the Font. That stays valid when the fonts vector grows,
        // because only the unique_ptr moves and not the Font it owns.
        m_baked.atlases.push_back(
            {key, std::make_unique<FontAtlas>(*it->second, static_cast<float>(key.pixels))});
    }
}

// The future of a posted job does not block when destroyed, so without this wait the job could
// write to a dead m_baked.
FontPrebake::~FontPrebake() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_posted.valid()) {
        m_posted.wait();
    }
}

BakedFonts FontPrebake::take() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    if (m_posted.valid()) {
        // This waits without get(), so an exception from the job is not rethrown here and whatever
        // was baked before it is still handed over.
        m_posted.wait();
        m_posted = {};
    }
    return std::move(m_baked);
}

} // namespace carpark::desktop
