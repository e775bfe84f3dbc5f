#include "platform/scene_loader.h"

#include "platform/component.h"
#include "platform/detail/json_value.h"
#include "platform/detail/scene_builder.h"
#include "platform/reflection.h"
#include "platform/resources.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace platform {

using nlohmann::json;

namespace {
constexpr int kMaxPrefabDepth = 16;

std::map<std::string, SceneLoader::SectionHandler, std::less<>>& sectionHandlers() {
    static std::map<std::string, SceneLoader::SectionHandler, std::less<>> h;
    return h;
}

bool readFile(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return in.good() || in.eof();
}

std::filesystem::path contentPath(const std::filesystem::path& p) {
    if (p.is_absolute()) {
        return p;
    }
    std::filesystem::path r = Resources::resolve(p.generic_string());
    return r;
}

} // namespace

namespace {
/// What identifies one version of a file: a write changes the size, a time or the inode.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

FileStamp stampOf(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        return {};
    }
    FileStamp s;
    s.exists = true;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.modifiedNs = nanoseconds(st.st_mtim);
    s.changedNs = nanoseconds(st.st_ctim);
    return s;
}

/// A file written in the last few seconds may be written again within the file system's
/// timestamp granularity (a few milliseconds here, two seconds on FAT) without its stamp
/// changing; such a file is parsed afresh until it has settled.
std::int64_t g_settleNs = 3'000'000'000;

bool isSettled(const FileStamp& s) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now) - std::max(s.modifiedNs, s.changedNs) >= g_settleNs;
}

std::filesystem::path absoluteOf(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p, ec);
    return ec ? p : a;
}

/// A scene file parsed and prefab-expanded: what every load of the same file version builds
/// from. Immutable once made, so loads in progress can share it.
struct ParsedScene {
    struct Node {
        json spec; // the object with prefabs merged, children and components taken out
        bool hasComponents = false;
        bool componentsAreArray = false;
        std::vector<Value> components; // each entry as written (type, enabled, fields)
        int parent = -1;               // index of the parent node
        std::string path;
    };
    std::vector<Node> nodes;
    Value::Object sections;

    /// A file the result came from; prefabs by the name the scene used.
    struct Source {
        std::string prefab; // empty for the scene file itself
        std::filesystem::path file;
        FileStamp stamp;
    };
    std::vector<Source> sources;
    bool settled = true; // every source was old enough to trust its stamp
};

/// Parsed scenes by absolute file path, most recently used last. A few entries cover both
/// flows' scenes; tests that write many files push old ones out.
struct ParsedCache {
    static constexpr std::size_t kEntries = 6;
    std::vector<std::pair<std::string, std::shared_ptr<const ParsedScene>>> entries;

    std::shared_ptr<const ParsedScene> find(const std::string& key) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first != key) {
                continue;
            }
            std::shared_ptr<const ParsedScene> doc = entries[i].second;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            if (!isCurrent(*doc)) {
                return nullptr;
            }
            entries.emplace_back(key, doc);
            return doc;
        }
        return nullptr;
    }
    void store(const std::string& key, std::shared_ptr<const ParsedScene> doc) {
        std::erase_if(entries, [&](const auto& e) { return e.first == key; });
        if (entries.size() >= kEntries) {
            entries.erase(entries.begin());
        }
        entries.emplace_back(key, std::move(doc));
    }
    /// Every file still is the version parsed, and prefab names still lead to the same files
    /// (the content root may have moved).
    static bool isCurrent(const ParsedScene& doc) {
        for (const ParsedScene::Source& s : doc.sources) {
            if (!s.prefab.empty() && absoluteOf(Resources::resolve(s.prefab)) != s.file) {
                return false;
            }
            if (!(stampOf(s.file) == s.stamp)) {
                return false;
            }
        }
        return true;
    }
};

ParsedCache& parsedCache() {
    static ParsedCache cache;
    return cache;
}

