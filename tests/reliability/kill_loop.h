#pragma once
// The loop the game kill tests share: fork a player from the loaded scene, kill it at a random
// moment, and judge the store it leaves against a reference model moved by the player's
// journal. Before each operation the child appends "I <op>" to the journal, after it "D <op>",
// each line synced; after a kill the store must hold the model of every finished operation,
// plus at most the one in flight. A flow gives an adapter: what the child plays, the model, and
// how the store is stirred between rounds. See docs/reliability.md.
#include "kill_options.h"
#include "platform/engine.h"
#include "platform/pref_store.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace killtest {

/// An operation of the game that touches the store: a kind letter and two numbers.
struct Op {
    char kind = 0;
    int a = 0;
    int b = 0;
};

std::string format(const Op& op);

/// The child's side of the journal.
struct Journal {
    int fd = -1;
    /// One write per line, synced: a kill leaves at most a torn last line, which the judge drops.
    void line(char tag, const Op& op) const;
};

/// Ends the child with a message: the game did something the model does not allow.
[[noreturn]] void childFails(const std::string& what);

/// The judge's verdict on a wrong store: printed, and false.
bool inconsistent(const std::string& what);

/// Reads the journal in dir: finished(op) for each operation begun and finished, in order; the
/// one begun but not finished is left in pending. False on a malformed journal.
bool readJournal(const std::filesystem::path& dir, const char* kinds,
                 const std::function<void(const Op&)>& finished, std::optional<Op>& pending);

/// Opens the store after a kill; false (said) when it does not open or logs an error doing so.
bool openStoreAfterKill(const std::filesystem::path& dir);

/// Does op through the game, journalled on both sides, and checks at once that the store holds
/// what the model says: a wrong result needs no kill to be found.
template <class Model, class Act> void record(const Journal& journal, const Op& op, Act&& act) {
    Model expected = Model::read();
    expected.apply(op);
    journal.line('I', op);
    act();
    journal.line('D', op);
    if (!(Model::read() == expected)) {
        childFails("after " + format(op) + " the store holds " + Model::read().describe() +
                   ", expected " + expected.describe());
    }
}

/// The parent's reference state and its verdict after each kill. Model has apply(Op), read(),
/// describe(), operator== over what the store holds, and the running sums wallet, credits and
/// charges.
template <class Model> struct Judge {
    std::filesystem::path dir;
    const char* kinds = "";
    Model model;
    long long operations = 0;
    long long inFlight = 0;
    long long inFlightLanded = 0;
    long long adjustments = 0; // net coins the parent put in or took out between rounds
    /// Stirs the store between rounds (refills, empties the shop) with the store open.
    std::function<void(std::mt19937&)> stir;

    /// Sets the wallet between rounds, keeping the sum the wallet is checked against.
    void setWallet(const char* key, long long target) {
        adjustments += target - model.wallet;
        model.wallet = target;
        platform::PrefStore::setInt(key, static_cast<int>(target));
    }

    bool check(std::mt19937& rng) {
        std::optional<Op> pending;
        const auto finished = [&](const Op& op) {
            model.apply(op);
            ++operations;
        };
        if (!readJournal(dir, kinds, finished, pending) || !openStoreAfterKill(dir)) {
            return false;
        }
        const Model found = Model::read();
        if (pending) {
            ++inFlight;
            Model landed = model;
            landed.apply(*pending);
            if (found == landed && !(landed == model)) {
                model = landed;
                ++operations;
                ++inFlightLanded;
            } else if (!(found == model)) {
                return inconsistent("killed during " + format(*pending) + ": the store holds " +
                                    found.describe() + "; it may hold " + model.describe() +
                                    " or " + landed.describe());
            }
        } else if (!(found == model)) {
            return inconsistent("the store holds " + found.describe() +
                                " but the game finished with " + model.describe());
        }
        // The wallet is the sum of what was credited and charged, and nothing else.
        if (model.wallet != model.credits - model.charges + adjustments) {
            return inconsistent("wallet " + std::to_string(model.wallet) + " is not the credits " +
                                std::to_string(model.credits) + " less the charges " +
                                std::to_string(model.charges));
        }
        if (stir) {
            stir(rng);
        }
        platform::PrefStore::close();
        std::error_code ec;
        std::filesystem::remove(dir / "journal", ec);
        return true;
    }
};

/// What a flow puts into the loop.
struct Flow {
    const char* name = ""; // the prefix of every line the driver prints
    /// In the parent before round k's fork (load the scene the child plays, draw the round's
    /// choices from rng); false ends the run.
    std::function<bool(int k, std::mt19937& rng)> prepare;
    /// In the child, with the store open: plays for ever, calling ready once it plays.
    std::function<void(const Journal&, unsigned seed, const std::function<void()>& ready)> play;
    /// In the parent after each kill: the judge's verdict.
    std::function<bool(std::mt19937& rng)> judge;
    /// After the last round of a clean run: the driver's summary, given the run's seconds.
    std::function<void(double seconds)> report;
};

/// The game as a player's process has it, on options.content with the build list named (relative
/// to it): every type registered, no browser, the engine made. Null when the list cannot be read.
std::unique_ptr<platform::Engine> startGame(const Options& options, const char* buildList);

/// Runs options.kills rounds of fork, play, kill and judge. Returns the driver's exit status:
/// 0 when every store was consistent, 1 on a verdict, 2 when the run could not be set up.
int runKills(const Options& options, Flow& flow);

} // namespace killtest
