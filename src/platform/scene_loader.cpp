#include "platform/scene_loader.h"

#include "platform/component.h"
#include "platform/detail/json_value.h"
#include "platform/detail/scene_builder.h"
#include "platform/reflection.h"
#include "platform/resources.h"

#include <fstream>
#include <map>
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

class BuildContext : public FieldContext {
  public:
    BuildContext(Scene& scene, SceneObject& self, std::string where, std::vector<std::string>& errors)
        : m_scene(scene), m_self(self), m_where(std::move(where)), m_errors(errors) {}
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
        m_errors.push_back(m_where + ": " + message);
        m_failed = true;
    }
    bool failed() const { return m_failed; }

  private:
    Scene& m_scene;
    SceneObject& m_self;
    std::string m_where;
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
} // namespace

struct SceneBuilder::Impl {
    std::unique_ptr<Scene> scene;
    std::string file;
    std::vector<std::string> errors;
    bool parsed = false;

    struct Node {
        json spec;       // the object with prefabs merged, children removed
        int parent = -1; // index of the parent node
        std::string path;
        SceneObject* object = nullptr;
    };
    std::vector<Node> nodes;
    std::size_t created = 0; // nodes whose objects exist
    std::size_t filled = 0;  // nodes whose fields are set
    bool finished = false;
    json sections = json::object();
    std::map<std::string, json> prefabCache;

    void error(const std::string& where, const std::string& message) {
        errors.push_back(file + ": " + where + ": " + message);
    }

    const json* loadPrefab(const std::string& name, const std::string& where) {
        auto it = prefabCache.find(name);
        if (it != prefabCache.end()) {
            return &it->second;
        }
        std::filesystem::path p = Resources::resolve(name);
        std::string text;
        if (p.empty() || !readFile(p, text)) {
            error(where, "prefab '" + name + "' cannot be read");
            return nullptr;
        }
        json doc;
        std::string perr;
        if (!detail::parseJson(text, doc, perr)) {
            error(where, "prefab '" + name + "': " + perr);
            return nullptr;
        }
        if (!doc.is_object() || !doc.contains("object") || !doc["object"].is_object()) {
            error(where, "prefab '" + name + "' has no \"object\"");
            return nullptr;
        }
        return &(prefabCache[name] = std::move(doc["object"]));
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
                        c = resolved;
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
            *at = resolved;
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

    bool expand(const json& spec, int parent, const std::string& parentPath, int depth) {
        std::string where = parentPath + "/?";
        if (!spec.is_object()) {
            error(parentPath.empty() ? "/" : parentPath, "an object must be a JSON object");
            return false;
        }
        if (depth > detail::kMaxJsonDepth) {
            error(parentPath, "objects nest too deeply");
            return false;
        }
        if (spec.contains("name") && spec["name"].is_string()) {
            where = parentPath + "/" + spec["name"].get<std::string>();
        }
        json merged;
        if (!resolvePrefab(spec, merged, where, 0)) {
            return false;
        }
        if (!merged.contains("name") || !merged["name"].is_string() || merged["name"].get<std::string>().empty()) {
            error(where, "an object needs a non-empty \"name\"");
            return false;
        }
        std::string path = parentPath + "/" + merged["name"].get<std::string>();
        json children = json::array();
        if (merged.contains("children")) {
            if (!merged["children"].is_array()) {
                error(path, "\"children\" must be an array");
                return false;
            }
            children = std::move(merged["children"]);
            merged.erase("children");
        }
        int index = static_cast<int>(nodes.size());
        nodes.push_back({std::move(merged), parent, path, nullptr});
        for (const json& c : children) {
            if (!expand(c, index, path, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool parseDocument(std::string_view text) {
        json doc;
        std::string perr;
        if (!detail::parseJson(text, doc, perr)) {
            errors.push_back(file + ": " + perr);
            return false;
        }
        if (!doc.is_object()) {
            errors.push_back(file + ": a scene file must be a JSON object");
            return false;
        }
        if (!doc.contains("objects") || !doc["objects"].is_array()) {
            errors.push_back(file + ": a scene needs an \"objects\" array");
            return false;
        }
        for (const json& o : doc["objects"]) {
            if (!expand(o, -1, "", 0)) {
                return false;
            }
        }
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "objects" && it.key() != "name") {
                sections[it.key()] = it.value();
            }
        }
        parsed = true;
        return true;
    }

    bool createObject(Node& n) {
        static const char* const kKeys[] = {"name", "tag", "layer", "active", "position",
                                            "rotation", "scale", "components", "prefab"};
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
        auto obj = std::make_unique<SceneObject>(n.spec["name"].get<std::string>());
        SceneObject& o = *obj;
        if (n.spec.contains("tag")) {
            if (!n.spec["tag"].is_string()) {
                error(n.path, "tag: expected a text");
                return false;
            }
            o.setTag(n.spec["tag"].get<std::string>());
        }
        if (n.spec.contains("layer")) {
            const json& l = n.spec["layer"];
            if (!l.is_number_integer() || l.get<int>() < 0 || l.get<int>() > 31) {
                error(n.path, "layer: expected an integer 0..31");
                return false;
            }
            o.setLayer(l.get<int>());
        }
        if (n.spec.contains("active")) {
            if (!n.spec["active"].is_boolean()) {
                error(n.path, "active: expected true or false");
                return false;
            }
            o.m_activeSelf = n.spec["active"].get<bool>();
        }
        Vec3 v;
        if (n.spec.contains("position")) {
            if (!readVec3(n.spec["position"], v)) {
                error(n.path, "position: expected [x, y, z]");
                return false;
            }
            o.transform().setLocalPosition(v);
        }
        if (n.spec.contains("rotation")) {
            if (!readVec3(n.spec["rotation"], v)) {
                error(n.path, "rotation: expected [x, y, z] in degrees");
                return false;
            }
            o.transform().setLocalEulerAngles(v);
        }
        if (n.spec.contains("scale")) {
            if (!readVec3(n.spec["scale"], v)) {
                error(n.path, "scale: expected [x, y, z]");
                return false;
            }
            o.transform().setLocalScale(v);
        }
        if (n.spec.contains("components")) {
            const json& comps = n.spec["components"];
            if (!comps.is_array()) {
                error(n.path, "components: expected an array");
                return false;
            }
            for (const json& c : comps) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                    error(n.path, "each component needs a \"type\"");
                    return false;
                }
                std::string type = c["type"].get<std::string>();
                const TypeDesc* d = TypeRegistry::find(type);
                if (!d || !d->create) {
                    error(n.path, "unknown component type \"" + type + "\"");
                    return false;
                }
                std::unique_ptr<Component> comp = d->create();
                if (c.contains("enabled")) {
                    if (!c["enabled"].is_boolean()) {
                        error(n.path, type + ".enabled: expected true or false");
                        return false;
                    }
                    comp->setEnabled(c["enabled"].get<bool>());
                }
                o.attach(std::move(comp));
            }
        }
        n.object = &o;
        o.m_scene = scene.get();
        if (n.parent < 0) {
            scene->m_roots.push_back(std::move(obj));
        } else {
            SceneObject* p = nodes[static_cast<std::size_t>(n.parent)].object;
            o.m_parent = p;
            p->m_children.push_back(std::move(obj));
        }
        return true;
    }

    bool fillFields(Node& n) {
        if (!n.spec.contains("components")) {
            return true;
        }
        const json& comps = n.spec["components"];
        bool ok = true;
        for (std::size_t k = 0; k < comps.size(); ++k) {
            const json& c = comps[k];
            std::string type = c["type"].get<std::string>();
            const TypeDesc* d = TypeRegistry::find(type);
            Component* comp = n.object->components()[k].get();
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (it.key() == "type" || it.key() == "enabled") {
                    continue;
                }
                const FieldDesc* f = nullptr;
                for (const TypeDesc* t = d; t && !f; t = t->base) {
                    f = t->findField(it.key());
                }
                std::string where = n.path + ": " + type + "." + it.key();
                if (!f) {
                    errors.push_back(file + ": " + where + ": no such field");
                    ok = false;
                    continue;
                }
                BuildContext ctx(*scene, *n.object, file + ": " + where, errors);
                f->read(static_cast<void*>(comp), detail::toValue(it.value()), ctx);
                ok = ok && !ctx.failed();
            }
        }
        return ok;
    }

