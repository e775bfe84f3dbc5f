/*
 * Measures frames from two clocks and turns them into a session summary and a short-term average.
 * beginFrame takes the difference from its previous call and passes it to record, which feeds both
 * the histograms and the running half second. Medians and percentiles are read from the histograms
 * only when a report is asked for, while the averages are refreshed as frames arrive. There is no
 * locking, so calls must not overlap.
 */
#include "app/desktop/frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace carpark::desktop {

namespace {
std::int64_t nanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

// A time of 16.67 ms falls in bin 333 (16.67 / 0.05 = 333.4). Negative times count in bin 0 and
// long ones in the last bin, while worst keeps the unclamped value.
void FrameStats::add(Histogram& h, double& worst, double ms) {
    auto bin = static_cast<std::size_t>(std::max(ms, 0.0) / kBinMs);
    ++h[std::min(bin, kBins - 1)];
    worst = std::max(worst, ms);
}

void FrameStats::beginFrame() {
    std::int64_t wall = nanoseconds(CLOCK_MONOTONIC);
    std::int64_t cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    // The first frame compiles programs and uploads textures: a start-up cost, not a frame's.
    // So the count begins at the second beginFrame's end.
    if (m_started && m_seenOne) {
        record(static_cast<double>(wall - m_lastWallNs) / 1e6,
               static_cast<double>(cpu - m_lastCpuNs) / 1e6);
    }
    // This must read m_started before the next line sets it. The first call then leaves m_seenOne
    // false, the second sets it, and the third is the first to record.
    m_seenOne = m_started;
    m_started = true;
    m_lastWallNs = wall;
    m_lastCpuNs = cpu;
}

void FrameStats::record(double wallMs, double cpuMs) {
    add(m_wall, m_wallWorst, wallMs);
    add(m_cpu, m_cpuWorst, cpuMs);
    ++m_frames;
    m_sumWall += wallMs;
    m_sumCpu += cpuMs;
    ++m_count;
    // The window closes on summed wall time: 16 ms frames close it at the 32nd (512 ms), showing
    // 62.5 fps.
    if (m_sumWall >= 500) {
        m_shownWall = m_sumWall / m_count;
        m_shownCpu = m_sumCpu / m_count;
        m_shownFps = m_shownWall > 0 ? 1000.0 / m_shownWall : 0;
        m_sumWall = m_sumCpu = 0;
        m_count = 0;
        m_changed = true;
    }
}

bool FrameStats::takeRecentChanged() {
    bool changed = m_changed;
    m_changed = false;
    return changed;
}

FrameStats::Summary FrameStats::summarise(const Histogram& h, double worst) const {
    Summary s;
    if (m_frames == 0) {
        return s;
    }
    // The value at a rank is its bin's middle, except that nothing reads above the worst.
    auto at = [&](double fraction) {
        // Ranks count from zero: with 200 frames the median is rank 99 and p99 is rank 197, hence
        // the strict comparison with seen below.
        auto rank = static_cast<std::uint64_t>(fraction * (m_frames - 1));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < kBins; ++i) {
            seen += h[i];
            if (seen > rank) {
                return std::min((static_cast<double>(i) + 0.5) * kBinMs, worst);
            }
        }
        return worst;
    };
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.worst = worst;
    return s;
}

std::string FrameStats::report() const {
    Summary w = wallMs(), c = cpuMs();
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "frames: %d (the first left out)\n"
                  "frame ms: median %.2f, p99 %.2f, worst %.2f (%.1f fps at the median)\n"
                  "CPU ms:   median %.2f, p99 %.2f, worst %.2f\n",
                  m_frames, w.median, w.p99, w.worst, w.median > 0 ? 1000.0 / w.median : 0.0,
                  c.median, c.p99, c.worst);
    return buf;
}

} // namespace carpark::desktop
