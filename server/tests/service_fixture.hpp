// A fresh server per test and short-hands for the five protocol methods.
// Handles no events; shared by the HTTP test files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/address.hpp"
#include "stores/embedded/rate_limiter.hpp"
#include "server_process.hpp"

namespace gv::test {

/// A guest name of the game's form, distinct for each i in 0..9999.
inline std::string guestName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "guest261223a%dg%dm%ds%d", i / 1000 % 10, i / 100 % 10, i / 10 % 10, i % 10);
    return buf;
}

/// An account registered in a test: its name, generated password and first token.
struct TestAccount {
    std::string name;
    std::string password;
    std::string token;
};

class ServiceTest : public ::testing::Test {
protected:
    /// Flags for the server of each test; the default lifts the limits out of the way.
    virtual std::vector<std::string> serverFlags() const { return liftedLimits(); }
    static std::vector<std::string> liftedLimits() {
        return {"--auth-burst", "100000", "--guest-reports-burst", "1000000", "--guest-new-per-hour", "1000000",
                "--guest-new-total-per-minute", "1000000", "--account-reports-burst", "1000000",
                "--login-failures-burst", "100000", "--score-ceiling", "1000000000000"};
    }

    void SetUp() override {
        dir_ = makeTempDir();
        server_ = std::make_unique<ServerProcess>(dir_, serverFlags());
        ASSERT_TRUE(server_->started()) << "server did not start; log:\n" << server_->log();
    }

    void TearDown() override {
        server_.reset();
        // Keep the directory (database and log) of a failed case for a look.
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }

    HttpAnswer call(std::initializer_list<std::pair<std::string, std::string>> pairs) const {
        return server_->post(formBody(pairs));
    }
    /// A request that a trusted proxy forwards for `client` (needs --trust-proxy 127.0.0.1).
    HttpAnswer callFrom(const std::string& client, std::initializer_list<std::pair<std::string, std::string>> pairs) const {
        return server_->post(formBody(pairs), {{"X-Real-IP", client}});
    }
    HttpAnswer sendGuestFrom(const std::string& client, const std::string& name, long long score) const {
        return callFrom(client, {{"method", "sendscore"}, {"game_id", "1"}, {"username", name}, {"token", "nomad"},
                                 {"score", std::to_string(score)}, {"os", "6"}});
    }
    HttpAnswer registerFrom(const std::string& client, const std::string& name, const std::string& guest) const {
        return callFrom(client, {{"method", "register"}, {"username", name}, {"email", name + "@example.com"}, {"guest", guest}});
    }
    HttpAnswer getScore(const std::string& name) const {
        return call({{"method", "getscore"}, {"game_id", "1"}, {"username", name}});
    }
    HttpAnswer sendScore(const std::string& name, const std::string& token, const std::string& score) const {
        return call({{"method", "sendscore"}, {"game_id", "1"}, {"username", name}, {"token", token}, {"score", score}, {"os", "6"}});
    }
    HttpAnswer sendGuest(const std::string& name, long long score) const {
        return sendScore(name, "nomad", std::to_string(score));
    }
    HttpAnswer leaderboard() const { return call({{"method", "getleaderboard"}, {"game_id", "1"}}); }
    HttpAnswer registerAs(const std::string& name, const std::string& email, const std::string& guest) const {
        return call({{"method", "register"}, {"username", name}, {"email", email}, {"guest", guest}});
    }
    HttpAnswer login(const std::string& name, const std::string& password) const {
        return call({{"method", "login"}, {"username", name}, {"password", password}});
    }
    /// Registers and checks success; returns the account.
    TestAccount makeAccount(const std::string& name, const std::string& guest = "") const {
        HttpAnswer a = registerAs(name, name + "@example.com", guest);
        EXPECT_EQ(a.status, 200) << a.raw;
        EXPECT_EQ(a.member("register"), "true") << a.raw;
        return {name, a.member("password"), a.member("token")};
    }
    /// The leaderboard as (name, score) rows.
    std::vector<std::pair<std::string, std::string>> rows() const {
        HttpAnswer a = leaderboard();
        std::vector<std::pair<std::string, std::string>> out;
        int n = std::stoi(a.member("size"));
        for (int i = 0; i < n; ++i) {
            out.emplace_back(a.member("nickname" + std::to_string(i)), a.member("score" + std::to_string(i)));
        }
        return out;
    }

    /// How the request log names a client address: its tag under the server's address key.
    std::string logTagOf(const std::string& address) const {
        std::string error;
        auto key = loadOrCreateAddressKey(dir_ + "/address.key", error);
        EXPECT_TRUE(key.has_value()) << error;
        return key ? AddressHasher(*key).tag(rateLimitKey(address)) : std::string();
    }

    std::string dir_;
    std::unique_ptr<ServerProcess> server_;
};

}  // namespace gv::test
