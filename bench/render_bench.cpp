// Drawing speed of a level-sized scene at 1280x720, against an empty clear-and-swap loop in the
// same run. Needs a display; under Mesa's software renderer:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/render_bench [CONTENT_DIR]
// Its HUD has a speed read-out that changes every frame and a clock every second.
// Each measurement runs the window twice with different frame counts and takes the difference,
// so window creation, shader compiling and the final picture do not count.
// With RENDER_BENCH_TRACE set, the long runs' allocations pass allocs::traced (for gdb).
// Allocations are told apart by who asked: any frame of the GL driver, LLVM or the window system
// (SDL, X) among the nearest on the stack makes it theirs; the rest are the game's, the
// engine's and the front end's.
#include "alloc_counter.h"
#include "app/desktop/desktop.h"
#include "app/game.h"
#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "platform/ui.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::atomic<long> g_driverAllocations{0};
thread_local bool t_inObserver = false;

bool isDriverOrWindowSystem(const char* file) {
    for (const char* lib : {"libGL", "libGLX", "libEGL", "libgallium", "libLLVM", "libglapi",
                            "mesa", "_dri.so", "libepoxy", "libSDL2", "libX", "libxcb",
                            "libxshmfence", "libdrm", "libexpat", "libz.so", "libdbus"}) {
        if (std::strstr(file, lib)) {
            return true;
        }
    }
    return false;
}

void observeAllocation(std::size_t) {
    if (t_inObserver) {
        return; // the unwinder's own allocation, counted with the one it serves
    }
    t_inObserver = true;
    void* frames[16];
    int n = backtrace(frames, 16);
    // _dl_find_object only finds the library; dladdr's symbol search made a run take minutes.
    bool driver = false;
    for (int i = 0; i < n && !driver; ++i) {
        dl_find_object found{};
        driver = _dl_find_object(frames[i], &found) == 0 && found.dlfo_link_map &&
                 found.dlfo_link_map->l_name && isDriverOrWindowSystem(found.dlfo_link_map->l_name);
    }
    if (driver) {
        g_driverAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    t_inObserver = false;
}

std::string vec(float x, float y, float z) {
    return "[" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "]";
}

std::string object(const std::string& name, const std::string& mesh, const std::string& material,
                   float x, float y, float z, float sx, float sy, float sz, float yaw = 0) {
    return R"({"name":")" + name + R"(","position":)" + vec(x, y, z) + R"(,"rotation":)" +
           vec(0, yaw, 0) + R"(,"scale":)" + vec(sx, sy, sz) +
           R"(,"components":[{"type":"Renderer","mesh":")" + mesh + R"(","material":")" + material +
           R"("}]})";
}

/// The player's car creeping up to a wall with the parking aids on: the sensors casting their
/// rays, showing the front row and beeping, and (withInset) a rear-view inset drawn over the
/// main view.
std::vector<std::string> parkingAids(bool withInset) {
    std::vector<std::string> objects = {
        R"({"name":"Floor","position":[0,-0.5,0],"components":[{"type":"BoxCollider","size":[200,1,200]}]})",
        R"({"name":"Player","position":[0,0.7,-4],"components":[{"type":"RigidBody","mass":1200,"centerOfMass":[0,-0.3,0]},{"type":"BoxCollider","size":[1.8,1.2,4],"center":[0,0.2,0]},{"type":"CarController","wheelObjects":["./FL","./FR","./RL","./RR"]}],"children":[{"name":"FL"},{"name":"FR"},{"name":"RL"},{"name":"RR"}]})",
        R"({"name":"Obstacle","position":[0,1,-0.75],"components":[{"type":"BoxCollider","size":[6,2,0.5]}]})",
        R"({"name":"AidsHud","components":[{"type":"Canvas"},{"type":"ParkingSensors","activeWith":"/AidsHud","frontRow":"/AidsHud/Front","rearRow":"/AidsHud/Rear","frontBar":"/AidsHud/Front/Bar","rearBar":"/AidsHud/Rear/Bar","BeepSFX":"sensor_beep","ToneSFX":"sensor_tone"},{"type":"AudioSource"}],"children":[{"name":"Front","active":false,"components":[{"type":"UiRect","anchorMin":[1,0],"anchorMax":[1,0],"anchoredPosition":[-150,415],"sizeDelta":[260,30]},{"type":"Image","color":[0,0,0,0.8]}],"children":[{"name":"Bar","components":[{"type":"UiRect","sizeDelta":[176,14]},{"type":"Image","fillAmount":0}]}]},{"name":"Rear","active":false,"components":[{"type":"UiRect"},{"type":"Image"}],"children":[{"name":"Bar","components":[{"type":"UiRect"},{"type":"Image"}]}]}]})",
    };
    if (withInset) {
        // Where the levels put it: 236 x 137 at the bottom left of the 1280 x 720 canvas.
        objects.push_back(
            R"({"name":"RearCamera","position":[0,1.4,-6],"rotation":[20,180,0],"components":[{"type":"Camera","inset":true,"fieldOfView":80,"farClip":150,"insetPosition":[0.0156,0.408],"insetSize":[0.184,0.19]}]})");
    }
    return objects;
}

