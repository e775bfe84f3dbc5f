// What a preference commit costs the main thread: a coin pick-up's write (one key in one
// dispatch scope), timed from the write to the end of its scope, over many commits, quiet and
// under disk contention. Target: at most 50 us at the 99th percentile in every case.
//
//   pref_commit_bench [--commits N] [--runs R] [--only TEXT]
//
// --only runs the cases whose name holds TEXT (for a profile of one case).
//
// Contention is simulated two ways: every sync made through SQLite slowed by 8 ms (the fault
// shim, as a disk busy with other writers answers), and a real writer thread that writes and
// syncs 4 MiB blocks in the same folder throughout. "Before" is a raw SQLite commit with the
// settings the store used when commits waited for the disk (WAL, synchronous=FULL, exclusive);
// "without the commit log" is the store's own commit straight into SQLite, as every commit was
// before the log and as a commit still is when the log is full.
#include "platform/detail/sqlite_fault_vfs.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "raw_sqlite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::PrefStore;
using platform::detail::FaultStep;
using platform::detail::FaultVfs;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
    double p50 = 0, p99 = 0, max = 0; // wall microseconds
    double cpu99 = 0;                 // the main thread's own CPU microseconds, 99th percentile
    double faultedShare = 0;          // of the commits, the share that took a page fault
};

double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Page faults the main thread has taken (a write into a mapped page the kernel has cleaned).
long threadFaults() {
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt + r.ru_majflt;
}

