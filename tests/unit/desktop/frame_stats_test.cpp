#include "app/desktop/frame_stats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using carpark::desktop::FrameStats;

TEST(FrameStats, ReportsMedianP99AndWorstOfWhatWasRecorded) {
    auto stats = std::make_unique<FrameStats>();
    // 97 frames of 16 ms, two of 40 ms, one of 250 ms: the median is 16, the 99th of 100
    // (rank 98 from 0) is 40, the worst 250. CPU time runs at ten times the wall time.
    for (int i = 0; i < 97; ++i) {
        stats->record(16.0, 160.0);
    }
    stats->record(40.0, 400.0);
    stats->record(40.0, 400.0);
    stats->record(250.0, 2500.0);
    EXPECT_EQ(stats->frames(), 100);
    const double bin = FrameStats::kBinMs;
    EXPECT_NEAR(stats->wallMs().median, 16.0, bin);
    EXPECT_NEAR(stats->wallMs().p99, 40.0, bin);
    EXPECT_DOUBLE_EQ(stats->wallMs().worst, 250.0);
    EXPECT_NEAR(stats->cpuMs().median, 160.0, bin);
    EXPECT_NEAR(stats->cpuMs().p99, 400.0, bin);
    // Beyond the histogram's last bin the worst is still exact.
    EXPECT_DOUBLE_EQ(stats->cpuMs().worst, 2500.0);
    std::string report = stats->report();
    EXPECT_NE(report.find("median 16.0"), std::string::npos) << report;
    EXPECT_NE(report.find("worst 250.00"), std::string::npos) << report;
}

TEST(FrameStats, TheOverlayShowsHalfSecondAverages) {
    auto stats = std::make_unique<FrameStats>();
    EXPECT_EQ(stats->frames(), 0);
    EXPECT_DOUBLE_EQ(stats->wallMs().median, 0.0) << "nothing recorded, nothing reported";
    for (int i = 0; i < 24; ++i) {
        stats->record(20.0, 50.0); // 480 ms: not yet half a second
    }
    EXPECT_FALSE(stats->takeRecentChanged());
    stats->record(20.0, 50.0);
    EXPECT_TRUE(stats->takeRecentChanged());
    EXPECT_FALSE(stats->takeRecentChanged()) << "a change is taken once";
    EXPECT_DOUBLE_EQ(stats->recentFps(), 50.0);
    EXPECT_DOUBLE_EQ(stats->recentFrameMs(), 20.0);
    EXPECT_DOUBLE_EQ(stats->recentCpuMs(), 50.0);
}

} // namespace
