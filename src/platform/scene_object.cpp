/*
 * Builds and maintains the object tree: creation, look-up, activation, reparenting and component
 * attachment. Each node is owned by one unique_ptr, in its parent's child list or in its scene's
 * root list, while parent and scene links are plain pointers that must be updated along with it.
 * Whether an object is live is cached in m_activeInHierarchy; create, setActive and setParent
 * first settle the links or flags and then call refreshActive, which carries a change down the
 * subtree and tells the engine. Look-ups by name or tag read that cached flag, so a stale value
 * would hide or expose whole branches.
 */
#include "platform/scene_object.h"

#include "platform/component.h"
#include "platform/engine.h"
#include "platform/invariant.h"
#include "platform/scene.h"

#include <algorithm>
#include <cassert>

namespace platform {

SceneObject::SceneObject(std::string name) : m_name(std::move(name)) {}

SceneObject::~SceneObject() {
    // Components first, while the object and its children still exist.
    m_components.clear();
    m_children.clear();
}

SceneObject& SceneObject::create(std::string name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    // Taken before the move, since obj is null once the list owns the object.
    SceneObject& ref = *obj;
    if (parent) {
        obj->m_parent = parent;
        obj->m_scene = parent->m_scene;
        parent->m_children.push_back(std::move(obj));
        // Comes after the links and the list entry are set, so whatever the engine runs on
        // activation finds the object in place. Under an inactive parent the new object stays
        // inactive.
        ref.refreshActive(parent->m_activeInHierarchy);
    } else {
        Scene& scene = Engine::current().activeScene();
        obj->m_scene = &scene;
        scene.m_roots.push_back(std::move(obj));
        ref.refreshActive(scene.isLive());
    }
    return ref;
}

namespace {
// Depth-first search that tests an object before its children, so a parent wins over a descendant
// that also matches. An inactive object is skipped with its whole subtree.
template <class Pred>
SceneObject* findIn(const std::vector<std::unique_ptr<SceneObject>>& list, Pred& pred) {
    for (auto& o : list) {
        if (!o->activeInHierarchy()) {
            continue;
        }
        if (pred(*o)) {
            return o.get();
        }
        if (SceneObject* f = findIn(o->children(), pred)) {
            return f;
        }
    }
    return nullptr;
}

// The active scene is searched in full before the kept scene, so on a duplicate name or tag the
// active scene's object is returned.
template <class Pred> SceneObject* findLive(Pred pred) {
    Engine& e = Engine::current();
    if (SceneObject* f = findIn(e.activeScene().roots(), pred)) {
        return f;
    }
    return findIn(e.keptScene().roots(), pred);
}

// Same walk and same skipping as findIn, but it goes on below a match, so nested objects with the
// tag are collected too.
void collectTagged(const std::vector<std::unique_ptr<SceneObject>>& list, std::string_view tag,
                   std::vector<SceneObject*>& out) {
    for (auto& o : list) {
        if (!o->activeInHierarchy()) {
            continue;
        }
        if (o->tag() == tag) {
            out.push_back(o.get());
        }
        collectTagged(o->children(), tag, out);
    }
}
} // namespace

SceneObject* SceneObject::find(std::string_view name) {
    return findLive([name](const SceneObject& o) { return o.name() == name; });
}

SceneObject* SceneObject::findWithTag(std::string_view tag) {
    return findLive([tag](const SceneObject& o) { return o.tag() == tag; });
}

std::vector<SceneObject*> SceneObject::findAllWithTag(std::string_view tag) {
    std::vector<SceneObject*> out;
    Engine& e = Engine::current();
    collectTagged(e.activeScene().roots(), tag, out);
    collectTagged(e.keptScene().roots(), tag, out);
    return out;
}

void SceneObject::setActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    m_activeSelf = active;
    // A root takes its scene's live state in place of a parent's. Under an inactive parent only
    // m_activeSelf changes here: refreshActive finds the result still false and returns, and the
    // flag counts once the parent becomes active.
    bool parentActive = m_parent ? m_parent->m_activeInHierarchy : (m_scene && m_scene->isLive());
    refreshActive(parentActive);
}

