#pragma once
// The registry of component types: their scene-settable fields and their public handlers.
// Scene files, button bindings and calls scheduled by name all go through it.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/value.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace platform {

/// What a field reader sees while it reads one value: where the value came from, and how to
/// reach the scene for references.
class FieldContext {
  public:
    virtual ~FieldContext() = default;
    /// The object that holds the field (the base of "./" and "../" paths).
    virtual SceneObject* self() const = 0;
    /// Resolves a reference path: "/A/B" from the scene root, "./A" or "../A" from self.
    /// Null (with an error recorded) when nothing is there.
    virtual SceneObject* resolve(std::string_view path) = 0;
    /// Records a problem with the value being read; the load fails with it.
    virtual void error(std::string message) = 0;
};

/// How a field type reads itself from a content value. Specialise for new field types.
template <class T, class Enable = void> struct FieldTraits;

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void read(const Value& v, T& out, FieldContext& ctx) {
        if (!v.isNumber()) {
            return ctx.error(std::string("expected an integer, found ") + v.kindName());
        }
        double d = v.asNumber();
        // Range first: converting a number outside the type's range is undefined.
        if (!(d >= static_cast<double>(std::numeric_limits<T>::min()) &&
              d <= static_cast<double>(std::numeric_limits<T>::max())) ||
            d != std::trunc(d)) {
            return ctx.error("integer out of range or not whole");
        }
        out = static_cast<T>(d);
    }
};
template <class T> struct FieldTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void read(const Value& v, T& out, FieldContext& ctx) {
        if (!v.isNumber()) {
            return ctx.error(std::string("expected a number, found ") + v.kindName());
        }
        double d = v.asNumber();
        if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
            return ctx.error("number out of range");
        }
        out = static_cast<T>(d);
    }
};
template <> struct FieldTraits<bool> {
    static void read(const Value& v, bool& out, FieldContext& ctx);
};
template <> struct FieldTraits<std::string> {
    static void read(const Value& v, std::string& out, FieldContext& ctx);
};
template <> struct FieldTraits<Vec2> {
    static void read(const Value& v, Vec2& out, FieldContext& ctx);
};
template <> struct FieldTraits<Vec3> {
    static void read(const Value& v, Vec3& out, FieldContext& ctx);
};
/// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <> struct FieldTraits<Color> {
    static void read(const Value& v, Color& out, FieldContext& ctx);
};
template <> struct FieldTraits<Ref<SceneObject>> {
    static void read(const Value& v, Ref<SceneObject>& out, FieldContext& ctx);
};
/// A component reference names an object; the field takes its first component of type T.
template <class T> struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void read(const Value& v, Ref<T>& out, FieldContext& ctx) {
        Ref<SceneObject> obj;
        FieldTraits<Ref<SceneObject>>::read(v, obj, ctx);
        if (!obj) {
            out = Ref<T>();
            return;
        }
        T* c = obj->getComponent<T>();
        if (!c) {
            return ctx.error("object " + obj->path() + " has no component of the field's type");
        }
        out = Ref<T>(c);
    }
};
template <class T> struct FieldTraits<std::vector<T>> {
    static void read(const Value& v, std::vector<T>& out, FieldContext& ctx) {
        if (!v.isArray()) {
            return ctx.error(std::string("expected an array, found ") + v.kindName());
        }
        out.clear();
        out.reserve(v.asArray().size());
        for (const Value& e : v.asArray()) {
            out.emplace_back();
            FieldTraits<T>::read(e, out.back(), ctx);
        }
    }
};

struct AudioClipKind;
namespace detail {
/// Keeps a sound clip's name for the process as soon as content names it, so the first play
/// of the clip in a level finds it kept (audio.cpp).
void keepClipName(std::string_view name);
} // namespace detail

/// A named asset (sprite, font, sound clip, texture): content refers to it by name and the
/// front end loads it. Kind is a tag type.
template <class Kind> struct AssetRef {
    std::string name;
    bool isSet() const { return !name.empty(); }
    friend bool operator==(const AssetRef&, const AssetRef&) = default;
};
template <class Kind> struct FieldTraits<AssetRef<Kind>> {
    static void read(const Value& v, AssetRef<Kind>& out, FieldContext& ctx) {
        if (v.isNull()) {
            out.name.clear();
            return;
        }
        FieldTraits<std::string>::read(v, out.name, ctx);
        if constexpr (std::is_same_v<Kind, AudioClipKind>) {
            detail::keepClipName(out.name);
        }
    }
};
struct SpriteKind {
    static constexpr std::string_view kName = "sprite";
};
struct FontKind {
    static constexpr std::string_view kName = "font";
};
struct AudioClipKind {
    static constexpr std::string_view kName = "sound";
};
using SpriteRef = AssetRef<SpriteKind>;
using FontRef = AssetRef<FontKind>;
using AudioClipRef = AssetRef<AudioClipKind>;

