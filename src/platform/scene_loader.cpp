/*
 * Turns scene files into live Scene objects in two stages. Parsing expands prefabs and flattens
 * the object tree into a ParsedScene, which a small cache lets later loads of the same file
 * version reuse. Building then creates the objects with their components, fills the component
 * fields, and last runs the section handlers, in steps small enough to spread over frames. Fields
 * are filled after all objects exist because a field may refer to an object anywhere in the scene.
 * SceneBuilder must parse successfully before it builds; SceneLoader runs both stages in one call.
 */
#include "platform/scene_loader.h"

#include "platform/component.h"
#include "platform/detail/json_value.h"
#include "platform/detail/prefab_resolver.h"
#include "platform/detail/scene_builder.h"
#include "platform/reflection.h"
#include "platform/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace platform {

using namespace std::string_view_literals;
using detail::absoluteOf;
using detail::FileStamp;
using detail::isSettled;
using detail::stampOf;

namespace {

// Handlers by section name, shared by all builds. The transparent comparison allows lookups with
// other string types without making a std::string.
std::map<std::string, SceneLoader::SectionHandler, std::less<>>& sectionHandlers() {
    static std::map<std::string, SceneLoader::SectionHandler, std::less<>> h;
    return h;
}

// The result is empty when Resources::resolve refuses a relative path; an absolute path passes
// through unchanged.
std::filesystem::path contentPath(const std::filesystem::path& p) {
    if (p.is_absolute()) {
        return p;
    }
    std::filesystem::path r = Resources::resolve(p.generic_string());
    return r;
}

/// A scene file parsed and prefab-expanded: what every load of the same file version builds
/// from. Immutable once made, so loads in progress can share it.
struct ParsedScene {
    /// A component entry: its fields as written, with what making it needs taken out.
    struct ComponentSpec {
        // Bad is remembered instead of reported at once, so that the error comes up when the
        // component would be created, after the checks of the components before it.
        enum class Enabled : unsigned char { Absent, Off, On, Bad };
        Value fields; // type, enabled and the fields, as written
        std::string type;
        bool hasType = false; // "type" is a text
        Enabled enabled = Enabled::Absent;
    };
    /// An object with prefabs merged. What making it needs is taken from its spec once per
    /// parse, so that a build reads one compact record per object instead of the parsed tree.
    struct Node {
        std::string name;
        std::string tag;
        std::string
            problem; // the first problem of this object's own fields, reported when it is made
        Vec3 position, rotation, scale;
        int layer = 0;
        bool hasTag = false, hasLayer = false, hasActive = false, active = true;
        bool hasPosition = false, hasRotation = false, hasScale = false;
        std::vector<ComponentSpec> components;
        // A parent is stored before its children, so this index is lower than the node's own.
        int parent = -1; // index of the parent node
        std::string path;
    };
    std::vector<Node> nodes;
    std::size_t rootCount = 0;
    std::size_t componentCount = 0;
    Value::Object sections;

    /// The files the result came from.
    std::vector<detail::SourceFile> sources;
    bool settled = true; // every source was old enough to trust its stamp
};

/// Parsed scenes by absolute file path, most recently used last. A few entries cover both
/// flows' scenes; tests that write many files push old ones out.
struct ParsedCache {
    static constexpr std::size_t kEntries = 6;
    std::vector<std::pair<std::string, std::shared_ptr<const ParsedScene>>> entries;

    // A hit moves to the back, which keeps the least recently used entry at the front. An entry
    // whose files have changed is removed and counts as a miss, so the caller parses again.
    std::shared_ptr<const ParsedScene> find(const std::string& key) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].first != key) {
                continue;
            }
            // Holds its own share of the parse, since the entry it came from is erased on the next
            // line.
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
    // An older parse under the same key goes first, so that a replacement does not push out
    // another scene. With six other scenes stored, a seventh evicts the front one.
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
        for (const detail::SourceFile& s : doc.sources) {
            // The scene file itself is listed with an empty prefab name and needs only the stamp
            // check.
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
    // A path with a leading slash starts at the scene's roots, any other at the object that owns
    // the component. An empty path is an error, as is one that leads nowhere. This relies on the
    // objects having all been created before fields are read.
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
    // Records the problem without stopping the reader, so one field can report several; fillFields
    // asks failed() afterwards.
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
    // The context borrows the file, path, type and field texts, so it must not outlive the reading
    // of the one field it is made for.
    const std::string& m_file;
    const std::string& m_path;
    std::string_view m_type;
    std::string_view m_field;
    std::vector<std::string>& m_errors;
    bool m_failed = false;
};

