/*
 * Builds and tears down the surroundings a test runs in. A world points resources at the content
 * folder, registers the types, resets input and opens a store in its own scratch folder, and only
 * then creates the engine. Log sink, input, content root and store are reached through static
 * calls, so they are shared by the whole process rather than held per world. Teardown therefore
 * has to undo them in reverse order.
 */
#include "test_world.h"

#include "app/game.h"
#include "platform/input.h"
#include "platform/pref_store.h"
#include "platform/resources.h"
#include "platform/scene_loader.h"
#include "platform/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace testsupport {

LogRecorder::LogRecorder() {
    // The sink captures this, so recorders must be destroyed in reverse order of creation;
    // otherwise a later restore would reinstall a sink pointing at a dead recorder.
    m_previous = platform::Log::setSink([this](platform::LogLevel level, std::string_view m) {
        lines.emplace_back(level, std::string(m));
    });
}

LogRecorder::~LogRecorder() {
    platform::Log::setSink(std::move(m_previous));
}

bool LogRecorder::contains(std::string_view fragment) const {
    for (const auto& [level, text] : lines) {
        if (text.find(fragment) != std::string::npos) {
            return true;
        }
    }
    return false;
}

int LogRecorder::errorCount() const {
    int n = 0;
    for (const auto& [level, text] : lines) {
        n += level == platform::LogLevel::Error ? 1 : 0;
    }
    return n;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, the counter separates folders
    // within one: process 4242 gets 4242-0, then 4242-1.
    m_path = std::filesystem::temp_directory_path() /
             ("carpark-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a killed run may have left a folder of this name.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
    // Private whatever the umask: the preference store refuses a folder others may write to.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string carOnGroundJson(std::string_view carChildren) {
    // The children array is left open after RR so that carChildren can be spliced in before the
    // closing brackets.
    std::string json = R"(
  {"name":"Ground","position":[0,-0.5,0],"components":[{"type":"BoxCollider","size":[200,1,200]}]},
  {"name":"Car","layer":8,"position":[0,0.7,0],"components":[
     {"type":"RigidBody","mass":1200,"centerOfMass":[0,-0.3,0]},
     {"type":"BoxCollider","size":[1.8,1.2,4.0],"center":[0,0.2,0]},
     {"type":"CarController","wheelObjects":["./FL","./FR","./RL","./RR"]}],
   "children":[{"name":"FL"},{"name":"FR"},{"name":"RL"},{"name":"RR"})";
    json += carChildren;
    json += "]}";
    return json;
}

std::filesystem::path contentRoot() {
    if (const char* env = std::getenv("CARPARK_CONTENT"); env && *env) {
        return env;
    }
    return std::filesystem::path(CARPARK_SOURCE_DIR) / "content";
}

TestWorld::TestWorld(bool standardSystems) {
    platform::Resources::setContentRoot(contentRoot());
    carpark::app::registerAllTypes();
    platform::Input::reset();
    platform::PrefStore::open(m_dir.path() / "prefs.db");
    m_engine =
        standardSystems ? carpark::app::makeEngine(12345) : std::make_unique<platform::Engine>();
}

TestWorld::~TestWorld() {
    // The engine goes while the store is still open; m_dir, a member, deletes the folder only
    // after this body has closed the file.
    m_engine.reset();
    platform::PrefStore::close();
}

void TestWorld::stepFrames(int n) {
    m_engine->runFrames(n);
}

void TestWorld::runFor(double seconds) {
    m_engine->runFor(seconds);
}

platform::Scene& TestWorld::loadSceneText(const std::string& json) {
    std::vector<std::string> errors;
    std::unique_ptr<platform::Scene> scene =
        platform::SceneLoader::loadText(json, "test.json", errors);
    for (const std::string& e : errors) {
        ADD_FAILURE() << e;
    }
    // The caller needs a valid reference even after a failed load, so it gets a new scene.
    if (!scene) {
        return m_engine->newScene("Broken");
    }
    m_engine->activateScene(std::move(scene));
    return m_engine->activeScene();
}

void TestWorld::reopenStore() {
    platform::PrefStore::close();
    platform::PrefStore::open(m_dir.path() / "prefs.db");
}

} // namespace testsupport
