/*
 * Wraps SQLite's default file system so that opens, reads, writes, syncs and other steps can be
 * counted, slowed, failed or undone on command. install() puts the wrapper in place, after which
 * the functions for the countable steps first ask shouldFail() and then either return a code from
 * errorFor() or hand the call to the wrapped file system. Separately, while recording is on,
 * writes leave a record of the bytes they replace, a successful sync drops the records of its
 * file, and powerCut() undoes a random part of what remains. The state is process-wide, so a plan
 * counts calls across all databases opened through the wrapper.
 */
#include "platform/detail/sqlite_fault_vfs.h"

#include "platform/detail/sqlite_shim.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::detail {
namespace {

struct Plan {
    bool armed = false;
    FaultStep step = FaultStep::Write;
    int nth = 0;
    bool persistent = false;
    FaultError error = FaultError::IoError;
    bool fired = false;
};

// The store writes from its syncing thread, while a test arms faults and cuts the power from its
// own: the plan, the delays and the unsynced writes are kept under one lock.
std::mutex g_mutex;
Plan g_plan;
// Indexed by the numeric value of FaultStep. The counters are atomic because count() reads them
// and shouldFail() raises them without holding g_mutex.
std::array<std::atomic<int>, kFaultStepCount> g_counts{};
std::array<std::chrono::microseconds, kFaultStepCount> g_delays{};

// A write not yet synced, with what it replaced.
struct Unsynced {
    std::string path;
    sqlite3_int64 offset = 0;
    std::string old;        // the bytes it overwrote, up to the old end of the file
    std::size_t length = 0; // bytes it wrote
};
bool g_recording = false;
bool g_powerOff = false; // after a power cut nothing more is written
std::vector<Unsynced> g_unsynced;
// Null until install() has run, which is also how install() recognises a repeated call. g_vfs and
// g_methods need static lifetime, as SQLite and the open files keep pointers to them.
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

// Counts the call and says whether it must fail.
bool shouldFail(FaultStep step) {
    std::chrono::microseconds delay;
    {
        std::lock_guard lock(g_mutex);
        delay = g_delays[static_cast<size_t>(step)];
    }
    // Sleeping happens outside the lock, so a slowed step on one thread does not block other
    // threads' file calls or a test changing the plan. A call that is going to fail is delayed as
    // well.
    if (delay.count() > 0) {
        std::this_thread::sleep_for(delay);
    }
    // The call is counted even when no plan is armed, so a test can first measure how many calls
    // an operation makes and then fail each one in turn.
    int n = ++g_counts[static_cast<size_t>(step)];
    std::lock_guard lock(g_mutex);
    if (!g_plan.armed || g_plan.step != step) {
        return false;
    }
    // n is this call's 1-based number. With nth = 3, a one-time plan fails only call 3, while a
    // persistent one fails calls 3, 4, 5 and so on until the plan is replaced or reset.
    bool fail = g_plan.persistent ? n >= g_plan.nth : n == g_plan.nth;
    if (fail) {
        g_plan.fired = true;
    }
    return fail;
}

// Picks the SQLite result code for a step that is to fail. A full disk only makes sense for steps
// that change a file's size or content, so with DiskFull a Write or Truncate gives SQLITE_FULL and
// the other steps still report their own I/O error.
int errorFor(FaultStep step) {
    std::lock_guard lock(g_mutex);
    if (g_plan.error == FaultError::DiskFull &&
        (step == FaultStep::Write || step == FaultStep::Truncate)) {
        return SQLITE_FULL;
    }
    switch (step) {
    case FaultStep::Open:
        return SQLITE_CANTOPEN;
    case FaultStep::Read:
        return SQLITE_IOERR_READ;
    case FaultStep::Write:
        return SQLITE_IOERR_WRITE;
    case FaultStep::Sync:
        return SQLITE_IOERR_FSYNC;
    case FaultStep::Truncate:
        return SQLITE_IOERR_TRUNCATE;
    case FaultStep::FileSize:
        return SQLITE_IOERR_FSTAT;
    case FaultStep::Delete:
        return SQLITE_IOERR_DELETE;
    case FaultStep::Access:
        return SQLITE_IOERR_ACCESS;
    }
    return SQLITE_IOERR;
}

// The wrapped file sits right after our header in the memory SQLite gives us.
struct FaultFile {
    // Must stay the first member: SQLite only knows a pointer to this part, and cast() turns that
    // pointer back into the whole FaultFile.
    sqlite3_file base;
    const char* path; // SQLite keeps the name alive while the file is open
    sqlite3_file* real() { return wrappedFile<FaultFile>(&base); }
};

FaultFile* cast(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f);
}

int fileRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (shouldFail(FaultStep::Read)) {
        return errorFor(FaultStep::Read);
    }
    return cast(f)->real()->pMethods->xRead(cast(f)->real(), buf, amount, offset);
}
// Saves what a write is about to replace, so it has to run before the real write. It reads through
// the wrapped file directly, which keeps these extra calls out of the Read and FileSize counts.
void rememberOld(FaultFile* ff, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = ff->real();
    sqlite3_int64 size = 0;
    real->pMethods->xFileSize(real, &size);
    Unsynced u{ff->path ? ff->path : "", offset, {}, static_cast<std::size_t>(amount)};
    if (offset < size) {
        // Only bytes that already exist can be saved. For a 4096-byte write at offset 2048 in a
        // 4096-byte file, old holds 2048 bytes while length stays 4096; a write starting at or
        // past the end leaves old empty.
        u.old.resize(static_cast<std::size_t>(std::min<sqlite3_int64>(amount, size - offset)));
        real->pMethods->xRead(real, u.old.data(), static_cast<int>(u.old.size()), offset);
    }
    std::lock_guard lock(g_mutex);
    g_unsynced.push_back(std::move(u));
}

int fileWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (shouldFail(FaultStep::Write)) {
        return errorFor(FaultStep::Write);
    }
    bool recording = false;
    {
        std::lock_guard lock(g_mutex);
        // Checked after shouldFail(), so writes attempted after a power cut still raise the Write
        // count.
        if (g_powerOff) {
            return SQLITE_IOERR_WRITE;
        }
        recording = g_recording;
    }
    // The lock is released by now because rememberOld() takes it itself, and a std::mutex must not
    // be locked twice by one thread. Files opened without a name are not recorded, since
    // powerCut() could not reopen them.
    if (recording && cast(f)->path) {
        rememberOld(cast(f), amount, offset);
    }
    return cast(f)->real()->pMethods->xWrite(cast(f)->real(), buf, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (shouldFail(FaultStep::Truncate)) {
        return errorFor(FaultStep::Truncate);
    }
    return cast(f)->real()->pMethods->xTruncate(cast(f)->real(), size);
}
int fileSync(sqlite3_file* f, int flags) {
    if (shouldFail(FaultStep::Sync)) {
        return errorFor(FaultStep::Sync);
    }
    int rc = cast(f)->real()->pMethods->xSync(cast(f)->real(), flags);
    // Records go only once the real sync has succeeded; after a failed one the writes can still be
    // lost. Matching by path also drops records made through other handles on the same file.
    if (rc == SQLITE_OK && cast(f)->path) {
        std::string path = cast(f)->path;
        std::lock_guard lock(g_mutex);
        std::erase_if(g_unsynced, [&](const Unsynced& u) { return u.path == path; });
    }
    return rc;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (shouldFail(FaultStep::FileSize)) {
        return errorFor(FaultStep::FileSize);
    }
    return cast(f)->real()->pMethods->xFileSize(cast(f)->real(), size);
}
// Memory-mapped reads would bypass the Read step; refusing them makes SQLite use xRead.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    FaultFile* ff = cast(f);
    // SQLite calls xClose after a failed open if the methods pointer is set. Clearing it first
    // means an injected failure, where the wrapped file was never opened, leads to no xClose.
    ff->base.pMethods = nullptr;
    ff->path = name;
    if (shouldFail(FaultStep::Open)) {
        return errorFor(FaultStep::Open);
    }
    int rc = g_base->xOpen(g_base, name, ff->real(), flags, outFlags);
    if (rc == SQLITE_OK) {
        ff->base.pMethods = &g_methods;
    } else if (ff->real()->pMethods) {
        // The base may leave methods set on failure; SQLite then expects xClose to be called.
        ff->base.pMethods = &g_methods;
    }
    return rc;
}
// Whatever directory sync the wrapped file system does for syncDir happens inside its own xDelete,
// so it counts as part of Delete and not as a Sync.
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    if (shouldFail(FaultStep::Delete)) {
        return errorFor(FaultStep::Delete);
    }
    return g_base->xDelete(g_base, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    if (shouldFail(FaultStep::Access)) {
        return errorFor(FaultStep::Access);
    }
    return g_base->xAccess(g_base, name, flags, out);
}
} // namespace

