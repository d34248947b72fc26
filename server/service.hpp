// The account and leaderboard protocol: one form body in, one reply out.
// Handles the methods login, register, getscore, sendscore and getleaderboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "committer.hpp"
#include "credentials.hpp"
#include "form_body.hpp"
#include "rate_limiter.hpp"
#include "reply.hpp"
#include "standings.hpp"

namespace gv {

/// Largest request body the service reads, bytes.
inline constexpr std::size_t kMaxBodyBytes = 8192;
/// Rows in a leaderboard reply.
inline constexpr std::size_t kLeaderboardRows = 10;
/// The guest marker: a guest's password and token.
inline constexpr std::string_view kGuestMarker = "nomad";

/// Token policy.
struct TokenPolicy {
    std::int64_t lifetimeSeconds = 180LL * 24 * 3600;  ///< a token's life from its login
    std::int64_t perAccount = 20;                      ///< live tokens kept per account, newest first
};

/// The protocol. Thread-safe: every change goes through the committer; reads use the standings.
class Service {
public:
    Service(Committer& committer, Standings& standings, Credentials& credentials, RateLimiter& authLimiter,
            TokenPolicy tokens = {});

    /// Answers one body posted to the endpoint from `clientAddress`. `methodLabel` receives
    /// the method's name when it is one of the five (for the request log), else "unknown".
    Reply handle(std::string_view body, std::string_view clientAddress, std::string& methodLabel);

private:
    Reply login(const FormBody& form);
    Reply registerAccount(const FormBody& form);
    Reply getScore(const FormBody& form);
    Reply sendScore(const FormBody& form);
    Reply getLeaderboard(const FormBody& form);
    Reply standingReply(std::string_view player, std::int64_t fallbackScore) const;

    Committer& committer_;
    Standings& standings_;
    Credentials& credentials_;
    RateLimiter& authLimiter_;
    TokenPolicy tokens_;
};

}  // namespace gv