/// Reports a field's problem as "file: /path: Type.field: message"; the text is only put
/// together when there is a problem.
class BuildContext : public FieldContext {
  public:
    BuildContext(Scene& scene, SceneObject& self, const std::string& file, const std::string& path,
                 std::string_view type, std::string_view field, std::vector<std::string>& errors)
        : m_scene(scene), m_self(self), m_file(file), m_path(path), m_type(type), m_field(field),
          m_errors(errors) {}
    SceneObject* self() const override { return &m_self; }
    SceneObject* resolve(std::string_view path) override {
        SceneObject* o = nullptr;
        if (!path.empty() && path.front() == '/') {
            o = m_scene.findPath(path);
        } else if (!path.empty()) {
            o = m_self.findPath(path);
        }
        if (!o) {
            error("no object at '" + std::string(path) + "'");
        }
        return o;
    }
    void error(std::string message) override {
        std::string line = m_file;
        line.append(": ").append(m_path).append(": ").append(m_type).append(".").append(m_field);
        line.append(": ").append(message);
        m_errors.push_back(std::move(line));
        m_failed = true;
    }
    bool failed() const { return m_failed; }

  private:
    Scene& m_scene;
    SceneObject& m_self;
    const std::string& m_file;
    const std::string& m_path;
    std::string_view m_type;
    std::string_view m_field;
    std::vector<std::string>& m_errors;
    bool m_failed = false;
};

bool readVec3(const json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3) {
        return false;
    }
    for (const auto& e : j) {
        if (!e.is_number()) {
            return false;
        }
    }
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return true;
}

/// The member of an object, or null.
const json* member(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() ? &*it : nullptr;
}
} // namespace

struct SceneBuilder::Impl {
    std::unique_ptr<Scene> scene;
    std::string file;
    std::vector<std::string> errors;
    bool parsed = false;
    bool reused = false;

    std::shared_ptr<const ParsedScene> doc;
    std::vector<SceneObject*> objects; // by node index, once created
    std::size_t created = 0;           // nodes whose objects exist
    std::size_t filled = 0;            // nodes whose fields are set
    bool finished = false;

    // While parsing: the document being made and the prefabs read for it.
    std::shared_ptr<ParsedScene> making;
    std::map<std::string, json, std::less<>> prefabCache;

    std::size_t nodeCount() const { return doc ? doc->nodes.size() : 0; }

    void error(const std::string& where, const std::string& message) {
        errors.push_back(file + ": " + where + ": " + message);
    }

    const json* loadPrefab(const std::string& name, const std::string& where) {
        auto it = prefabCache.find(name);
        if (it != prefabCache.end()) {
            return &it->second;
        }
        std::filesystem::path p = Resources::resolve(name);
        // The stamp is taken before reading: a write in between makes the next load re-read.
        FileStamp stamp = p.empty() ? FileStamp{} : stampOf(p);
        std::string text;
        if (p.empty() || !readFile(p, text)) {
            error(where, "prefab '" + name + "' cannot be read");
            return nullptr;
        }
        json prefab;
        std::string perr;
        if (!detail::parseJson(text, prefab, perr)) {
            error(where, "prefab '" + name + "': " + perr);
            return nullptr;
        }
        if (!prefab.is_object() || !prefab.contains("object") || !prefab["object"].is_object()) {
            error(where, "prefab '" + name + "' has no \"object\"");
            return nullptr;
        }
        making->sources.push_back({name, absoluteOf(p), stamp});
        making->settled = making->settled && stamp.exists && isSettled(stamp);
        return &(prefabCache[name] = std::move(prefab["object"]));
    }

