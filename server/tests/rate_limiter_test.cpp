// The per-address token bucket: burst, refusal, refill over time, independent addresses.
// Handles no events; time is passed in, never slept.
#include <gtest/gtest.h>

#include "stores/embedded/rate_limiter.hpp"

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

TEST(RateLimiter, AnIpv6ClientIsItsSlash64) {
    struct Case { const char* address; const char* key; };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2::1", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"not-an-address", "not-an-address"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(rateLimitKey(c.address), c.key);
    }

    // Fresh addresses inside one /64 share its bucket; the next /64 has its own.
    RateLimiter limiter(2, 0);
    auto t0 = RateLimiter::Clock::time_point{} + 1s;
    EXPECT_TRUE(limiter.allow("2001:db8:0:1::1", t0));
    EXPECT_TRUE(limiter.allow("2001:db8:0:1::2", t0));
    EXPECT_FALSE(limiter.allow("2001:db8:0:1:ffff:ffff:ffff:ffff", t0));
    EXPECT_TRUE(limiter.allow("2001:db8:0:2::1", t0));
    EXPECT_EQ(limiter.tracked(), 2u);
    // An IPv4 client spends the same bucket whichever way its address is written.
    EXPECT_TRUE(limiter.allow("198.51.100.1", t0));
    EXPECT_TRUE(limiter.allow("::ffff:198.51.100.1", t0));
    EXPECT_FALSE(limiter.allow("198.51.100.1", t0));
}

}  // namespace
}  // namespace gv
