/*
 * Reports a component's destruction and enabled changes to the current engine.
 */
#include "platform/component.h"

#include "platform/engine.h"

namespace platform {

Component::~Component() {
    if (Engine::exists()) {
        Engine::current().componentDestroyed(*this);
    }
}

void Component::setEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    // On an inactive object only the flag changes; the engine is not told.
    if (!m_object || !m_object->activeInHierarchy()) {
        return;
    }
    if (enabled) {
        Engine::current().objectActivated(*m_object);
    } else if (m_enabledCalled) {
        // Skipped when onEnable never ran, keeping the two callbacks paired.
        Engine::current().componentDisabled(*this);
    }
}

} // namespace platform