    /// The object spec with its prefab (and the prefab's own prefab) merged in.
    bool resolvePrefab(const json& in, json& out, const std::string& where, int depth) {
        if (!in.contains("prefab")) {
            out = in;
            return true;
        }
        if (depth > kMaxPrefabDepth) {
            error(where, "prefabs nest deeper than " + std::to_string(kMaxPrefabDepth) + " (a cycle?)");
            return false;
        }
        if (!in["prefab"].is_string()) {
            error(where, "\"prefab\" must be a text");
            return false;
        }
        const json* base = loadPrefab(in["prefab"].get<std::string>(), where);
        if (!base) {
            return false;
        }
        if (!resolvePrefab(*base, out, where, depth + 1)) {
            return false;
        }
        for (auto it = in.begin(); it != in.end(); ++it) {
            const std::string& k = it.key();
            if (k == "prefab" || k == "set") {
                continue;
            }
            if (k == "components") {
                if (!it->is_array()) {
                    error(where, "\"components\" must be an array");
                    return false;
                }
                json& comps = out["components"];
                if (!comps.is_array()) {
                    comps = json::array();
                }
                for (const json& c : *it) {
                    json* match = nullptr;
                    for (json& existing : comps) {
                        if (existing.is_object() && c.is_object() && existing.value("type", "") == c.value("type", "")) {
                            match = &existing;
                            break;
                        }
                    }
                    if (match) {
                        for (auto f = c.begin(); f != c.end(); ++f) {
                            (*match)[f.key()] = f.value();
                        }
                    } else {
                        comps.push_back(c);
                    }
                }
            } else if (k == "children") {
                if (!it->is_array()) {
                    error(where, "\"children\" must be an array");
                    return false;
                }
                json& kids = out["children"];
                if (!kids.is_array()) {
                    kids = json::array();
                }
                for (const json& c : *it) {
                    kids.push_back(c);
                }
            } else {
                out[k] = *it;
            }
        }
        if (in.contains("set")) {
            if (!in["set"].is_array()) {
                error(where, "\"set\" must be an array");
                return false;
            }
            for (const json& s : in["set"]) {
                if (!applySet(out, s, where, depth)) {
                    return false;
                }
            }
        }
        return true;
    }

    bool applySet(json& root, const json& s, const std::string& where, int depth) {
        if (!s.is_object() || !s.contains("component") || !s.contains("field") || !s.contains("value") ||
            !s["component"].is_string() || !s["field"].is_string()) {
            error(where, "each \"set\" entry needs \"component\", \"field\" and \"value\"");
            return false;
        }
        std::string path = s.value("path", "");
        json* at = &root;
        std::string seen;
        std::stringstream ss(path);
        std::string part;
        while (std::getline(ss, part, '/')) {
            if (part.empty()) {
                continue;
            }
            seen += "/" + part;
            json* next = nullptr;
            if (at->contains("children") && (*at)["children"].is_array()) {
                for (json& c : (*at)["children"]) {
                    json resolved;
                    if (c.is_object() && c.contains("prefab") && !c.contains("name")) {
                        // A nested prefab instance is named by its prefab's root.
                        if (!resolvePrefab(c, resolved, where, depth + 1)) {
                            return false;
                        }
                        c = std::move(resolved);
                    }
                    if (c.is_object() && c.value("name", "") == part) {
                        next = &c;
                        break;
                    }
                }
            }
            if (!next) {
                error(where, "\"set\" path '" + path + "': no child at '" + seen + "'");
                return false;
            }
            at = next;
        }
        if (at->contains("prefab")) {
            json resolved;
            if (!resolvePrefab(*at, resolved, where, depth + 1)) {
                return false;
            }
            *at = std::move(resolved);
        }
        std::string type = s["component"].get<std::string>();
        if (at->contains("components") && (*at)["components"].is_array()) {
            for (json& c : (*at)["components"]) {
                if (c.is_object() && c.value("type", "") == type) {
                    c[s["field"].get<std::string>()] = s["value"];
                    return true;
                }
            }
        }
        error(where, "\"set\" path '" + path + "': no component " + type);
        return false;
    }