// Leaves out untouched unless the value is an array of exactly three numbers.
bool readVec3(const Value& j, Vec3& out) {
    if (!j.isArray() || j.asArray().size() != 3) {
        return false;
    }
    const Value::Array& a = j.asArray();
    for (const Value& e : a) {
        if (!e.isNumber()) {
            return false;
        }
    }
    out = {static_cast<float>(a[0].asNumber()), static_cast<float>(a[1].asNumber()),
           static_cast<float>(a[2].asNumber())};
    return true;
}

} // namespace

// The state of one build. The counters created and filled mark how far it has come, which lets
// buildSome stop after any unit and carry on in a later call.
struct SceneBuilder::Impl {
    std::unique_ptr<Scene> scene;
    std::string file;
    std::vector<std::string> errors;
    bool parsed = false;
    bool reused = false;

    std::shared_ptr<const ParsedScene> doc;
    // Plain pointers: the objects belong to the scene's tree, and these serve to find parents and
    // to fill fields by node index.
    std::vector<SceneObject*> objects;           // by node index, once created
    std::size_t created = 0;                     // nodes whose objects exist
    std::size_t filled = 0;                      // nodes whose fields are set
    std::vector<const TypeDesc*> componentTypes; // of every component created, in order
    std::size_t typesFilled = 0;                 // of those, whose fields are set
    bool finished = false;

    // While parsing: the document being made and the prefabs read for it.
    std::shared_ptr<ParsedScene> making;
    std::optional<detail::PrefabResolver> prefabs;

    std::size_t nodeCount() const { return doc ? doc->nodes.size() : 0; }

    void error(const std::string& where, const std::string& message) {
        errors.push_back(file + ": " + where + ": " + message);
    }

    /// Fills a node from its object's spec (its children taken out) and returns the first problem
    /// creating the object will report, in the order the checks have always run: unknown keys,
    /// tag, layer, active, position, rotation, scale, then the components' array.
    static std::string takeSpec(Value& spec, ParsedScene::Node& node) {
        const Value* tag = nullptr;
        const Value* layer = nullptr;
        const Value* active = nullptr;
        const Value* position = nullptr;
        const Value* rotation = nullptr;
        const Value* scaling = nullptr;
        Value* components = nullptr;
        // The values are collected first and checked afterwards, so the problem reported does not
        // depend on the order of the keys, apart from an unknown key, which returns at once.
        for (auto& [key, v] : spec.asObject()) {
            std::string_view k = key;
            if (k == "name"sv) {
                node.name = v.asString(); // checked by the caller
            } else if (k == "tag"sv) {
                tag = &v;
            } else if (k == "layer"sv) {
                layer = &v;
            } else if (k == "active"sv) {
                active = &v;
            } else if (k == "position"sv) {
                position = &v;
            } else if (k == "rotation"sv) {
                rotation = &v;
            } else if (k == "scale"sv) {
                scaling = &v;
            } else if (k == "components"sv) {
                components = &v;
            } else if (k != "prefab"sv && k != "children"sv) { // children were taken out
                // An early return leaves the rest of the node at its defaults. The node is still
                // stored, and createObject refuses it because of the returned text.
                return "unknown key \"" + key + "\"";
            }
        }
        if (tag) {
            if (!tag->isString()) {
                return "tag: expected a text";
            }
            node.tag = tag->asString();
            node.hasTag = true;
        }
        if (layer) {
            if (!layer->isInteger() || layer->asNumber() < 0 || layer->asNumber() > 31) {
                return "layer: expected an integer 0..31";
            }
            node.layer = static_cast<int>(layer->asNumber());
            node.hasLayer = true;
        }
        if (active) {
            if (!active->isBool()) {
                return "active: expected true or false";
            }
            node.active = active->asBool();
            node.hasActive = true;
        }
        if (position) {
            if (!readVec3(*position, node.position)) {
                return "position: expected [x, y, z]";
            }
            node.hasPosition = true;
        }
        if (rotation) {
            if (!readVec3(*rotation, node.rotation)) {
                return "rotation: expected [x, y, z] in degrees";
            }
            node.hasRotation = true;
        }
        if (scaling) {
            if (!readVec3(*scaling, node.scale)) {
                return "scale: expected [x, y, z]";
            }
            node.hasScale = true;
        }
        if (components) {
            if (!components->isArray()) {
                return "components: expected an array";
            }
            node.components.reserve(components->asArray().size());
            for (Value& c : components->asArray()) {
                ParsedScene::ComponentSpec& cs = node.components.emplace_back();
                // The type and enabled values must be read before the entry is moved into fields
                // below, since these pointers lead into it.
                if (const Value* type = c.find("type"); type && type->isString()) {
                    cs.type = type->asString();
                    cs.hasType = true;
                }
                if (const Value* enabled = c.find("enabled")) {
                    using Enabled = ParsedScene::ComponentSpec::Enabled;
                    cs.enabled = !enabled->isBool()  ? Enabled::Bad
                                 : enabled->asBool() ? Enabled::On
                                                     : Enabled::Off;
                }
                cs.fields = std::move(c);
            }
        }
        return {};
    }

