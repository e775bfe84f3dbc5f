#include "app/desktop/desktop.h"

#include "app/desktop/assets.h"
#include "app/desktop/mixer_audio.h"
#include "app/desktop/scene_renderer.h"
#include "app/desktop/screenshot.h"
#include "app/desktop/sdl_input.h"
#include "app/desktop/suspension.h"
#include "app/desktop/ui_renderer.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/vehicle.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>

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

SDL_Window* createWindow(const DesktopOptions& options, bool multisample) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    return SDL_CreateWindow("Car Park", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            options.width > 0 ? options.width : 1280,
                            options.height > 0 ? options.height : 720, flags);
}

} // namespace

int runDesktop(platform::Engine& engine, const DesktopOptions& options) {
    const bool capture = !options.screenshot.empty();
    // Touch screens send finger events; SDL's imitations would double every touch.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    Window win;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        platform::Log::error(std::string("window: SDL could not start: ") + SDL_GetError());
        return 1;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        platform::Log::warning(std::string("controllers unavailable: ") + SDL_GetError());
    }
    bool audioOk = options.sound && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (options.sound && !audioOk) {
        platform::Log::warning(std::string("audio unavailable: ") + SDL_GetError());
    }

    // Multisampling is a luxury: software renderers pay for it, so captures go without.
    win.window = createWindow(options, !capture);
    if (!win.window && !capture) {
        win.window = createWindow(options, false);
    }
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
        std::shared_ptr<MixerAudio> mixer;
        if (audioOk) {
            mixer = std::make_shared<MixerAudio>(platform::Resources::contentRoot() / "sounds");
            if (mixer->isOpen()) {
                // Installing hands the backend the game's pause state and master volume.
                platform::Audio::setBackend(mixer);
            } else {
                mixer.reset();
            }
        }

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
                platform::CarController* car = frame.playerCar;
                mixer->setEngine(car != nullptr, car ? car->forwardSpeedKmh() : 0.0f,
                                 car ? car->lastInput().throttle : 0.0f);
            }
            world.draw(frame, dw, dh);
            ui.draw(dw, dh);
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
        }
        if (capture && !captured) {
            platform::Log::error("screenshot: the game ended after " + std::to_string(framesDrawn) +
                                 " of " + std::to_string(captureFrames) + " frames; nothing saved");
            exitCode = 1;
        }
        if (mixer) {
            platform::Audio::setBackend(nullptr);
        }
    }
    return exitCode;
}

} // namespace carpark::desktop
