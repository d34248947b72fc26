// The per-address token bucket: burst, refusal, refill over time, independent addresses.
// Handles no events; time is passed in, never slept.
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

namespace gv {
namespace {

using namespace std::chrono_literals;

std::string floodAddress(int i) { return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256); }

TEST(RateLimiterFlood, AFullLimiterStillServesAnUnseenClient) {
    // As many spent addresses as the limiter holds by default, and one more: the newcomer must
    // get its burst, not a refusal because the table is full.
    RateLimiter limiter(2, 0);
    auto t0 = RateLimiter::Clock::time_point{} + 1s;
    const int flood = static_cast<int>(RateLimiter::kDefaultCapacity) + 1000;
    for (int i = 0; i < flood; ++i) {
        limiter.allow(floodAddress(i), t0);
        limiter.allow(floodAddress(i), t0);
    }
    EXPECT_LE(limiter.tracked(), RateLimiter::kDefaultCapacity);
    EXPECT_TRUE(limiter.allow("192.0.2.1", t0));
    EXPECT_TRUE(limiter.allow("192.0.2.1", t0));
    EXPECT_FALSE(limiter.allow("192.0.2.1", t0));
    EXPECT_TRUE(limiter.allow("2001:db8:77::1", t0));
}

TEST(RateLimiterFlood, CyclingThroughMoreAddressesThanItHoldsGainsNothing) {
    struct Case {
        const char* what;
        std::function<std::string(int)> address;
        int addresses;
    };
    const Case cases[] = {
        {"IPv4 over four /24s", floodAddress, 1000},
        {"IPv6 /64s of one /48", [](int i) { return "2001:db8:5:" + std::to_string(i) + "::1"; }, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateLimiter limiter(3, 0, 60, 100);  // holds 100 addresses, earns nothing back
        auto t0 = RateLimiter::Clock::time_point{} + 1s;
        int granted[3] = {};
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < c.addresses; ++i) {
                for (int k = 0; k < 3; ++k) granted[round] += limiter.allow(c.address(i), t0 + std::chrono::seconds(round)) ? 1 : 0;
            }
        }
        // Until one of its addresses is forgotten a block's newcomers each get a bucket; after
        // that they start from what the forgotten ones left.
        EXPECT_LE(granted[0], 4 * 101 * 3);
        // Without the fold every forgotten address came back with a full bucket each round.
        EXPECT_EQ(granted[1] + granted[2], 0) << "coming back after being forgotten gains nothing";
        EXPECT_LE(limiter.tracked(), 100u);
        EXPECT_GE(limiter.neighbourhoods(), 1u);
        EXPECT_TRUE(limiter.allow("192.0.2.9", t0 + 3s)) << "a client of another block is not charged";
    }
}

TEST(RateLimiterFlood, AForgottenAddressEarnsBackAsIfRemembered) {
    RateLimiter limiter(2, 60, 60, 4);  // holds 4 addresses; one request back per second
    auto t0 = RateLimiter::Clock::time_point{} + 1s;
    const char* spent[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    for (const char* a : spent) {
        EXPECT_TRUE(limiter.allow(a, t0));
        EXPECT_TRUE(limiter.allow(a, t0));
    }
    // Four clients of other blocks push the first four out.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(limiter.allow("10.9." + std::to_string(i) + ".1", t0));
    EXPECT_EQ(limiter.tracked(), 4u);
    // Half a second later a forgotten address has not earned a request back...
    EXPECT_FALSE(limiter.allow(spent[0], t0 + 500ms));
    // ...a second later it has earned one, and a full bucket once it would have refilled.
    EXPECT_TRUE(limiter.allow(spent[1], t0 + 1s));
    EXPECT_FALSE(limiter.allow(spent[1], t0 + 1s));
    EXPECT_TRUE(limiter.allow(spent[2], t0 + 10s));
    EXPECT_TRUE(limiter.allow(spent[2], t0 + 10s));
}

TEST(SharedBudget, AFloodStopsWhileOthersStillGetIn) {
    SharedBudget budget(100, 60);
    auto t0 = SharedBudget::Clock::time_point{} + 1s;
    // One block asking without end takes about half, then stops itself.
    int flood = 0;
    for (int i = 0; i < 1000; ++i) flood += budget.allow(floodAddress(i % 200), t0) ? 1 : 0;
    EXPECT_GE(flood, 40);
    EXPECT_LE(flood, 51);
    // Clients of other blocks still get in, down to the last unit.
    int others = 0;
    for (int i = 0; i < 100; ++i) others += budget.allow("192.0." + std::to_string(i) + ".1", t0) ? 1 : 0;
    EXPECT_EQ(flood + others, 100) << "the budget is spent, never exceeded";
    EXPECT_GE(others, 49);
    EXPECT_FALSE(budget.allow("198.51.100.1", t0));
    // It refills by its rate: ten seconds bring a sixth back, to a newcomer first.
    EXPECT_TRUE(budget.allow("198.51.100.1", t0 + 10s));
    EXPECT_FALSE(budget.allow(floodAddress(0), t0 + 10s)) << "the flood's block took the most lately";
}

TEST(SharedBudget, ManyBlocksShareItWithoutGoingOver) {
    SharedBudget budget(50, 60);
    auto t0 = SharedBudget::Clock::time_point{} + 1s;
    int granted = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 400; ++i) granted += budget.allow(floodAddress(i * 256), t0) ? 1 : 0;
    }
    EXPECT_EQ(granted, 50);
    int later = 0;
    for (int i = 0; i < 400; ++i) later += budget.allow(floodAddress(i * 256), t0 + 60s) ? 1 : 0;
    EXPECT_EQ(later, 50) << "a period refills it whole, never more";
}

}  // namespace
}  // namespace gv
