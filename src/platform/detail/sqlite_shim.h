#pragma once
// The plumbing of a SQLite file system that wraps another: every call passed on unchanged, for
// a shim to replace the few it changes. A shim's file is its own header (a struct whose first
// member is a sqlite3_file), followed, in the memory SQLite gives it, by the wrapped file.
#include <sqlite3.h>

namespace platform::detail {

template <class File> sqlite3_file* wrappedFile(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1);
}

/// A file system passing every call to base (kept in pAppData), whose files carry a header of
/// headerSize bytes before base's own; the shim sets xOpen (and what else it changes).
sqlite3_vfs passThroughVfs(sqlite3_vfs* base, const char* name, int headerSize);

/// File methods passing every call to the wrapped file.
template <class File> sqlite3_io_methods passThroughMethods() {
    sqlite3_io_methods m{};
    m.iVersion = 3;
    m.xClose = [](sqlite3_file* f) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xClose(w);
    };
    m.xRead = [](sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xRead(w, buf, amount, offset);
    };
    m.xWrite = [](sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xWrite(w, buf, amount, offset);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xTruncate(w, size);
    };
    m.xSync = [](sqlite3_file* f, int flags) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xSync(w, flags);
    };
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xFileSize(w, size);
    };
    m.xLock = [](sqlite3_file* f, int level) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xLock(w, level);
    };
    m.xUnlock = [](sqlite3_file* f, int level) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xUnlock(w, level);
    };
    m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xCheckReservedLock(w, out);
    };
    m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xFileControl(w, op, arg);
    };
    m.xSectorSize = [](sqlite3_file* f) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xSectorSize(w);
    };
    m.xDeviceCharacteristics = [](sqlite3_file* f) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xDeviceCharacteristics(w);
    };
    m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xShmMap(w, page, size, extend, out);
    };
    m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xShmLock(w, offset, n, flags);
    };
    m.xShmBarrier = [](sqlite3_file* f) {
        sqlite3_file* w = wrappedFile<File>(f);
        w->pMethods->xShmBarrier(w);
    };
    m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xShmUnmap(w, deleteFlag);
    };
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xFetch(w, offset, amount, out);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
        sqlite3_file* w = wrappedFile<File>(f);
        return w->pMethods->xUnfetch(w, offset, p);
    };
    return m;
}

} // namespace platform::detail
