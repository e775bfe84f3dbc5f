/*
 * Runs the kill rounds and supplies the journal and store checks they rest on. For each round
 * runKills lets the flow prepare, forks, waits on a pipe for the child's ready byte, sleeps a
 * random time, sends SIGKILL, reaps the child and only then calls the judge. The child opens its
 * own store and journal after the fork, so the parent must hold neither open when it forks. Text
 * made by format is both what the journal holds and what readJournal compares.
 */
#include "kill_loop.h"

#include "app/game.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/scene.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::PrefStore;

namespace killtest {

namespace {
// Set by runKills: each driver's lines carry its own name.
std::string g_name = "kill";

// The precision bounds the print because a string_view need not end in a null.
void say(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s: %s%.*s\n", g_name.c_str(), what, static_cast<int>(text.size()),
                 text.data());
}
} // namespace

std::string format(const Op& op) {
    return std::string(1, op.kind) + " " + std::to_string(op.a) + " " + std::to_string(op.b);
}

void Journal::line(char tag, const Op& op) const {
    const std::string text = std::string(1, tag) + " " + format(op) + "\n";
    // A short write counts as a failure like an error, since half a line would read as torn. The
    // sync comes before the return, so an "I" line is on disk before its operation starts.
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fdatasync(fd) != 0) {
        say("journal: ", std::strerror(errno));
        _exit(5);
    }
}

void childFails(const std::string& what) {
    say("child: ", what);
    // _exit skips the exit handlers and stdio buffers inherited from the parent by the fork.
    _exit(7);
}

bool inconsistent(const std::string& what) {
    say("INCONSISTENT: ", what);
    return false;
}

bool readJournal(const fs::path& dir, const char* kinds,
                 const std::function<void(const Op&)>& finished, std::optional<Op>& pending) {
    FILE* f = std::fopen((dir / "journal").c_str(), "r");
    if (!f) {
        return true; // killed before it opened the journal
    }
    char buf[96];
    bool ok = true;
    while (ok && std::fgets(buf, sizeof buf, f)) {
        // The longest line, two letters and two 11-character ints, is well under 96 bytes, so a
        // missing newline means a cut line, not a full buffer.
        const std::size_t len = std::strlen(buf);
        if (len == 0 || buf[len - 1] != '\n') {
            break; // torn by the kill
        }
        char tag = 0;
        Op op;
        // strchr also matches the terminating null of kinds, so a zero kind is refused before it.
        if (std::sscanf(buf, "%c %c %d %d", &tag, &op.kind, &op.a, &op.b) != 4 ||
            (tag != 'I' && tag != 'D') || op.kind == 0 || !std::strchr(kinds, op.kind)) {
            ok = inconsistent(std::string("bad journal line: ") + buf);
        } else if (tag == 'I') {
            // "I C 0 0", "D C 0 0", "I X 0 0" passes C to finished and leaves X pending.
            ok = !pending || inconsistent("two operations begun without the first finishing");
            pending = op;
        } else if (!pending || format(*pending) != format(op)) {
            ok = inconsistent("an operation finished that was not begun: " + format(op));
        } else {
            finished(op);
            pending.reset();
        }
    }
    std::fclose(f);
    return ok;
}

bool openStoreAfterKill(const fs::path& dir) {
    int errors = 0;
    platform::Log::setSink([&](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            ++errors;
            say("store error: ", m);
        }
    });
    const bool opened = PrefStore::open(dir / "prefs.db");
    // The sink holds references to this call's locals, so it must be gone before the return.
    platform::Log::setSink({});
    return (opened && errors == 0) || inconsistent("the store did not open cleanly after a kill");
}

std::unique_ptr<platform::Engine> startGame(const Options& options, const char* buildList) {
    setenv("CARPARK_NO_BROWSER", "1", 1);
    platform::Resources::setContentRoot(options.content);
    carpark::app::registerAllTypes();
    platform::Input::reset();
    if (!platform::Scenes::loadBuildList(options.content / buildList)) {
        return nullptr;
    }
    return carpark::app::makeEngine(options.seed);
}

namespace {

// The child: opens the store and the journal, then plays until it is killed.
[[noreturn]] void child(const Options& options, Flow& flow, unsigned seed, int readyFd) {
    // The game's own info lines ("ad show" ...) would drown the report; errors stay.
    platform::Log::setSink([](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            say("child error: ", m);
        }
    });
    // Each failure has its own exit code (3 store, 4 journal, 5 journal write, 7 childFails),
    // which runKills prints as the status.
    if (!PrefStore::open(options.dir / "prefs.db")) {
        _exit(3);
    }
    const Journal journal{
        ::open((options.dir / "journal").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
    if (journal.fd < 0) {
        _exit(4);
    }
    flow.play(journal, seed, [readyFd] {
        const char byte = 1;
        (void)!write(readyFd, &byte, 1);
    });
    childFails("stopped playing before the kill");
}

} // namespace

int runKills(const Options& options, Flow& flow) {
    g_name = flow.name;
    std::mt19937 rng(options.seed);
    const auto started = std::chrono::steady_clock::now();
    for (int k = 0; k < options.kills; ++k) {
        // Drawn in the parent, so the child's choices follow from options.seed although its own
        // generator is separate.
        const auto childSeed = static_cast<unsigned>(rng());
        if (!flow.prepare(k, rng)) {
            return 2;
        }
        // Most kills wait until the child plays; some land in opening the store and starting.
        const bool waitForPlay = rng() % 8 != 0;
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            std::perror("pipe");
            return 2;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            return 2;
        }
        if (pid == 0) {
            ::close(ready[0]);
            child(options, flow, childSeed, ready[1]);
        }
        ::close(ready[1]);
        if (waitForPlay) {
            pollfd p{ready[0], POLLIN, 0};
            // With the parent's write end closed, a child that dies early hangs up the pipe and
            // poll returns at once; the status check below then reports an exit. Only silence runs
            // to the 30 seconds.
            if (poll(&p, 1, 30000) <= 0) {
                say("", "the child never started playing");
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return 1;
            }
        }
        ::close(ready[0]);
        // The added 1 makes the limit reachable and keeps the modulus from being zero: 5 ms gives
        // 0 to 5000 microseconds, 0 ms gives no wait.
        std::this_thread::sleep_for(std::chrono::microseconds(
            rng() % (static_cast<unsigned>(options.maxDelayMs) * 1000u + 1u)));
        kill(pid, SIGKILL);
        int status = 0;
        // Reaping first ensures the child is gone, with its descriptors closed, before the judge
        // opens the same store.
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            say("", "the child ended by itself (status " + std::to_string(WEXITSTATUS(status)) +
                        ") at kill " + std::to_string(k + 1));
            return 1;
        }
        if (!flow.judge(rng)) {
            say("", "failed after kill " + std::to_string(k + 1) + " of " +
                        std::to_string(options.kills) + " (store kept in " + options.dir.string() +
                        ")");
            return 1;
        }
    }
    if (flow.report) {
        flow.report(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    // Failed rounds return earlier, so their store stays on disk.
    if (options.ownDir) {
        fs::remove_all(options.dir);
    }
    return 0;
}

} // namespace killtest
