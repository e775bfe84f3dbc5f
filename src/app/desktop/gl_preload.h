#pragma once
// Loads the system's OpenGL libraries and Mesa's driver on a worker thread while the game
// starts, so that the window's first GL call finds them in memory. Mesa's driver brings LLVM,
// whose loading and relocation is the largest single cost of opening a window with a software
// renderer; done here it overlaps the engine's start-up and SDL's own.
// Nothing is called in the libraries: loading them twice is a no-op for the dynamic loader, and
// whatever SDL and the GL vendor library choose later is what they would have chosen anyway.
//
// A library load holds the loader's lock from start to end, and other threads queue behind it
// for much of their own start-up: SDL_Init begins by loading SDL's D-Bus library, and even
// making a thread waits (for its thread-local storage). So SDL's part is done first, on the
// caller's (the main) thread, and work for other threads during start-up is posted to this
// worker, which runs it once the libraries are in.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace carpark::desktop {

class GlPreload {
  public:
    /// Starts SDL's library loading, then the worker. Call on the main thread.
    GlPreload();
    /// Waits for the worker to finish what was posted; ends SDL's start-up (SDL_Quit).
    ~GlPreload();
    GlPreload(const GlPreload&) = delete;
    GlPreload& operator=(const GlPreload&) = delete;

    /// Runs job on the worker after the libraries and the jobs posted before it; the future is
    /// ready when it has run (an exception it throws is kept in the future).
    std::future<void> post(std::function<void()> job);

    /// What the worker loads, in order: the GL library SDL will open (`sdlLibrary`, SDL's
    /// SDL_OPENGL_LIBRARY, else libGL.so.1), then, unless another GLX vendor is chosen
    /// (`glxVendor`, __GLX_VENDOR_LIBRARY_NAME), Mesa's vendor library and its software driver
    /// from the first folder that has it: `driverPath` (Mesa's LIBGL_DRIVERS_PATH, a
    /// colon-separated list, honoured as Mesa does only when the process runs with its user's own
    /// rights), then the system's driver folder. Null arguments are unset variables.
    static std::vector<std::string> libraries(const char* sdlLibrary, const char* glxVendor,
                                              const char* driverPath, bool ownRights);

  private:
    void work(std::vector<std::string> files);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_closing = false;
    std::thread m_worker;
};

} // namespace carpark::desktop
