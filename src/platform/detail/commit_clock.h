#pragma once
// Wall time spent in durable preference commits, gathered only while a benchmark points this at
// its counter (null otherwise, the normal case).

namespace platform::detail {

struct CommitClock {
    double seconds = 0;
    long commits = 0; // commits that wrote something
};
inline CommitClock* g_commitClock = nullptr;

} // namespace platform::detail
