#include "app/device_services.h"

#include "platform/ads.h"
#include "platform/ads_simulated.h"
#include "platform/app.h"
#include "platform/log.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace carpark::app {
namespace {

// The engine layer has checked the address already: https, nothing a program could read as
// an option or a second argument.
bool openWithXdgOpen(const std::string& url) {
    if (std::getenv("CARPARK_NO_BROWSER")) {
        platform::Log::info("would open " + url);
        return true;
    }
    // Started directly, never through a shell, so the address is one argument and nothing more.
    std::string arg = url;
    char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        platform::Log::error("cannot open '" + arg + "': xdg-open could not be started");
        return false;
    }
    // Openers exit on their own; reap those that have, without ever blocking a frame.
    static std::vector<pid_t> openers;
    openers.push_back(pid);
    std::erase_if(openers, [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; });
    return true;
}

} // namespace

void installDeviceServices() {
    platform::App::setUrlOpener(&openWithXdgOpen);
    // No advertising SDK on a desktop: the simulated services show a full-screen card.
    platform::setAdServicesFactory(
        [] { return std::make_unique<platform::SimulatedAdServices>(); });
}

} // namespace carpark::app