/// A call of a handler by name on a target object, as button bindings store it.
struct Binding {
    Ref<SceneObject> target;
    std::string component; // type name; empty: the first component whose type has the handler
    std::string handler;
    std::optional<int> argument;

    /// Calls the handler as one dispatched callback. False (and a logged error) when the
    /// target is gone or has no such handler.
    bool invoke() const;
};
template <> struct FieldTraits<Binding> {
    static void read(const Value& v, Binding& out, FieldContext& ctx);
};

/// Called with each asset a field names: its kind ("font", "sprite" ...) and its name.
using AssetVisitor = std::function<void(std::string_view kind, const std::string& name)>;
/// The assets a field's value names, for fields of asset references and lists of them.
template <class F> struct AssetsOf { static constexpr bool any = false; };
template <class K> struct AssetsOf<AssetRef<K>> {
    static constexpr bool any = true;
    static void visit(const AssetRef<K>& a, const AssetVisitor& v) {
        if (a.isSet()) {
            v(K::kName, a.name);
        }
    }
};
template <class K> struct AssetsOf<std::vector<AssetRef<K>>> {
    static constexpr bool any = true;
    static void visit(const std::vector<AssetRef<K>>& list, const AssetVisitor& v) {
        for (const AssetRef<K>& a : list) {
            AssetsOf<AssetRef<K>>::visit(a, v);
        }
    }
};

/// Whether a field holds nothing, for fields content must fill (TypeBuilder::required).
template <class T> bool fieldIsEmpty(const Ref<T>& r) {
    return !r;
}
template <class K> bool fieldIsEmpty(const AssetRef<K>& a) {
    return !a.isSet();
}
inline bool fieldIsEmpty(const std::string& s) {
    return s.empty();
}
template <class T> bool fieldIsEmpty(const std::vector<T>& v) {
    return v.empty();
}
inline bool fieldIsEmpty(const Binding& b) {
    return !b.target || b.handler.empty();
}

struct FieldDesc {
    std::string name;
    /// object is the Component* of a component, or the record itself.
    std::function<void(void* object, const Value&, FieldContext&)> read;
    /// Set for a field content must fill: true when it holds nothing (reported by the content
    /// check as "Type.field is empty").
    std::function<bool(const void* object)> isEmpty;
    /// Set for fields that name assets: visits each one the field names.
    std::function<void(const void* object, const AssetVisitor&)> assets;
    /// Set for a field whose value has a range: what is wrong with it, or empty when it is fine
    /// (reported by the content check as "Type.field <problem>").
    std::function<std::string(const void* object)> problem;
};

/// A number as content writes it ("0", "-2.5"), for messages.
std::string numberText(double v);

struct HandlerDesc {
    std::string name;
    bool takesInt = false;
    std::function<void(Component&, int)> call;
};

/// Where the content checker reports what a component will fail to find at run time.
class CheckReport {
  public:
    virtual ~CheckReport() = default;
    /// One problem found on the object holding the component.
    virtual void problem(const SceneObject& at, std::string message) = 0;
};

/// For content checks of a scene that is not running: what SceneObject::find (or findWithTag,
/// when byTag) will return once from's scene starts: the first object in hierarchy order that
/// is active together with all its ancestors. Null when there is none.
const SceneObject* findAtStart(const SceneObject& from, std::string_view key, bool byTag);

struct TypeDesc {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create; // null for records
    std::vector<FieldDesc> fields;
    std::vector<HandlerDesc> handlers;
    const TypeDesc* base = nullptr; // fields and handlers inherited from a registered base
    /// Checks a placed component's look-ups (objects, children, tags, components) without
    /// running it; null when the type looks nothing up.
    std::function<void(const Component&, CheckReport&)> check;

    const FieldDesc* findField(std::string_view field) const;
    const HandlerDesc* findHandler(std::string_view handler) const;
};

