/*
 * Finds objects and sections inside a loaded scene, reads the state of a load in progress, and
 * keeps the process-wide build list that maps scene names to indexes. Loading here only records a
 * request: load leaves an index in the engine's pendingLoad, and loadAsync hands the engine a
 * state that the returned AsyncLoad also holds. The overloads taking a name turn it into an index
 * first, so loadBuildList has to succeed before a scene can be requested.
 */
#include "platform/scene.h"

#include "platform/detail/engine_impl.h"
#include "platform/detail/json_value.h"
#include "platform/detail/scene_builder.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <algorithm>

namespace platform {

// Members are destroyed in reverse order of declaration, so m_sections would be gone before
// m_roots. Clearing the roots here destroys the objects while the rest of the scene they point to
// still exists.
Scene::~Scene() {
    m_roots.clear();
}

SceneObject* Scene::findRoot(std::string_view name) const {
    for (auto& r : m_roots) {
        if (r->name() == name) {
            return r.get();
        }
    }
    return nullptr;
}

// Leading slashes are dropped, the first segment picks the root and the root searches for the
// rest: "/A/B/C" finds root A, then asks it for "B/C". Where roots share a name, findRoot gives
// the first.
SceneObject* Scene::findPath(std::string_view path) const {
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    // Without a slash this is npos, and substr(0, npos) is then the whole path.
    std::size_t slash = path.find('/');
    SceneObject* root = findRoot(path.substr(0, slash));
    if (!root || slash == std::string_view::npos) {
        return root;
    }
    return root->findPath(path.substr(slash + 1));
}

const Value* Scene::section(std::string_view name) const {
    for (const auto& [k, v] : m_sections) {
        if (k == name) {
            return &v;
        }
    }
    return nullptr;
}

// A handle without a state reads as no progress, not done and not allowed to activate, and setting
// its gate does nothing.
float AsyncLoad::progress() const {
    return m_state ? m_state->progress : 0.0f;
}
bool AsyncLoad::isDone() const {
    return m_state && m_state->done;
}
bool AsyncLoad::allowActivation() const {
    return m_state && m_state->allowActivation;
}
void AsyncLoad::setAllowActivation(bool allow) {
    if (m_state) {
        m_state->allowActivation = allow;
    }
}

namespace {
std::vector<BuildEntry>& buildEntries() {
    static std::vector<BuildEntry> entries;
    return entries;
}
int& startEntry() {
    static int start = 0;
    return start;
}
} // namespace

// Works on local variables until the whole file has been checked, so a bad file leaves the
// previous list and start index as they were.
bool Scenes::loadBuildList(const std::filesystem::path& file) {
    std::string name = file.generic_string();
    std::string text, why;
    if (!Resources::readFile(file.is_absolute() ? file : Resources::resolve(name), text, why)) {
        Log::error(name + ": the build list " + why);
        return false;
    }
    nlohmann::json doc;
    std::string err;
    if (!detail::parseJson(text, doc, err)) {
        Log::error(name + ": " + err);
        return false;
    }
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array() ||
        doc["scenes"].empty()) {
        Log::error(name + ": a build list needs a non-empty \"scenes\" array");
        return false;
    }
    std::vector<BuildEntry> entries;
    for (std::size_t i = 0; i < doc["scenes"].size(); ++i) {
        const auto& e = doc["scenes"][i];
        std::string where = name + ": scenes[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() ||
            !e.contains("file") || !e["file"].is_string()) {
            Log::error(where + ": needs a \"name\" and a \"file\" text");
            return false;
        }
        std::string sceneFile = e["file"].get<std::string>();
        // The path is only checked here; the entry keeps the relative text, so it follows the
        // content root if that changes later.
        if (Resources::resolve(sceneFile).empty()) {
            Log::error(where + ": file '" + sceneFile +
                       "' is not a path inside the content folder");
            return false;
        }
        entries.push_back({e["name"].get<std::string>(), sceneFile});
    }
    // Where the program begins may be another scene than index 0, so that a title card can
    // come first without moving the indexes the game loads by.
    int start = 0;
    if (doc.contains("start")) {
        const auto& s = doc["start"];
        // A "start" that is not a text matches no entry and ends in the error below. With scenes
        // Title, Menu and Game, "start": "Menu" gives index 1.
        auto named = [&](const BuildEntry& b) { return s.is_string() && b.name == s; };
        auto it = std::find_if(entries.begin(), entries.end(), named);
        if (it == entries.end()) {
            Log::error(name + ": start: must name a scene of the list");
            return false;
        }
        start = static_cast<int>(it - entries.begin());
    }
    buildEntries() = std::move(entries);
    startEntry() = start;
    return true;
}

int Scenes::startIndex() {
    return startEntry();
}

const std::vector<BuildEntry>& Scenes::buildList() {
    return buildEntries();
}

// Names are not checked for duplicates when the list is read; the lowest index wins, and a later
// entry of the same name is reachable by index alone.
int Scenes::indexOf(std::string_view name) {
    const auto& list = buildEntries();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Scenes::load(std::string_view name) {
    int index = indexOf(name);
    if (index < 0) {
        Log::error("no scene named '" + std::string(name) + "' in the build list");
        return false;
    }
    return load(index);
}

bool Scenes::load(int buildIndex) {
    // The negative test must come first, since -1 cast to size_t would be a huge number.
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= buildEntries().size()) {
        Log::error("no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    // A second request overwrites one that is still waiting here.
    Engine::current().impl().pendingLoad = buildIndex;
    return true;
}

AsyncLoad Scenes::loadAsync(std::string_view name) {
    int index = indexOf(name);
    if (index < 0) {
        Log::error("no scene named '" + std::string(name) + "' in the build list");
        auto st = std::make_shared<AsyncLoad::State>();
        // The caller still gets a usable handle: done stays unset, and failed tells whoever reads
        // the state why.
        st->failed = true;
        return AsyncLoad(st);
    }
    return loadAsync(index);
}

AsyncLoad Scenes::loadAsync(int buildIndex) {
    auto st = std::make_shared<AsyncLoad::State>();
    st->buildIndex = buildIndex;
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= buildEntries().size()) {
        Log::error("no scene with build index " + std::to_string(buildIndex));
        st->failed = true;
        return AsyncLoad(st);
    }
    st->name = buildEntries()[static_cast<std::size_t>(buildIndex)].name;
    // The builder is only made here; no file is read during this call.
    st->builder = std::make_unique<SceneBuilder>(st->name, buildIndex);
    // The engine's slot holds one load, so a new one takes the place of the last. Handles to the
    // earlier state stay valid because they share its ownership.
    Engine::current().impl().asyncLoad = st;
    return AsyncLoad(st);
}

Scene& Scenes::active() {
    return Engine::current().activeScene();
}

int Scenes::activeBuildIndex() {
    return Engine::current().activeScene().buildIndex();
}

} // namespace platform
