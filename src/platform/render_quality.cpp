/*
 * Parses, prints and holds the drawing quality. A choice goes from text through
 * RenderQuality::parse to setRenderQuality, and readers get it back through renderQuality();
 * describe turns it into text that parse accepts. The value in force is the single process-wide
 * g_quality, which has no lock.
 */
#include "platform/render_quality.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace platform {

namespace {
std::optional<RenderQuality> g_quality;

// Succeeds when the whole text is the number: "64x", " 64" and an empty value all fail.
template <typename T> bool number(std::string_view s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
} // namespace

RenderQuality RenderQuality::defaults(bool softwareRenderer) {
    RenderQuality q;
    if (softwareRenderer) {
        q.antiAliasing = AntiAliasing::Fxaa;
        q.softShadows = false;
        // Little over half the texels to clear and write each frame, about a twentieth of a
        // software frame, for shadow edges 6 cm a texel instead of 4.4.
        q.shadowMapSize = 1536;
    }
    return q;
}

// Works on a copy of base, so out changes at the very end or not at all. An empty text gives base,
// and a key given twice takes its last value.
bool RenderQuality::parse(std::string_view text, const RenderQuality& base, RenderQuality& out,
                          std::string& error) {
    RenderQuality q = base;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        std::size_t eq = part.find('=');
        std::string_view key = part.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
        bool ok = eq != std::string_view::npos;
        if (!ok) {
        } else if (key == "aa") {
            ok = value == "off" || value == "fxaa" || value == "msaa";
            q.antiAliasing = value == "off"    ? AntiAliasing::Off
                             : value == "fxaa" ? AntiAliasing::Fxaa
                                               : AntiAliasing::Msaa4;
        } else if (key == "shadows") {
            int size = 0;
            ok = value == "off" || (number(value, size) && size >= 64 && size <= 8192);
            q.shadowMapSize = value == "off" ? 0 : size;
        } else if (key == "shadow-taps") {
            ok = value == "1" || value == "4";
            q.softShadows = value == "4";
        } else if (key == "scale") {
            // Testing for inside the range, not outside it, also refuses NaN, which fails the
            // comparison.
            ok = number(value, q.renderScale) && q.renderScale >= 0.25f && q.renderScale <= 1.0f;
        } else {
            ok = false;
        }
        if (!ok) {
            error = "quality: '" + std::string(part) +
                    "' is not one of aa=off|fxaa|msaa, shadows=off|SIZE (64-8192), "
                    "shadow-taps=1|4, scale=0.25-1";
            return false;
        }
    }
    out = q;
    return true;
}

std::string RenderQuality::describe() const {
    const char* aa = antiAliasing == AntiAliasing::Off    ? "off"
                     : antiAliasing == AntiAliasing::Fxaa ? "fxaa"
                                                          : "msaa";
    char buf[128];
    // The to_string temporary lives until snprintf returns, so its c_str() is valid here. The
    // member defaults print as "aa=msaa,shadows=2048,shadow-taps=4,scale=1".
    std::snprintf(buf, sizeof buf, "aa=%s,shadows=%s,shadow-taps=%d,scale=%g", aa,
                  shadowMapSize > 0 ? std::to_string(shadowMapSize).c_str() : "off",
                  softShadows ? 4 : 1, static_cast<double>(renderScale));
    return buf;
}

// The pointer leads into g_quality: a later setRenderQuality shows through it, and
// clearRenderQuality ends its validity, so fetch it anew for each use.
const RenderQuality* renderQuality() {
    return g_quality ? &*g_quality : nullptr;
}

void setRenderQuality(const RenderQuality& quality) {
    g_quality = quality;
}

void clearRenderQuality() {
    g_quality.reset();
}

} // namespace platform