// Recomputes the cached flag and, when it changed, passes the new state down. Activation runs from
// this object to its children; deactivation finishes the children first and then this object's
// components.
void SceneObject::refreshActive(bool parentActive) {
    bool now = parentActive && m_activeSelf && !m_destroyPending;
    if (now == m_activeInHierarchy) {
        // Children may still differ only if this object's state changed; nothing to do.
        return;
    }
    // Stored before any callback runs, so a callback that asks activeInHierarchy() or calls
    // setActive() works from the new state.
    m_activeInHierarchy = now;
    if (now) {
        m_created = true;
        Engine::current().objectActivated(*this);
        // Children after this object's own components, in order. A callback may have hidden
        // this object again; its children then stay inactive.
        for (std::size_t i = 0; i < m_children.size() && m_activeInHierarchy; ++i) {
            m_children[i]->refreshActive(true);
        }
    } else {
        // Loops by index and rereads the size each time, because a callback may add children or
        // components and reallocate the vector, which would break iterators.
        for (std::size_t i = 0; i < m_children.size(); ++i) {
            m_children[i]->refreshActive(false);
        }
        for (std::size_t i = 0; i < m_components.size(); ++i) {
            Component& c = *m_components[i];
            // Only a component whose enable was called gets the matching disable; sequences are
            // stopped on every component either way.
            if (c.m_enabledCalled) {
                Engine::current().componentDisabled(c);
            }
            c.stopSequences();
        }
    }
}

// Each descendant holds its own scene pointer, so a move between scenes must rewrite the whole
// subtree.
void SceneObject::setSceneRecursive(Scene* scene) {
    m_scene = scene;
    for (auto& c : m_children) {
        c->setSceneRecursive(scene);
    }
}

void SceneObject::setParent(SceneObject* parent, bool keepWorld) {
    if (parent == m_parent) {
        return;
    }
    // Walks up from the new parent before anything is changed. Without the early return, a release
    // build would hang the object below itself, in a loop that no root owns.
    for (SceneObject* p = parent; p; p = p->m_parent) {
        assert(p != this && "an object cannot become its own descendant");
        if (p == this) {
            return;
        }
    }
    // Read while the old parent still applies; after the move the same local values may give
    // another world pose.
    Vec3 worldPos = m_transform.position();
    Quat worldRot = m_transform.rotation();
    // Picks the list that owns the object now, so it must run before m_parent and m_scene change.
    std::vector<std::unique_ptr<SceneObject>>& from =
        m_parent ? m_parent->m_children : m_scene->m_roots;
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    CARPARK_INVARIANT(it != from.end(), "an object is missing from its parent's children");
    // Holds ownership between the two lists, so erasing the emptied slot does not destroy the
    // object.
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    m_parent = parent;
    // The world pose may change with the parent even when the local values stay.
    m_transform.markChanged();
    if (parent) {
        setSceneRecursive(parent->m_scene);
        parent->m_children.push_back(std::move(self));
    } else {
        m_scene->m_roots.push_back(std::move(self));
    }
    if (keepWorld) {
        m_transform.setPosition(worldPos);
        m_transform.setRotation(worldRot);
    }
    // Last, so that callbacks see the final parent, scene and pose. They run only if the move
    // changes the active state.
    refreshActive(parent ? parent->m_activeInHierarchy : (m_scene && m_scene->isLive()));
}

SceneObject* SceneObject::child(std::size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

SceneObject* SceneObject::findChild(std::string_view name) const {
    for (auto& c : m_children) {
        if (c->m_name == name) {
            return c.get();
        }
    }
    return nullptr;
}

// Walks one path part at a time, relative to this object. For "../B" it goes to the parent and
// then to that parent's child B. Empty parts and "." are skipped, so a leading slash does not
// restart at the root, and an empty path returns this object. A missing name, or ".." above a
// root, ends the walk with null.
SceneObject* SceneObject::findPath(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty() && at) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        if (part == "..") {
            at = at->m_parent;
        } else if (!part.empty() && part != ".") {
            at = at->findChild(part);
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

std::size_t SceneObject::siblingIndex() const {
    const auto& list = m_parent ? m_parent->m_children : m_scene->m_roots;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            return i;
        }
    }
    return 0;
}

SceneObject& SceneObject::root() {
    SceneObject* at = this;
    while (at->m_parent) {
        at = at->m_parent;
    }
    return *at;
}

// Built recursively from the root down: B under root A gives "/A" + "/" + "B".
std::string SceneObject::path() const {
    std::string p = m_parent ? m_parent->path() : std::string();
    return p + "/" + m_name;
}

Component& SceneObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner is set before the engine is told, since callbacks may reach for the object. On an
    // inactive object the component is only stored, and refreshActive reports it when the object
    // becomes active.
    c.m_object = this;
    m_components.push_back(std::move(component));
    if (m_activeInHierarchy) {
        Engine::current().objectActivated(*this);
    }
    return c;
}

void SceneObject::destroy() {
    if (!m_destroyPending) {
        Engine::current().queueDestroy(*this);
    }
}

void SceneObject::keepAcrossLoads() {
    // Passes the root, so a call on a child keeps the entire tree it belongs to.
    Engine::current().keepAcrossLoads(root());
}

Scene* SceneObject::scene() const {
    return m_scene;
}

} // namespace platform
