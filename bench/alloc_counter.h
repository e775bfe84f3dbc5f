#pragma once
// Counts heap allocations made by the program: include in exactly one benchmark source.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace allocs {
inline std::atomic<long> g_count{0};
inline long count() { return g_count.load(std::memory_order_relaxed); }
/// While set, every allocation passes through traced(): break there in gdb to see who asks.
inline std::atomic<bool> g_trace{false};
[[gnu::noinline]] inline void traced(std::size_t bytes) {
    asm volatile("" : : "r"(bytes) : "memory");
}
} // namespace allocs

// These replace the global operators, so malloc/free pairs are right; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
    allocs::g_count.fetch_add(1, std::memory_order_relaxed);
    if (allocs::g_trace.load(std::memory_order_relaxed)) {
        allocs::traced(n);
    }
    if (void* p = std::malloc(n ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
