#include "platform/detail/pref_store_log_vfs.h"

#include "platform/detail/sqlite_shim.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::prefdb {

// The log's mapping and what the shim knows of the file. Touching a mapped byte past the end
// of the file kills the process (SIGBUS), so a copy goes only below `size`, which is never more
// than the file holds: it grows after a write through the system or from the file's own size,
// and a truncation lowers it before the file shrinks. Only SQLite truncates the log (the store
// holds it exclusively), and it does so from inside a call on the connection, as every write
// is, so a truncation never runs beside a copy.
class LogMap {
  public:
    int fd = -1;
    char* base = nullptr;
    std::mutex sizeMutex; // orders taking the file's size against a truncation
    std::atomic<std::int64_t> size{0};
    std::atomic<std::int64_t> lastEnd{0};
    // The pages armed since the syncer's latest sync. Only a hint of speed: a copy into a page
    // the kernel has cleaned since is still right, it just takes a write fault.
    std::atomic<std::int64_t> armedBegin{0};
    std::atomic<std::int64_t> armedEnd{0};

    bool copy(const void* data, int amount, std::int64_t offset) {
        std::int64_t end = offset + amount;
        if (offset < armedBegin.load(std::memory_order_relaxed) ||
            end > armedEnd.load(std::memory_order_relaxed) ||
            end > size.load(std::memory_order_acquire)) {
            return false;
        }
        std::memcpy(base + offset, data, static_cast<size_t>(amount));
        lastEnd.store(end, std::memory_order_relaxed);
        return true;
    }
    void grewTo(std::int64_t end) {
        std::lock_guard lock(sizeMutex);
        if (end > size.load(std::memory_order_relaxed)) {
            size.store(end, std::memory_order_release);
        }
    }
};

namespace {

// Virtual room for the log; writes past it go through the system. Far beyond the length the
// syncer keeps the log at.
constexpr std::int64_t kMapBytes = std::int64_t{64} << 20;
// What arming keeps ready ahead of the latest write: a few commits' frames. Every armed page
// is dirty, so a sync writes it and write-protects it in this process, which costs the main
// thread an interruption a page; the syncer keeps the stretch short and moves it along often.
constexpr std::int64_t kArmBytes = 64 * 1024;
constexpr std::int64_t kArmStep = 16 * 1024;

std::atomic<std::uint64_t> g_mapped{0};
std::atomic<std::uint64_t> g_plain{0};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;
sqlite3_io_methods g_plainMethods; // what each call does without the mapping

struct LogFile {
    sqlite3_file base;
    LogMap* map; // null for every file but a writable log
};

LogFile* cast(sqlite3_file* f) {
    return reinterpret_cast<LogFile*>(f);
}

void unmap(LogFile* lf) {
    if (LogMap* m = lf->map) {
        if (m->base) {
            ::munmap(m->base, static_cast<size_t>(kMapBytes));
        }
        if (m->fd >= 0) {
            ::close(m->fd);
        }
        delete m;
        lf->map = nullptr;
    }
}

// Maps a log SQLite has just opened for writing, through a descriptor of our own (the log
// carries no locks, so a second descriptor disturbs nothing). No map: the log is written as
// any file is.
LogMap* mapLog(const char* name) {
    int fd = ::open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        p = ::mmap(nullptr, static_cast<size_t>(kMapBytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                   0);
    }
    if (p == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* m = new LogMap;
    m->fd = fd;
    m->base = static_cast<char*>(p);
    m->size = info.st_size;
    return m;
}

int fileClose(sqlite3_file* f) {
    unmap(cast(f));
    return g_plainMethods.xClose(f);
}
int fileWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    LogMap* m = cast(f)->map;
    if (m && m->copy(buf, amount, offset)) {
        g_mapped.fetch_add(1, std::memory_order_relaxed);
        return SQLITE_OK;
    }
    int rc = g_plainMethods.xWrite(f, buf, amount, offset);
    if (m) {
        g_plain.fetch_add(1, std::memory_order_relaxed);
        if (rc == SQLITE_OK) {
            m->grewTo(offset + amount);
            m->lastEnd.store(offset + amount, std::memory_order_relaxed);
        }
    }
    return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    LogMap* m = cast(f)->map;
    if (!m) {
        return g_plainMethods.xTruncate(f, size);
    }
    std::lock_guard lock(m->sizeMutex);
    if (size < m->size.load(std::memory_order_relaxed)) {
        m->size.store(size, std::memory_order_release);
    }
    m->lastEnd.store(std::min<std::int64_t>(m->lastEnd.load(), size), std::memory_order_relaxed);
    return g_plainMethods.xTruncate(f, size);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    if (op == kLogMapFileControl) {
        *static_cast<LogMap**>(arg) = cast(f)->map;
        return cast(f)->map ? SQLITE_OK : SQLITE_NOTFOUND;
    }
    return g_plainMethods.xFileControl(f, op, arg);
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    LogFile* lf = cast(f);
    lf->base.pMethods = nullptr;
    lf->map = nullptr;
    sqlite3_file* wrapped = detail::wrappedFile<LogFile>(f);
    int opened = 0;
    int rc = g_base->xOpen(g_base, name, wrapped, flags, &opened);
    if (outFlags) {
        *outFlags = opened;
    }
    if (wrapped->pMethods) {
        // Also on failure when the base left methods set: SQLite then calls xClose.
        lf->base.pMethods = &g_methods;
    }
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_WAL) && (opened & SQLITE_OPEN_READWRITE)) {
        lf->map = mapLog(name);
    }
    return rc;
}

} // namespace

