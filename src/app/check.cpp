/*
 * Loads the content without running it and counts what is wrong. runCheck picks the flows;
 * checkFlow reads a build list and loads its scenes one by one, and checkTree walks the objects of
 * each. Findings go to one Output, whose count decides the exit code. The Media object and the set
 * of scanned files are also shared by the flows, which keeps work from repeating. Readers that
 * only log are heard by swapping the log sink for the length of the call and then putting the old
 * one back.
 */
#include "app/check.h"

#include "app/game.h"
#include "platform/ads_simulated.h"
#include "platform/detail/json_value.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/reflection.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/scene_loader.h"
#include "prefs/settings.h"

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace carpark::app {
namespace {
// Held in a function so that it exists on first use, whichever code calls setMediaCheck first.
// Empty until a front end sets it.
MediaCheck& mediaCheck() {
    static MediaCheck check;
    return check;
}

/// Problems, each printed and counted once.
class Output {
  public:
    Output(std::ostream& out) : m_out(out) {}
    void line(const std::string& text) {
        // Insertion tells whether the text is new, so two identical messages count as one and
        // m_count is the number of lines printed.
        if (m_seen.insert(text).second) {
            m_out << text << "\n";
            ++m_count;
        }
    }
    int count() const { return m_count; }

  private:
    std::ostream& m_out;
    std::set<std::string> m_seen;
    int m_count = 0;
};

// Turns a finding into the "file: path: message" form. One is made for each scene, while the
// Output behind it is shared and must outlive it.
class Report : public platform::CheckReport {
  public:
    Report(std::string file, Output& out) : m_file(std::move(file)), m_out(out) {}
    void problem(const platform::SceneObject& at, std::string message) override {
        m_out.line(m_file + ": " + at.path() + ": " + message);
    }

  private:
    std::string m_file;
    Output& m_out;
};

/// The media files content names, each loaded once; its problems go to the first place that
/// names it.
class Media {
  public:
    void check(std::string_view kind, const std::string& name, const platform::SceneObject& at,
               const std::string& field, platform::CheckReport& report) {
        // The order matters: without a loader nothing is marked as done. The kind is part of the
        // key, so a sprite and a texture of the same name, "sprite:Car" and "texture:Car", are
        // both loaded.
        if (!mediaCheck() || !m_done.insert(std::string(kind) + ":" + name).second) {
            return;
        }
        for (const std::string& p : mediaCheck()(kind, name)) {
            report.problem(at, field + ": " + p);
        }
    }

  private:
    std::set<std::string> m_done;
};

// Checks one object, then its children, inactive ones included. For each component come the
// declared fields, the assets they name, the renderer's texture and last the type's own check.
void checkTree(const platform::SceneObject& o, Report& report, Media& media) {
    // A zero scale makes the object, its drawing and its colliders vanish (and its rotation
    // cannot be recovered).
    const platform::Vec3 scale = o.transform().localScale();
    if (scale.x == 0 || scale.y == 0 || scale.z == 0) {
        report.problem(o, "scale has a 0: the object and its colliders vanish");
    }
    for (const auto& c : o.components()) {
        platform::checkFields(*c, report);
        const platform::TypeDesc* d = platform::TypeRegistry::of(*c);
        // Fields may be declared on a base type, so the chain is walked to its end. The message
        // still carries d->name, the component's own type, not the base that declares the field.
        for (const platform::TypeDesc* t = d; t; t = t->base) {
            for (const platform::FieldDesc& f : t->fields) {
                if (f.assets) {
                    f.assets(static_cast<const void*>(c.get()),
                             [&](std::string_view kind, const std::string& name) {
                                 media.check(kind, name, o, d->name + "." + f.name, report);
                             });
                }
            }
        }
        if (const auto* r = dynamic_cast<const platform::Renderer*>(c.get())) {
            const platform::TextureRef& texture = r->sharedMaterial()->mainTexture();
            if (texture.isSet()) {
                media.check("texture", texture.name, o,
                            "Renderer.material " + r->sharedMaterial()->name(), report);
            }
        }
        // Here the walk stops at the first check found: a derived type's check replaces its
        // base's, which runs only if the derived one calls it. The loop moves d itself, so the
        // field walk above has to come first.
        for (; d; d = d->base) {
            if (d->check) {
                d->check(*c, report);
                break;
            }
        }
    }
    for (const auto& child : o.children()) {
        checkTree(*child, report, media);
    }
}

/// The object path of a JSON pointer into a scene file ("/objects/2/children/0/components/1")
/// or a prefab file ("/object/..."), by the objects' names; what is left of the pointer inside
/// the last object follows in brackets.
std::string objectPathOf(const platform::Value& doc, const std::string& pointer) {
    // Empty parts are dropped, so the leading slash adds no entry. For
    // "/objects/2/children/0/components/1" with objects named Lot and Gate, the loop takes two
    // pairs, stops at components with i at 4, and gives "/Lot/Gate (/components/1)".
    std::vector<std::string> parts;
    std::stringstream in(pointer);
    for (std::string p; std::getline(in, p, '/');) {
        if (!p.empty()) {
            parts.push_back(p);
        }
    }
    std::string path;
    const platform::Value* at = &doc;
    std::size_t i = 0;
    auto nameOf = [](const platform::Value& v) {
        const platform::Value* n = v.find("name");
        return n && n->isString() ? n->asString() : std::string("?");
    };
    while (i < parts.size()) {
        const std::string& key = parts[i];
        // Accepted only as the first part, where a prefab file keeps its root object; it has no
        // index, so i moves by one.
        if (key == "object" && i == 0) {
            at = at->find("object");
            if (!at) {
                break;
            }
            path += "/" + nameOf(*at);
            ++i;
            continue;
        }
        const platform::Value* list =
            (key == "objects" || key == "children") ? at->find(key) : nullptr;
        // A list name with no index behind it stops the walk, as does an index past the end below.
        // The last object found stays the end of the path, and the unread parts go into the
        // brackets.
        if (!list || !list->isArray() || i + 1 >= parts.size()) {
            break;
        }
        std::size_t index =
            static_cast<std::size_t>(std::strtoul(parts[i + 1].c_str(), nullptr, 10));
        if (index >= list->asArray().size()) {
            break;
        }
        at = &list->asArray()[index];
        path += "/" + nameOf(*at);
        i += 2;
    }
    std::string rest;
    for (; i < parts.size(); ++i) {
        rest += "/" + parts[i];
    }
    // No object was reached, as for a key at the top of the file: "/name" gives "/ (/name)".
    if (path.empty()) {
        path = "/";
    }
    return rest.empty() ? path : path + " (" + rest + ")";
}

/// Every "prefab" a parsed file names, anywhere in it.
void prefabsNamed(const platform::Value& v, std::set<std::string>& out) {
    if (v.isObject()) {
        for (const auto& [key, member] : v.asObject()) {
            if (key == "prefab" && member.isString()) {
                out.insert(member.asString());
            }
            prefabsNamed(member, out);
        }
    } else if (v.isArray()) {
        for (const platform::Value& e : v.asArray()) {
            prefabsNamed(e, out);
        }
    }
}

/// Keys written twice in a content file and in the prefabs it uses: the loader keeps the last
/// one silently, which is rarely what was meant.
void checkRepeatedKeys(const std::string& file, std::set<std::string>& done, Output& out) {
    // Marked before anything is read, so prefabs that name each other do not recurse without end,
    // and one used by many scenes is read once.
    if (!done.insert(file).second) {
        return;
    }
    std::optional<std::string> text;
    {
        // Unreadable files are reported by the loader itself.
        auto quiet = platform::Log::setSink([](platform::LogLevel, std::string_view) {});
        text = platform::Resources::readText(file);
        platform::Log::setSink(std::move(quiet));
    }
    if (!text) {
        return;
    }
    platform::Value doc;
    std::string error;
    std::vector<platform::detail::RepeatedKey> repeated;
    if (!platform::detail::parseValue(*text, doc, error, &repeated)) {
        return;
    }
    for (const auto& r : repeated) {
        out.line(file + ": " + objectPathOf(doc, r.at) + ": the key \"" + r.key +
                 "\" is written twice; only the last one counts");
    }
    std::set<std::string> prefabs;
    prefabsNamed(doc, prefabs);
    for (const std::string& p : prefabs) {
        checkRepeatedKeys(p, done, out);
    }
}

/// Layer pairs a scene asks physics to ignore: layers are 0..31.
void checkIgnoredLayers(const std::string& file, const platform::Scene& scene, Output& out) {
    const platform::Value* physics = scene.section("physics");
    const platform::Value* ignore = physics ? physics->find("ignore") : nullptr;
    if (!ignore || !ignore->isArray()) {
        return;
    }
    const auto& pairs = ignore->asArray();
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const platform::Value& pair = pairs[i];
        // The size is tested before the elements are read. [3, 31] passes; [3], [3, 32] and [3,
        // 2.5] do not.
        bool ok = pair.isArray() && pair.asArray().size() == 2;
        for (std::size_t k = 0; ok && k < 2; ++k) {
            const platform::Value& layer = pair.asArray()[k];
            ok = layer.isInteger() && layer.asNumber() >= 0 && layer.asNumber() <= 31;
        }
        if (!ok) {
            out.line(file + ": physics: ignore[" + std::to_string(i) +
                     "]: expected [layer, layer] with whole layers 0..31");
        }
    }
}

void checkBuildList(const std::string& list, Output& out) {
    const auto& entries = platform::Scenes::buildList();
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // emplace leaves an existing entry alone and returns it, so a repeat is compared with the
        // first use. Names A, B, A report scenes[2] as taken by scenes[0]; another A after them
        // also points to 0.
        auto [it, fresh] = first.emplace(entries[i].name, i);
        if (!fresh) {
            out.line(list + ": scenes[" + std::to_string(i) + "]: the name \"" + entries[i].name +
                     "\" is taken by scenes[" + std::to_string(it->second) +
                     "]; loads by that name reach only the first");
        }
    }
}

