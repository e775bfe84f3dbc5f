#pragma once
#include "platform/component.h"
#include "platform/reflection.h"

#include <string>

namespace carpark {

/// A typewriter on the text of its object: reveals FinalText character by character, with a
/// flickering random character at the typing position.
class TypeOutScript : public platform::Component {
  public:
    static void describe(platform::TypeBuilder<TypeOutScript>& t);

    bool On = true;
    bool reset = false;
    std::string FinalText;
    /// Seconds for the whole text; -1 keeps TypeRate as set.
    float TotalTypeTime = -1;
    float TypeRate = 0.1f;
    std::string RandomCharactor;
    float RandomCharacterChangeRate = 0.1f;
    int i = 0;

    void onGui() override;
    void Skip();

  private:
    static std::string RandomChar();
    float LastTime = 0;
    float RandomCharacterTime = 0;
};

} // namespace carpark