/// Describes one type: fields by member pointer, handlers by member function pointer.
template <class T> class TypeBuilder {
  public:
    explicit TypeBuilder(TypeDesc& desc) : m_desc(desc) {}
    /// For component types the object pointer handed to readers is the Component*.
    static T* cast(void* o) {
        if constexpr (std::is_base_of_v<Component, T>) {
            return static_cast<T*>(static_cast<Component*>(o));
        } else {
            return static_cast<T*>(o);
        }
    }
    template <class F> TypeBuilder& field(std::string name, F T::*member) {
        m_desc.fields.push_back({std::move(name),
                                 [member](void* o, const Value& v, FieldContext& c) {
                                     FieldTraits<F>::read(v, cast(o)->*member, c);
                                 },
                                 {},
                                 {},
                                 {}});
        if constexpr (AssetsOf<F>::any) {
            m_desc.fields.back().assets = [member](const void* o, const AssetVisitor& v) {
                AssetsOf<F>::visit(cast(const_cast<void*>(o))->*member, v);
            };
        }
        return *this;
    }
    /// A field content must fill; the content check reports it when it is left empty.
    template <class F> TypeBuilder& required(std::string name, F T::*member) {
        field(std::move(name), member);
        m_desc.fields.back().isEmpty = [member](const void* o) {
            return fieldIsEmpty(cast(const_cast<void*>(o))->*member);
        };
        return *this;
    }
    /// A number that must be above 0 (a mass, a radius that carries a wheel); the content check
    /// reports any other value.
    template <class F> TypeBuilder& positive(std::string name, F T::*member) {
        field(std::move(name), member);
        m_desc.fields.back().problem = [member](const void* o) -> std::string {
            const double v = static_cast<double>(cast(const_cast<void*>(o))->*member);
            return v > 0 ? std::string() : "is " + numberText(v) + "; it must be above 0";
        };
        return *this;
    }
    /// A number that must not be negative (a collider's radius).
    template <class F> TypeBuilder& nonNegative(std::string name, F T::*member) {
        field(std::move(name), member);
        m_desc.fields.back().problem = [member](const void* o) -> std::string {
            const double v = static_cast<double>(cast(const_cast<void*>(o))->*member);
            return v >= 0 ? std::string() : "is " + numberText(v) + "; it must not be negative";
        };
        return *this;
    }
    TypeBuilder& handler(std::string name, void (T::*fn)()) {
        m_desc.handlers.push_back(
            {std::move(name), false, [fn](Component& c, int) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    TypeBuilder& handler(std::string name, void (T::*fn)(int)) {
        m_desc.handlers.push_back(
            {std::move(name), true, [fn](Component& c, int a) { (static_cast<T&>(c).*fn)(a); }});
        return *this;
    }

    /// The content check of this type (see TypeDesc::check).
    TypeBuilder& check(void (*fn)(const T&, CheckReport&)) {
        if constexpr (std::is_base_of_v<Component, T>) {
            m_desc.check = [fn](const Component& c, CheckReport& r) {
                fn(static_cast<const T&>(c), r);
            };
        }
        return *this;
    }

  private:
    TypeDesc& m_desc;
};

/// Process-wide registry of component and record types.
class TypeRegistry {
  public:
    /// Registers component type T under name; T::describe(TypeBuilder<T>&) lists its members.
    /// Base is an already registered type whose fields and handlers T inherits.
    template <class T, class Base = void> static void registerComponent(std::string name) {
        TypeDesc& d = add(std::move(name), typeid(T));
        d.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        if constexpr (!std::is_void_v<Base>) {
            d.base = find(typeid(Base));
        }
        TypeBuilder<T> b(d);
        T::describe(b);
    }
    /// Registers a plain record type (loaded from a resource, not placed on objects).
    template <class T> static void registerRecord(std::string name) {
        TypeDesc& d = add(std::move(name), typeid(T));
        TypeBuilder<T> b(d);
        T::describe(b);
    }
    static const TypeDesc* find(std::string_view name);
    static const TypeDesc* find(std::type_index type);
    /// The description of a live component's dynamic type; null for unregistered types.
    static const TypeDesc* of(const Component& c) { return find(std::type_index(typeid(c))); }
    static std::vector<const TypeDesc*> all();

  private:
    static TypeDesc& add(std::string name, std::type_index type);
};

/// Reports each field of the component (of its type and the types it inherits from) that is
/// required and empty ("Type.field is empty") or has a value outside its range.
void checkFields(const Component& component, CheckReport& report);

/// Registers the engine layer's own component types.
void registerPlatformComponents();

} // namespace platform
