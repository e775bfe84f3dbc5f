/*
 * Expands an object value that names a prefab: the prefab's content goes in first, the instance's
 * own members are laid over it, then its "set" entries are applied in order. resolve() drives this
 * and calls itself when a prefab is built on another; load() supplies the "object" of each prefab
 * file, keeping what it parsed by name; applySet() walks a path down to one component field.
 * Children that no "set" walk visits come out as written, their "prefab" members included. A
 * failure goes to the error sink and ends the whole resolve with false, leaving the output
 * possibly half merged.
 */
#include "platform/detail/prefab_resolver.h"

#include "platform/detail/json_value.h"
#include "platform/resources.h"

#include <algorithm>
#include <sstream>

namespace platform::detail {
namespace {
// Also ends a cycle: a prefab that names itself comes from the cache each time, so only the depth
// count stops it.
constexpr int kMaxPrefabDepth = 16;

/// A text member's value, or empty when absent or not a text (how components and children
/// are matched by type and name).
std::string_view textOf(const Value& v, std::string_view key) {
    // Two values that both lack the key give equal (empty) texts, so two components without a
    // "type" match each other.
    const Value* m = v.find(key);
    return m && m->isString() ? std::string_view(m->asString()) : std::string_view();
}

/// The member of an object under key, made (null) in key order when absent.
Value& memberOf(Value& object, const std::string& key) {
    Value::Object& o = object.asObject();
    // Members must already be sorted by key. With "a" and "c" present, "b" stops at "c", differs
    // from it and is inserted just before it. Treat the returned reference as good only until
    // another member is added to the same object.
    auto it = std::lower_bound(o.begin(), o.end(), key,
                               [](const auto& m, const std::string& k) { return m.first < k; });
    if (it == o.end() || it->first != key) {
        it = o.emplace(it, key, Value());
    }
    return it->second;
}
} // namespace

PrefabResolver::PrefabResolver(ErrorSink error) : m_error(std::move(error)) {}

// The returned pointer refers into m_prefabs and is still in use while resolve() loads further
// prefabs, so adding an entry must not move the existing ones. Failed loads are not kept: asking
// again reads the file and reports the error again.
const Value* PrefabResolver::load(const std::string& name, const std::string& where) {
    auto it = m_prefabs.find(name);
    if (it != m_prefabs.end()) {
        return &it->second;
    }
    std::filesystem::path p = Resources::resolve(name);
    // The stamp is taken before reading: a write in between makes the next load re-read.
    FileStamp stamp = p.empty() ? FileStamp{} : stampOf(p);
    std::string text, why;
    if (p.empty()) {
        m_error(where, "prefab '" + name + "' is not a path inside the content folder");
        return nullptr;
    }
    if (!Resources::readFile(p, text, why)) {
        m_error(where, "prefab '" + name + "' " + why);
        return nullptr;
    }
    Value prefab;
    std::string perr;
    if (!detail::parseValue(text, prefab, perr)) {
        m_error(where, "prefab '" + name + "': " + perr);
        return nullptr;
    }
    Value* object = prefab.find("object");
    if (!object || !object->isObject()) {
        m_error(where, "prefab '" + name + "' has no \"object\"");
        return nullptr;
    }
    // Reached once per prefab name, because a cached one returns at the top; the list therefore
    // holds no repeats.
    m_sources.push_back({name, absoluteOf(p), stamp});
    // One source without an existing stamp, or not settled, makes the flag false, and no later
    // load turns it back.
    m_settled = m_settled && stamp.exists && isSettled(stamp);
    return &(m_prefabs[name] = std::move(*object));
}

// in and out must be different values: out is filled from the base before the members of in are
// read.
bool PrefabResolver::resolve(const Value& in, Value& out, const std::string& where, int depth) {
    const Value* prefabName = in.find("prefab");
    if (!prefabName) {
        out = in;
        return true;
    }
    // Checked only for values that name a prefab, so counting from depth 0 a chain of 17 prefabs
    // (depths 0 to 16) passes and the next one fails.
    if (depth > kMaxPrefabDepth) {
        m_error(where,
                "prefabs nest deeper than " + std::to_string(kMaxPrefabDepth) + " (a cycle?)");
        return false;
    }
    if (!prefabName->isString()) {
        m_error(where, "\"prefab\" must be a text");
        return false;
    }
    const Value* base = load(prefabName->asString(), where);
    if (!base) {
        return false;
    }
    // The base may itself be an instance; it is fully expanded, its own "set" entries included,
    // before this instance overrides anything.
    if (!resolve(*base, out, where, depth + 1)) {
        return false;
    }
    for (const auto& [k, v] : in.asObject()) {
        // Leaving out "prefab" marks the result as expanded; applySet() tests for that member to
        // decide whether to resolve.
        if (k == "prefab" || k == "set") {
            continue;
        }
        if (k == "components") {
            if (!v.isArray()) {
                m_error(where, "\"components\" must be an array");
                return false;
            }
            Value& comps = memberOf(out, k);
            if (!comps.isArray()) {
                comps = Value::Array();
            }
            for (const Value& c : v.asArray()) {
                // The first component of the same type takes the override. Since comps grows
                // during the loop, a second new component of one type merges into the one just
                // added.
                Value* match = nullptr;
                for (Value& existing : comps.asArray()) {
                    if (existing.isObject() && c.isObject() &&
                        textOf(existing, "type") == textOf(c, "type")) {
                        match = &existing;
                        break;
                    }
                }
                if (match) {
                    for (const auto& [fk, fv] : c.asObject()) {
                        // Fields are replaced whole, not merged: an overriding array drops the
                        // prefab's array, while fields the instance leaves out keep the prefab's
                        // values.
                        memberOf(*match, fk) = fv;
                    }
                } else {
                    comps.asArray().push_back(c);
                }
            }
        } else if (k == "children") {
            if (!v.isArray()) {
                m_error(where, "\"children\" must be an array");
                return false;
            }
            Value& kids = memberOf(out, k);
            if (!kids.isArray()) {
                kids = Value::Array();
            }
            for (const Value& c : v.asArray()) {
                // Children are added after the prefab's own, even under an equal name; changing an
                // inherited child takes a "set" entry.
                kids.asArray().push_back(c);
            }
        } else {
            memberOf(out, k) = v;
        }
    }
    // Runs after the overlay so that entries can also reach components and children the instance
    // itself added. For two entries on the same field, the later one wins.
    if (const Value* sets = in.find("set")) {
        if (!sets->isArray()) {
            m_error(where, "\"set\" must be an array");
            return false;
        }
        for (const Value& s : sets->asArray()) {
            if (!applySet(out, s, where, depth)) {
                return false;
            }
        }
    }
    return true;
}

bool PrefabResolver::applySet(Value& root, const Value& s, const std::string& where, int depth) {
    const Value* component = s.find("component");
    const Value* field = s.find("field");
    const Value* value = s.find("value");
    if (!s.isObject() || !component || !field || !value || !component->isString() ||
        !field->isString()) {
        m_error(where, "each \"set\" entry needs \"component\", \"field\" and \"value\"");
        return false;
    }
    const Value* pathValue = s.find("path");
    if (pathValue && !pathValue->isString()) {
        m_error(where, "\"set\" path must be a text");
        return false;
    }
    std::string path = pathValue ? pathValue->asString() : std::string();
    Value* at = &root;
    std::string seen;
    std::stringstream ss(path);
    std::string part;
    // Empty parts are skipped, so "/A//B" means the same as "A/B", and an empty path leaves the
    // root as the target.
    while (std::getline(ss, part, '/')) {
        if (part.empty()) {
            continue;
        }
        seen += "/" + part;
        Value* next = nullptr;
        if (Value* kids = at->find("children"); kids && kids->isArray()) {
            for (Value& c : kids->asArray()) {
                if (c.isObject() && c.find("prefab") && !c.find("name")) {
                    // A nested prefab instance is named by its prefab's root.
                    Value resolved;
                    if (!resolve(c, resolved, where, depth + 1)) {
                        return false;
                    }
                    // Stored back in place, so later "set" entries find this child already
                    // expanded and keep the edits made to it.
                    c = std::move(resolved);
                }
                if (c.isObject() && textOf(c, "name") == part) {
                    next = &c;
                    break;
                }
            }
        }
        if (!next) {
            m_error(where, "\"set\" path '" + path + "': no child at '" + seen + "'");
            return false;
        }
        at = next;
    }
    if (at->find("prefab")) {
        // A child matched by its own "name" can still be an instance here, and components that
        // come from its prefab would not be found. It resolves into a separate value because
        // resolve() reads its input while writing its output.
        Value resolved;
        if (!resolve(*at, resolved, where, depth + 1)) {
            return false;
        }
        *at = std::move(resolved);
    }
    const std::string& type = component->asString();
    if (Value* comps = at->find("components"); comps && comps->isArray()) {
        for (Value& c : comps->asArray()) {
            if (c.isObject() && textOf(c, "type") == type) {
                // The component must exist but the field need not: memberOf() adds it when absent.
                memberOf(c, field->asString()) = *value;
                return true;
            }
        }
    }
    m_error(where, "\"set\" path '" + path + "': no component " + type);
    return false;
}

} // namespace platform::detail
