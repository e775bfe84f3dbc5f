#pragma once
// Small scene-bound helpers of the career menu: showing and hiding the object they sit on
// (dialogs, panels, pages), and a button that reports press and release separately.
#include "platform/component.h"
#include "platform/input.h"
#include "platform/reflection.h"

#include <vector>

namespace carpark {

/// Bound by buttons to open or close the object it sits on.
class PageSwitch : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<PageSwitch>& t);
    void Show();
    void Hide();
};

/// Runs onDown when a pointer goes down on its UI element and onUp when it comes up (or the
/// element goes away while held), for controls that act while they are held.
class HoldButton : public platform::Component, public platform::PointerHandler {
  public:
    static void describe(platform::TypeBuilder<HoldButton>& t);
    std::vector<platform::Binding> onDown;
    std::vector<platform::Binding> onUp;

    void onPointerDown(const platform::PointerEvent& e) override;
    void onPointerUp(const platform::PointerEvent& e) override;
    void onDisable() override;

  private:
    bool m_held = false;
};

} // namespace carpark
