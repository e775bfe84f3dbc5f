#pragma once
// The desktop front end: an SDL2 window with OpenGL drawing, sound and input around the engine.
#include <cstdint>
#include <string>

namespace platform {
class Engine;
}

namespace carpark::desktop {

class GlPreload;

/// What a run did, for benchmarks: frames drawn and the seconds they took (after start-up).
struct DesktopStats {
    int frames = 0;
    double seconds = 0;
    int drawCalls = 0;             // 3D draw calls of the last frame
    std::uint64_t textLayouts = 0; // UI texts laid out (not drawn from a kept layout)
};

struct DesktopOptions {
    int width = 1280, height = 720; // window size in screen points
    bool fullscreen = false;
    /// When set: render `frames` frames at a fixed 1/60 s, save this PNG and return.
    std::string screenshot;
    /// Without a screenshot: when above 0, the window closes after this many frames.
    int frames = 0;
    /// Play the audio through the sound device (off: silent, for tests and benchmarks).
    bool sound = true;
    /// How the world is drawn, as platform::RenderQuality::parse reads it, over the defaults
    /// for the renderer found ("" keeps a quality already chosen, else those defaults).
    std::string quality;
    /// Print frame-time statistics on standard output when the window closes.
    bool printStats = false;
    /// Filled in when set.
    DesktopStats* stats = nullptr;
    /// When set, the start-up's work for other threads runs on its worker (see GlPreload).
    GlPreload* preload = nullptr;
};

/// Runs the game in a window until it quits or the window closes. The engine must already have
/// its types registered and its first scene loaded. Returns the process exit code.
int runDesktop(platform::Engine& engine, const DesktopOptions& options);

} // namespace carpark::desktop
