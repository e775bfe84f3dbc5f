#pragma once
// Checks of the engine layer's own invariants, on in every build (an assert is gone from the
// release build): a broken one stops the program at once with a message saying what broke and
// where, instead of corrupting state that a later frame would trip over far from the cause.
namespace platform::detail {
[[noreturn]] void invariantFailed(const char* what, const char* file, int line);
} // namespace platform::detail

#define CARPARK_INVARIANT(condition, what)                                                         \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::platform::detail::invariantFailed(what, __FILE__, __LINE__))