// Checks one flow. A build list that fails to load ends it, because there are no scenes to go
// through; a scene that fails to load ends only its own round.
void checkFlow(const std::string& flow, Output& out, Media& media, std::set<std::string>& scanned) {
    std::string list = buildListOf(flow);
    // The build list reader logs its own problem; count it here too.
    int logged = 0;
    auto previous = platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            out.line(std::string(m));
            ++logged;
        }
    });
    bool listOk = platform::Scenes::loadBuildList(list);
    platform::Log::setSink(std::move(previous));
    if (!listOk) {
        // A failed load that logged an error is already reported; the general line is for one that
        // said nothing.
        if (logged == 0) {
            out.line(list + ": cannot be loaded");
        }
        return;
    }
    checkRepeatedKeys(list, scanned, out);
    checkBuildList(list, out);
    const auto& entries = platform::Scenes::buildList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::vector<std::string> errors;
        std::string file = entries[i].file.generic_string();
        // Done before the load, so repeated keys are reported even for a scene the loader refuses.
        checkRepeatedKeys(file, scanned, out);
        auto scene = platform::SceneLoader::loadFile(entries[i].file, entries[i].name,
                                                     static_cast<int>(i), errors);
        for (const std::string& e : errors) {
            out.line(e);
        }
        if (!scene) {
            continue;
        }
        checkIgnoredLayers(file, *scene, out);
        Report report(file, out);
        for (const auto& root : scene->roots()) {
            checkTree(*root, report, media);
        }
    }
}

