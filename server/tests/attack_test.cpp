// The service against attackers with many addresses: a flood of new guests, wrong passwords
// from many addresses at once, guessing one account.
// Handles real server processes; the attackers' addresses come through a trusted proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

// A block of client addresses: 10.B.0.H.
std::string blockAddress(int block, int host) { return "10." + std::to_string(block) + ".0." + std::to_string(host); }

class GuestFlood : public ServiceTest {
protected:
    static constexpr int kBudget = 40;
    std::vector<std::string> serverFlags() const override {
        return {"--trust-proxy", "127.0.0.1", "--guest-new-per-hour", "2", "--guest-reports-burst", "1000",
                "--guest-new-total-per-minute", std::to_string(kBudget)};
    }
};

TEST_F(GuestFlood, ManyAddressesShareOneBudgetAndANewcomerStillGetsIn) {
    // Eight blocks of forty addresses, each address starting its two new guests: 640 tries,
    // all within every per-address allowance.
    constexpr int kBlocks = 8, kHosts = 40;
    std::atomic<int> created{0}, refused{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        blocks.emplace_back([&, b] {
            for (int h = 1; h <= kHosts; ++h) {
                for (int g = 0; g < 2; ++g) {
                    int n = (b * kHosts + h) * 2 + g;
                    int status = sendGuestFrom(blockAddress(b, h), guestName(n), 10).status;
                    created += status == 200;
                    refused += status == 429;
                }
            }
        });
    }
    for (std::thread& t : blocks) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(created + refused, kBlocks * kHosts * 2);
    // The budget, and what it earned back while the flood ran.
    EXPECT_LE(created, kBudget + static_cast<int>(seconds * kBudget / 60) + 1);
    EXPECT_GE(created, kBudget / 2) << "the flood is slowed, not shut out";
    // Others are not: a player of another block starts a guest, and old guests still report.
    EXPECT_EQ(sendGuestFrom("192.0.2.1", guestName(9001), 50).status, 200);
    EXPECT_EQ(sendGuestFrom("2001:db8:99::1", guestName(9002), 50).status, 200);
}

class LoginFlood : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        return {"--trust-proxy", "127.0.0.1", "--hash-parallel", "1", "--auth-queue", "12", "--auth-burst", "10",
                "--login-failures-burst", "4", "--login-failures-per-hour", "1"};
    }
    HttpAnswer loginFrom(const std::string& client, const std::string& name, const std::string& password) const {
        return callFrom(client, {{"method", "login"}, {"username", name}, {"password", password}});
    }
};

TEST_F(LoginFlood, GuessingOneAccountIsSlowedButItsOwnerGetsIn) {
    TestAccount owner = makeAccount("Guarded");  // from 127.0.0.1, the proxy itself
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loginFrom(blockAddress(20, i + 1), owner.name, "wrong" + std::to_string(i)).status, 403) << i;
    }
    struct Case { const char* what; std::string from; std::string password; int status; };
    const Case cases[] = {
        {"a fifth guess from a new address waits", blockAddress(20, 99), "wrong", 429},
        {"so does the right password from an address never seen", "198.51.100.70", owner.password, 429},
        {"the owner's address gets in", "127.0.0.1", owner.password, 200},
        {"and may still mistype", "127.0.0.1", "typo", 403},
        {"another account is not slowed", blockAddress(20, 99), "wrong", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = std::string(c.what).starts_with("another") ? "SomeoneElse" : owner.name;
        EXPECT_EQ(loginFrom(c.from, name, c.password).status, c.status);
    }
}

TEST_F(LoginFlood, AFloodWaitsBehindANormalLoginAndTheQueueIsBounded) {
    TestAccount player = makeAccount("Steady");
    // Twenty addresses each sending its whole allowance of wrong passwords at once, each for a
    // name of its own: 200 logins, one hash at a time.
    constexpr int kAddresses = 20, kEach = 10;
    std::mutex mutex;
    std::vector<int> statuses;
    std::atomic<int> answeredAfterPlayer{0};
    std::atomic<bool> playerAnswered{false};
    std::vector<std::thread> flood;
    for (int a = 0; a < kAddresses; ++a) {
        for (int k = 0; k < kEach; ++k) {
            flood.emplace_back([&, a] {
                int status = loginFrom(blockAddress(30, a + 1), "victim" + std::to_string(a), "guess").status;
                if (playerAnswered && status == 403) ++answeredAfterPlayer;
                std::lock_guard lock(mutex);
                statuses.push_back(status);
            });
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the flood has queued
    HttpAnswer mine = loginFrom("192.0.2.77", player.name, player.password);
    playerAnswered = true;
    for (std::thread& t : flood) t.join();
    EXPECT_EQ(mine.status, 200) << mine.raw;
    int hashed = 0, turnedAway = 0;
    for (int s : statuses) {
        hashed += s == 403;
        turnedAway += s == 503;
    }
    EXPECT_EQ(hashed + turnedAway, kAddresses * kEach);
    EXPECT_GT(turnedAway, 0) << "the queue is bounded";
    EXPECT_LE(hashed, 12 + 2 + 2 * kAddresses) << "what the queue holds, what runs, and a little that came late";
    EXPECT_GT(answeredAfterPlayer, 0) << "the player did not wait for the whole queue";
}

}  // namespace
}  // namespace gv::test
