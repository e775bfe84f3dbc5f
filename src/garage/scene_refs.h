#pragma once
// Small null-tolerant setters for the scene references of menu and garage components. A
// missing reference is a content fault that the content check reports; at run time it must
// not take the game down.
#include "platform/handle.h"
#include "platform/scene_object.h"
#include "platform/ui.h"

#include <string>

namespace carpark {

inline void setActive(const platform::Ref<platform::SceneObject>& object, bool active) {
    if (platform::SceneObject* o = object.get()) {
        o->setActive(active);
    }
}

inline void setText(const platform::Ref<platform::Text>& text, std::string value) {
    if (platform::Text* t = text.get()) {
        t->text = std::move(value);
    }
}

} // namespace carpark