/// The settings record the career flow reads at start: what its reader refuses or warns of.
void checkSettings(Output& out) {
    const char* file = "Resources/Settings.json";
    std::error_code ec;
    if (!std::filesystem::exists(platform::Resources::contentRoot() / file, ec)) {
        return; // only the career flow needs it, and its menu's check says so
    }
    std::vector<std::string> said;
    // Warnings count here as well as errors, unlike in checkFlow. They are collected first and
    // printed after the old sink is back.
    auto previous = platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
        if (level != platform::LogLevel::Info) {
            said.emplace_back(m);
        }
    });
    Settings record;
    // The record itself is thrown away; only what the reader logs matters.
    platform::Resources::loadRecord("Settings", record);
    platform::Log::setSink(std::move(previous));
    for (const std::string& s : said) {
        out.line(s);
    }
}

/// The advert settings the game reads at start.
void checkAdverts(Output& out) {
    const char* file = "Resources/ads.json";
    std::error_code ec;
    if (!std::filesystem::exists(platform::Resources::contentRoot() / file, ec)) {
        return; // the simulated defaults apply, as the game says
    }
    std::optional<std::string> text;
    std::string failure;
    auto previous = platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            failure = std::string(m);
        }
    });
    text = platform::Resources::readText(file);
    platform::Log::setSink(std::move(previous));
    if (!text) {
        out.line(failure.empty() ? std::string(file) + ": cannot be read" : failure);
        return;
    }
    std::string error;
    if (!platform::SimulatedAdSettings::fromJson(*text, error)) {
        out.line(std::string(file) + ": " + error);
    }
}
} // namespace

void setMediaCheck(MediaCheck check) {
    mediaCheck() = std::move(check);
}

int runCheck(const Options& options, std::ostream& out) {
    std::filesystem::path content = contentFolder(options);
    platform::Resources::setContentRoot(content);
    registerAllTypes();
    // Scene objects need an engine to exist in, though nothing runs.
    platform::Engine engine;
    Output problems(out);
    Media media;
    std::set<std::string> scanned;
    std::vector<std::string> flows;
    // A flow asked for by name is taken without looking for its list, so a missing list becomes a
    // problem in checkFlow. When none is asked for, a flow without a list is passed over.
    if (options.flowGiven) {
        flows.push_back(options.flow);
    } else {
        for (const char* f : {"difficulty", "career"}) {
            std::error_code ec;
            if (std::filesystem::exists(content / buildListOf(f), ec)) {
                flows.emplace_back(f);
            }
        }
    }
    // Checking nothing is no proof of clean content.
    if (flows.empty()) {
        problems.line((content / "builds").string() + ": no build list to check");
    }
    for (const std::string& f : flows) {
        checkFlow(f, problems, media, scanned);
    }
    checkSettings(problems);
    checkAdverts(problems);
    if (!mediaCheck()) {
        // Written straight to the stream: it is a note, not a problem, and leaves the exit code
        // alone.
        out << "fonts, images and sounds not loaded: this build has no desktop front end\n";
    }
    out << (problems.count() == 0 ? "content ok" : std::to_string(problems.count()) + " problem(s)")
        << " (" << content.string() << ")\n";
    return problems.count() == 0 ? 0 : 1;
}

} // namespace carpark::app
