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
//
// Asked to, a thread of its own then warms the driver's shader compiler (CompilerWarmup),
// beside the jobs and while the main thread makes the window. The two start the driver at the
// same time, each on its own display: Mesa guards its one-time set-up against that (a browser
// does the same), and waiting for one another would cost the window more than the warm-up gives.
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
    enum class Warmup { none, compiler };
    /// Starts SDL's library loading, then the worker. Call on the main thread.
    explicit GlPreload(Warmup warmup = Warmup::none);
    /// Waits for the worker to finish what was posted; ends SDL's start-up (SDL_Quit).
    ~GlPreload();
    GlPreload(const GlPreload&) = delete;
    GlPreload& operator=(const GlPreload&) = delete;

    /// Runs job on the worker after the libraries and the jobs posted before it; the future is
    /// ready when it has run (an exception it throws is kept in the future).
    std::future<void> post(std::function<void()> job);

    /// Call once the main thread no longer changes the environment (SDL's video has started):
    /// the warm-up reads it (Mesa does), so it waits for this.
    void environmentSettled();
    /// Call once the window's context has compiled its first program: the warm-up's context,
    /// no longer needed, goes (on the warm-up's thread).
    void windowCompiled();
    /// Waits for the warm-up's compile: true when it compiled; else false, and why.
    bool compilerWarmed(std::string& why);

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
    void warmCompiler();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_jobs;
    bool m_closing = false;
    const Warmup m_warmup;
    std::promise<bool> m_compiled;
    std::shared_future<bool> m_warmed = m_compiled.get_future().share();
    std::string m_whyCold; // written before m_compiled is set
    std::condition_variable m_warmerWake; // the two flags below, and m_closing
    bool m_environmentSettled = false;
    bool m_windowCompiled = false;
    std::thread m_warmer;
    std::thread m_worker;
};

} // namespace carpark::desktop
