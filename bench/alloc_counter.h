#pragma once
// Counts heap allocations made by the program, whoever asks: operator new, malloc, calloc,
// realloc and the aligned forms. Include in exactly one benchmark source; the definitions
// below take the place of the C library's for the whole process, shared libraries included.
// Under AddressSanitizer, whose runtime owns malloc, only operator new is counted.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define CARPARK_COUNT_C_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARPARK_COUNT_C_HEAP 0
#endif
#endif
#ifndef CARPARK_COUNT_C_HEAP
#define CARPARK_COUNT_C_HEAP 1
#endif

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace allocs {
inline std::atomic<long> g_count{0};
// The preference store's own threads (named "prefs-..."), counted apart: they move commits into
// SQLite beside the frames, not in them.
inline std::atomic<long> g_storeCount{0};
inline long count() {
    return g_count.load(std::memory_order_relaxed);
}
inline long storeCount() {
    return g_storeCount.load(std::memory_order_relaxed);
}
inline bool onStoreThread() {
    // Asked once per thread, at its first allocation; a thread names itself before it allocates.
    thread_local signed char store = -1;
    if (store < 0) {
        char name[16] = {};
        store = pthread_getname_np(pthread_self(), name, sizeof name) == 0 &&
                std::strncmp(name, "prefs-", 6) == 0;
    }
    return store > 0;
}
/// While set, every allocation passes through traced(): break there in gdb to see who asks.
inline std::atomic<bool> g_trace{false};
[[gnu::noinline]] inline void traced(std::size_t bytes) {
    asm volatile("" : : "r"(bytes) : "memory");
}
/// When set, called for every allocation (a benchmark's own bookkeeping, such as who asked).
inline std::atomic<void (*)(std::size_t)> g_observer{nullptr};
inline void counted(std::size_t bytes) {
    if (onStoreThread()) {
        g_storeCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    g_count.fetch_add(1, std::memory_order_relaxed);
    if (g_trace.load(std::memory_order_relaxed)) {
        traced(bytes);
    }
    if (auto* observe = g_observer.load(std::memory_order_relaxed)) {
        observe(bytes);
    }
}
inline void* take(std::size_t n) {
    counted(n);
    return CARPARK_COUNT_C_HEAP ? __libc_malloc(n) : std::malloc(n);
}
inline void* takeAligned(std::size_t align, std::size_t n) {
    counted(n);
    return CARPARK_COUNT_C_HEAP ? __libc_memalign(align, n)
                                : std::aligned_alloc(align, (n + align - 1) / align * align);
}
inline void give(void* p) {
    if (CARPARK_COUNT_C_HEAP) {
        __libc_free(p);
    } else {
        std::free(p);
    }
}
} // namespace allocs

#if CARPARK_COUNT_C_HEAP
extern "C" {
void* malloc(std::size_t n) {
    return allocs::take(n);
}
void* calloc(std::size_t n, std::size_t size) {
    allocs::counted(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    allocs::counted(n);
    return __libc_realloc(p, n);
}
void* memalign(std::size_t align, std::size_t n) {
    return allocs::takeAligned(align, n);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
    return allocs::takeAligned(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
    void* p = allocs::takeAligned(align, n);
    if (!p) {
        return 12; // ENOMEM
    }
    *out = p;
    return 0;
}
void free(void* p) {
    allocs::give(p);
}
}
#endif

// These replace the global operators, so malloc/free pairs are right; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    if (void* p = allocs::take(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocs::takeAligned(static_cast<std::size_t>(a), n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return operator new(n, a);
}
void operator delete(void* p) noexcept {
    allocs::give(p);
}
void operator delete[](void* p) noexcept {
    allocs::give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    allocs::give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    allocs::give(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    allocs::give(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    allocs::give(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    allocs::give(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    allocs::give(p);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocs::take(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocs::take(n ? n : 1);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocs::takeAligned(static_cast<std::size_t>(a), n ? n : 1);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocs::takeAligned(static_cast<std::size_t>(a), n ? n : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    allocs::give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    allocs::give(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    allocs::give(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    allocs::give(p);
}
