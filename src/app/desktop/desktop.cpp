#include "app/desktop/desktop.h"

#include "app/desktop/assets.h"
#include "app/desktop/deferred_audio.h"
#include "app/desktop/font_prebake.h"
#include "app/desktop/frame_stats.h"
#include "app/desktop/gl_preload.h"
#include "app/desktop/mixer_audio.h"
#include "app/desktop/scene_renderer.h"
#include "app/desktop/screenshot.h"
#include "app/desktop/sdl_input.h"
#include "app/desktop/suspension.h"
#include "app/desktop/ui_renderer.h"
#include "app/desktop/world_target.h"
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/render_quality.h"
#include "platform/resources.h"
#include "platform/vehicle.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace carpark::desktop {

namespace {

/// SDL and its window and GL context, released in reverse order.
struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool sdlStarted = false;
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() {
        if (context) {
            SDL_GL_DeleteContext(context);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        if (sdlStarted) {
            SDL_Quit();
        }
    }
};

SDL_Window* createWindow(const DesktopOptions& options) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Smoothing comes from an off-screen target (WorldTarget): a multisampled window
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
/// GlPreload's, which loads libraries and reads no environment until told (environmentSettled).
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

bool isSoftwareRenderer() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = renderer ? renderer : "";
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

/// One run of the window: what lives from start-up to the last frame, in the order it is made
/// (and so released in reverse: the drawing before its GL context, the context before SDL).
class Session {
  public:
    Session(platform::Engine& engine, const DesktopOptions& options)
        : m_engine(engine), m_options(options), m_capture(!options.screenshot.empty()),
          m_captureFrames(options.frames > 0 ? options.frames : 1) {}

    /// SDL, the window and its GL context, the drawing and the held sound. False with the
    /// reason logged.
    bool initialise();
    /// Frames until the game quits, the window closes, or a capture or frame count is done.
    /// Returns the exit code.
    int run();

  private:
    /// Reads the events of the frame into the input; false once the player closed the window.
    bool pumpEvents();
    /// Runs the engine for one frame and draws it; false once the game asked to quit.
    bool frame(int width, int height);
    /// Draws what the engine's state shows (world, then UI, then the overlay).
    void draw(int width, int height);
    /// Saves the picture of a capture run; false when it could not be written.
    bool capture(int width, int height);
    /// What the first frame on screen unlocks: sound, controllers, the world's programs.
    bool afterFirstFrame();
    void drawOverlay(int width, int height);

