/*
 * Holds the process-wide table of type descriptions and the code that reads fields from content,
 * checks them and calls handlers by name. Registration fills the table through
 * TypeRegistry::add(); after that, find() serves the readers, checkFields() and the bindings. A
 * reader reports a mismatch to its FieldContext and returns. A binding's handler is looked up when
 * it is read, to catch errors early, and again on each invoke(), since it stores names rather than
 * a handler pointer. The table has no lock, so registration must not overlap lookups on other
 * threads.
 */
#include "platform/reflection.h"

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/scene.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

namespace platform {
namespace {
// types owns the descriptions and the maps only point at them. Each sits in its own allocation, so
// pointers from find() and TypeDesc::base survive growth of the vector. std::less<> lets byName be
// searched with a string_view without building a string.
struct Registry {
    std::vector<std::unique_ptr<TypeDesc>> types;
    std::map<std::string, TypeDesc*, std::less<>> byName;
    std::map<std::type_index, TypeDesc*> byType;
};
Registry& registry() {
    // Built on first use, so types can be registered from static initialisers in any order.
    static Registry r;
    return r;
}

// out needs room for max floats. Elements beyond the array's size are left alone, which lets
// callers preset defaults, and a failure may leave the front part written, so callers pass a local
// buffer.
bool readFloats(const Value& v, float* out, std::size_t min, std::size_t max) {
    if (!v.isArray() || v.asArray().size() < min || v.asArray().size() > max) {
        return false;
    }
    for (std::size_t i = 0; i < v.asArray().size(); ++i) {
        double d = v.asArray()[i].isNumber() ? v.asArray()[i].asNumber() : 0.0;
        // Converting a double outside float's range is undefined, so a value such as 1e39 is
        // refused before the cast.
        if (!v.asArray()[i].isNumber() || std::fabs(d) > std::numeric_limits<float>::max()) {
            return false;
        }
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Accepts both cases ('c' and 'C' give 12); -1 marks any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

TypeDesc& TypeRegistry::add(std::string name, std::type_index type) {
    Registry& r = registry();
    auto it = r.byName.find(name);
    if (it != r.byName.end()) {
        // Registering twice (several tests in one process) replaces the description.
        TypeDesc& d = *it->second;
        // The caller runs T::describe() next, which appends; without clearing, each field and
        // handler would be listed twice. Reusing the object keeps pointers to it valid.
        d.fields.clear();
        d.handlers.clear();
        d.type = type;
        r.byType[type] = &d;
        return d;
    }
    auto d = std::make_unique<TypeDesc>();
    // Copied, not moved, because name is still needed as the map key below.
    d->name = name;
    d->type = type;
    TypeDesc* raw = d.get();
    r.types.push_back(std::move(d));
    r.byName[std::move(name)] = raw;
    r.byType[type] = raw;
    return *raw;
}

const TypeDesc* TypeRegistry::find(std::string_view name) {
    auto& m = registry().byName;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// Matches the exact type only: a class derived from a registered one but not registered itself
// gives null.
const TypeDesc* TypeRegistry::find(std::type_index type) {
    auto& m = registry().byType;
    auto it = m.find(type);
    return it == m.end() ? nullptr : it->second;
}

std::vector<const TypeDesc*> TypeRegistry::all() {
    std::vector<const TypeDesc*> out;
    for (auto& t : registry().types) {
        out.push_back(t.get());
    }
    return out;
}

namespace {
// Depth first, parent before children. An inactive object ends the search of its whole subtree, so
// an active child below it is not found.
const SceneObject* firstActive(const SceneObject& o, std::string_view key, bool byTag) {
    if (!o.activeSelf()) {
        return nullptr;
    }
    if ((byTag ? o.tag() : o.name()) == key) {
        return &o;
    }
    for (const auto& child : o.children()) {
        if (const SceneObject* found = firstActive(*child, key, byTag)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

// from only supplies the scene; the search covers every root, not just what lies below from.
const SceneObject* findAtStart(const SceneObject& from, std::string_view key, bool byTag) {
    const Scene* scene = from.scene();
    if (!scene) {
        return nullptr;
    }
    for (const auto& root : scene->roots()) {
        if (const SceneObject* found = firstActive(*root, key, byTag)) {
            return found;
        }
    }
    return nullptr;
}

void checkFields(const Component& component, CheckReport& report) {
    const TypeDesc* type = TypeRegistry::of(component);
    // Must be the address of the Component part: the field accessors cast it back to Component*
    // before going down to the concrete type. For an unregistered type the loop below does not
    // run.
    const void* object = static_cast<const void*>(&component);
    for (const TypeDesc* t = type; t; t = t->base) {
        for (const FieldDesc& f : t->fields) {
            if (f.isEmpty && f.isEmpty(object)) {
                // Uses the component's own type name for inherited fields too, so field "f" of
                // base "B" on a "D" is reported as "D.f".
                report.problem(component.object(), type->name + "." + f.name + " is empty");
            }
            if (f.problem) {
                if (std::string p = f.problem(object); !p.empty()) {
                    report.problem(component.object(), type->name + "." + f.name + " " + p);
                }
            }
        }
    }
}

std::string numberText(double v) {
    std::ostringstream out;
    // Default stream formatting keeps six significant digits: 0.1234567 becomes "0.123457".
    out << v;
    return out.str();
}

const FieldDesc* TypeDesc::findField(std::string_view field) const {
    for (const FieldDesc& f : fields) {
        if (f.name == field) {
            return &f;
        }
    }
    return nullptr;
}

// Looks at this type's own handlers only. Callers follow base themselves, from the derived type
// up, so a derived handler hides a base one of the same name.
const HandlerDesc* TypeDesc::findHandler(std::string_view handler) const {
    for (const HandlerDesc& h : handlers) {
        if (h.name == handler) {
            return &h;
        }
    }
    return nullptr;
}

void FieldTraits<bool>::read(const Value& v, bool& out, FieldContext& ctx) {
    // Numbers are not converted: 0 and 1 are errors, and out keeps its value.
    if (!v.isBool()) {
        return ctx.error(std::string("expected true or false, found ") + v.kindName());
    }
    out = v.asBool();
}

void FieldTraits<std::string>::read(const Value& v, std::string& out, FieldContext& ctx) {
    if (!v.isString()) {
        return ctx.error(std::string("expected a text, found ") + v.kindName());
    }
    out = v.asString();
}

void FieldTraits<Vec2>::read(const Value& v, Vec2& out, FieldContext& ctx) {
    float f[2];
    if (!readFloats(v, f, 2, 2)) {
        return ctx.error("expected [x, y]");
    }
    out = {f[0], f[1]};
}

void FieldTraits<Vec3>::read(const Value& v, Vec3& out, FieldContext& ctx) {
    float f[3];
    if (!readFloats(v, f, 3, 3)) {
        return ctx.error("expected [x, y, z]");
    }
    out = {f[0], f[1], f[2]};
}

void FieldTraits<Color>::read(const Value& v, Color& out, FieldContext& ctx) {
    if (v.isString()) {
        const std::string& s = v.asString();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 1, so the six-digit form is opaque.
            float c[4] = {1, 1, 1, 1};
            bool ok = true;
            // Each step reads one digit pair after the '#': i is 0, 2, 4 for seven characters,
            // plus 6 for nine. "#FF8000" gives 1, 128/255 (about 0.502) and 0. A bad digit still
            // computes a number here, but ok then keeps it from being used.
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                int hi = hexDigit(s[i + 1]);
                int lo = hexDigit(s[i + 2]);
                ok = ok && hi >= 0 && lo >= 0;
                c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = {c[0], c[1], c[2], c[3]};
                return;
            }
        }
        return ctx.error("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
    }
    float f[4] = {1, 1, 1, 1};
    if (!readFloats(v, f, 3, 4)) {
        return ctx.error("expected a colour [r, g, b] or [r, g, b, a]");
    }
    out = {f[0], f[1], f[2], f[3]};
}

void FieldTraits<Ref<SceneObject>>::read(const Value& v, Ref<SceneObject>& out, FieldContext& ctx) {
    if (v.isNull()) {
        out.reset();
        return;
    }
    if (!v.isString()) {
        return ctx.error(std::string("expected an object path, found ") + v.kindName());
    }
    out = Ref<SceneObject>(ctx.resolve(v.asString()));
}

void FieldTraits<Binding>::read(const Value& v, Binding& out, FieldContext& ctx) {
    if (!v.isObject()) {
        return ctx.error("expected a binding {\"target\", \"handler\"}");
    }
    const Value* target = v.find("target");
    const Value* handler = v.find("handler");
    if (!target || !handler || !handler->isString()) {
        return ctx.error("a binding needs \"target\" and \"handler\"");
    }
    FieldTraits<Ref<SceneObject>>::read(*target, out.target, ctx);
    out.handler = handler->asString();
    // out may hold an earlier binding, and both members are optional in content, so old values
    // must not linger.
    out.component.clear();
    out.argument.reset();
    if (const Value* c = v.find("component")) {
        FieldTraits<std::string>::read(*c, out.component, ctx);
    }
    if (const Value* a = v.find("arg")) {
        int arg = 0;
        FieldTraits<int>::read(*a, arg, ctx);
        out.argument = arg;
    }
    // Without a target there is nothing to check the handler against; a null target passes without
    // an error from this reader.
    SceneObject* t = out.target.get();
    if (!t) {
        return;
    }
    // The handler must exist now: a binding that can never work is a content error.
    bool found = false;
    // The target's components must already be attached when the binding is read.
    for (auto& comp : t->components()) {
        const TypeDesc* d = TypeRegistry::of(*comp);
        // The name is compared with the component's own type, not its bases, so naming a base type
        // does not select a derived component.
        if (!out.component.empty() && (!d || d->name != out.component)) {
            continue;
        }
        for (const TypeDesc* at = d; at && !found; at = at->base) {
            if (const HandlerDesc* h = at->findHandler(out.handler)) {
                found = true;
                // Only the first match is judged, the same one invoke() would pick; once found is
                // set, the inner loop no longer runs for later components.
                if (h->takesInt != out.argument.has_value()) {
                    return ctx.error("handler '" + out.handler + "' " +
                                     (h->takesInt ? "takes an int \"arg\"" : "takes no \"arg\""));
                }
            }
        }
    }
    if (!found) {
        ctx.error("no handler '" + out.handler + "' on " + t->path() +
                  (out.component.empty() ? "" : " (" + out.component + ")"));
    }
}

bool Binding::invoke() const {
    SceneObject* t = target.get();
    if (!t) {
        Log::error("binding to '" + handler + "': its target is gone");
        return false;
    }
    for (std::size_t i = 0; i < t->components().size(); ++i) {
        Component& comp = *t->components()[i];
        const TypeDesc* d = TypeRegistry::of(comp);
        if (!component.empty() && (!d || d->name != component)) {
            continue;
        }
        for (const TypeDesc* at = d; at; at = at->base) {
            if (const HandlerDesc* h = at->findHandler(handler)) {
                // Opened before the call and closed on return, so the handler runs entirely inside
                // it.
                DispatchScope scope;
                // A handler without a parameter ignores the 0.
                h->call(comp, argument.value_or(0));
                // Returns at once, so one handler runs per invoke and the component list is not
                // read again after a handler that may have changed it.
                return true;
            }
        }
    }
    Log::error("binding: no handler '" + handler + "' on " + t->path());
    return false;
}

} // namespace platform
