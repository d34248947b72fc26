// A token-bucket limit per client address: login and registration, guest reports, new guests.
// Handles no events; thread-safe; forgets idle addresses so its memory stays bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/address.hpp"
#include "core/store_tx.hpp"

namespace gv {

/// Each address may spend `burst` requests at once and earns `perPeriod` more per period
/// (a minute unless told). Addresses are grouped by rateLimitKey().
class RateLimiter : public Limiter {
public:
    using Clock = std::chrono::steady_clock;

    /// `burst`: bucket size, requests; `perPeriod`: refill, requests per `periodSeconds`.
    RateLimiter(double burst, double perPeriod, double periodSeconds = 60.0);

    /// Takes one request from the address's bucket; false when it is empty.
    bool allow(std::string_view address, Clock::time_point now);
    bool allow(std::string_view address) override { return allow(address, Clock::now()); }

    /// Addresses currently tracked.
    std::size_t tracked() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void forgetFull(Clock::time_point now);

    static constexpr std::size_t kSweepEvery = 4096;
    static constexpr std::size_t kMaxTracked = 200000;

    const double burst_;
    const double perSecond_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::size_t sinceSweep_ = 0;
};

}  // namespace gv
