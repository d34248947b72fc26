// The per-address token bucket: burst, refusal, refill over time, independent addresses.
// Handles no events; time is passed in, never slept.
#include <gtest/gtest.h>

#include "rate_limiter.hpp"

namespace gv {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, BurstThenRefillPerAddress) {
    RateLimiter limiter(3, 6);  // 3 at once, one more every 10 s
    auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("10.0.0.1", t0)) << i;
    EXPECT_FALSE(limiter.allow("10.0.0.1", t0));
    EXPECT_TRUE(limiter.allow("10.0.0.2", t0)) << "another address has its own bucket";
    EXPECT_FALSE(limiter.allow("10.0.0.1", t0 + 9s));
    EXPECT_TRUE(limiter.allow("10.0.0.1", t0 + 10s));
    EXPECT_FALSE(limiter.allow("10.0.0.1", t0 + 11s));
    // A long pause refills only up to the burst.
    auto later = t0 + 3600s;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("10.0.0.1", later)) << i;
    EXPECT_FALSE(limiter.allow("10.0.0.1", later));
}

TEST(RateLimiter, ZeroRefillNeverRecovers) {
    RateLimiter limiter(1, 0);
    auto t0 = RateLimiter::Clock::time_point{} + 1s;
    EXPECT_TRUE(limiter.allow("a", t0));
    EXPECT_FALSE(limiter.allow("a", t0 + 100000s));
}

TEST(RateLimiter, ForgetsAddressesWhoseBucketIsFullAgain) {
    RateLimiter limiter(2, 60);
    auto t0 = RateLimiter::Clock::time_point{} + 1s;
    for (int i = 0; i < 5000; ++i) limiter.allow("addr" + std::to_string(i), t0);
    EXPECT_EQ(limiter.tracked(), 5000u) << "spent buckets are kept";
    // An hour later those buckets are full again; more than one sweep interval of new
    // addresses later, only the new (spent) ones are left.
    for (int i = 0; i < 5000; ++i) limiter.allow("late" + std::to_string(i), t0 + 3600s);
    EXPECT_EQ(limiter.tracked(), 5000u);
    EXPECT_TRUE(limiter.allow("addr0", t0 + 3600s));
    EXPECT_TRUE(limiter.allow("addr0", t0 + 3600s)) << "a forgotten address starts with a full bucket";
}

}  // namespace
}  // namespace gv