/// A car park of about the size of a level: asphalt, painted bays, kerbs, cones, barriers,
/// gates, coins, parked cars with wheels and lights, walls and lamps, and a HUD; and extra
/// objects.
std::string levelScene(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> objects = extra;
    objects.push_back(
        R"({"name":"Camera","position":[0,5,-14],"rotation":[16,0,0],"components":[{"type":"Camera"}]})");
    objects.push_back(R"({"name":"Sun","rotation":[50,35,0],"components":[{"type":"Light"}]})");
    objects.push_back(object("Ground", "Plane", "Asphalt", 0, 0, 0, 200, 1, 200));
    int n = 0;
    auto id = [&](const char* base) { return std::string(base) + std::to_string(n++); };
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; i < 12; ++i) {
            float x = -33 + static_cast<float>(i) * 6;
            float z = 10 + static_cast<float>(row) * 18;
            objects.push_back(object(id("Bay"), "Plane", "Bay", x, 0.01f, z, 2.8f, 1, 5));
            objects.push_back(object(id("Line"), "Box", "Line", x + 3, 0.02f, z, 0.15f, 0.02f, 5));
            objects.push_back(
                object(id("Kerb"), "Box", "Kerb", x, 0.1f, z + 2.8f, 2.8f, 0.2f, 0.4f));
        }
    }
    for (int i = 0; i < 60; ++i) {
        float x = -30 + static_cast<float>(i % 20) * 3;
        float z = 2 + static_cast<float>(i / 20) * 18;
        objects.push_back(object(id("Cone"), "Cone", "Cone", x, 0.35f, z, 0.45f, 0.7f, 0.45f));
    }
    for (int i = 0; i < 20; ++i) {
        objects.push_back(object(id("Barrier"), "Box", "Stripes", -40 + static_cast<float>(i) * 4,
                                 0.5f, 80, 3.6f, 1, 0.4f));
    }
    for (int g = 0; g < 8; ++g) {
        float z = 5 + static_cast<float>(g) * 9;
        float x = (g % 2 ? 12.0f : -12.0f);
        objects.push_back(
            object(id("GatePost"), "Cylinder", "Post", x - 3, 1.5f, z, 0.3f, 3, 0.3f));
        objects.push_back(
            object(id("GatePost"), "Cylinder", "Post", x + 3, 1.5f, z, 0.3f, 3, 0.3f));
        objects.push_back(object(id("GateBar"), "Box", "Stripes", x, 3, z, 6, 0.3f, 0.3f));
        objects.push_back(object(id("GateMarker"), "Box", "Marker", x, 1.5f, z, 6, 3, 0.1f));
    }
    for (int i = 0; i < 20; ++i) {
        float x = -20 + static_cast<float>(i % 10) * 4;
        float z = 8 + static_cast<float>(i / 10) * 30;
        objects.push_back(object(id("Coin"), "Cylinder", "Coin", x, 1, z, 0.8f, 0.1f, 0.8f,
                                 static_cast<float>(i) * 20));
    }
    for (int c = 0; c < 8; ++c) {
        float x = -33 + static_cast<float>(c) * 6;
        float z = 10 + static_cast<float>(c % 2) * 36;
        std::string car =
            R"({"name":")" + id("Car") + R"(","position":)" + vec(x, 0, z) + R"(,"children":[)";
        car += object("Body", "Box", "Paint", 0, 0.6f, 0, 1.8f, 0.6f, 4) + ",";
        car += object("Cabin", "Box", "Paint", 0, 1.1f, -0.2f, 1.5f, 0.5f, 2) + ",";
        car += object("BrakeL", "Box", "Brake", -0.65f, 0.7f, -2.01f, 0.3f, 0.15f, 0.05f) + ",";
        car += object("BrakeR", "Box", "Brake", 0.65f, 0.7f, -2.01f, 0.3f, 0.15f, 0.05f) + ",";
        car += object("HeadL", "Box", "Head", -0.65f, 0.7f, 2.01f, 0.3f, 0.15f, 0.05f) + ",";
        car += object("HeadR", "Box", "Head", 0.65f, 0.7f, 2.01f, 0.3f, 0.15f, 0.05f) + ",";
        for (int w = 0; w < 4; ++w) {
            car += object("Wheel", "Wheel", "Rim", w % 2 ? 0.95f : -0.95f, 0.34f,
                          w < 2 ? 1.3f : -1.3f, 0.25f, 0.68f, 0.68f);
            car += w < 3 ? "," : "";
        }
        objects.push_back(car + "]}");
    }
    for (int i = 0; i < 24; ++i) {
        float side = i % 2 ? 1.0f : -1.0f;
        objects.push_back(object(id("Wall"), "Box", "Concrete", side * 45, 1.5f,
                                 -10 + static_cast<float>(i / 2) * 8, 1, 3, 8));
        objects.push_back(object(id("Lamp"), "Cylinder", "Post", side * 42, 3,
                                 -10 + static_cast<float>(i / 2) * 8, 0.2f, 6, 0.2f));
        objects.push_back(object(id("LampHead"), "Sphere", "Head", side * 42, 6.2f,
                                 -10 + static_cast<float>(i / 2) * 8, 0.6f, 0.6f, 0.6f));
    }
    std::string hud = R"({"name":"Hud","components":[{"type":"Canvas"}],"children":[)";
    for (int i = 0; i < 8; ++i) {
        std::string pos =
            "[" + std::to_string(20 + (i % 4) * 300) + "," + std::to_string(i < 4 ? 640 : 20) + "]";
        hud +=
            R"({"name":"Box)" + std::to_string(i) +
            R"(","components":[{"type":"UiRect","anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"anchoredPosition":)" +
            pos +
            R"(,"sizeDelta":[260,60]},{"type":"Image","color":[0,0,0,0.5],"cornerRadius":12}],"children":[{"name":")" +
            (i == 0   ? "Speed"
             : i == 1 ? "Clock"
                      : "Text") +
            R"(","components":[{"type":"Text","text":"Coins 1250","fontSize":30}]}]})";
        hud += i < 7 ? "," : "";
    }
    objects.push_back(hud + "]}");

    std::string scene = R"({"name":"Bench","materials":{
      "Asphalt":{"color":[0.32,0.32,0.34],"texture":"asphalt"},
      "Bay":{"color":[1,1,1],"texture":"bay"},
      "Line":{"color":[0.95,0.95,0.95]},
      "Kerb":{"color":[1,1,1],"texture":"kerb"},
      "Cone":{"color":[1,0.45,0.05]},
      "Stripes":{"color":[1,1,1],"texture":"stripes"},
      "Post":{"color":[0.7,0.7,0.72]},
      "Marker":{"color":[0.2,1,0.3,0.35],"emission":0.6},
      "Coin":{"color":[1,0.8,0.1],"emission":0.3},
      "Paint":{"color":[0.85,0.1,0.1]},
      "Rim":{"color":[0.8,0.8,0.85]},
      "Brake":{"color":[0.4,0,0],"emission":1,"colors":{"_ReflectColor":[1,0.05,0.05]}},
      "Head":{"color":[1,1,0.85],"emission":1},
      "Concrete":{"color":[0.8,0.8,0.8],"texture":"concrete"}},
      "objects":[)";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        scene += objects[i] + (i + 1 < objects.size() ? "," : "");
    }
    return scene + "]}";
}

