// Passwords and tokens: generated from libsodium's CSPRNG, stored only as hashes.
// Handles no events; argon2id for passwords, SHA-256 for tokens.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "core/store_tx.hpp"

namespace gv {

/// Length of a generated password, in characters (about 93 bits from a 56-letter alphabet).
inline constexpr std::size_t kPasswordLength = 16;
/// Random bytes in a token; the token's text is their lower-case hex, twice as long.
inline constexpr std::size_t kTokenBytes = 32;
/// Longest password text that is worth hashing; longer ones cannot be ours.
inline constexpr std::size_t kPasswordMax = 128;

/// Password and token work. Thread-safe. sodium_init() must have succeeded first.
class Credentials {
public:
    /// `parallelHashes`: how many argon2id computations may run at once (each takes the
    /// interactive memory limit, 64 MiB).
    explicit Credentials(std::ptrdiff_t parallelHashes);

    /// A new random password of kPasswordLength letters and digits, without look-alikes.
    std::string generatePassword() const;
    /// The argon2id string of a password (interactive limits); nullopt when out of memory.
    std::optional<std::string> hashPassword(std::string_view password);
    /// Checks a password against an argon2id string. With no stored hash (unknown user) it
    /// still spends the same work against a dummy hash, so the answer time tells nothing.
    bool verifyPassword(const std::string* storedHash, std::string_view password);

    /// From now on a hash that has not begun is not computed: hashPassword answers nullopt and
    /// verifyPassword false. For the stop, once no answer can reach its client any more.
    void refuseNewHashes() { refusing_.store(true, std::memory_order_release); }

    /// A new token: kTokenBytes random bytes as lower-case hex.
    static std::string generateToken();
    /// True for text of a token's form (64 lower-case hex digits).
    static bool looksLikeToken(std::string_view text);
    /// The stored form of a token.
    static TokenHash hashToken(std::string_view token);

private:
    bool refusing() const { return refusing_.load(std::memory_order_acquire); }

    std::counting_semaphore<64> slots_;
    std::string dummyHash_;
    std::atomic<bool> refusing_{false};
};

}  // namespace gv