    platform::Engine& m_engine;
    const DesktopOptions& m_options;
    const bool m_capture;
    const int m_captureFrames;
    Window m_window;
    std::optional<Assets> m_assets;
    std::optional<SceneRenderer> m_world;
    std::optional<UiRenderer> m_ui;
    WorldTarget m_target;
    std::shared_ptr<DeferredAudio> m_held;
    std::shared_ptr<MixerAudio> m_mixer;
    std::optional<SdlInput> m_input;
    std::optional<Suspension> m_suspension;
    FrameScene m_frame;
    FrameStats m_stats;
    bool m_overlay = false;
    char m_overlayText[96] = {};
    Uint64 m_last = 0, m_loopStart = 0;
    double m_ticks = 1;
    int m_framesDrawn = 0;
    bool m_running = true;
    int m_width = 0, m_height = 0;
};

bool Session::initialise() {
    // Touch screens send finger events; SDL's imitations would double every touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    int started = 0;
    {
        EmptyComposeTable compose;
        started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    if (started != 0) {
        platform::Log::error(std::string("window: SDL could not start: ") + SDL_GetError());
        return false;
    }
    m_window.sdlStarted = true;
    if (m_options.preload) {
        m_options.preload->environmentSettled();
    }
    // With no display SDL falls back to drivers that show nothing; a game nobody can see would
    // run for ever and hold the store.
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") {
        platform::Log::error(std::string("window: no display to open a window on (video driver '") +
                             (driver ? driver : "none") +
                             "'); set DISPLAY or WAYLAND_DISPLAY, or run with --headless");
        return false;
    }
    // The window is made at the size asked for; a full screen one covers the desktop.
    int expectedWidth = m_options.width > 0 ? m_options.width : 1280;
    int expectedHeight = m_options.height > 0 ? m_options.height : 720;
    SDL_DisplayMode desktopMode;
    if (m_options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktopMode) == 0) {
        expectedWidth = desktopMode.w;
        expectedHeight = desktopMode.h;
    }
    FontPrebake prebake(platform::Resources::contentRoot(),
                        atlasesOfActiveTexts(expectedWidth, expectedHeight), m_options.preload);
    m_window.window = createWindow(m_options);
    if (!m_window.window) {
        platform::Log::error(std::string("window: cannot be created: ") + SDL_GetError());
        return false;
    }
    m_window.context = SDL_GL_CreateContext(m_window.window);
    if (!m_window.context) {
        platform::Log::error(std::string("window: no OpenGL 3.3 core context: ") + SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(m_window.window, m_window.context);
    SDL_GL_SetSwapInterval(m_capture ? 0 : 1);

    // A quality asked for on the command line wins; else one a setting chose; else what suits
    // this renderer.
    platform::RenderQuality base = platform::RenderQuality::defaults(isSoftwareRenderer());
    if (!m_options.quality.empty()) {
        std::string error;
        platform::RenderQuality asked;
        if (!platform::RenderQuality::parse(m_options.quality, base, asked, error)) {
            platform::Log::error(error);
            return false;
        }
        platform::setRenderQuality(asked);
    } else if (!platform::renderQuality()) {
        platform::setRenderQuality(base);
    }

    m_assets.emplace(platform::Resources::contentRoot());
    m_world.emplace(*m_assets);
    m_ui.emplace(*m_assets);
    std::string error;
    if (!m_world->init(error) || !m_ui->init(error)) {
        platform::Log::error("drawing: " + error);
        return false;
    }
    if (m_options.preload) {
        m_options.preload->windowCompiled();
    }
    m_assets->adopt(prebake.take());
    if (m_options.sound) {
        m_held = std::make_shared<DeferredAudio>();
        platform::Audio::setBackend(m_held);
    }
    m_input.emplace();
    m_suspension.emplace([this] { m_input->releaseAll(); });
    m_ticks = static_cast<double>(SDL_GetPerformanceFrequency());
    m_last = m_loopStart = SDL_GetPerformanceCounter();
    return true;
}

bool Session::pumpEvents() {
    // Sizes first: the events below are mapped to pixels with them.
    int ww = 0, wh = 0;
    SDL_GetWindowSize(m_window.window, &ww, &wh);
    SDL_GL_GetDrawableSize(m_window.window, &m_width, &m_height);
    m_input->setScreen(ww, wh, m_width, m_height);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            return false;
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F3 && !e.key.repeat) {
            // The frame-time overlay is the front end's own: the game never sees the key.
            m_overlay = !m_overlay;
            continue;
        }
        if (e.type == SDL_WINDOWEVENT && !m_capture) {
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                m_suspension->suspend();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                m_suspension->resume();
                m_last = SDL_GetPerformanceCounter(); // the pause is not a long frame
                break;
            default:
                break;
            }
        } else {
            m_input->handle(e);
        }
    }
    return true;
}

bool Session::frame(int width, int height) {
    m_stats.beginFrame();
    Uint64 now = SDL_GetPerformanceCounter();
    float dt =
        m_capture ? 1.0f / 60.0f : static_cast<float>(static_cast<double>(now - m_last) / m_ticks);
    m_last = now;
    m_input->update(dt);
    m_engine.runFrame(dt);
    if (m_engine.quitRequested()) {
        return false;
    }
    gatherScene(m_frame);
    if (m_mixer) {
        // Behind a full-screen advert the game is paused, and its engine quiet.
        platform::CarController* car = platform::Adverts::showing() ? nullptr : m_frame.playerCar;
        m_mixer->setEngine(car != nullptr, car ? car->forwardSpeedKmh() : 0.0f,
                           car ? car->lastInput().throttle : 0.0f);
    }
    draw(width, height);
    ++m_framesDrawn;
    if (DesktopStats* stats = m_options.stats) {
        stats->frames = m_framesDrawn;
        stats->drawCalls = m_world->drawCalls();
        stats->textLayouts = m_ui->textLayouts();
        // Each frame must finish, or a capture would time only the queueing of commands.
        if (m_capture) {
            glFinish();
        }
        stats->seconds = static_cast<double>(SDL_GetPerformanceCounter() - m_loopStart) / m_ticks;
    }
    return true;
}