    bool finish() {
        for (auto it = sections.begin(); it != sections.end(); ++it) {
            Value v = detail::toValue(it.value());
            auto h = sectionHandlers().find(it.key());
            if (h != sectionHandlers().end()) {
                std::vector<std::string> sectionErrors;
                h->second(*scene, v, sectionErrors);
                for (const std::string& e : sectionErrors) {
                    errors.push_back(file + ": " + it.key() + ": " + e);
                }
            }
            scene->m_sections.emplace_back(it.key(), std::move(v));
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
    m_impl->file = file.generic_string();
    std::filesystem::path p = contentPath(file);
    std::string text;
    if (p.empty() || !readFile(p, text)) {
        m_impl->errors.push_back(m_impl->file + ": cannot be read");
        return false;
    }
    return m_impl->parseDocument(text);
}

bool SceneBuilder::parseText(std::string_view text, std::string fileName) {
    m_impl->file = std::move(fileName);
    return m_impl->parseDocument(text);
}

bool SceneBuilder::isParsed() const { return m_impl->parsed; }

bool SceneBuilder::buildSome(std::size_t units) {
    Impl& d = *m_impl;
    while (units > 0 && !isBuilt()) {
        if (d.created < d.nodes.size()) {
            if (!d.createObject(d.nodes[d.created++])) {
                return false;
            }
        } else if (d.filled < d.nodes.size()) {
            if (!d.fillFields(d.nodes[d.filled++])) {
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
    double total = 2.0 * static_cast<double>(d.nodes.size()) + 1.0;
    double done = static_cast<double>(d.created + d.filled) + (d.finished ? 1.0 : 0.0);
    return static_cast<float>(done / total);
}

bool SceneBuilder::buildAll(const std::filesystem::path& file) {
    return parse(file) && buildSome(static_cast<std::size_t>(-1));
}

std::unique_ptr<Scene> SceneBuilder::takeScene() { return std::move(m_impl->scene); }

const std::vector<std::string>& SceneBuilder::errors() const { return m_impl->errors; }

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
