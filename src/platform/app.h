#pragma once
// Application services the game reaches: quit, addresses, network, device, random numbers.
#include <cstdint>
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
    /// Opens an https address in the browser, started without a shell. Any other scheme is
    /// refused with a logged error. False when refused or when no opener could be started.
    static bool openUrl(std::string_view url);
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
