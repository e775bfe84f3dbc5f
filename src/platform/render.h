#pragma once
// The rendering model: what drawing reads. Drawing itself lives in the front end.
#include "platform/component.h"
#include "platform/math.h"
#include "platform/reflection.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct TextureKind {
    static constexpr std::string_view kName = "texture";
};
using TextureRef = AssetRef<TextureKind>;

/// A material: main colour, named colour properties ("_ReflectColor" ...), a main texture and
/// its offset. Shared materials are registered by name; instances are per renderer.
class Material {
  public:
    explicit Material(std::string name = "Default") : m_name(std::move(name)) {}
    const std::string& name() const { return m_name; }
    Color color() const { return m_color; }
    void setColor(Color c) { m_color = c; }
    /// A named colour property; white when never set.
    Color colorProperty(std::string_view property) const;
    void setColorProperty(std::string_view property, Color c);
    bool hasColorProperty(std::string_view property) const;
    Vec2 mainTextureOffset() const { return m_offset; }
    void setMainTextureOffset(Vec2 o) { m_offset = o; }
    const TextureRef& mainTexture() const { return m_texture; }
    void setMainTexture(TextureRef t) { m_texture = std::move(t); }
    /// Emission strength for lights and markers (0: lit normally).
    float emission() const { return m_emission; }
    void setEmission(float e) { m_emission = e; }

    /// The shared material of this name, created white on first use. Lives for the process.
    static std::shared_ptr<Material> shared(std::string_view name);
    /// Forgets every shared material (scene-independent tests).
    static void clearShared();

  private:
    std::string m_name;
    Color m_color;
    std::vector<std::pair<std::string, Color>> m_colors;
    Vec2 m_offset;
    TextureRef m_texture;
    float m_emission = 0;
};
template <> struct FieldTraits<std::shared_ptr<Material>> {
    static void read(const Value& v, std::shared_ptr<Material>& out, FieldContext& ctx);
};

enum class MeshKind { Box, Cylinder, Sphere, Plane, Arrow, Wheel, Cone, Capsule };
template <> struct FieldTraits<MeshKind> {
    static void read(const Value& v, MeshKind& out, FieldContext& ctx);
};

/// Draws a primitive mesh with a material, scaled by the object's transform.
class Renderer : public Component {
  public:
    static void describe(TypeBuilder<Renderer>& t);
    MeshKind mesh = MeshKind::Box;
    /// Draw the renderer (the component's enabled flag also hides it).
    bool visible = true;
    bool castShadows = true;

    /// The shared material (never null); changing it changes every renderer that shares it
    /// and has no instance of its own. It stays the shared one after material() was used.
    const std::shared_ptr<Material>& sharedMaterial() const { return m_shared; }
    /// Replaces the shared material (null: "Default") and drops this renderer's instance.
    void setSharedMaterial(std::shared_ptr<Material> m);
    /// This renderer's own instance: a copy of the shared material made on first access;
    /// changing it leaves the shared material alone. Valid for the renderer's life or until
    /// setSharedMaterial.
    Material& material();
    bool hasInstance() const { return m_instance != nullptr; }
    /// What drawing uses: the instance when there is one, else the shared material.
    const Material& drawMaterial() const;

  private:
    std::shared_ptr<Material> m_shared = Material::shared("Default");
    std::unique_ptr<Material> m_instance;
};

class Camera : public Component {
  public:
    static void describe(TypeBuilder<Camera>& t);
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClip = 0.1f;
    float farClip = 500.0f;
    Color background{0.55f, 0.75f, 0.95f, 1};
    int depth = 0; // the highest-depth enabled camera draws
    /// An inset draws a small second view over the main one (a rear-view mirror), into the
    /// part of the window that insetPosition (its bottom-left corner) and insetSize give as
    /// fractions of the window, origin bottom-left, without shadows.
    bool inset = false;
    Vec2 insetPosition{0.7f, 0.7f};
    Vec2 insetSize{0.25f, 0.25f};

    /// The drawing camera: the enabled camera of highest depth on an active object (the first
    /// enabled on a tie) that is not an inset, or null.
    static Camera* main();
    /// The inset drawn this frame: the enabled inset camera of highest depth on an active
    /// object, or null.
    static Camera* mainInset();
    void onEnable() override;
    void onDisable() override;
};

class Light : public Component {
  public:
    static void describe(TypeBuilder<Light>& t);
    Color color = Color::white();
    float intensity = 1.0f;
    Color ambient{0.45f, 0.47f, 0.52f, 1};
    bool shadows = true;
    float fogDensity = 0.004f;
    Color fogColor{0.72f, 0.8f, 0.9f, 1};

    /// The light drawing uses: the first enabled light on an active object, or null.
    static Light* main();
    void onEnable() override;
    void onDisable() override;
};

/// The engine's standard colours by name, any letter case: "red", "green", "blue", "cyan",
/// "white", "black", "yellow", "magenta", "grey"/"gray", "clear". False when unknown.
bool namedColor(std::string_view name, Color& out);

/// Registers "Renderer", "Camera", "Light" and the scenes' "materials" section:
/// { "Name": { "color": C, "colors": { "_Prop": C }, "texture": "name", "offset": [x, y],
/// "emission": E } } sets the shared material of that name.
void registerRenderTypes();

} // namespace platform
