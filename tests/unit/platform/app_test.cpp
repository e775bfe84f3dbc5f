/*
 * Checks which addresses App::openUrl passes to the installed opener, and which advert services an
 * AdvertSystem gets from the installed factory. Both hooks are process-wide, so each is cleared
 * again after use.
 */
#include "platform/app.h"

#include "platform/ads.h"
#include "platform/ads_simulated.h"
#include "platform/engine.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

class OpenUrl : public ::testing::Test {
  protected:
    // The opener installed by a test can capture the fixture, so it must not outlive it.
    void TearDown() override { App::setUrlOpener(nullptr); }
    testsupport::LogRecorder log;
    std::vector<std::string> opened;
};

TEST_F(OpenUrl, OnlyCheckedAddressesReachTheDevicesOpener) {
    App::setUrlOpener([this](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(App::openUrl("https://store.example.org/store/apps/details?id=a%26b"));
    // Refused are plain http, an address with no host, other schemes, and spaces, quotes or line
    // breaks in the address.
    const char* refused[] = {"http://store.example.org/", "https://",           "https://a b",
                             "https://x\"; rm -rf ~",     "file:///etc/passwd", "https://a\nb"};
    for (const char* url : refused) {
        EXPECT_FALSE(App::openUrl(url)) << url;
        // The last address is recorded even when it is refused.
        EXPECT_EQ(App::lastOpenedUrl(), url);
    }
    EXPECT_EQ(opened,
              std::vector<std::string>{"https://store.example.org/store/apps/details?id=a%26b"});
    EXPECT_EQ(log.errorCount(), static_cast<int>(std::size(refused)));
}

TEST_F(OpenUrl, WithoutAnOpenerNothingOpensAndTheCallSaysSo) {
    EXPECT_FALSE(App::openUrl("https://example.org/"));
    EXPECT_TRUE(log.contains("would open https://example.org/"));
    // An opener that returns false makes openUrl() return false too.
    App::setUrlOpener([](const std::string&) { return false; }); // an opener that failed
    EXPECT_FALSE(App::openUrl("https://example.org/"));
}

// Services that are the simulated ones but say whose they are.
class MarkedServices : public SimulatedAdServices {};

TEST(AdServicesFactory, TheInstalledFactoryMakesTheEnginesAdvertServices) {
    testsupport::LogRecorder log;
    setAdServicesFactory([] { return std::make_unique<MarkedServices>(); });
    {
        Engine engine;
        auto& system = engine.addSystem<AdvertSystem>();
        EXPECT_NE(dynamic_cast<MarkedServices*>(&system.services()), nullptr);
    }
    setAdServicesFactory([] { return std::unique_ptr<AdServices>(); }); // a factory that fails
    {
        Engine engine;
        auto& system = engine.addSystem<AdvertSystem>();
        // A factory returning null costs one logged error, and the system falls back to the plain
        // simulated services.
        EXPECT_NE(dynamic_cast<SimulatedAdServices*>(&system.services()), nullptr);
        EXPECT_EQ(dynamic_cast<MarkedServices*>(&system.services()), nullptr);
        EXPECT_EQ(log.errorCount(), 1);
    }
    setAdServicesFactory(nullptr);
}

} // namespace