/// A HUD as in play: a speed read-out that changes every frame and a clock every half second.
/// Both runs end on the same texts (their lengths differ by 300 frames), so that the final
/// picture, whose encoding allocates by its content, costs both runs the same.
class ChangingTexts : public platform::Component {
  public:
    void restart() { m_frames = 0; }
    void onFrame() override {
        ++m_frames;
        set("Speed", "%d km/h", m_frames % 100);
        set("Clock", "00:%02d", (m_frames / 30) % 10);
    }

  private:
    static void set(const char* object, const char* format, int value) {
        if (platform::SceneObject* o = platform::SceneObject::find(object)) {
            if (auto* text = o->getComponent<platform::Text>()) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, format, value);
                text->text.assign(buffer);
            }
        }
    }
    int m_frames = 0;
};

struct Result {
    double fps;
    int drawCalls;
    double allocationsPerFrame; // heap allocations of a drawn frame, engine frame included
    double driverPerFrame;      // of which the GL driver's and the window system's
};

/// Frames per second of the window showing the scene, over many frames after a warm-up. A
/// scene whose first frames build things (a car's vehicle, its first sounds) plays warmFrames
/// in a window of their own first, so that the two counted runs start alike.
Result measure(platform::Engine& engine, const std::string& sceneText, int warmFrames = 0) {
    std::vector<std::string> errors;
    auto scene = platform::SceneLoader::loadText(sceneText, "bench", errors);
    if (!scene) {
        std::fprintf(stderr, "render_bench: scene: %s\n",
                     errors.empty() ? "?" : errors.front().c_str());
        std::exit(1);
    }
    engine.activateScene(std::move(scene));
    ChangingTexts* changing = nullptr;
    if (platform::SceneObject* hud = platform::SceneObject::find("Hud")) {
        changing = &hud->addComponent<ChangingTexts>();
    }
    carpark::desktop::DesktopOptions options;
    options.sound = false;
    if (const char* w = std::getenv("BENCH_WIDTH")) {
        options.width = std::atoi(w);
        options.height = options.width * 9 / 16;
    }
    if (const char* quality = std::getenv("BENCH_QUALITY")) {
        options.quality = quality;
    }
    options.screenshot = (std::filesystem::temp_directory_path() / "render_bench.png").string();
    // Two runs of different lengths: their difference leaves out the first frames, which
    // compile shaders and upload textures.
    if (warmFrames > 0) {
        options.frames = warmFrames;
        if (carpark::desktop::runDesktop(engine, options) != 0) {
            std::fprintf(stderr, "render_bench: the window could not run\n");
            std::exit(1);
        }
    }
    carpark::desktop::DesktopStats shortRun, longRun;
    long allocations[2] = {0, 0}, driver[2] = {0, 0};
    const int few = 30, many = 330;
    for (auto [frames, stats] : {std::pair{few, &shortRun}, std::pair{many, &longRun}}) {
        options.frames = frames;
        options.stats = stats;
        if (changing) {
            changing->restart();
        }
        long before = allocs::count(), driverBefore = g_driverAllocations.load();
        allocs::g_trace = stats == &longRun && std::getenv("RENDER_BENCH_TRACE") != nullptr;
        if (carpark::desktop::runDesktop(engine, options) != 0) {
            std::fprintf(stderr, "render_bench: the window could not run\n");
            std::exit(1);
        }
        allocations[stats == &longRun ? 1 : 0] = allocs::count() - before;
        driver[stats == &longRun ? 1 : 0] = g_driverAllocations.load() - driverBefore;
    }
    double seconds = std::max(longRun.seconds - shortRun.seconds, 1e-6);
    return {(many - few) / seconds, longRun.drawCalls,
            static_cast<double>(allocations[1] - allocations[0]) / (many - few),
            static_cast<double>(driver[1] - driver[0]) / (many - few)};
}

} // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("CARPARK_CONTENT");
    std::filesystem::path content = argc > 1 ? argv[1] : env ? env : "content";
    platform::Resources::setContentRoot(content);
    carpark::app::registerAllTypes();
    auto engine = carpark::app::makeEngine(1);

    // The unwinder loads its library on first use: before anything is counted.
    void* warm[4];
    backtrace(warm, 4);
    allocs::g_observer = observeAllocation;
    std::string level = levelScene();
    Result empty = measure(*engine, R"({"name":"Empty","objects":[]})");
    Result full = measure(*engine, level);
    std::printf("empty clear-and-swap:   %8.1f fps\n", empty.fps);
    std::printf("level scene (1280x720): %8.1f fps  (%.3f of empty, %d draw calls)\n", full.fps,
                full.fps / empty.fps, full.drawCalls);
    // The difference of two runs: what one more drawn frame costs once the scene is warm.
    std::printf("heap allocations per drawn frame: game, engine and front end %.2f; GL driver and "
                "window system %.2f (empty scene %.2f and %.2f)\n",
                full.allocationsPerFrame - full.driverPerFrame, full.driverPerFrame,
                empty.allocationsPerFrame - empty.driverPerFrame, empty.driverPerFrame);
    std::printf("target 60 fps: %s\n", full.fps >= 60 ? "met" : "NOT met");
    for (bool inset : {false, true}) {
        Result aids = measure(*engine, levelScene(parkingAids(inset)), 60);
        std::printf("with the parking aids%s: %8.1f fps  (%.3f of the level scene, %d draw "
                    "calls); heap allocations per drawn frame: game, engine and front end %.2f; "
                    "GL driver and window system %.2f\n",
                    inset ? " and the rear-view inset" : "", aids.fps, aids.fps / full.fps,
                    aids.drawCalls, aids.allocationsPerFrame - aids.driverPerFrame,
                    aids.driverPerFrame);
    }
    return 0;
}