void Session::draw(int width, int height) {
    const platform::RenderQuality& quality = *platform::renderQuality();
    m_world->shadowSize = std::max(0, quality.shadowMapSize);
    m_world->softShadows = quality.softShadows;
    // Behind a UI that covers the whole window (the splash, full-screen menus) the world could
    // not show: it is not drawn.
    if (uiCoversWindow(width, height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_world->drawCovered(width, height);
    } else {
        int w = width, h = height;
        m_target.begin(quality, width, height, w, h);
        m_world->draw(m_frame, w, h);
        // A rear-view inset is part of the world's picture: smoothed and scaled with it.
        if (const platform::Camera* inset = platform::Camera::mainInset()) {
            m_world->drawInset(*inset, w, h);
        }
        m_target.end();
    }
    // The UI goes straight to the window, after the world's smoothing: its shader smooths its
    // own corners and glyph edges.
    m_ui->draw(width, height);
    if (m_overlay) {
        drawOverlay(width, height);
    }
}

void Session::drawOverlay(int width, int height) {
    if (m_stats.takeRecentChanged() || m_overlayText[0] == '\0') {
        std::snprintf(m_overlayText, sizeof m_overlayText, "%.0f fps  %.1f ms  CPU %.1f ms",
                      m_stats.recentFps(), m_stats.recentFrameMs(), m_stats.recentCpuMs());
    }
    float scale = static_cast<float>(height) / 720.0f;
    platform::Rect box{static_cast<float>(width) * 0.5f - 170 * scale,
                       static_cast<float>(height) - 100 * scale, 340 * scale, 30 * scale};
    m_ui->beginOverlay(width, height);
    m_ui->drawRect(box, {0, 0, 0, 0.6f}, 6 * scale);
    m_ui->drawText(box, m_overlayText, "DejaVuSansMono", 18 * scale, platform::Color::white(),
                   platform::TextAlign::MiddleCenter);
    m_ui->endOverlay();
}

bool Session::capture(int width, int height) {
    std::string error;
    if (!saveFramebuffer(m_options.screenshot, width, height, error)) {
        platform::Log::error("screenshot: " + error);
        return false;
    }
    platform::Log::info("screenshot: " + m_options.screenshot);
    return true;
}

bool Session::afterFirstFrame() {
    m_mixer = startAfterFirstFrame(m_options, m_held.get());
    m_held.reset();
    // The world's programs are built now, while the first frame shows, unless that frame
    // already needed them.
    std::string error;
    if (!m_world->prepareWorld(error)) {
        platform::Log::error("drawing: " + error);
        return false;
    }
    return true;
}

int Session::run() {
    const bool probe = startupProbe();
    int exitCode = 0;
    bool captured = false;
    while (pumpEvents()) {
        if (m_suspension->suspended()) {
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        if (m_width <= 0 || m_height <= 0) {
            // Hidden without a minimise event (some window managers): nothing to draw.
            SDL_WaitEventTimeout(nullptr, 50);
            continue;
        }
        if (!frame(m_width, m_height)) {
            break;
        }
        if (m_capture && m_framesDrawn >= m_captureFrames) {
            exitCode = capture(m_width, m_height) ? 0 : 1;
            captured = true;
            break;
        }
        SDL_GL_SwapWindow(m_window.window);
        if (m_framesDrawn == 1) {
            if (probe) {
                glFinish();
                reportFirstFrame();
                break;
            }
            if (!afterFirstFrame()) {
                exitCode = 1;
                break;
            }
        }
        if (!m_capture && m_options.frames > 0 && m_framesDrawn >= m_options.frames) {
            break;
        }
    }
    if (m_capture && !captured && exitCode == 0) {
        platform::Log::error("screenshot: the game ended after " + std::to_string(m_framesDrawn) +
                             " of " + std::to_string(m_captureFrames) + " frames; nothing saved");
        exitCode = 1;
    }
    if (m_options.printStats) {
        std::fputs(m_stats.report().c_str(), stdout);
        std::fflush(stdout);
    }
    if (m_mixer || m_held) {
        platform::Audio::setBackend(nullptr);
    }
    return exitCode;
}

} // namespace

int runDesktop(platform::Engine& engine, const DesktopOptions& options) {
    // The session is large (frame-time histograms): it lives on the heap.
    auto session = std::make_unique<Session>(engine, options);
    if (!session->initialise()) {
        return 1;
    }
    return session->run();
}

} // namespace carpark::desktop