    /// Flattens an object and its children into nodes, parents first. The object's JSON is
    /// consumed: moving the parsed tree apart instead of copying it is most of a first load's
    /// speed.
    bool expand(json& spec, int parent, const std::string& parentPath, int depth) {
        std::string where = parentPath + "/?";
        if (!spec.is_object()) {
            error(parentPath.empty() ? "/" : parentPath, "an object must be a JSON object");
            return false;
        }
        if (depth > detail::kMaxJsonDepth) {
            error(parentPath, "objects nest too deeply");
            return false;
        }
        if (const json* name = member(spec, "name"); name && name->is_string()) {
            where = parentPath + "/" + name->get_ref<const std::string&>();
        }
        json merged;
        if (spec.contains("prefab")) {
            if (!resolvePrefab(spec, merged, where, 0)) {
                return false;
            }
        } else {
            merged = std::move(spec);
        }
        const json* name = member(merged, "name");
        if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) {
            error(where, "an object needs a non-empty \"name\"");
            return false;
        }
        std::string path = parentPath + "/" + name->get_ref<const std::string&>();
        json children = json::array();
        if (auto kids = merged.find("children"); kids != merged.end()) {
            if (!kids->is_array()) {
                error(path, "\"children\" must be an array");
                return false;
            }
            children = std::move(*kids);
            merged.erase(kids);
        }
        ParsedScene::Node node;
        if (auto comps = merged.find("components"); comps != merged.end()) {
            node.hasComponents = true;
            if (comps->is_array()) {
                node.componentsAreArray = true;
                node.components.reserve(comps->size());
                for (const json& c : *comps) {
                    node.components.push_back(detail::toValue(c));
                }
            }
            merged.erase(comps);
        }
        node.spec = std::move(merged);
        node.parent = parent;
        node.path = path;
        int index = static_cast<int>(making->nodes.size());
        making->nodes.push_back(std::move(node));
        for (json& c : children) {
            if (!expand(c, index, path, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool parseDocument(std::string_view text) {
        json parsedDoc;
        std::string perr;
        if (!detail::parseJson(text, parsedDoc, perr)) {
            errors.push_back(file + ": " + perr);
            return false;
        }
        if (!parsedDoc.is_object()) {
            errors.push_back(file + ": a scene file must be a JSON object");
            return false;
        }
        auto objectList = parsedDoc.find("objects");
        if (objectList == parsedDoc.end() || !objectList->is_array()) {
            errors.push_back(file + ": a scene needs an \"objects\" array");
            return false;
        }
        if (!making) {
            making = std::make_shared<ParsedScene>();
        }
        for (json& o : *objectList) {
            if (!expand(o, -1, "", 0)) {
                return false;
            }
        }
        for (auto it = parsedDoc.begin(); it != parsedDoc.end(); ++it) {
            if (it.key() != "objects" && it.key() != "name") {
                making->sections.emplace_back(it.key(), detail::toValue(it.value()));
            }
        }
        prefabCache.clear();
        doc = std::move(making);
        objects.assign(doc->nodes.size(), nullptr);
        parsed = true;
        return true;
    }

    /// Starts from a parse of the same file version made earlier.
    void adopt(std::shared_ptr<const ParsedScene> earlier) {
        doc = std::move(earlier);
        objects.assign(doc->nodes.size(), nullptr);
        parsed = true;
        reused = true;
    }

    bool createObject(std::size_t index) {
        const ParsedScene::Node& n = doc->nodes[index];
        static const char* const kKeys[] = {"name", "tag", "layer", "active", "position",
                                            "rotation", "scale", "prefab"};
        for (auto it = n.spec.begin(); it != n.spec.end(); ++it) {
            bool known = false;
            for (const char* k : kKeys) {
                known = known || it.key() == k;
            }
            if (!known) {
                error(n.path, "unknown key \"" + it.key() + "\"");
                return false;
            }
        }
        auto obj = std::make_unique<SceneObject>(n.spec.find("name")->get<std::string>());
        SceneObject& o = *obj;
        if (const json* tag = member(n.spec, "tag")) {
            if (!tag->is_string()) {
                error(n.path, "tag: expected a text");
                return false;
            }
            o.setTag(tag->get<std::string>());
        }
        if (const json* l = member(n.spec, "layer")) {
            if (!l->is_number_integer() || l->get<int>() < 0 || l->get<int>() > 31) {
                error(n.path, "layer: expected an integer 0..31");
                return false;
            }
            o.setLayer(l->get<int>());
        }
        if (const json* active = member(n.spec, "active")) {
            if (!active->is_boolean()) {
                error(n.path, "active: expected true or false");
                return false;
            }
            o.m_activeSelf = active->get<bool>();
        }
        Vec3 v;
        if (const json* position = member(n.spec, "position")) {
            if (!readVec3(*position, v)) {
                error(n.path, "position: expected [x, y, z]");
                return false;
            }
            o.transform().setLocalPosition(v);
        }
        if (const json* rotation = member(n.spec, "rotation")) {
            if (!readVec3(*rotation, v)) {
                error(n.path, "rotation: expected [x, y, z] in degrees");
                return false;
            }
            o.transform().setLocalEulerAngles(v);
        }
        if (const json* scaling = member(n.spec, "scale")) {
            if (!readVec3(*scaling, v)) {
                error(n.path, "scale: expected [x, y, z]");
                return false;
            }
            o.transform().setLocalScale(v);
        }
        if (n.hasComponents) {
            if (!n.componentsAreArray) {
                error(n.path, "components: expected an array");
                return false;
            }
            for (const Value& c : n.components) {
                const Value* type = c.find("type");
                if (!type || !type->isString()) {
                    error(n.path, "each component needs a \"type\"");
                    return false;
                }
                const TypeDesc* d = TypeRegistry::find(type->asString());
                if (!d || !d->create) {
                    error(n.path, "unknown component type \"" + type->asString() + "\"");
                    return false;
                }
                std::unique_ptr<Component> comp = d->create();
                if (const Value* enabled = c.find("enabled")) {
                    if (!enabled->isBool()) {
                        error(n.path, type->asString() + ".enabled: expected true or false");
                        return false;
                    }
                    comp->setEnabled(enabled->asBool());
                }
                o.attach(std::move(comp));
            }
        }
        objects[index] = &o;
        o.m_scene = scene.get();
        if (n.parent < 0) {
            scene->m_roots.push_back(std::move(obj));
        } else {
            SceneObject* p = objects[static_cast<std::size_t>(n.parent)];
            o.m_parent = p;
            p->m_children.push_back(std::move(obj));
        }
        return true;
    }

    bool fillFields(std::size_t index) {
        const ParsedScene::Node& n = doc->nodes[index];
        SceneObject& object = *objects[index];
        bool ok = true;
        for (std::size_t k = 0; k < n.components.size(); ++k) {
            const Value& c = n.components[k];
            const std::string& type = c.find("type")->asString();
            const TypeDesc* d = TypeRegistry::find(type);
            Component* comp = object.components()[k].get();
            for (const auto& [key, value] : c.asObject()) {
                if (key == "type" || key == "enabled") {
                    continue;
                }
                const FieldDesc* f = nullptr;
                for (const TypeDesc* t = d; t && !f; t = t->base) {
                    f = t->findField(key);
                }
                if (!f) {
                    errors.push_back(file + ": " + n.path + ": " + type + "." + key + ": no such field");
                    ok = false;
                    continue;
                }
                BuildContext ctx(*scene, object, file, n.path, type, key, errors);
                f->read(static_cast<void*>(comp), value, ctx);
                ok = ok && !ctx.failed();
            }
        }
        return ok;
    }

    bool finish() {
        for (const auto& [key, section] : doc->sections) {
            Value v = section;
            auto h = sectionHandlers().find(key);
            if (h != sectionHandlers().end()) {
                std::vector<std::string> sectionErrors;
                h->second(*scene, v, sectionErrors);
                for (const std::string& e : sectionErrors) {
                    errors.push_back(file + ": " + key + ": " + e);
                }
            }
            scene->m_sections.emplace_back(key, std::move(v));
        }
        finished = true;
        return errors.empty();
    }
};

SceneBuilder::SceneBuilder(std::string sceneName, int buildIndex) : m_impl(std::make_unique<Impl>()) {
    m_impl->scene = std::make_unique<Scene>(std::move(sceneName), buildIndex);
}

SceneBuilder::~SceneBuilder() = default;

bool SceneBuilder::parse(const std::filesystem::path& file) {
    Impl& d = *m_impl;
    d.file = file.generic_string();
    std::filesystem::path p = contentPath(file);
    if (p.empty()) {
        d.errors.push_back(d.file + ": cannot be read");
        return false;
    }
    std::filesystem::path absolute = absoluteOf(p);
    std::string key = absolute.native();
    if (std::shared_ptr<const ParsedScene> earlier = parsedCache().find(key)) {
        d.adopt(std::move(earlier));
        return true;
    }
    FileStamp stamp = stampOf(p);
    std::string text;
    if (!readFile(p, text)) {
        d.errors.push_back(d.file + ": cannot be read");
        return false;
    }
    d.making = std::make_shared<ParsedScene>();
    d.making->sources.push_back({"", absolute, stamp});
    d.making->settled = stamp.exists && isSettled(stamp);
    std::shared_ptr<ParsedScene> making = d.making;
    if (!d.parseDocument(text)) {
        return false;
    }
    if (making->settled) {
        parsedCache().store(key, std::move(making));
    }
    return true;
}

bool SceneBuilder::parseText(std::string_view text, std::string fileName) {
    m_impl->file = std::move(fileName);
    return m_impl->parseDocument(text);
}

bool SceneBuilder::isParsed() const { return m_impl->parsed; }

bool SceneBuilder::buildSome(std::size_t units) {
    Impl& d = *m_impl;
    const std::size_t count = d.nodeCount();
    while (units > 0 && !isBuilt()) {
        if (d.created < count) {
            if (!d.createObject(d.created++)) {
                return false;
            }
        } else if (d.filled < count) {
            if (!d.fillFields(d.filled++)) {
                return false;
            }
        } else if (!d.finish()) {
            return false;
        }
        --units;
    }
    return true;
}

bool SceneBuilder::isBuilt() const { return m_impl->finished; }

float SceneBuilder::fractionBuilt() const {
    const Impl& d = *m_impl;
    if (!d.parsed) {
        return 0;
    }
    double total = 2.0 * static_cast<double>(d.nodeCount()) + 1.0;
    double done = static_cast<double>(d.created + d.filled) + (d.finished ? 1.0 : 0.0);
    return static_cast<float>(done / total);
}

bool SceneBuilder::buildAll(const std::filesystem::path& file) {
    return parse(file) && buildSome(static_cast<std::size_t>(-1));
}

std::unique_ptr<Scene> SceneBuilder::takeScene() { return std::move(m_impl->scene); }

const std::vector<std::string>& SceneBuilder::errors() const { return m_impl->errors; }

void SceneBuilder::forgetParsedScenes() { parsedCache().entries.clear(); }

bool SceneBuilder::reusedParse() const { return m_impl->reused; }

void SceneBuilder::setSettleTime(double seconds) {
    g_settleNs = static_cast<std::int64_t>(std::max(seconds, 0.0) * 1e9);
}

std::unique_ptr<Scene> SceneLoader::loadFile(const std::filesystem::path& file, std::string name,
                                             int buildIndex, std::vector<std::string>& errors) {
    SceneBuilder b(std::move(name), buildIndex);
    bool ok = b.buildAll(file);
    errors.insert(errors.end(), b.errors().begin(), b.errors().end());
    return ok ? b.takeScene() : nullptr;
}

std::unique_ptr<Scene> SceneLoader::loadText(std::string_view text, const std::string& fileName,
                                             std::vector<std::string>& errors) {
    SceneBuilder b(fileName, -1);
    bool ok = b.parseText(text, fileName) && b.buildSome(static_cast<std::size_t>(-1));
    errors.insert(errors.end(), b.errors().begin(), b.errors().end());
    return ok ? b.takeScene() : nullptr;
}

void SceneLoader::addSectionHandler(std::string name, SectionHandler handler) {
    sectionHandlers()[std::move(name)] = std::move(handler);
}

} // namespace platform
