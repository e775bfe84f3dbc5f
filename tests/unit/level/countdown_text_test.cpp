/*
 * Checks the countdown text: 600 s gives "010:00", a zero before two-digit minutes, and a negative
 * time reads "00:00".
 */
#include "level/countdown_text.h"

#include <gtest/gtest.h>

TEST(CountdownText, FormatsMinutesAndSeconds) {
    const std::pair<int, const char*> cases[] = {
        {89, "01:29"}, {65, "01:05"}, {60, "01:00"},   {59, "00:59"}, {9, "00:09"},
        {10, "00:10"}, {0, "00:00"},  {600, "010:00"}, {-5, "00:00"},
    };
    for (auto [seconds, shown] : cases) {
        EXPECT_EQ(carpark::countdownText(seconds), shown) << seconds;
    }
}
