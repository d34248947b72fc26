// tests/frame_clock_test.cpp: the browser loop's clock: as many frames a callback as R owes,
// whatever the display's rate and its jitter, and lost time dropped after a stall.
#include "app/frame_clock.hpp"
#include <gtest/gtest.h>
#include <vector>

namespace gv::app {
namespace {

/// Calls at `hz` for `seconds`, each early or late by the next of `jitterMs` in turn; the
/// frames each call ran.
std::vector<int> callsAt(FrameClock& clock, double hz, double seconds, const std::vector<double>& jitterMs,
                         double startMs = 1000) {
    std::vector<int> out;
    const int calls = static_cast<int>(seconds * hz);
    for (int i = 0; i < calls; ++i) {
        const double j = jitterMs.empty() ? 0 : jitterMs[i % jitterMs.size()];
        out.push_back(clock.owed(startMs + i * 1000.0 / hz + j));
    }
    return out;
}

TEST(FrameClock, RunsWhatTheRateOwesPerDisplayCallback) {
    struct Case {
        double fps, hz;
        std::vector<double> jitterMs;
        std::vector<int> firstCalls;  ///< the frames of the first calls
        long total;                   ///< frames in 10 s of calls
    };
    const std::vector<Case> cases = {
        {120, 60, {}, {1, 2, 2, 2}, 1199},               // two a call (the first call runs frame 0)
        {120, 60, {0.9, -0.9, 0.4, -1.2}, {1, 2, 2, 2}, 1199},
        {60, 60, {0.0, -1.5, 1.5, -0.5}, {1, 1, 1, 1}, 600},  // jitter never makes a 0-then-2
        {30, 60, {0.7, -0.7}, {1, 0, 1, 0}, 300},         // one every other call
        {60, 144, {}, {1, 0, 1, 0, 0, 1, 0}, 600},        // a fast display: never more than R
        {120, 50, {}, {1, 2, 3, 2}, 1199},                // a slow one: 2.4 a call on average
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R " << c.fps << " on " << c.hz << " Hz");
        FrameClock clock(c.fps, 1000);
        const std::vector<int> ran = callsAt(clock, c.hz, 10, c.jitterMs);
        for (std::size_t i = 0; i < c.firstCalls.size(); ++i) EXPECT_EQ(ran[i], c.firstCalls[i]) << "call " << i;
        long total = 0;
        for (int n : ran) total += n;
        EXPECT_NEAR(total, c.total, 2);
        for (int n : ran) EXPECT_LE(n, 3);
    }
}

TEST(FrameClock, DropsTheTimeLostInAStall) {
    FrameClock clock(60, 0);
    EXPECT_EQ(clock.owed(0), 1);
    EXPECT_EQ(clock.owed(1000.0 / 60 * 4), 4) << "a short hitch is caught up";
    // A hidden tab: two seconds with no callback. One frame, then on from there.
    EXPECT_EQ(clock.owed(3000), 1);
    EXPECT_EQ(clock.owed(3000 + 1000.0 / 60), 1);
    EXPECT_EQ(clock.owed(3000 + 2000.0 / 60), 1);
    EXPECT_EQ(clock.owed(3000 + 2000.0 / 60), 0) << "a second call at the same moment owes nothing";
    // Exactly the largest lag is still caught up.
    FrameClock edge(60, 0);
    edge.owed(0);
    EXPECT_EQ(edge.owed(1000.0 / 60 * FrameClock::kMaxLagFrames), FrameClock::kMaxLagFrames);
}

}  // namespace
}  // namespace gv::app
