#pragma once
// The difficulty flow's economy as the player is promised it, for the tests that check the
// game against it (the unit test's random sequences, the kill test's judge): what the wallet
// holds, what is owned and what is done. The catalogue is written out here, not taken from
// the game, so that a wrong price in the game shows as a mismatch.
#include "platform/pref_store.h"

#include <array>
#include <climits>
#include <cstddef>
#include <string>

namespace economy {

constexpr std::array<int, 5> kCarPrice{0, 1500, 3000, 5000, 10000};
constexpr std::array<int, 5> kRimPrice{0, 500, 1000, 1500, 2000};
constexpr std::array<int, 5> kColorPrice{0, 1000, 2000, 3000, 4000};
constexpr int kWelcome = 500;
constexpr int kCoin = 50;
constexpr int kContinue = 500;
constexpr int kLevels = 9;

inline std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

struct Model {
    long long wallet = 0;
    bool welcomed = false;
    std::array<bool, 5> car{};
    std::array<bool, 5> rim{};
    std::array<bool, 5> color{};
    std::array<std::array<bool, kLevels + 1>, 3> done{};
    long long credits = 0; // coins put in and taken out by the game, for the judge's sum
    long long charges = 0;

    /// The state the store holds; the running sums are not part of it.
    friend bool operator==(const Model& x, const Model& y) {
        return x.wallet == y.wallet && x.welcomed == y.welcomed && x.car == y.car &&
               x.rim == y.rim && x.color == y.color && x.done == y.done;
    }

    void credit(long long amount) {
        long long next = wallet + amount;
        next = next > INT_MAX ? INT_MAX : (next < INT_MIN ? INT_MIN : next);
        credits += next - wallet;
        wallet = next;
    }
    void pay(long long price) {
        wallet -= price;
        charges += price;
    }
    /// The menu's welcome bonus: once.
    void welcome() {
        if (!welcomed) {
            credit(kWelcome);
            welcomed = true;
        }
    }
    /// Bought once, charged once: never on credit, never again once owned; item 0 is free.
    void buy(std::array<bool, 5>& owned, const std::array<int, 5>& price, int n) {
        if (n >= 1 && n <= 4 && !owned[at(n)] && wallet >= price[at(n)]) {
            pay(price[at(n)]);
            owned[at(n)] = true;
        }
    }
    /// A continue is never given on credit.
    void paidContinue() {
        if (wallet >= kContinue) {
            pay(kContinue);
        }
    }
    void complete(int difficulty, int level) {
        if ((difficulty == 1 || difficulty == 2) && level >= 1 && level <= kLevels) {
            done[at(difficulty)][at(level)] = true;
        }
    }

    /// What the store holds, read by the game's own rules for each key.
    static Model read() {
        using platform::PrefStore;
        Model m;
        m.wallet = PrefStore::getInt("TotalCoins", 0);
        m.welcomed = PrefStore::getInt("WelcomeReward", 0) != 0;
        for (int n = 1; n <= 4; ++n) {
            m.car[at(n)] = PrefStore::getInt("car" + std::to_string(n + 1)) == 1;
            m.rim[at(n)] = PrefStore::getInt("r" + std::to_string(n)) == n;
            m.color[at(n)] = PrefStore::getInt("c" + std::to_string(n)) == n;
        }
        for (int n = 1; n <= kLevels; ++n) {
            m.done[1][at(n)] = PrefStore::getInt("CurrentLevel_Easy_Done" + std::to_string(n)) == 1;
            m.done[2][at(n)] = PrefStore::getInt("CurrentLevel_Hard_Done" + std::to_string(n)) == 1;
        }
        return m;
    }

    std::string describe() const {
        std::string s = "wallet " + std::to_string(wallet) + (welcomed ? " welcomed" : "");
        auto list = [&](const char* name, const std::array<bool, 5>& owned) {
            s += std::string(" ") + name + "[";
            for (std::size_t i = 1; i < 5; ++i) {
                s += owned[i] ? '1' : '0';
            }
            s += "]";
        };
        list("cars", car);
        list("rims", rim);
        list("colours", color);
        s += " done[";
        for (std::size_t d = 1; d <= 2; ++d) {
            for (std::size_t n = 1; n <= kLevels; ++n) {
                s += done[d][n] ? '1' : '0';
            }
            s += d == 1 ? "|" : "]";
        }
        return s;
    }
};

} // namespace economy