const char* faultStepName(FaultStep step) {
    switch (step) {
    case FaultStep::Open:
        return "Open";
    case FaultStep::Read:
        return "Read";
    case FaultStep::Write:
        return "Write";
    case FaultStep::Sync:
        return "Sync";
    case FaultStep::Truncate:
        return "Truncate";
    case FaultStep::FileSize:
        return "FileSize";
    case FaultStep::Delete:
        return "Delete";
    case FaultStep::Access:
        return "Access";
    }
    return "?";
}

void FaultVfs::setDelay(FaultStep step, std::chrono::microseconds delay) {
    std::lock_guard lock(g_mutex);
    g_delays[static_cast<size_t>(step)] = delay;
}

// Turning recording on or off always starts from an empty list and restores power, so writes made
// before the call can no longer be undone.
void FaultVfs::recordUnsynced(bool on) {
    std::lock_guard lock(g_mutex);
    g_powerOff = false;
    g_recording = on;
    g_unsynced.clear();
}

int FaultVfs::powerCut(unsigned seed) {
    std::lock_guard lock(g_mutex);
    g_powerOff = true;
    std::mt19937 rng(seed);
    int undone = 0;
    // Newest first matters where writes overlap: the later record holds the bytes of the earlier
    // write, so undoing both in this order ends with the content from before either.
    for (auto it = g_unsynced.rbegin(); it != g_unsynced.rend(); ++it) {
        // One number is drawn per record, so the same seed and the same list of writes give the
        // same choices.
        if (rng() % 2 == 0) {
            continue;
        }
        // Plain system calls bypass the wrapper, whose write function would lock g_mutex again.
        // Without O_CREAT a file deleted meanwhile is not brought back; its record is skipped and
        // not counted.
        int fd = ::open(it->path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string bytes = it->old;
        // Pads the saved bytes to the full length of the write, so the part that lay past the old
        // end becomes zeros. The file itself is not shortened.
        bytes.resize(it->length, '\0');
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(it->offset)) ==
            static_cast<ssize_t>(bytes.size())) {
            ++undone;
        }
        ::close(fd);
    }
    g_unsynced.clear();
    return undone;
}

void FaultVfs::install() {
    // Without this check a second call would find g_vfs as the default and wrap it in itself,
    // making calls recurse endlessly.
    if (g_base) {
        return;
    }
    g_base = sqlite3_vfs_find(nullptr);
    // The header size makes SQLite allocate room for a FaultFile plus the wrapped file. The
    // overrides below must follow this assignment, which fills every slot with a pass-through.
    g_vfs = passThroughVfs(g_base, "carpark-fault", static_cast<int>(sizeof(FaultFile)));
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_methods = passThroughMethods<FaultFile>();
    g_methods.xRead = fileRead;
    g_methods.xWrite = fileWrite;
    g_methods.xTruncate = fileTruncate;
    g_methods.xSync = fileSync;
    g_methods.xFileSize = fileSize;
    g_methods.xFetch = fileFetch;

    sqlite3_vfs_register(&g_vfs, 1);
}

void FaultVfs::failAt(FaultStep step, int nth, bool persistent, FaultError error) {
    // Has to come before the lock is taken, because reset() locks the same mutex.
    reset();
    std::lock_guard lock(g_mutex);
    g_plan.armed = true;
    g_plan.step = step;
    g_plan.nth = nth;
    g_plan.persistent = persistent;
    g_plan.error = error;
}

// Delays, the recording switch and the recorded writes are left as they are; only the plan, the
// counters and the power state go back to their start.
void FaultVfs::reset() {
    std::lock_guard lock(g_mutex);
    g_plan = Plan{};
    g_powerOff = false;
    for (auto& n : g_counts) {
        n = 0;
    }
}

int FaultVfs::count(FaultStep step) {
    return g_counts[static_cast<size_t>(step)].load();
}

bool FaultVfs::fired() {
    std::lock_guard lock(g_mutex);
    return g_plan.fired;
}

} // namespace platform::detail
