// Kills a game-like process at random moments while it saves, and checks after each kill that
// the preference store opens and holds only whole transactions.
//
//   prefs_kill_driver --kills N [--seed S] [--dir DIR] [--max-delay-ms MS]
//
// The child appends each operation to a journal only after its commit returned, and syncs the
// journal; so the store may be at most one operation ahead of the journal (the one in flight
// when the kill came), never behind it. Every fourth child starts on a damaged store (one byte
// added, which loses no entry), so kills also land while it is recovered; another fourth fills
// the disk after a random number of writes (the fault shim), so that kills land among failed
// saves, which must leave the store and the child's view at the state before them.
#include "kill_options.h"
#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/pref_store.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::DispatchScope;
using platform::PrefStore;

namespace {

constexpr int kStartCoins = 1000;
constexpr int kItems = 64;
constexpr int kLevels = 9;
constexpr int kMaxCredit = 100;

int priceOf(int item) {
    return 10 + item;
}
std::string ownedKey(int item) {
    return "owned" + std::to_string(item);
}
std::string doneKey(int level) {
    return "CurrentLevel_Easy_Done" + std::to_string(level);
}

void appendLine(int fd, const std::string& line) {
    // One write per line: a kill leaves at most a torn last line, which the reader drops.
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        fdatasync(fd) != 0) {
        std::perror("journal");
        _exit(5);
    }
}