void LogVfs::install() {
    if (g_base) {
        return;
    }
    // Nothing here reads SQLite's memory statistics, which cost every allocation a mutex, a
    // commit's allocations included. Only possible before SQLite starts (else it stays on).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
    g_base = sqlite3_vfs_find(nullptr);
    g_vfs = detail::passThroughVfs(g_base, "carpark-log", static_cast<int>(sizeof(LogFile)));
    g_vfs.xOpen = vfsOpen;
    g_plainMethods = detail::passThroughMethods<LogFile>();
    g_methods = g_plainMethods;
    g_methods.xClose = fileClose;
    g_methods.xWrite = fileWrite;
    g_methods.xTruncate = fileTruncate;
    g_methods.xFileControl = fileControl;
    sqlite3_vfs_register(&g_vfs, 1);
}

LogMap* LogVfs::logOf(sqlite3* db) {
    sqlite3_mutex* connection = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(connection);
    sqlite3_file* file = nullptr;
    LogMap* map = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &file) == SQLITE_OK &&
        file && file->pMethods &&
        file->pMethods->xFileControl(file, kLogMapFileControl, &map) != SQLITE_OK) {
        map = nullptr;
    }
    sqlite3_mutex_leave(connection);
    return map;
}

bool LogVfs::arm(LogMap* m) {
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    std::int64_t size = 0;
    {
        std::lock_guard lock(m->sizeMutex);
        struct stat info {};
        if (::fstat(m->fd, &info) != 0) {
            return false;
        }
        size = std::min<std::int64_t>(info.st_size, kMapBytes);
        m->size.store(size, std::memory_order_release);
    }
    std::int64_t from = m->lastEnd.load(std::memory_order_relaxed) / page * page;
    std::int64_t to = std::min(from + kArmBytes, size / page * page);
    m->armedEnd.store(0, std::memory_order_relaxed);
    if (to <= from) {
        return true; // nothing of the file left to arm: writes past it go through the system
    }
    // A few pages a call: a page met for the first time costs the kernel a while, and the
    // process's memory map stays locked for reading meanwhile, which an allocation of the main
    // thread may wait for.
    m->armedBegin.store(from, std::memory_order_relaxed);
    for (std::int64_t at = from; at < to; at += kArmStep) {
        std::int64_t end = std::min(at + kArmStep, to);
        if (::madvise(m->base + at, static_cast<size_t>(end - at), MADV_POPULATE_WRITE) != 0) {
            return false;
        }
        m->armedEnd.store(end, std::memory_order_relaxed);
    }
    return true;
}

void LogVfs::release(LogMap* m) {
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    std::int64_t done = m->lastEnd.load(std::memory_order_relaxed) / page * page;
    m->armedBegin.store(std::max(m->armedBegin.load(std::memory_order_relaxed), done),
                        std::memory_order_relaxed);
    if (done > 0) {
        // Unmapping a page of a shared file mapping keeps it, dirty, in the page cache.
        ::madvise(m->base, static_cast<size_t>(done), MADV_DONTNEED);
    }
}

std::uint64_t LogVfs::mappedWrites() {
    return g_mapped.load(std::memory_order_relaxed);
}

std::uint64_t LogVfs::plainWrites() {
    return g_plain.load(std::memory_order_relaxed);
}

} // namespace platform::prefdb
