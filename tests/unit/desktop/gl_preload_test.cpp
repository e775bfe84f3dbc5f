/*
 * Checks the worker that loads the GL libraries early, runs posted jobs after that and can warm up
 * the shader compiler. The library choice is tested as a plain function of its settings, so no
 * real environment variables are touched. The other tests follow the worker's life: jobs run in
 * posting order, the warm-up starts only once the environment is declared settled, and destroying
 * the object must finish queued jobs without waiting for a warm-up that never began.
 */
#include "app/desktop/gl_preload.h"

#include "test_world.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

using carpark::desktop::GlPreload;

/// A driver folder with a file of the software driver's name (its content does not matter:
/// the list is only looked up, nothing is loaded).
std::filesystem::path fakeDriverFolder(const testsupport::TempDir& dir, const std::string& name) {
    auto folder = dir.path() / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "swrast_dri.so") << "x";
    return folder;
}

TEST(GlPreload, LoadsWhatSdlAndMesaWillLoad) {
    testsupport::TempDir dir;
    auto empty = dir.path() / "empty";
    std::filesystem::create_directories(empty);
    auto first = fakeDriverFolder(dir, "first");
    auto second = fakeDriverFolder(dir, "second");
    // The system's driver path differs between machines, so it is asked for with no settings at
    // all and then used in the expected lists.
    const std::string system = GlPreload::libraries(nullptr, nullptr, nullptr, true).back();

    struct Case {
        // A null pointer stands for a setting that is not there.
        const char* what;
        const char* sdlLibrary;
        const char* vendor;
        std::string driverPath;
        bool ownRights;
        std::vector<std::string> expected;
    };
    const std::string fromSecond = (second / "swrast_dri.so").string();
    const std::string fromFirst = (first / "swrast_dri.so").string();
    const Case cases[] = {
        {"SDL's own GL library setting",
         "/opt/gl/libGL.so.1",
         nullptr,
         "",
         true,
         {"/opt/gl/libGL.so.1", "libGLX_mesa.so.0", system}},
        {"another GLX vendor: none of Mesa", nullptr, "nvidia", fromFirst, true, {"libGL.so.1"}},
        {"Mesa named as the vendor",
         nullptr,
         "mesa",
         "",
         true,
         {"libGL.so.1", "libGLX_mesa.so.0", system}},
        {"the first listed folder that has the driver",
         nullptr,
         nullptr,
         empty.string() + "::" + second.string() + ":" + first.string(),
         true,
         {"libGL.so.1", "libGLX_mesa.so.0", fromSecond}},
        {"the list is ignored without the user's own rights",
         nullptr,
         nullptr,
         first.string(),
         false,
         {"libGL.so.1", "libGLX_mesa.so.0", system}},
        {"a list without the driver falls back to the system's folder",
         nullptr,
         nullptr,
         empty.string(),
         true,
         {"libGL.so.1", "libGLX_mesa.so.0", system}},
    };
    for (const Case& c : cases) {
        // An empty path in the table means no list at all and is passed as null.
        const char* path = c.driverPath.empty() ? nullptr : c.driverPath.c_str();
        // In the fourth case the list holds a folder without the driver, an empty entry between
        // two colons, then second and first. Both bad entries are passed over, and second wins
        // because it is listed earlier.
        EXPECT_EQ(GlPreload::libraries(c.sdlLibrary, c.vendor, path, c.ownRights), c.expected)
            << c.what;
    }
    EXPECT_TRUE(system.ends_with("/swrast_dri.so")) << "this machine has Mesa: " << system;
}

TEST(GlPreload, PostedJobsRunInOrderOnTheWorkerOnceTheLibrariesAreIn) {
    // These live outside the block below because the jobs write to them by reference until the
    // preload is destroyed.
    std::vector<int> order;
    std::thread::id worker;
    bool glLoaded = false;
    std::future<void> failed;
    {
        GlPreload preload;
        auto a = preload.post([&] {
            worker = std::this_thread::get_id();
            // RTLD_NOLOAD returns a handle only for a library already in the process, so the check
            // cannot load it by itself.
            glLoaded = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD) != nullptr;
            order.push_back(1);
        });
        // The exception must stay in this job's future; the job posted after it still has to run.
        failed = preload.post([] { throw std::runtime_error("broken job"); });
        // Not waited for: the preload's end runs what is still queued.
        preload.post([&] {
            // The pause makes it likely that this job is still unfinished when the block ends, so
            // the destructor has something to wait for.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            order.push_back(2);
        });
        // Waiting on the future also makes the values written by the worker safe to read here.
        a.wait();
        EXPECT_NE(worker, std::this_thread::get_id());
        EXPECT_TRUE(glLoaded) << "a job must find the GL library loaded";
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The result outlives the preload, so the future can be read after the worker has gone.
    EXPECT_THROW(failed.get(), std::runtime_error) << "a failing job reports through its future";
}

TEST(GlPreload, WarmsTheShaderCompilerOnceTheEnvironmentIsSettled) {
    GlPreload preload(GlPreload::Warmup::compiler);
    // The warm-up does not start before this call, so it has to come before asking for the result.
    preload.environmentSettled();
    std::string why;
    // This machine has Mesa's EGL (scripts/setup), so its software device compiles; elsewhere the
    // warm-up only goes without.
    EXPECT_TRUE(preload.compilerWarmed(why)) << why;
    preload.windowCompiled();
}

TEST(GlPreload, AWarmupNotAskedForOrNeverLetStartHoldsNothingUp) {
    {
        GlPreload preload;
        std::string why;
        // A default preload has no warm-up, so this must answer at once with a reason, not wait.
        EXPECT_FALSE(preload.compilerWarmed(why));
        EXPECT_EQ(why, "not asked for");
    }
    // The game ends before it made its window: the end must not wait for a warm-up that never
    // started (the fault would be a hang here).
    GlPreload preload(GlPreload::Warmup::compiler);
}

} // namespace
