// The fault log: a cause once per minute with the count it held back, causes apart.
// Handles no events; time is passed in.
#include <gtest/gtest.h>

#include "core/fault_log.hpp"

namespace gv {
namespace {

using namespace std::chrono_literals;

TEST(FaultLog, EachCauseOncePerMinute) {
    FaultLog log;
    auto t0 = FaultLog::Clock::time_point{} + 1000s;
    EXPECT_EQ(log.report("database or disk is full (13)", t0), "storage failed, answering 503: database or disk is full (13)");
    EXPECT_EQ(log.report("database or disk is full (13)", t0 + 1s), "");
    EXPECT_EQ(log.report("database or disk is full (13)", t0 + 59s), "");
    EXPECT_NE(log.report("database is locked (5)", t0 + 2s), "") << "another cause has its own minute";
    EXPECT_EQ(log.report("database or disk is full (13)", t0 + 60s),
              "storage failed, answering 503: database or disk is full (13) (2 more since the last report)");
    EXPECT_EQ(log.report("database or disk is full (13)", t0 + 61s), "");
    EXPECT_EQ(log.count("database or disk is full (13)"), 5);
    EXPECT_EQ(log.count("database is locked (5)"), 1);
}

}  // namespace
}  // namespace gv
