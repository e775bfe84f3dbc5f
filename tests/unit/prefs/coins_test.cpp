/*
 * Checks the coin arithmetic first as a plain function of a balance and a change, then wallets
 * that keep their balance under a key in PrefStore. The wallet tests also read and write that key
 * directly, so they prove what is stored and not just what a wallet returns. Both halves rest on
 * the same rule: results are held at the int limits instead of wrapping.
 */
#include "prefs/coins.h"

#include "platform/pref_store.h"
#include "test_world.h"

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
    // The sum has to be formed wider than int: kMax - 10 plus 50 would be 40 past the limit, so
    // the result stops at kMax.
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

namespace {

using carpark::Wallet;
using platform::PrefStore;

class WalletTest : public ::testing::Test {
  protected:
    testsupport::TestWorld world;
};

TEST_F(WalletTest, AMissingKeyReadsAsTheWalletsOwnDefault) {
    EXPECT_EQ(carpark::kTotalCoins.balance(), 0);
    EXPECT_EQ(carpark::kCareerCoins.balance(), 50);
    // The default belongs to the Wallet object, not to the store: this one shares the key Coins
    // with kCareerCoins, yet reads 0 where that one reads 50.
    EXPECT_EQ(Wallet("Coins", 0).balance(), 0);
    // The first credit starts from that default and stores the key.
    EXPECT_EQ(carpark::kCareerCoins.credit(10), 60);
    EXPECT_EQ(PrefStore::getInt("Coins", -1), 60);
    EXPECT_FALSE(PrefStore::hasKey("TotalCoins"));
}

TEST_F(WalletTest, SpendsOnlyWhatTheBalanceCovers) {
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int balance;
        long long price;
        bool taken;
        int after;
    };
    const Case cases[] = {
        {500, 500, true, 0}, // an equal balance is enough
        {499, 500, false, 499},
        {0, 0, true, 0},
        {kMax, 1LL + kMax, false, kMax}, // compared in 64 bits, not wrapped
        {kMax, std::numeric_limits<long long>::max(), false, kMax},
        {-20, 0, false, -20},   // a wallet in debt buys nothing, not even free
        {100, -50, false, 100}, // a negative price never pays the player
        {100, std::numeric_limits<long long>::min(), false, 100},
    };
    for (const Case& k : cases) {
        PrefStore::setInt("TotalCoins", k.balance);
        EXPECT_EQ(carpark::kTotalCoins.canAfford(k.price), k.taken)
            << k.balance << " - " << k.price;
        // Comes after canAfford because a spend that succeeds lowers the balance: once 500 has
        // paid 500, the same question would be answered no.
        EXPECT_EQ(carpark::kTotalCoins.spend(k.price), k.taken) << k.balance << " - " << k.price;
        EXPECT_EQ(PrefStore::getInt("TotalCoins"), k.after) << k.balance << " - " << k.price;
    }
}

TEST_F(WalletTest, CreditAndSetHoldAtTheThirtyTwoBitLimits) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    PrefStore::setInt("TotalCoins", kMax - 10);
    EXPECT_EQ(carpark::kTotalCoins.credit(50), kMax);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), kMax);
    // The LL makes the product 64 bits wide before set sees it, so 4294967294 arrives whole and is
    // held at 2147483647.
    carpark::kTotalCoins.set(2LL * kMax);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), kMax);
    carpark::kTotalCoins.set(2LL * kMin);
    EXPECT_EQ(PrefStore::getInt("TotalCoins"), kMin);
    carpark::kTotalCoins.set(1234);
    EXPECT_EQ(carpark::kTotalCoins.balance(), 1234);
}

} // namespace
