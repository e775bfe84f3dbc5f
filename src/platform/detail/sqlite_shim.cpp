/*
 * Builds a SQLite file system object whose functions forward to another one, found again on each
 * call through pAppData. A caller takes the returned struct, replaces the entries it wants to
 * change and registers its own copy. Each forwarder passes the base as the first argument instead
 * of the wrapper, because the base's functions expect their own object there.
 */
#include "platform/detail/sqlite_shim.h"

namespace platform::detail {
namespace {

sqlite3_vfs* baseOf(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

} // namespace

sqlite3_vfs passThroughVfs(sqlite3_vfs* base, const char* name, int headerSize) {
    sqlite3_vfs v{};
    // Version 2 includes xCurrentTimeInt64 but not the system-call functions of version 3, which
    // stay null from the zero initialisation.
    v.iVersion = 2;
    // SQLite allocates this many bytes per open file: a 16-byte header over a 100-byte base file
    // would give 116.
    v.szOsFile = headerSize + base->szOsFile;
    v.mxPathname = base->mxPathname;
    // Only the pointer is stored, so the name must outlive the registration.
    v.zName = name;
    v.pAppData = base;
    v.xOpen = [](sqlite3_vfs* self, sqlite3_filename file, sqlite3_file* f, int flags,
                 int* outFlags) {
        return baseOf(self)->xOpen(baseOf(self), file, f, flags, outFlags);
    };
    v.xDelete = [](sqlite3_vfs* self, const char* file, int syncDir) {
        return baseOf(self)->xDelete(baseOf(self), file, syncDir);
    };
    v.xAccess = [](sqlite3_vfs* self, const char* file, int flags, int* out) {
        return baseOf(self)->xAccess(baseOf(self), file, flags, out);
    };
    v.xFullPathname = [](sqlite3_vfs* self, const char* file, int n, char* out) {
        return baseOf(self)->xFullPathname(baseOf(self), file, n, out);
    };
    v.xDlOpen = [](sqlite3_vfs* self, const char* file) {
        return baseOf(self)->xDlOpen(baseOf(self), file);
    };
    v.xDlError = [](sqlite3_vfs* self, int n, char* out) {
        baseOf(self)->xDlError(baseOf(self), n, out);
    };
    v.xDlSym = [](sqlite3_vfs* self, void* handle, const char* symbol) {
        return baseOf(self)->xDlSym(baseOf(self), handle, symbol);
    };
    v.xDlClose = [](sqlite3_vfs* self, void* handle) {
        baseOf(self)->xDlClose(baseOf(self), handle);
    };
    v.xRandomness = [](sqlite3_vfs* self, int n, char* out) {
        return baseOf(self)->xRandomness(baseOf(self), n, out);
    };
    v.xSleep = [](sqlite3_vfs* self, int micros) {
        return baseOf(self)->xSleep(baseOf(self), micros);
    };
    v.xCurrentTime = [](sqlite3_vfs* self, double* out) {
        return baseOf(self)->xCurrentTime(baseOf(self), out);
    };
    // A base may leave this entry null, in which case 0 is reported.
    v.xGetLastError = [](sqlite3_vfs* self, int n, char* out) {
        return baseOf(self)->xGetLastError ? baseOf(self)->xGetLastError(baseOf(self), n, out) : 0;
    };
    v.xCurrentTimeInt64 = [](sqlite3_vfs* self, sqlite3_int64* out) {
        return baseOf(self)->xCurrentTimeInt64(baseOf(self), out);
    };
    return v;
}

} // namespace platform::detail
