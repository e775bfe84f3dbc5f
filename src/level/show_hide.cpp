/*
 * Switches the component's own object active or inactive through two bindable handlers, Show and
 * Hide.
 */
#include "level/show_hide.h"

namespace carpark {

void ShowHide::describe(platform::TypeBuilder<ShowHide>& t) {
    t.handler("Show", &ShowHide::Show).handler("Hide", &ShowHide::Hide);
}

void ShowHide::Show() {
    object().setActive(true);
}
void ShowHide::Hide() {
    object().setActive(false);
}

} // namespace carpark
