/*
 * Turns a count of seconds into clock text, raising negatives to zero and never rolling minutes
 * into hours.
 */
#include "level/countdown_text.h"

namespace carpark {

std::string countdownText(int remainingSeconds) {
    if (remainingSeconds < 0) {
        remainingSeconds = 0;
    }
    int minutes = remainingSeconds / 60;
    int seconds = remainingSeconds % 60;
    return "0" + std::to_string(minutes) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
}

} // namespace carpark
