#include "app/desktop/desktop.h"

#include "app/desktop/assets.h"
#include "app/desktop/deferred_audio.h"
#include "app/desktop/font_prebake.h"
#include "app/desktop/gl_preload.h"
#include "app/desktop/mixer_audio.h"
#include "app/desktop/multisample_target.h"
#include "app/desktop/scene_renderer.h"
#include "app/desktop/screenshot.h"
#include "app/desktop/sdl_input.h"
#include "app/desktop/suspension.h"
#include "app/desktop/ui_renderer.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/vehicle.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace carpark::desktop {

namespace {

/// SDL and its window and GL context, released in reverse order.
struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~Window() {
        if (context) {
            SDL_GL_DeleteContext(context);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
    }
};

SDL_Window* createWindow(const DesktopOptions& options) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Smoothing comes from an off-screen target (MultisampleTarget): a multisampled window
    // visual costs software renderers a fifth of a second before anything shows.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    return SDL_CreateWindow("Car Park", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            options.width > 0 ? options.width : 1280,
                            options.height > 0 ? options.height : 720, flags);
}

/// For its lifetime, the X input method SDL_Init opens reads an empty compose table instead of
/// the locale's (thousands of lines, over half of SDL_Init under Xvfb). The table only turns key
/// sequences into typed characters, and the game reads keys, never typed text. The player's own
/// setting is back afterwards, for programs the game starts. The only other thread now is
/// GlPreload's, which loads libraries and reads no environment.
class EmptyComposeTable {
  public:
    EmptyComposeTable() {
        if (const char* v = std::getenv(kName)) {
            m_saved = v;
            m_had = true;
        }
        setenv(kName, "/dev/null", 1);
    }
    ~EmptyComposeTable() {
        if (m_had) {
            setenv(kName, m_saved.c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    EmptyComposeTable(const EmptyComposeTable&) = delete;
    EmptyComposeTable& operator=(const EmptyComposeTable&) = delete;

  private:
    static constexpr const char* kName = "XCOMPOSEFILE";
    std::string m_saved;
    bool m_had = false;
};

/// With CARPARK_STARTUP_PROBE set, the session ends once its first frame is on screen, after
/// printing when that was (steady clock, nanoseconds): what bench/startup_bench measures.
bool startupProbe() {
    const char* v = std::getenv("CARPARK_STARTUP_PROBE");
    return v && *v;
}

void reportFirstFrame() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    std::fprintf(stderr, "first frame: %lld\n", static_cast<long long>(ns));
}

/// What the first frame can do without: controllers and the sound device. Sounds the game
/// started meanwhile were held and play now.
std::shared_ptr<MixerAudio> startAfterFirstFrame(const DesktopOptions& options,
                                                 DeferredAudio* held) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        platform::Log::warning(std::string("controllers unavailable: ") + SDL_GetError());
    }
    std::shared_ptr<MixerAudio> mixer;
    if (options.sound) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            platform::Log::warning(std::string("audio unavailable: ") + SDL_GetError());
        } else {
            mixer = std::make_shared<MixerAudio>(platform::Resources::contentRoot() / "sounds");
            if (!mixer->isOpen()) {
                mixer.reset();
            }
        }
    }
    if (mixer) {
        // Installing hands the backend the game's pause state and master volume.
        platform::Audio::setBackend(mixer);
        if (held) {
            held->replayInto(*mixer);
        }
    } else if (held) {
        platform::Audio::setBackend(nullptr);
    }
    return mixer;
}

} // namespace

