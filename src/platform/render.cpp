/*
 * Holds the state that drawing reads: a table of shared materials, the choice a renderer makes
 * between a shared material and its own copy, and the lists of enabled cameras and lights. Once
 * registerRenderTypes has run, a scene's "materials" section changes shared materials in place,
 * and renderers find them by name through Material::shared. Cameras and lights join and leave
 * their lists in onEnable and onDisable, and the main functions choose from those lists at the
 * time of the call. The table and lists are process-wide and have no lock.
 */
#include "platform/render.h"

#include "platform/scene_loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>

namespace platform {
namespace {

// Built on first use, so Material::shared works however early it is called, even from the
// initialiser of a Renderer's m_shared. The transparent std::less<> lets find take a string_view
// without building a std::string.
std::map<std::string, std::shared_ptr<Material>, std::less<>>& sharedMaterials() {
    static std::map<std::string, std::shared_ptr<Material>, std::less<>> m;
    return m;
}

// Enabled cameras and lights in the order they were enabled.
std::vector<Ref<Camera>>& cameras() {
    static std::vector<Ref<Camera>> v;
    return v;
}
std::vector<Ref<Light>>& lights() {
    static std::vector<Ref<Light>> v;
    return v;
}

// Removes the item and, in the same pass, references that have become empty.
template <class T> void forget(std::vector<Ref<T>>& list, T* item) {
    std::erase_if(list, [&](const Ref<T>& r) { return !r || r.get() == item; });
}

// Sizes are compared first because std::equal reads as many characters of b as a has. The casts
// matter because std::tolower is undefined for a negative char.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the values of a scene's "materials" section; errors name the material and key.
class SectionContext : public FieldContext {
  public:
    SectionContext(std::vector<std::string>& errors, std::string where)
        : m_errors(errors), m_where(std::move(where)) {}
    SceneObject* self() const override { return nullptr; }
    SceneObject* resolve(std::string_view) override {
        error("a material cannot refer to an object");
        return nullptr;
    }
    void error(std::string message) override { m_errors.push_back(m_where + ": " + message); }

  private:
    std::vector<std::string>& m_errors;
    std::string m_where;
};

// Overlays the section on the shared materials: an absent key leaves that property as it was, and
// an error is recorded without stopping the keys and materials after it. A material whose
// definition is an empty object is still created.
void readMaterials(Scene&, const Value& section, std::vector<std::string>& errors) {
    if (!section.isObject()) {
        errors.push_back(std::string("expected an object of materials, found ") +
                         section.kindName());
        return;
    }
    for (const auto& [name, def] : section.asObject()) {
        if (!def.isObject()) {
            errors.push_back(name + ": expected an object, found " + def.kindName());
            continue;
        }
        std::shared_ptr<Material> m = Material::shared(name);
        for (const auto& [key, v] : def.asObject()) {
            SectionContext ctx(errors, name + "." + key);
            if (key == "color") {
                // Starting from the current colour means that whatever the read leaves untouched
                // is stored back unchanged.
                Color c = m->color();
                FieldTraits<Color>::read(v, c, ctx);
                m->setColor(c);
            } else if (key == "colors") {
                if (!v.isObject()) {
                    ctx.error(std::string("expected an object of colours, found ") + v.kindName());
                    continue;
                }
                for (const auto& [prop, cv] : v.asObject()) {
                    SectionContext pctx(errors, name + ".colors." + prop);
                    Color c = m->colorProperty(prop);
                    FieldTraits<Color>::read(cv, c, pctx);
                    m->setColorProperty(prop, c);
                }
            } else if (key == "texture") {
                TextureRef t;
                FieldTraits<TextureRef>::read(v, t, ctx);
                m->setMainTexture(t);
            } else if (key == "offset") {
                Vec2 o = m->mainTextureOffset();
                FieldTraits<Vec2>::read(v, o, ctx);
                m->setMainTextureOffset(o);
            } else if (key == "emission") {
                float e = m->emission();
                FieldTraits<float>::read(v, e, ctx);
                m->setEmission(e);
            } else {
                ctx.error("unknown material key (color, colors, texture, offset, emission)");
            }
        }
    }
}

} // namespace

// ---- materials ---------------------------------------------------------------------------

Color Material::colorProperty(std::string_view property) const {
    // setColorProperty keeps names unique, so the first match is the one match. White can also be
    // a set value; hasColorProperty tells the two cases apart.
    for (const auto& [name, c] : m_colors) {
        if (name == property) {
            return c;
        }
    }
    return Color::white();
}

void Material::setColorProperty(std::string_view property, Color c) {
    for (auto& [name, value] : m_colors) {
        if (name == property) {
            value = c;
            return;
        }
    }
    m_colors.emplace_back(std::string(property), c);
}

bool Material::hasColorProperty(std::string_view property) const {
    return std::any_of(m_colors.begin(), m_colors.end(),
                       [&](const auto& p) { return p.first == property; });
}

// Calls with the same name give the same object, which is how a materials section reaches
// renderers that already hold it. Letter case counts: "paint" and "Paint" are two materials.
std::shared_ptr<Material> Material::shared(std::string_view name) {
    auto& m = sharedMaterials();
    auto it = m.find(name);
    if (it == m.end()) {
        it = m.emplace(std::string(name), std::make_shared<Material>(std::string(name))).first;
    }
    return it->second;
}

// Drops the table's references, not the materials: a renderer holding one keeps it, and the next
// shared() of that name makes a new, separate object.
void Material::clearShared() {
    sharedMaterials().clear();
}

// An error leaves out as it was. A name that no section defined is no error, since shared()
// creates it.
void FieldTraits<std::shared_ptr<Material>>::read(const Value& v, std::shared_ptr<Material>& out,
                                                  FieldContext& ctx) {
    if (v.isNull()) {
        out = Material::shared("Default");
        return;
    }
    if (!v.isString() || v.asString().empty()) {
        return ctx.error(std::string("expected a material name, found ") + v.kindName());
    }
    out = Material::shared(v.asString());
}

void FieldTraits<MeshKind>::read(const Value& v, MeshKind& out, FieldContext& ctx) {
    // The index here becomes the enum value, so the order must match MeshKind: "Sphere" is at
    // index 2 and so is MeshKind::Sphere. A new mesh goes in the same place in both.
    static constexpr std::array<std::string_view, 8> kNames{
        "Box", "Cylinder", "Sphere", "Plane", "Arrow", "Wheel", "Cone", "Capsule"};
    if (!v.isString()) {
        return ctx.error(std::string("expected a mesh name, found ") + v.kindName());
    }
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == v.asString()) {
            out = static_cast<MeshKind>(i);
            return;
        }
    }
    ctx.error("unknown mesh '" + v.asString() +
              "' (Box, Cylinder, Sphere, Plane, Arrow, Wheel, Cone, Capsule)");
}