[[noreturn]] void runChild(const fs::path& dir, unsigned seed, int fullDiskAfterWrites) {
    using platform::detail::FaultVfs;
    // Its failed saves and recoveries are expected; the parent checks what they left.
    platform::Log::setSink([](platform::LogLevel, std::string_view) {});
    FaultVfs::install();
    if (!PrefStore::open(dir / "prefs.db")) {
        _exit(3);
    }
    if (fullDiskAfterWrites > 0) {
        FaultVfs::failAt(platform::detail::FaultStep::Write, fullDiskAfterWrites, true,
                         platform::detail::FaultError::DiskFull);
    }
    int journal =
        ::open((dir / "journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (journal < 0) {
        _exit(4);
    }
    std::mt19937 rng(seed);
    for (;;) {
        int wallet = PrefStore::getInt("Coins", kStartCoins);
        int op = static_cast<int>(rng() % 3);
        std::string line;
        if (op == 0) {
            int item = static_cast<int>(rng() % kItems);
            if (wallet >= priceOf(item)) {
                {
                    DispatchScope purchase;
                    PrefStore::setInt("Coins", wallet - priceOf(item));
                    PrefStore::setInt(ownedKey(item), PrefStore::getInt(ownedKey(item)) + 1);
                }
                // A failed commit puts the mirror back, so the balance says whether it landed.
                int now = PrefStore::getInt("Coins", kStartCoins);
                if (now == wallet && !PrefStore::saveProblem().empty()) {
                    continue; // not saved: nothing to journal
                }
                if (now != wallet - priceOf(item)) {
                    _exit(6);
                }
                line = "P " + std::to_string(item) + "\n";
            } else {
                op = 1;
            }
        }
        if (op == 1) {
            int amount = 1 + static_cast<int>(rng() % kMaxCredit);
            {
                DispatchScope credit;
                PrefStore::setInt("Coins", wallet + amount);
            }
            int now = PrefStore::getInt("Coins", kStartCoins);
            if (now == wallet && !PrefStore::saveProblem().empty()) {
                continue;
            }
            if (now != wallet + amount) {
                _exit(6);
            }
            line = "C " + std::to_string(amount) + "\n";
        }
        if (op == 2) {
            int level = 1 + static_cast<int>(rng() % kLevels);
            int completions = PrefStore::getInt("Completions");
            {
                DispatchScope complete;
                PrefStore::setInt(doneKey(level), 1);
                PrefStore::setInt("Completions", completions + 1);
                PrefStore::setString("LastLevel", std::to_string(level));
            }
            int now = PrefStore::getInt("Completions");
            if (now == completions && !PrefStore::saveProblem().empty()) {
                continue;
            }
            if (now != completions + 1) {
                _exit(6);
            }
            line = "L " + std::to_string(level) + "\n";
        }
        appendLine(journal, line);
    }
}

// What the journal says was committed.
struct Ledger {
    long long credits = 0;
    long long charges = 0;
    std::array<int, kItems> owned{};
    std::array<bool, kLevels + 1> done{};
    int completions = 0;
    std::string lastLevel;
    long long operations = 0;

    void apply(char kind, int n) {
        ++operations;
        if (kind == 'P') {
            charges += priceOf(n);
            ++owned[static_cast<size_t>(n)];
        } else if (kind == 'C') {
            credits += n;
        } else {
            done[static_cast<size_t>(n)] = true;
            ++completions;
            lastLevel = std::to_string(n);
        }
    }
};

// Reads the journal from offset: applies whole lines, cuts a torn last line off the file.
bool readJournal(const fs::path& path, off_t& offset, Ledger& ledger) {
    FILE* f = std::fopen(path.c_str(), "r+");
    if (!f) {
        return true; // killed before the first commit
    }
    std::fseek(f, offset, SEEK_SET);
    char buf[64];
    while (std::fgets(buf, sizeof buf, f)) {
        size_t len = std::strlen(buf);
        if (len == 0 || buf[len - 1] != '\n') {
            break;
        }
        char kind = 0;
        int n = 0;
        if (std::sscanf(buf, "%c %d", &kind, &n) != 2 ||
            (kind != 'P' && kind != 'C' && kind != 'L')) {
            std::fprintf(stderr, "journal: bad line '%s'\n", buf);
            std::fclose(f);
            return false;
        }
        ledger.apply(kind, n);
        offset += static_cast<off_t>(len);
    }
    std::fclose(f);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool trimmed = fd >= 0 && ftruncate(fd, offset) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return trimmed;
}

struct Checker {
    fs::path dir;
    Ledger ledger;
    off_t offset = 0;
    long long inFlight = 0;
    int errors = 0;
    // The store was damaged before the child started; a recovery the kill cut off before its
    // fresh store was whole is redone here, which reports the damage once more.
    bool damagedStart = false;
    int recoveriesRedone = 0;

    bool fail(const std::string& what) {
        std::fprintf(stderr, "prefs_kill: INCONSISTENT: %s\n", what.c_str());
        return false;
    }

    // Reopens the store and checks it against the journal; records the in-flight operation.
    bool check() {
        if (!readJournal(dir / "journal", offset, ledger)) {
            return false;
        }
        errors = 0;
        bool redone = false;
        platform::Log::setSink([this, &redone](platform::LogLevel level, std::string_view m) {
            if (damagedStart && m.find(" is damaged (") != std::string_view::npos) {
                redone = true;
                return;
            }
            if (level == platform::LogLevel::Error) {
                ++errors;
                std::fprintf(stderr, "prefs_kill: store error: %.*s\n", static_cast<int>(m.size()),
                             m.data());
            }
        });
        bool opened = PrefStore::open(dir / "prefs.db");
        platform::Log::setSink({});
        if (!opened || errors > 0) {
            return fail("the store did not open cleanly after a kill");
        }
        recoveriesRedone += redone ? 1 : 0;
        long long wallet = PrefStore::getInt("Coins", kStartCoins);
        long long expected = kStartCoins + ledger.credits - ledger.charges;
        int extraItem = -1;
        for (int i = 0; i < kItems; ++i) {
            int diff = PrefStore::getInt(ownedKey(i)) - ledger.owned[static_cast<size_t>(i)];
            if (diff < 0 || diff > 1 || (diff == 1 && extraItem >= 0)) {
                return fail("ownership of item " + std::to_string(i) + " is off by " +
                            std::to_string(diff));
            }
            if (diff == 1) {
                extraItem = i;
            }
        }
        int extraCompletions = PrefStore::getInt("Completions") - ledger.completions;
        if (extraCompletions < 0 || extraCompletions > 1) {
            return fail("completions off by " + std::to_string(extraCompletions));
        }
        for (int l = 1; l <= kLevels; ++l) {
            if (ledger.done[static_cast<size_t>(l)] && PrefStore::getInt(doneKey(l)) != 1) {
                return fail("a committed level completion is missing: " + std::to_string(l));
            }
        }
        long long delta = wallet - expected;
        std::string reconcile;
        if (extraItem >= 0) {
            if (extraCompletions != 0 || delta != -priceOf(extraItem)) {
                return fail("an item is owned without its charge (wallet off by " +
                            std::to_string(delta) + ")");
            }
            reconcile = "P " + std::to_string(extraItem) + "\n";
        } else if (extraCompletions == 1) {
            std::string last = PrefStore::getString("LastLevel");
            int level = std::atoi(last.c_str());
            if (delta != 0 || level < 1 || level > kLevels ||
                PrefStore::getInt(doneKey(level)) != 1) {
                return fail("a level completion landed in part");
            }
            reconcile = "L " + last + "\n";
        } else if (delta != 0) {
            if (delta < 1 || delta > kMaxCredit) {
                return fail("wallet " + std::to_string(wallet) + " but the journal says " +
                            std::to_string(expected));
            }
            reconcile = "C " + std::to_string(delta) + "\n";
        } else if (PrefStore::getString("LastLevel") != ledger.lastLevel) {
            return fail("the last level text is not the committed one");
        }
        PrefStore::close();
        if (!reconcile.empty()) {
            ++inFlight;
            int fd =
                ::open((dir / "journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            appendLine(fd, reconcile);
            ::close(fd);
            char kind = reconcile[0];
            ledger.apply(kind, std::atoi(reconcile.c_str() + 2));
            offset += static_cast<off_t>(reconcile.size());
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    killtest::Options options;
    if (int code = killtest::parse(argc, argv, options, "carpark-prefs-kill", false); code != 0) {
        return code;
    }
    const int kills = options.kills;
    const int maxDelayMs = options.maxDelayMs;
    const fs::path dir = options.dir;
    const bool ownDir = options.ownDir;
    const unsigned seed = options.seed;

    std::mt19937 rng(seed);
    Checker checker;
    checker.dir = dir;
    auto started = std::chrono::steady_clock::now();
    int damagedStarts = 0;
    for (int k = 0; k < kills; ++k) {
        unsigned childSeed = static_cast<unsigned>(rng());
        checker.damagedStart = k % 4 == 3;
        if (checker.damagedStart) {
            // One byte more than its pages: detected, moved aside, every entry carried over.
            std::FILE* f = std::fopen((dir / "prefs.db").c_str(), "ab");
            if (f) {
                std::fputc('x', f);
                std::fclose(f);
                ++damagedStarts;
            }
        }
        pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 2;
        }
        if (pid == 0) {
            runChild(dir, childSeed, k % 4 == 1 ? 1 + static_cast<int>(childSeed % 40) : 0);
        }
        auto delay =
            std::chrono::microseconds(rng() % (static_cast<unsigned>(maxDelayMs) * 1000u + 1u));
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            std::fprintf(stderr, "prefs_kill: the child ended by itself (status %d) at kill %d\n",
                         status, k + 1);
            return 1;
        }
        if (!checker.check()) {
            std::fprintf(stderr, "prefs_kill: failed after kill %d of %d (store kept in %s)\n",
                         k + 1, kills, dir.c_str());
            return 1;
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "prefs_kill: %d kills, %lld committed operations, %lld caught in flight, %d damaged starts "
        "(%d recoveries cut off before their fresh store was whole), 0 inconsistent states, %.1f "
        "s\n",
        kills, checker.ledger.operations, checker.inFlight, damagedStarts, checker.recoveriesRedone,
        seconds);
    if (ownDir) {
        fs::remove_all(dir);
    }
    return 0;
}
