/*
 * Draws a small panel for a TypeOutScript, writing clicks and the slider value straight into its
 * fields.
 */
#include "level/gui_script.h"

#include "platform/ui.h"

namespace carpark {

void GUIScript::describe(platform::TypeBuilder<GUIScript>& t) {
    t.field("OnTxt", &GUIScript::OnTxt)
        .field("ResetTxt", &GUIScript::ResetTxt)
        .field("TOS", &GUIScript::TOS);
}

void GUIScript::onGui() {
    TypeOutScript* tos = TOS.get();
    if (!tos) {
        return;
    }
    using platform::Gui;
    if (Gui::button({20, 40, 100, 25}, OnTxt)) {
        tos->On = !tos->On;
    }
    // Follows the script's state, so the caption changes from the next drawing on, even when other
    // code toggled it.
    OnTxt = tos->On ? "Stop" : "Play";
    if (Gui::button({20, 70, 100, 25}, ResetTxt)) {
        tos->reset = true;
    }
    Gui::label({20, 100, 100, 25}, "Time");
    tos->TotalTypeTime = Gui::horizontalSlider({20, 130, 100, 25}, tos->TotalTypeTime, 0.1f, 10.0f);
}

} // namespace carpark