// ---- renderer, camera, light -------------------------------------------------------------

void Renderer::setSharedMaterial(std::shared_ptr<Material> m) {
    // Falling back to "Default" keeps m_shared non-null, which material() and drawMaterial() rely
    // on when they dereference it.
    m_shared = m ? std::move(m) : Material::shared("Default");
    // References that material() returned earlier dangle from here on.
    m_instance.reset();
}

// The copy is taken once, so later changes to the shared material no longer reach this renderer.
// Code that just reads should use drawMaterial(), which makes no copy.
Material& Renderer::material() {
    if (!m_instance) {
        m_instance = std::make_unique<Material>(*m_shared);
    }
    return *m_instance;
}

const Material& Renderer::drawMaterial() const {
    return m_instance ? *m_instance : *m_shared;
}

void Renderer::describe(TypeBuilder<Renderer>& t) {
    t.field("mesh", &Renderer::mesh)
        .field("material", &Renderer::m_shared)
        .field("visible", &Renderer::visible)
        .field("castShadows", &Renderer::castShadows);
}

namespace {
// The strict comparison lets the earlier enabled camera win a tie: depths 0, 5, 5 in list order
// pick the second. Testing best for null first lets a lone camera of negative depth win.
Camera* deepest(bool inset) {
    Camera* best = nullptr;
    for (const Ref<Camera>& r : cameras()) {
        Camera* c = r.get();
        if (c && c->inset == inset && c->isActiveAndEnabled() &&
            (!best || c->depth > best->depth)) {
            best = c;
        }
    }
    return best;
}
} // namespace

Camera* Camera::main() {
    return deepest(false);
}

Camera* Camera::mainInset() {
    return deepest(true);
}

void Camera::onEnable() {
    // Removing first keeps a camera from being listed twice; one that is enabled again goes to the
    // end, behind others of equal depth.
    forget(cameras(), this);
    cameras().emplace_back(this);
}

void Camera::onDisable() {
    forget(cameras(), this);
}

void Camera::describe(TypeBuilder<Camera>& t) {
    t.field("fieldOfView", &Camera::fieldOfView)
        .field("nearClip", &Camera::nearClip)
        .field("farClip", &Camera::farClip)
        .field("background", &Camera::background)
        .field("depth", &Camera::depth)
        .field("inset", &Camera::inset)
        .field("insetPosition", &Camera::insetPosition)
        .field("insetSize", &Camera::insetSize);
}

Light* Light::main() {
    // List order decides, not intensity: the light enabled earliest wins, and one on an inactive
    // object is passed over.
    for (const Ref<Light>& r : lights()) {
        if (Light* l = r.get(); l && l->isActiveAndEnabled()) {
            return l;
        }
    }
    return nullptr;
}

void Light::onEnable() {
    forget(lights(), this);
    lights().emplace_back(this);
}

void Light::onDisable() {
    forget(lights(), this);
}

void Light::describe(TypeBuilder<Light>& t) {
    t.field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambient", &Light::ambient)
        .field("shadows", &Light::shadows)
        .field("fogDensity", &Light::fogDensity)
        .field("fogColor", &Light::fogColor);
}

// Writes out just on a match, so a caller can put its fallback colour there beforehand.
bool namedColor(std::string_view name, Color& out) {
    static const std::array<std::pair<std::string_view, Color>, 11> kColors{{
        {"red", Color::red()},
        {"green", Color::green()},
        {"blue", Color::blue()},
        {"cyan", Color::cyan()},
        {"white", Color::white()},
        {"black", Color::black()},
        {"yellow", Color::yellow()},
        {"magenta", {1, 0, 1, 1}},
        {"grey", Color::grey()},
        {"gray", Color::grey()},
        {"clear", Color::clear()},
    }};
    for (const auto& [n, c] : kColors) {
        if (equalsIgnoreCase(n, name)) {
            out = c;
            return true;
        }
    }
    return false;
}

void registerRenderTypes() {
    TypeRegistry::registerComponent<Renderer>("Renderer");
    TypeRegistry::registerComponent<Camera>("Camera");
    TypeRegistry::registerComponent<Light>("Light");
    SceneLoader::addSectionHandler("materials", readMaterials);
}

} // namespace platform
