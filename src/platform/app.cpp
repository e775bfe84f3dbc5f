/*
 * Builds and opens web addresses and keeps a few device settings and the random generator, all in
 * one process-wide AppState made on first use. openUrl records the address, vets it with isSafeUrl
 * and hands it to the installed opener, so setUrlOpener has to come first for anything to open.
 * The random functions draw from one shared generator, so each draw shifts the results of later
 * ones.
 */
#include "platform/app.h"

#include "platform/engine.h"
#include "platform/log.h"

#include <random>

namespace platform {
namespace {
struct AppState {
    Reachability reachability = Reachability::ViaLocalAreaNetwork;
    int sleepTimeout = 0;
    std::string lastUrl;
    // The fixed seed gives an unseeded run the same sequence each time.
    std::mt19937 rng{12345};
    App::UrlOpener opener;
};
AppState& state() {
    static AppState s;
    return s;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

std::string percentEncode(std::string_view s) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the index in range: '/' is 0x2F, so 2 and 15 pick "%2F", and a UTF-8
    // byte such as 0xC3 gives "%C3".
    for (unsigned char c : s) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Only characters that cannot change what the opener does: no spaces, quotes or controls.
bool isSafeUrl(std::string_view url) {
    if (url.substr(0, 8) != "https://" || url.size() <= 8) {
        return false;
    }
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' ||
            c == '`') {
            return false;
        }
    }
    return true;
}
} // namespace

void App::quit() {
    if (Engine::exists()) {
        Engine::current().requestQuit();
    }
}

std::string App::buildUrl(std::string_view host, std::string_view path,
                          const std::vector<std::pair<std::string, std::string>>& query) {
    // host and path go in unencoded, so slashes inside path survive and a leading one would double
    // up.
    std::string url = "https://" + std::string(host) + "/" + std::string(path);
    char sep = '?';
    for (const auto& [k, v] : query) {
        url += sep;
        url += percentEncode(k);
        url += '=';
        url += percentEncode(v);
        sep = '&';
    }
    return url;
}

bool App::openUrl(std::string_view url) {
    // Stored before the check so that refused addresses are recorded too.
    state().lastUrl = std::string(url);
    if (!isSafeUrl(url)) {
        Log::error("refused to open '" + std::string(url) +
                   "': only plain https addresses are opened");
        return false;
    }
    if (!state().opener) {
        Log::info("no opener on this device; would open " + std::string(url));
        return false;
    }
    return state().opener(std::string(url));
}

void App::setUrlOpener(UrlOpener opener) {
    state().opener = std::move(opener);
}

const std::string& App::lastOpenedUrl() {
    return state().lastUrl;
}
Reachability App::reachability() {
    return state().reachability;
}
void App::setReachability(Reachability r) {
    state().reachability = r;
}
bool App::isMobilePlatform() {
    return false;
}
void App::setSleepTimeout(int seconds) {
    state().sleepTimeout = seconds;
}
int App::sleepTimeout() {
    return state().sleepTimeout;
}

void Random::seed(std::uint32_t seed) {
    state().rng.seed(seed);
}

float Random::value() {
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(state().rng);
}

float Random::range(float lo, float hi) {
    if (hi <= lo) {
        return lo;
    }
    return lo + (hi - lo) * value();
}

int Random::range(int lo, int hi) {
    if (hi <= lo) {
        return lo;
    }
    // The distribution includes both ends, hence hi - 1: range(0, 3) yields 0, 1 or 2.
    return std::uniform_int_distribution<int>(lo, hi - 1)(state().rng);
}

} // namespace platform
