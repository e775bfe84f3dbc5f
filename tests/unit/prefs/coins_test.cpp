#include "prefs/coins.h"

#include <gtest/gtest.h>

#include <limits>

TEST(AddCoins, AddsAndHoldsAtTheThirtyTwoBitLimits) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        int balance;
        long long delta;
        int expected;
    };
    const Case cases[] = {
        {0, 50, 50},
        {500, -500, 0},
        {100, -500, -400}, // the arithmetic itself does not forbid debt; callers test the price
        {kMax - 10, 50, kMax},
        {kMax, 1, kMax},
        {kMin + 5, -50, kMin},
        {0, std::numeric_limits<long long>::max(), kMax},
        {0, std::numeric_limits<long long>::min(), kMin},
        {kMax, std::numeric_limits<long long>::min(), kMin},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(carpark::addCoins(k.balance, k.delta), k.expected)
            << k.balance << " + " << k.delta;
    }
}