Figures summarise(std::vector<double> us, std::vector<double> cpu = {}) {
    std::sort(us.begin(), us.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    return {at(us, 0.5), at(us, 0.99), us.back(), at(cpu, 0.99)};
}

fs::path freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("carpark-commit-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    return dir;
}

// A writer that keeps the disk busy: 4 MiB written and synced, over and over.
class DiskLoad {
  public:
    explicit DiskLoad(const fs::path& dir) {
        m_thread = std::thread([this, file = dir / "load.bin"] {
            std::vector<char> block(4 << 20, 'x');
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            while (fd >= 0 && !m_stop.load()) {
                if (::pwrite(fd, block.data(), block.size(), 0) < 0 || ::fdatasync(fd) != 0) {
                    break;
                }
            }
            if (fd >= 0) {
                ::close(fd);
            }
        });
    }
    ~DiskLoad() {
        m_stop = true;
        m_thread.join();
    }

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The store's commits, each a coin pick-up's write.
Figures storeRun(int commits, bool slowSyncs, bool diskLoad, bool commitLog = true) {
    fs::path dir = freshDir("store");
    std::unique_ptr<DiskLoad> load = diskLoad ? std::make_unique<DiskLoad>(dir) : nullptr;
    FaultVfs::install();
    FaultVfs::setDelay(FaultStep::Sync,
                       slowSyncs ? std::chrono::milliseconds(8) : std::chrono::microseconds(0));
    PrefStore::useCommitLog(commitLog);
    if (!PrefStore::open(dir / "prefs.db")) {
        std::fprintf(stderr, "pref_commit_bench: the store did not open\n");
        std::exit(1);
    }
    {
        platform::DispatchScope scope;
        for (int i = 0; i < 300; ++i) {
            PrefStore::setInt("key" + std::to_string(i), i);
        }
    }
    std::vector<double> us;
    std::vector<double> cpu;
    us.reserve(static_cast<size_t>(commits));
    cpu.reserve(static_cast<size_t>(commits));
    long faulted = 0;
    for (int i = 0; i < commits; ++i) {
        long faultsBefore = threadFaults();
        auto started = Clock::now();
        double cpuStarted = threadCpuMicros();
        {
            platform::DispatchScope pickUp;
            PrefStore::setInt("TotalCoins", i);
        }
        cpu.push_back(threadCpuMicros() - cpuStarted);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        faulted += threadFaults() > faultsBefore ? 1 : 0;
        if (std::getenv("CARPARK_BENCH_TRACE")) {
            std::fprintf(stderr, "%d %.1f %ld\n", i, us.back(), threadFaults() - faultsBefore);
        }
        // About one pick-up a frame, so the log syncer has the time a game gives it.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    PrefStore::close();
    PrefStore::useCommitLog(true);
    FaultVfs::setDelay(FaultStep::Sync, std::chrono::microseconds(0));
    load.reset();
    fs::remove_all(dir);
    Figures f = summarise(std::move(us), std::move(cpu));
    f.faultedShare = static_cast<double>(faulted) / commits;
    return f;
}

// A commit that waits for the disk, as the store's commits did before.
Figures rawFullRun(int commits, bool diskLoad) {
    fs::path dir = freshDir("raw");
    std::unique_ptr<DiskLoad> load = diskLoad ? std::make_unique<DiskLoad>(dir) : nullptr;
    sqlite3* db = openRawStore(dir / "raw.db");
    if (!db) {
        std::exit(1);
    }
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES('TotalCoins', 0, ?1)", -1, &upsert,
                       nullptr);
    std::vector<double> us;
    for (int i = 0; i < commits; ++i) {
        auto started = Clock::now();
        sqlite3_bind_int(upsert, 1, i);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    load.reset();
    fs::remove_all(dir);
    return summarise(std::move(us));
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

const char* g_only = nullptr;

void report(const char* name, int runs, const std::function<Figures()>& run) {
    if (g_only && !std::strstr(name, g_only)) {
        return;
    }
    std::vector<Figures> all;
    std::string loads;
    for (int r = 0; r < runs; ++r) {
        loads += (r ? "/" : "") + loadAverage();
        all.push_back(run());
    }
    auto median = [&](double Figures::*field, double& lo, double& hi) {
        std::vector<double> v;
        for (const Figures& f : all) {
            v.push_back(f.*field);
        }
        std::sort(v.begin(), v.end());
        lo = v.front();
        hi = v.back();
        return v[v.size() / 2];
    };
    double lo50, hi50, lo99, hi99, loMax, hiMax, loCpu, hiCpu;
    double p50 = median(&Figures::p50, lo50, hi50);
    double p99 = median(&Figures::p99, lo99, hi99);
    double mx = median(&Figures::max, loMax, hiMax);
    double cpu99 = median(&Figures::cpu99, loCpu, hiCpu);
    std::printf(
        "%-44s p50 %7.1f us (%.1f-%.1f)  p99 %7.1f us (%.1f-%.1f)  max %8.1f us (%.1f-%.1f)", name,
        p50, lo50, hi50, p99, lo99, hi99, mx, loMax, hiMax);
    if (cpu99 > 0) {
        std::printf("  cpu p99 %.1f us (%.1f-%.1f)", cpu99, loCpu, hiCpu);
        double loShare, hiShare;
        double faulted = median(&Figures::faultedShare, loShare, hiShare);
        std::printf("  faulted %.1f%%", 100 * faulted);
    }
    std::printf("  load %s\n", loads.c_str());
}

} // namespace

int main(int argc, char** argv) {
    int commits = 2000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--commits") == 0) {
            commits = std::max(100, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--only") == 0) {
            g_only = argv[i + 1];
        }
    }
    platform::Log::setSink([](platform::LogLevel level, std::string_view m) {
        if (level == platform::LogLevel::Error) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(m.size()), m.data());
        }
    });
    std::printf(
        "%d commits per run, median of %d runs (spread), load average at each run's start\n",
        commits, runs);
    report("store commit, quiet disk", runs, [&] { return storeRun(commits, false, false); });
    report("store commit, syncs slowed by 8 ms", runs,
           [&] { return storeRun(commits, true, false); });
    report("store commit, a writer syncing 4 MiB blocks", runs,
           [&] { return storeRun(commits, false, true); });
    report("without the commit log (straight into SQLite), quiet", runs,
           [&] { return storeRun(commits, false, false, false); });
    report("before: raw FULL commit, quiet disk", runs,
           [&] { return rawFullRun(commits / 4, false); });
    report("before: raw FULL commit, a writer syncing", runs,
           [&] { return rawFullRun(commits / 20, true); });
    return 0;
}