    /// Flattens an object and its children into nodes, parents first. The object's value is
    /// consumed: moving the parsed tree apart instead of copying it is most of a first load's
    /// speed.
    bool expand(Value& spec, int parent, const std::string& parentPath, int depth) {
        // Until a name is known, errors point to a placeholder: a nameless child of Root is
        // reported at "/Root/?".
        std::string where = parentPath + "/?";
        if (!spec.isObject()) {
            error(parentPath.empty() ? "/" : parentPath, "an object must be a JSON object");
            return false;
        }
        // Bounds the recursion. Roots have depth 0, and an object exactly at the limit is still
        // accepted.
        if (depth > detail::kMaxJsonDepth) {
            error(parentPath, "objects nest too deeply");
            return false;
        }
        if (const Value* name = spec.find("name"); name && name->isString()) {
            where = parentPath + "/" + name->asString();
        }
        Value merged;
        if (spec.find("prefab")) {
            if (!prefabs->resolve(spec, merged, where)) {
                return false;
            }
        } else {
            merged = std::move(spec);
        }
        // The name is looked up again in the merged value: the spec may have been moved from, and
        // after a merge this is the name that counts.
        const Value* name = merged.find("name");
        if (!name || !name->isString() || name->asString().empty()) {
            error(where, "an object needs a non-empty \"name\"");
            return false;
        }
        std::string path = parentPath + "/" + name->asString();
        Value children;
        if (Value* kids = merged.find("children")) {
            if (!kids->isArray()) {
                error(path, "\"children\" must be an array");
                return false;
            }
            // Taken out before takeSpec consumes the object. The emptied "children" key stays
            // behind, which is why takeSpec lets that key pass.
            children = std::move(*kids);
        }
        ParsedScene::Node node;
        node.problem = takeSpec(merged, node);
        node.parent = parent;
        node.path = path;
        making->rootCount += parent < 0 ? 1 : 0;
        making->componentCount += node.components.size();
        // The index is kept instead of a reference, because adding the children can reallocate
        // nodes. A root R with children A and C, where A has a child B, gives R 0, A 1, B 2, C 3
        // with parents -1, 0, 1, 0.
        int index = static_cast<int>(making->nodes.size());
        making->nodes.push_back(std::move(node));
        if (children.isArray()) {
            for (Value& c : children.asArray()) {
                if (!expand(c, index, path, depth + 1)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Fills making from the text and, once everything has expanded, turns it into the shared doc
    // and prepares the build. A failure returns before doc is set, so the builder stays unparsed.
    bool parseDocument(std::string_view text) {
        Value parsedDoc;
        std::string perr;
        if (!detail::parseValue(text, parsedDoc, perr)) {
            errors.push_back(file + ": " + perr);
            return false;
        }
        if (!parsedDoc.isObject()) {
            errors.push_back(file + ": a scene file must be a JSON object");
            return false;
        }
        Value* objectList = parsedDoc.find("objects");
        if (!objectList || !objectList->isArray()) {
            errors.push_back(file + ": a scene needs an \"objects\" array");
            return false;
        }
        // SceneBuilder::parse has already made one that carries the file's stamp; parseText comes
        // here without one.
        if (!making) {
            making = std::make_shared<ParsedScene>();
        }
        prefabs.emplace([this](const std::string& where, const std::string& message) {
            error(where, message);
        });
        // Room for the roots alone; nodes grows further as children are added.
        making->nodes.reserve(objectList->asArray().size());
        for (Value& o : objectList->asArray()) {
            if (!expand(o, -1, "", 0)) {
                return false;
            }
        }
        for (auto& [key, section] : parsedDoc.asObject()) {
            if (key != "objects" && key != "name") {
                making->sections.emplace_back(key, std::move(section));
            }
        }
        // Done after the expansion, when the resolver knows all the prefabs it read. Listing them
        // as sources makes a change to a prefab file outdate the cached scene too, and one
        // unsettled prefab makes the whole parse unsettled.
        making->sources.insert(making->sources.end(), prefabs->sources().begin(),
                               prefabs->sources().end());
        making->settled = making->settled && prefabs->settled();
        prefabs.reset();
        // From here on the parse is read through a pointer to const, since other builds may share
        // it.
        doc = std::move(making);
        startBuild();
        return true;
    }

    /// Starts from a parse of the same file version made earlier.
    void adopt(std::shared_ptr<const ParsedScene> earlier) {
        doc = std::move(earlier);
        startBuild();
        reused = true;
    }

    // Gives objects one null slot per node, so createObject can store by index, and reserves the
    // lists from the counts taken while parsing.
    void startBuild() {
        objects.assign(doc->nodes.size(), nullptr);
        componentTypes.reserve(doc->componentCount);
        scene->m_roots.reserve(doc->rootCount);
        parsed = true;
    }

    // Makes one object with its components but leaves their fields alone. The object joins the
    // scene only at the end, so on an error it is destroyed here and the tree never holds a
    // half-made one.
    bool createObject(std::size_t index) {
        const ParsedScene::Node& n = doc->nodes[index];
        // Problems found while parsing surface here, so a build from a cached parse reports them
        // just as the first one did.
        if (!n.problem.empty()) {
            error(n.path, n.problem);
            return false;
        }
        auto obj = std::make_unique<SceneObject>(n.name);
        SceneObject& o = *obj;
        if (n.hasTag) {
            o.setTag(n.tag);
        }
        if (n.hasLayer) {
            o.setLayer(n.layer);
        }
        if (n.hasActive) {
            o.m_activeSelf = n.active;
        }
        if (n.hasPosition) {
            o.transform().setLocalPosition(n.position);
        }
        if (n.hasRotation) {
            o.transform().setLocalEulerAngles(n.rotation);
        }
        if (n.hasScale) {
            o.transform().setLocalScale(n.scale);
        }
        o.m_components.reserve(n.components.size());
        for (const ParsedScene::ComponentSpec& c : n.components) {
            if (!c.hasType) {
                error(n.path, "each component needs a \"type\"");
                return false;
            }
            const TypeDesc* d = TypeRegistry::find(c.type);
            // A registered type that has no create function cannot be made from a file and gets
            // the same error as an unregistered one.
            if (!d || !d->create) {
                error(n.path, "unknown component type \"" + c.type + "\"");
                return false;
            }
            using Enabled = ParsedScene::ComponentSpec::Enabled;
            if (c.enabled == Enabled::Bad) {
                error(n.path, c.type + ".enabled: expected true or false");
                return false;
            }
            std::unique_ptr<Component> comp = d->create();
            // Set before attaching, so the component already has its final enabled state when the
            // object receives it. Without the key it keeps the state it was created with.
            if (c.enabled != Enabled::Absent) {
                comp->setEnabled(c.enabled == Enabled::On);
            }
            o.attach(std::move(comp));
            componentTypes.push_back(d);
        }
        // The pointer stays good after obj is moved below: moving a unique_ptr hands over
        // ownership and leaves the object where it is.
        objects[index] = &o;
        o.m_scene = scene.get();
        if (n.parent < 0) {
            scene->m_roots.push_back(std::move(obj));
        } else {
            // The parent's slot is already filled, because parents come first in nodes and objects
            // are created in that order. Appending keeps siblings in file order.
            SceneObject* p = objects[static_cast<std::size_t>(n.parent)];
            o.m_parent = p;
            p->m_children.push_back(std::move(obj));
        }
        return true;
    }

    // Sets the component fields of one object. A bad field does not stop the others, so one pass
    // gathers all the problems of this object; the false result then ends the build.
    bool fillFields(std::size_t index) {
        const ParsedScene::Node& n = doc->nodes[index];
        SceneObject& object = *objects[index];
        bool ok = true;
        for (std::size_t k = 0; k < n.components.size(); ++k) {
            const Value& c = n.components[k].fields;
            // Objects are filled in the order they were created, so their types come in order.
            const TypeDesc* d = componentTypes[typesFilled++];
            const std::string& type = d->name;
            // Matches by position, which needs the object's components to stand in the order of
            // the specs they were created from.
            Component* comp = object.components()[k].get();
            for (const auto& [key, value] : c.asObject()) {
                // createObject has already applied these two.
                if (std::string_view(key) == "type"sv || std::string_view(key) == "enabled"sv) {
                    continue;
                }
                const FieldDesc* f = nullptr;
                // Searches the component's own type first and then its bases, so a derived type's
                // field hides a base field of the same name.
                for (const TypeDesc* t = d; t && !f; t = t->base) {
                    f = t->findField(key);
                }
                if (!f) {
                    errors.push_back(file + ": " + n.path + ": " + type + "." + key +
                                     ": no such field");
                    ok = false;
                    continue;
                }
                // Made anew for each field, so that failed() speaks of this field alone.
                BuildContext ctx(*scene, object, file, n.path, type, key, errors);
                // The reader gets the address of the Component base as a void pointer and has to
                // convert back from exactly that type.
                f->read(static_cast<void*>(comp), value, ctx);
                ok = ok && !ctx.failed();
            }
        }
        return ok;
    }

    // The last unit of a build: passes sections to their handlers and stores them in the scene.
    // All sections are handled even if one reports errors.
    bool finish() {
        for (const auto& [key, section] : doc->sections) {
            // Copied, because the parse may be shared with other builds and the scene needs a
            // value of its own.
            Value v = section;
            auto h = sectionHandlers().find(key);
            if (h != sectionHandlers().end()) {
                std::vector<std::string> sectionErrors;
                h->second(*scene, v, sectionErrors);
                for (const std::string& e : sectionErrors) {
                    errors.push_back(file + ": " + key + ": " + e);
                }
            }
            // A section without a handler is kept as well, so Scene::section can find it.
            scene->m_sections.emplace_back(key, std::move(v));
        }
        // Set even when a handler reported errors; the result tells success, while finished only
        // says that no units are left.
        finished = true;
        return errors.empty();
    }
};

SceneBuilder::SceneBuilder(std::string sceneName, int buildIndex)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->scene = std::make_unique<Scene>(std::move(sceneName), buildIndex);
}

SceneBuilder::~SceneBuilder() = default;

// Tries the cache first and reads the file only on a miss. Both ways end in startBuild, so
// building does not depend on where the parse came from.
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
    // Taken before reading: if the file changes in between, the stored stamp is the older one and
    // the next lookup sees a mismatch. Taken afterwards, it could vouch for text that was never
    // read.
    FileStamp stamp = stampOf(p);
    std::string text, why;
    if (!Resources::readFile(p, text, why)) {
        d.errors.push_back(d.file + ": " + why);
        return false;
    }
    d.making = std::make_shared<ParsedScene>();
    d.making->sources.push_back({"", absolute, stamp});
    d.making->settled = stamp.exists && isSettled(stamp);
    // A second share is needed because parseDocument moves d.making into doc.
    std::shared_ptr<ParsedScene> making = d.making;
    if (!d.parseDocument(text)) {
        return false;
    }
    // A file written moments ago could change again without its stamp showing it, so such a parse
    // serves this build only.
    if (making->settled) {
        parsedCache().store(key, std::move(making));
    }
    return true;
}

// Text has no file stamp to check later, so its parse is not put in the cache. Prefabs it names
// are still resolved.
bool SceneBuilder::parseText(std::string_view text, std::string fileName) {
    m_impl->file = std::move(fileName);
    return m_impl->parseDocument(text);
}

bool SceneBuilder::isParsed() const {
    return m_impl->parsed;
}

// One unit creates an object, fills an object's fields or runs finish. Three nodes take 3 + 3 + 1
// = 7 units, so a first call with 4 creates all three and fills one. True can also mean that the
// units ran out, so ask isBuilt whether the build is complete. It needs a successful parse, since
// finish reads doc.
bool SceneBuilder::buildSome(std::size_t units) {
    Impl& d = *m_impl;
    const std::size_t count = d.nodeCount();
    while (units > 0 && !isBuilt()) {
        if (d.created < count) {
            // The counter moves on before the result is known, so a failed node is not tried
            // again. After a false result the build must be given up, as its slot in objects stays
            // null.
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

bool SceneBuilder::isBuilt() const {
    return m_impl->finished;
}

// Counts in the units of buildSome: three nodes, all created and one filled, give 4 / 7, about
// 0.57. The extra one stands for finish and keeps the total above zero for a scene without
// objects.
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
    // The cast gives the largest size_t, in effect no limit on the units.
    return parse(file) && buildSome(static_cast<std::size_t>(-1));
}

// Hands over ownership and leaves the builder without a scene, so it is for one call after the
// build has succeeded.
std::unique_ptr<Scene> SceneBuilder::takeScene() {
    return std::move(m_impl->scene);
}

const std::vector<std::string>& SceneBuilder::errors() const {
    return m_impl->errors;
}

// Builds under way are not disturbed, since they hold their own share of the parse.
void SceneBuilder::forgetParsedScenes() {
    parsedCache().entries.clear();
}

bool SceneBuilder::reusedParse() const {
    return m_impl->reused;
}

void SceneBuilder::setSettleTime(double seconds) {
    detail::setSettleTime(seconds);
}

// Appends the builder's errors to those the caller already has, on success as well as on failure,
// and gives null unless the whole build succeeded.
std::unique_ptr<Scene> SceneLoader::loadFile(const std::filesystem::path& file, std::string name,
                                             int buildIndex, std::vector<std::string>& errors) {
    SceneBuilder b(std::move(name), buildIndex);
    bool ok = b.buildAll(file);
    errors.insert(errors.end(), b.errors().begin(), b.errors().end());
    return ok ? b.takeScene() : nullptr;
}

std::unique_ptr<Scene> SceneLoader::loadText(std::string_view text, const std::string& fileName,
                                             std::vector<std::string>& errors) {
    // The file name also serves as the scene's name, and -1 marks a scene that is not in the build
    // list.
    SceneBuilder b(fileName, -1);
    bool ok = b.parseText(text, fileName) && b.buildSome(static_cast<std::size_t>(-1));
    errors.insert(errors.end(), b.errors().begin(), b.errors().end());
    return ok ? b.takeScene() : nullptr;
}

// A second handler for the same name replaces the first. Handlers are looked up when a build
// finishes, so one added during a build still takes part in it.
void SceneLoader::addSectionHandler(std::string name, SectionHandler handler) {
    sectionHandlers()[std::move(name)] = std::move(handler);
}

} // namespace platform
