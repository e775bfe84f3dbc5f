#pragma once
// The desktop front end: an SDL2 window with OpenGL drawing, sound and input around the engine.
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
    int drawCalls = 0; // 3D draw calls of the last frame
};

struct DesktopOptions {
    int width = 1280, height = 720; // window size in screen points
    bool fullscreen = false;
    /// When set: render `frames` frames at a fixed 1/60 s, save this PNG and return.
    std::string screenshot;
    int frames = 0;
    /// Play the audio through the sound device (off: silent, for tests and benchmarks).
    bool sound = true;
    /// Shadow map side in texels; 0 draws no shadows (slow software renderers).
    int shadowMapSize = 2048;
    /// Filled in when set.
    DesktopStats* stats = nullptr;
    /// When set, the start-up's work for other threads runs on its worker (see GlPreload).
    GlPreload* preload = nullptr;
};

/// Runs the game in a window until it quits or the window closes. The engine must already have
/// its types registered and its first scene loaded. Returns the process exit code.
int runDesktop(platform::Engine& engine, const DesktopOptions& options);

} // namespace carpark::desktop
