#pragma once
#include "platform/handle.h"
#include "platform/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Component;
class Scene;

/// A node of a scene: name, tag, layer, active flag, ordered children, components.
/// Owned by its parent, or by its scene when it is a root.
class SceneObject : public Identity {
  public:
    explicit SceneObject(std::string name = "Object");
    ~SceneObject() override;

    /// Creates an object under parent, or as a root of the active scene when parent is null.
    /// Its components' creation callbacks run as they are added.
    static SceneObject& create(std::string name, SceneObject* parent = nullptr);
    /// First active object with this name in the active scene or the kept objects, or null.
    static SceneObject* find(std::string_view name);
    /// First active object with this tag, or null.
    static SceneObject* findWithTag(std::string_view tag);
    /// Every active object with this tag, in hierarchy order.
    static std::vector<SceneObject*> findAllWithTag(std::string_view tag);

    /// Name, tag and layer: plain values that look-ups compare.
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string t) { m_tag = std::move(t); }
    bool compareTag(std::string_view t) const { return m_tag == t; }
    /// Physics layer, 0..31.
    int layer() const { return m_layer; }
    void setLayer(int layer) { m_layer = layer; }

    /// The object's own flag.
    bool activeSelf() const { return m_activeSelf; }
    /// True when this object and every ancestor are active and it belongs to a live scene.
    bool activeInHierarchy() const { return m_activeInHierarchy; }
    /// Sets the own flag; enable/disable callbacks of the subtree run at once.
    void setActive(bool active);

    /// Local and world pose; lives as long as the object.
    Transform& transform() { return m_transform; }
    const Transform& transform() const { return m_transform; }

    /// The parent, or null for a root.
    SceneObject* parent() const { return m_parent; }
    /// Moves this object under a new parent (null: a root of its scene), keeping its world
    /// position and rotation when keepWorld is set.
    void setParent(SceneObject* parent, bool keepWorld = true);
    /// Number of direct children, active or not.
    std::size_t childCount() const { return m_children.size(); }
    /// Child by index, active or not; null when out of range.
    SceneObject* child(std::size_t index) const;
    /// Direct child by name, active or not; null when absent.
    SceneObject* findChild(std::string_view name) const;
    /// Descendant by a slash-separated path of names ("Panel/Buttons/Buy"); null when absent.
    SceneObject* findPath(std::string_view path) const;
    /// Index among the parent's children (or among the scene's roots).
    std::size_t siblingIndex() const;
    /// The topmost ancestor (this object for a root).
    SceneObject& root();
    /// Path from the scene root, "/A/B/C"; for messages.
    std::string path() const;

    /// Adds a component; when the object is active its creation and enable callbacks run now.
    template <class T> T& addComponent() {
        auto c = std::make_unique<T>();
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    /// Adds an already constructed component (the scene loader's way).
    Component& attach(std::unique_ptr<Component> component);
    /// First component of type T on this object, enabled or not.
    template <class T> T* getComponent() const {
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    /// First component of type T on this object or a descendant, depth first. Inactive
    /// descendants are searched only when includeInactive is set.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (auto* t = getComponent<T>()) {
            return t;
        }
        for (auto& child : m_children) {
            if (includeInactive || child->activeSelf()) {
                if (auto* t = child->getComponentInChildren<T>(includeInactive)) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    /// Every component of type T in this subtree, depth first.
    template <class T>
    void getComponentsInChildren(std::vector<T*>& out, bool includeInactive = true) const {
        for (auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
            }
        }
        for (auto& child : m_children) {
            if (includeInactive || child->activeSelf()) {
                child->getComponentsInChildren(out, includeInactive);
            }
        }
    }
    /// Components and children in order; a callback that adds to them invalidates iterators.
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return m_children; }

    /// Destroys this object and its subtree at the end of the frame.
    void destroy();
    /// True from destroy() until the object is freed at the end of the frame.
    bool isDestroyPending() const { return m_destroyPending; }
    /// Keeps this root object alive across scene loads.
    void keepAcrossLoads();
    /// The scene this object belongs to (the engine's kept scene for a kept object).
    Scene* scene() const;

  private:
    friend class Scene;
    friend class Engine;
    friend class Component;
    friend class SceneBuilder;

    void refreshActive(bool parentActive);
    void setSceneRecursive(Scene* scene);

    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_destroyPending = false;
    bool m_created = false;
    Transform m_transform{*this};
    SceneObject* m_parent = nullptr;
    Scene* m_scene = nullptr;
    std::vector<std::unique_ptr<SceneObject>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
};

/// Sets the active flag through a scene reference that may be empty. An empty reference is a
/// content fault that `carpark check` reports; at run time it must not take the game down.
inline void setActive(const Ref<SceneObject>& object, bool active) {
    if (SceneObject* o = object.get()) {
        o->setActive(active);
    }
}

} // namespace platform
