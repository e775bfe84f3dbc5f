#pragma once
// Frame times of a window session: each frame's wall time (start to start) and the CPU time the
// whole process spent on it (every thread: software GL rasterises on several), kept in fixed
// histograms so a session of any length costs no memory while it runs.
#include <array>
#include <cstdint>
#include <string>

namespace carpark::desktop {

class FrameStats {
  public:
    /// Marks the start of a frame (the end of the one before).
    void beginFrame();
    /// Counts one frame of these durations (what beginFrame measures).
    void record(double wallMs, double cpuMs);
    /// Frames recorded (the first frame, which builds programs and uploads, is not one).
    int frames() const { return m_frames; }

    struct Summary {
        double median = 0, p99 = 0, worst = 0;
    };
    Summary wallMs() const { return summarise(m_wall, m_wallWorst); }
    Summary cpuMs() const { return summarise(m_cpu, m_cpuWorst); }
    /// Averages over the last half second: what the overlay shows.
    double recentFps() const { return m_shownFps; }
    double recentFrameMs() const { return m_shownWall; }
    double recentCpuMs() const { return m_shownCpu; }
    /// True when the half-second averages changed since the last call.
    bool takeRecentChanged();
    /// The --stats report: frame count, then median, p99 and worst of both times.
    std::string report() const;

    /// Histogram bin width, ms: results are exact to this.
    static constexpr double kBinMs = 0.05;

  private:
    static constexpr std::size_t kBins = 20000; // up to one second; longer frames count in the last
    using Histogram = std::array<std::uint32_t, kBins>;
    static void add(Histogram& h, double& worst, double ms);
    Summary summarise(const Histogram& h, double worst) const;

    Histogram m_wall{}, m_cpu{};
    double m_wallWorst = 0, m_cpuWorst = 0;
    int m_frames = 0;
    bool m_started = false, m_seenOne = false;
    std::int64_t m_lastWallNs = 0, m_lastCpuNs = 0;
    // The running half second.
    double m_sumWall = 0, m_sumCpu = 0;
    int m_count = 0;
    double m_shownFps = 0, m_shownWall = 0, m_shownCpu = 0;
    bool m_changed = false;
};

} // namespace carpark::desktop
