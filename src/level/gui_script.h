#pragma once
#include "level/type_out_script.h"
#include "platform/component.h"
#include "platform/reflection.h"

#include <string>

namespace carpark {

/// A small immediate-mode panel that plays, stops, resets and times one TypeOutScript.
class GUIScript : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<GUIScript>& t);
    std::string OnTxt = "Stop";
    std::string ResetTxt = "Reset";
    platform::Ref<TypeOutScript> TOS;
    void onGui() override;
};

} // namespace carpark
