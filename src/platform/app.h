#pragma once
// Application services the game reaches: quit, addresses, network, device, random numbers.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

enum class Reachability { NotReachable, ViaCarrierNetwork, ViaLocalAreaNetwork };

class App {
  public:
    /// Ends the program after this frame.
    static void quit();
    /// Opens an https address through the device's opener. Any other scheme, or a character
    /// that could change what an opener does, is refused with a logged error. False when
    /// refused, when no opener is installed, or when the opener failed.
    static bool openUrl(std::string_view url);
    /// What opens a checked address on this device (a browser, an intent): installed by the
    /// front end in src/app/; true when it started.
    using UrlOpener = std::function<bool(const std::string& url)>;
    static void setUrlOpener(UrlOpener opener);
    /// "https://" + host + "/" + path + "?" + key=value pairs, values percent-encoded.
    static std::string buildUrl(std::string_view host, std::string_view path,
                                const std::vector<std::pair<std::string, std::string>>& query);
    /// The last address opened or refused (for tests and logs).
    static const std::string& lastOpenedUrl();
    static Reachability reachability();
    /// Tests and the headless runner set what reachability reports.
    static void setReachability(Reachability r);
    static bool isMobilePlatform();
    /// Screen sleep time-out in seconds; -1 never sleeps.
    static void setSleepTimeout(int seconds);
    static int sleepTimeout();
};

/// The seedable uniform random source; headless runs seed it for repeatable results.
class Random {
  public:
    static void seed(std::uint32_t seed);
    /// Uniform in [0, 1].
    static float value();
    /// Uniform float in [lo, hi].
    static float range(float lo, float hi);
    /// Uniform int in [lo, hi); lo when hi <= lo.
    static int range(int lo, int hi);
};

} // namespace platform
