// A token-bucket limit per client address, for the login and registration requests.
// Handles no events; refill on access, periodic sweep of buckets that are full again.
#include "rate_limiter.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace gv {
namespace {
constexpr double kSecondsPerMinute = 60.0;
constexpr std::size_t kIpv6Bytes = 16;
constexpr std::size_t kAddressTextMax = 64;
// The first 12 bytes of an IPv4-mapped IPv6 address; the IPv4 address is the last 4.
constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
}  // namespace

// Brings the spellings of one client to one key: a mapped IPv4 address becomes its dotted form,
// another IPv6 address its network prefix. Text that does not parse is its own key, so it is still
// limited.
std::string rateLimitKey(std::string_view address) {
    char text[kAddressTextMax];
    // inet_pton needs a terminated string, so one byte of the buffer is kept for the zero.
    if (address.size() >= sizeof text) return std::string(address);
    std::memcpy(text, address.data(), address.size());
    text[address.size()] = '\0';
    unsigned char bytes[kIpv6Bytes];
    if (address.find(':') == std::string_view::npos || inet_pton(AF_INET6, text, bytes) != 1) {
        return std::string(address);
    }
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        char v4[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, bytes + sizeof kMappedPrefix, v4, sizeof v4)) return v4;
    }
    // The prefix must be a whole number of bytes: 60 bits would keep only 7 bytes, 56 bits, yet be
    // labelled /60.
    constexpr std::size_t kPrefixBytes = kIpv6ClientPrefixBits / 8;
    std::memset(bytes + kPrefixBytes, 0, kIpv6Bytes - kPrefixBytes);
    char v6[INET6_ADDRSTRLEN];
    if (!inet_ntop(AF_INET6, bytes, v6, sizeof v6)) return std::string(address);
    return std::string(v6) + "/" + std::to_string(kIpv6ClientPrefixBits);
}

// A burst below 1 could never hold the whole token a request costs, so everything would be
// refused. A rate of 30 per minute is stored as 0.5 per second.
RateLimiter::RateLimiter(double burst, double perMinute)
    : burst_(std::max(1.0, burst)), perSecond_(std::max(0.0, perMinute) / kSecondsPerMinute) {}

// With a burst of 5 and 30 per minute, five requests at once pass, the sixth is refused, and two
// seconds later one more passes.
bool RateLimiter::allow(std::string_view address, Clock::time_point now) {
    std::string key = rateLimitKey(address);
    std::lock_guard lock(mutex_);
    if (++sinceSweep_ >= kSweepEvery || buckets_.size() >= kMaxTracked) {
        sinceSweep_ = 0;
        forgetFull(now);
    }
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= kMaxTracked) return false;  // flooded by addresses: refuse new ones
        it = buckets_.emplace(std::move(key), Bucket{burst_, now}).first;
    }
    Bucket& b = it->second;
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    // Callers may take the lock out of order of their `now`; an earlier time leaves `last` alone,
    // so no interval is credited twice.
    if (elapsed > 0) {
        b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
        b.last = now;
    }
    // A refusal costs nothing, so repeated tries do not delay the next token.
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

std::size_t RateLimiter::tracked() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

// The caller must hold mutex_.
void RateLimiter::forgetFull(Clock::time_point now) {
    // A bucket that has refilled completely carries no information: the address would
    // get a fresh one.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        double elapsed = std::chrono::duration<double>(now - it->second.last).count();
        if (it->second.tokens + elapsed * perSecond_ >= burst_) {
            it = buckets_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace gv
