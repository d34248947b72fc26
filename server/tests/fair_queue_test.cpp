// The queue of logins waiting for a hash: fair between clients, bounded, the heaviest client
// turned away first; and the per-account allowance of wrong passwords.
// Handles no events; jobs are counters, time is passed in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fair_queue.hpp"
#include "stores/embedded/rate_limiter.hpp"

namespace gv {
namespace {

struct Log {
    std::vector<std::string> ran, refused;
    FairQueue::Job job(const std::string& name) {
        return {[this, name] { ran.push_back(name); }, [this, name] { refused.push_back(name); }};
    }
};

using namespace std::chrono_literals;
const FairQueue::Clock::time_point t0 = FairQueue::Clock::time_point{} + 1000s;

std::vector<std::string> drain(FairQueue& q, FairQueue::Clock::time_point now = t0) {
    std::vector<std::string> order;
    while (auto next = q.pop(now)) {
        order.push_back(next->first);
        q.done(next->first);
    }
    return order;
}

TEST(FairQueue, AClientWithNoneWaitingGoesBeforeOneWithMany) {
    FairQueue q(100);
    Log log;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(q.push("flood", log.job("f"), t0));
    EXPECT_FALSE(q.push("player", log.job("p"), t0));
    EXPECT_FALSE(q.push("other", log.job("o"), t0));
    auto first = q.pop(t0);
    ASSERT_TRUE(first);
    // flood holds the oldest job, but five of them: the player and the other client go first
    // (each holds one), the player earlier, then the flood's.
    EXPECT_EQ(first->first, "player");
    q.done("player");
    EXPECT_EQ(drain(q), (std::vector<std::string>{"other", "flood", "flood", "flood", "flood", "flood"}));
    EXPECT_EQ(q.waiting(), 0u);
}

TEST(FairQueue, RunningJobsCountAgainstTheirClient) {
    FairQueue q(100);
    Log log;
    q.push("a", log.job("a1"), t0);
    q.push("a", log.job("a2"), t0);
    auto running = q.pop(t0);  // a1 runs and is not done
    ASSERT_EQ(running->first, "a");
    q.push("b", log.job("b1"), t0);
    q.push("b", log.job("b2"), t0);
    // a: one running and one waiting; b: two waiting. Equal: the earlier waiting job goes first.
    EXPECT_EQ(q.pop(t0)->first, "a");
    EXPECT_EQ(q.pop(t0)->first, "b");
}

TEST(FairQueue, AClientThatJustSentManyGoesBehindUntilThatIsLongPast) {
    FairQueue q(100);
    Log log;
    for (int i = 0; i < 8; ++i) q.push("flood", log.job("f"), t0);
    EXPECT_EQ(drain(q).size(), 8u);  // all eight ran: nothing of the flood waits now
    q.push("flood", log.job("f"), t0 + 1s);
    q.push("player", log.job("p"), t0 + 2s);
    EXPECT_EQ(drain(q, t0 + 2s), (std::vector<std::string>{"player", "flood"}));
    // A minute later (six half-lives) the burst is forgotten: first come, first served.
    q.push("flood", log.job("f"), t0 + 62s);
    q.push("player", log.job("p"), t0 + 63s);
    EXPECT_EQ(drain(q, t0 + 63s), (std::vector<std::string>{"flood", "player"}));
}

TEST(FairQueue, WhenFullTheHeaviestClientMakesRoom) {
    FairQueue q(4);
    Log log;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(q.push("flood", log.job(std::string("f").append(std::to_string(i))), t0));
    EXPECT_FALSE(q.push("x", log.job("x1"), t0));
    // Full: a newcomer takes the flood's newest place.
    auto out = q.push("player", log.job("p1"), t0);
    ASSERT_TRUE(out);
    out->refuse();
    EXPECT_EQ(log.refused, (std::vector<std::string>{"f2"}));
    // The flood holds two now, x one: x's second job would hold no less than the flood minus
    // one, so it is x's that is turned away, not the flood's.
    auto second = q.push("x", log.job("x2"), t0);
    ASSERT_TRUE(second);
    second->refuse();
    EXPECT_EQ(log.refused.back(), "x2");
    EXPECT_EQ(q.waiting(), 4u);
    // The flood's own push when full only turns itself away.
    auto own = q.push("flood", log.job("f3"), t0);
    ASSERT_TRUE(own);
    own->refuse();
    EXPECT_EQ(log.refused.back(), "f3");
    while (auto next = q.pop(t0)) {
        next->second.run();
        q.done(next->first);
    }
    // The player (one job, one sent) before x (one job, two sent) before the flood.
    EXPECT_EQ(log.ran, (std::vector<std::string>{"p1", "x1", "f0", "f1"}));
}

TEST(AccountGuard, WrongPasswordsSlowTheAccountButNotItsOwnersAddress) {
    AccountGuard guard(3, 0);  // three wrong passwords, none earned back
    guard.succeeded("Alice", "198.51.100.7");
    for (int i = 0; i < 3; ++i) {
        std::string attacker = "203.0.113." + std::to_string(i);
        EXPECT_TRUE(guard.mayTry("alice", attacker)) << i;
        guard.failed("alice", attacker);
    }
    EXPECT_FALSE(guard.mayTry("alice", "203.0.113.99")) << "a fourth guess from anywhere new waits";
    EXPECT_FALSE(guard.mayTry("ALICE", "203.0.113.0")) << "letter case is one account";
    EXPECT_TRUE(guard.mayTry("Alice", "198.51.100.7")) << "the owner's address still gets in";
    guard.failed("alice", "198.51.100.7");  // the owner mistyping costs the account nothing
    EXPECT_TRUE(guard.mayTry("alice", "198.51.100.7"));
    EXPECT_TRUE(guard.mayTry("bob", "203.0.113.0")) << "another account is not slowed";

    // Only the last few clients are remembered.
    for (std::size_t i = 0; i < AccountGuard::kKnownClients; ++i) guard.succeeded("alice", "10.0.0." + std::to_string(i));
    EXPECT_FALSE(guard.mayTry("alice", "198.51.100.7"));
    EXPECT_TRUE(guard.mayTry("alice", "10.0.0.0"));
}

}  // namespace
}  // namespace gv