int runDesktop(platform::Engine& engine, const DesktopOptions& options) {
    const bool capture = !options.screenshot.empty();
    // Touch screens send finger events; SDL's imitations would double every touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    Window win;
    int started = 0;
    {
        EmptyComposeTable compose;
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (started != 0) {
        platform::Log::error(std::string("window: SDL could not start: ") + SDL_GetError());
        return 1;
    }
    // With no display SDL falls back to drivers that show nothing; a game nobody can see would
    // run for ever and hold the store.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") {
        platform::Log::error(std::string("window: no display to open a window on (video driver '") +
                             (driver ? driver : "none") +
                             "'); set DISPLAY or WAYLAND_DISPLAY, or run with --headless");
        return 1;
    }
    // The window is made at the size asked for; a full screen one covers the desktop.
    int expectedWidth = options.width > 0 ? options.width : 1280;
    int expectedHeight = options.height > 0 ? options.height : 720;
    SDL_DisplayMode desktopMode;
    if (options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktopMode) == 0) {
        expectedWidth = desktopMode.w;
        expectedHeight = desktopMode.h;
    }
    FontPrebake prebake(platform::Resources::contentRoot(),
                        atlasesOfActiveTexts(expectedWidth, expectedHeight), options.preload);
    win.window = createWindow(options);
    if (!win.window) {
        platform::Log::error(std::string("window: cannot be created: ") + SDL_GetError());
        return 1;
    }
    win.context = SDL_GL_CreateContext(win.window);
    if (!win.context) {
        platform::Log::error(std::string("window: no OpenGL 3.3 core context: ") + SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(win.window, win.context);
    SDL_GL_SetSwapInterval(capture ? 0 : 1);

    int exitCode = 0;
    {
        Assets assets(platform::Resources::contentRoot());
        SceneRenderer world(assets);
        world.shadowSize = std::max(0, options.shadowMapSize);
        // Mesa's software rasterisers spend a third of a frame on the shadow map; halving its
        // rate keeps them near 60 frames a second with no visible difference.
        const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string rendererName = renderer ? renderer : "";
        if (rendererName.find("llvmpipe") != std::string::npos ||
            rendererName.find("softpipe") != std::string::npos) {
            world.shadowInterval = 2;
        }
        UiRenderer ui(assets);
        std::string error;
        if (!world.init(error) || !ui.init(error)) {
            platform::Log::error("drawing: " + error);
            return 1;
        }
        assets.adopt(prebake.take());
        // Multisampling is a luxury: software renderers pay for it, so captures go without.
        MultisampleTarget smooth(4);
        std::shared_ptr<DeferredAudio> held;
        if (options.sound) {
            held = std::make_shared<DeferredAudio>();
            platform::Audio::setBackend(held);
        }
        std::shared_ptr<MixerAudio> mixer;
        const bool probe = startupProbe();

        SdlInput input;
        Suspension suspension([&input] { input.releaseAll(); });
        FrameScene frame;
        Uint64 last = SDL_GetPerformanceCounter();
        const double ticks = static_cast<double>(SDL_GetPerformanceFrequency());
        int framesDrawn = 0;
        bool captured = false;
        const int captureFrames = options.frames > 0 ? options.frames : 1;
        bool running = true;
        const Uint64 loopStart = SDL_GetPerformanceCounter();
        while (running) {
            // Sizes first: the events below are mapped to pixels with them.
            int ww = 0, wh = 0, dw = 0, dh = 0;
            SDL_GetWindowSize(win.window, &ww, &wh);
            SDL_GL_GetDrawableSize(win.window, &dw, &dh);
            input.setScreen(ww, wh, dw, dh);
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) {
                    running = false;
                } else if (e.type == SDL_WINDOWEVENT && !capture) {
                    switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                    case SDL_WINDOWEVENT_MINIMIZED:
                        suspension.suspend();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                    case SDL_WINDOWEVENT_RESTORED:
                        suspension.resume();
                        last = SDL_GetPerformanceCounter(); // the pause is not a long frame
                        break;
                    default:
                        break;
                    }
                } else {
                    input.handle(e);
                }
            }
            if (!running) {
                break;
            }
            if (suspension.suspended()) {
                SDL_WaitEventTimeout(nullptr, 100);
                continue;
            }
            if (dw <= 0 || dh <= 0) {
                // Hidden without a minimise event (some window managers): nothing to draw.
                SDL_WaitEventTimeout(nullptr, 50);
                continue;
            }

            Uint64 now = SDL_GetPerformanceCounter();
            float dt = capture ? 1.0f / 60.0f
                               : static_cast<float>(static_cast<double>(now - last) / ticks);
            last = now;
            input.update(dt);
            engine.runFrame(dt);
            if (engine.quitRequested()) {
                break;
            }

            gatherScene(frame);
            if (mixer) {
                // Behind a full-screen advert the game is paused, and its engine quiet.
                platform::CarController* car = platform::Adverts::showing() ? nullptr : frame.playerCar;
                mixer->setEngine(car != nullptr, car ? car->forwardSpeedKmh() : 0.0f,
                                 car ? car->lastInput().throttle : 0.0f);
            }
            // Behind a UI that covers the whole window (the splash, full-screen menus) the world
            // could not show: it is not drawn. Only frames that show the world have edges to
            // smooth; the UI is axis-aligned rectangles whose shader smooths its own corners.
            bool covered = uiCoversWindow(dw, dh);
            bool smoothed =
                !capture && !covered && !frame.renderers.empty() && smooth.begin(dw, dh);
            if (covered) {
                world.drawCovered(dw, dh);
            } else {
                world.draw(frame, dw, dh);
            }
            ui.draw(dw, dh);
            if (smoothed) {
                smooth.end();
            }
            ++framesDrawn;
            if (options.stats) {
                options.stats->frames = framesDrawn;
                options.stats->drawCalls = world.drawCalls();
                // Each frame must finish, or a capture would time only the queueing of commands.
                if (capture) {
                    glFinish();
                }
                options.stats->seconds =
                    static_cast<double>(SDL_GetPerformanceCounter() - loopStart) / ticks;
            }

            if (capture && framesDrawn >= captureFrames) {
                if (!saveFramebuffer(options.screenshot, dw, dh, error)) {
                    platform::Log::error("screenshot: " + error);
                    exitCode = 1;
                } else {
                    platform::Log::info("screenshot: " + options.screenshot);
                }
                captured = true;
                break;
            }
            SDL_GL_SwapWindow(win.window);
            if (framesDrawn == 1) {
                if (probe) {
                    glFinish();
                    reportFirstFrame();
                    break;
                }
                mixer = startAfterFirstFrame(options, held.get());
                held.reset();
                // The world's programs are built now, while the first frame shows, unless that
                // frame already needed them.
                if (!world.prepareWorld(error)) {
                    platform::Log::error("drawing: " + error);
                    exitCode = 1;
                    break;
                }
            }
        }
        if (capture && !captured) {
            platform::Log::error("screenshot: the game ended after " + std::to_string(framesDrawn) +
                                 " of " + std::to_string(captureFrames) + " frames; nothing saved");
            exitCode = 1;
        }
        if (mixer || held) {
            platform::Audio::setBackend(nullptr);
        }
    }
    return exitCode;
}

} // namespace carpark::desktop
