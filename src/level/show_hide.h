#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

namespace carpark {

/// Lets a button show or hide a panel: bound beside the handler the press is for (the pause
/// button shows the pause panel, resume hides it, the tutorial's Next hides itself).
class ShowHide : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<ShowHide>& t);
    void Show();
    void Hide();
};

} // namespace carpark
