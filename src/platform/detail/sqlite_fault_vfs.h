#pragma once
// A pass-through SQLite file system that fails chosen I/O steps on command, so tests can show
// what the preference store does when a write, a sync or an open goes wrong. Tests only.
#include <array>
#include <chrono>

namespace platform::detail {

/// The kinds of I/O step the shim counts and can fail.
enum class FaultStep { Open, Read, Write, Sync, Truncate, FileSize, Delete, Access };
inline constexpr int kFaultStepCount = 8;
inline constexpr std::array<FaultStep, kFaultStepCount> kAllFaultSteps = {
    FaultStep::Open,     FaultStep::Read,     FaultStep::Write,  FaultStep::Sync,
    FaultStep::Truncate, FaultStep::FileSize, FaultStep::Delete, FaultStep::Access};

/// What a failed step reports: a plain I/O error, or a full disk (ENOSPC).
enum class FaultError { IoError, DiskFull };

const char* faultStepName(FaultStep step);

class FaultVfs {
  public:
    /// Registers the shim as SQLite's default file system, wrapping the previous default.
    /// Idempotent; databases opened afterwards go through it.
    static void install();
    /// Fails the nth call (1-based, counted from now) of step; with persistent, every call from
    /// the nth on. Clears the counters and any earlier plan.
    static void failAt(FaultStep step, int nth, bool persistent,
                       FaultError error = FaultError::IoError);
    /// Stops failing and clears the counters.
    static void reset();
    /// Calls of step since the last failAt or reset.
    static int count(FaultStep step);
    /// Whether a planned failure has been delivered since the last failAt or reset.
    static bool fired();

    /// Makes every call of step take delay longer (a disk slowed by other work); zero removes
    /// it. Kept across failAt and reset.
    static void setDelay(FaultStep step, std::chrono::microseconds delay);
    /// While on, keeps for each write not yet synced the bytes it replaced, for powerCut.
    static void recordUnsynced(bool on);
    /// Simulates losing power: each write not synced since it was made is undone with
    /// probability one half, latest first, as a disk that wrote some of them in any order
    /// leaves them (bytes a write added past the old end read as zeros). Returns how many were
    /// undone; the records are cleared, and every write fails from then on (the power is gone)
    /// until reset or recordUnsynced.
    static int powerCut(unsigned seed);
};

} // namespace platform::detail
