/*
 * Types FinalText into the object's Text from onGui, with i as the number of characters revealed
 * and one random character behind them. Two clocks run apart: LastTime paces the typing,
 * RandomCharacterTime the flicker. Typing stops when On goes false, at the end of the text or
 * through Skip.
 */
#include "level/type_out_script.h"

#include "platform/app.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace carpark {

void TypeOutScript::describe(platform::TypeBuilder<TypeOutScript>& t) {
    t.field("On", &TypeOutScript::On)
        .field("reset", &TypeOutScript::reset)
        .field("FinalText", &TypeOutScript::FinalText)
        .field("TotalTypeTime", &TypeOutScript::TotalTypeTime)
        .field("TypeRate", &TypeOutScript::TypeRate)
        .field("RandomCharactor", &TypeOutScript::RandomCharactor)
        .field("RandomCharacterChangeRate", &TypeOutScript::RandomCharacterChangeRate)
        .field("i", &TypeOutScript::i)
        .handler("Skip", &TypeOutScript::Skip);
}

std::string TypeOutScript::RandomChar() {
    // Codes 41 to 127: printable characters after the parentheses, and DEL at the top.
    int code = static_cast<int>(platform::Random::range(41.0f, 128.0f));
    // A draw of exactly 128 would leave the 7-bit range, so it becomes 127.
    code = code > 127 ? 127 : code;
    return std::string(1, static_cast<char>(code));
}

void TypeOutScript::Skip() {
    if (auto* text = object().getComponent<platform::Text>()) {
        text->text = FinalText;
    }
    On = false;
}

void TypeOutScript::onGui() {
    auto* text = object().getComponent<platform::Text>();
    if (!text) {
        return;
    }
    const float now = static_cast<float>(platform::Time::time());
    const int length = static_cast<int>(FinalText.size());
    // A total of 5 seconds over 50 characters gives a rate of 0.1; an empty text must not reach
    // the division.
    if (TotalTypeTime != -1 && length > 0) {
        TypeRate = TotalTypeTime / static_cast<float>(length);
    }
    if (On) {
        if (now - RandomCharacterTime >= RandomCharacterChangeRate) {
            RandomCharactor = RandomChar();
            RandomCharacterTime = now;
        }
        if (i <= length) {
            text->text =
                FinalText.substr(0, static_cast<std::size_t>(i < 0 ? 0 : i)) + RandomCharactor;
        } else {
            On = false;
        }
        // At most one step per call, since LastTime jumps to now: a long frame is not caught up.
        if (now - LastTime >= TypeRate) {
            i += 1;
            LastTime = now;
        }
        // Spaces are passed without waiting for another tick; the bound keeps i inside the text.
        while (i + 1 < length && i >= 0 && FinalText[static_cast<std::size_t>(i)] == ' ') {
            i += 1;
        }
        // One character more than the whole text means all of it is revealed plus the random one,
        // dropped here.
        if (text->text.size() == FinalText.size() + 1) {
            RandomCharactor = RandomChar();
            text->text = FinalText;
            On = false;
        }
    }
    // Rewinds the position and the shown text but leaves On as it is.
    if (reset) {
        text->text.clear();
        i = 0;
        reset = false;
    }
}

} // namespace carpark
