#include "app/desktop/gl_preload.h"

#include "app/desktop/compiler_warmup.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#ifndef CARPARK_DRI_DIR
#define CARPARK_DRI_DIR "/usr/lib/dri"
#endif

namespace carpark::desktop {

namespace {
// Mesa's software driver; on Mesa's hardware drivers it is one and the same shared file, so
// loading it warms whichever the GLX library goes on to pick.
constexpr const char* kSoftwareDriver = "swrast_dri.so";
} // namespace

std::vector<std::string> GlPreload::libraries(const char* sdlLibrary, const char* glxVendor,
                                              const char* driverPath, bool ownRights) {
    std::vector<std::string> out;
    out.emplace_back(sdlLibrary && *sdlLibrary ? sdlLibrary : "libGL.so.1");
    if (glxVendor && *glxVendor && std::strcmp(glxVendor, "mesa") != 0) {
        return out;
    }
    out.emplace_back("libGLX_mesa.so.0");
    std::vector<std::filesystem::path> folders;
    if (ownRights && driverPath) {
        std::string_view rest = driverPath;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            std::string_view folder = rest.substr(0, colon);
            if (!folder.empty()) {
                folders.emplace_back(folder);
            }
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    folders.emplace_back(CARPARK_DRI_DIR);
    std::error_code ec;
    for (const auto& folder : folders) {
        auto file = folder / kSoftwareDriver;
        if (std::filesystem::is_regular_file(file, ec)) {
            out.push_back(file.string());
            break;
        }
    }
    return out;
}

GlPreload::GlPreload(Warmup warmup) : m_warmup(warmup) {
    // No subsystem: only what SDL does at the start of every SDL_Init (its D-Bus library). The
    // window's own SDL_Init later finds that done.
    SDL_Init(0);
    // Read here, on the caller's thread: the worker must not race anyone's setenv.
    const bool ownRights = geteuid() == getuid() && getegid() == getgid();
    auto files =
        libraries(std::getenv("SDL_OPENGL_LIBRARY"), std::getenv("__GLX_VENDOR_LIBRARY_NAME"),
                  std::getenv("LIBGL_DRIVERS_PATH"), ownRights);
    m_worker = std::thread([this, files = std::move(files)]() mutable { work(std::move(files)); });
}

GlPreload::~GlPreload() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_one();
    m_warmerWake.notify_one();
    m_worker.join();
    if (m_warmer.joinable()) {
        m_warmer.join();
    }
    // Balances the SDL_Init above; after the window's own SDL_Quit it has nothing left to do.
    SDL_Quit();
}

std::future<void> GlPreload::post(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    auto done = task.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(task));
    }
    m_wake.notify_one();
    return done;
}

void GlPreload::environmentSettled() {
    {
        std::lock_guard lock(m_mutex);
        m_environmentSettled = true;
    }
    m_warmerWake.notify_one();
}

void GlPreload::windowCompiled() {
    {
        std::lock_guard lock(m_mutex);
        m_windowCompiled = true;
    }
    m_warmerWake.notify_one();
}

bool GlPreload::compilerWarmed(std::string& why) {
    bool warmed = m_warmed.get();
    if (!warmed) {
        why = m_whyCold;
    }
    return warmed;
}

void GlPreload::warmCompiler() {
    {
        std::unique_lock lock(m_mutex);
        m_warmerWake.wait(lock, [this] { return m_environmentSettled || m_closing; });
        if (!m_environmentSettled) {
            m_whyCold = "the window was never made";
            m_compiled.set_value(false);
            return;
        }
    }
    std::string why;
    bool compiled = false;
    std::optional<CompilerWarmup> warm;
    try {
        warm.emplace();
        compiled = warm->openDisplay(why) && warm->compile(why);
    } catch (const std::exception& e) {
        why = e.what();
    }
    m_whyCold = why;
    m_compiled.set_value(compiled);
    if (compiled) {
        std::unique_lock lock(m_mutex);
        m_warmerWake.wait(lock, [this] { return m_windowCompiled || m_closing; });
    }
}

void GlPreload::work(std::vector<std::string> files) {
    for (const auto& file : files) {
        // The flags the GL libraries open them with themselves. The handles stay open for the
        // life of the process, as the GL libraries keep theirs; a library that is missing only
        // means SDL will report it when it looks.
        if (!dlopen(file.c_str(),
                    RTLD_NOW | (file.ends_with("_dri.so") ? RTLD_GLOBAL : RTLD_LOCAL))) {
            break;
        }
    }
    // Its own thread, beside the jobs: the fonts the first frame needs are asked for meanwhile.
    // Made only now, as making a thread waits for the loader.
    std::string cold = "not asked for";
    if (m_warmup == Warmup::compiler) {
        try {
            m_warmer = std::thread([this] { warmCompiler(); });
        } catch (const std::system_error& e) {
            cold = e.what();
        }
    }
    if (!m_warmer.joinable()) {
        m_whyCold = cold;
        m_compiled.set_value(false);
    }
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace carpark::desktop
