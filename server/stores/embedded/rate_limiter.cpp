// A token-bucket limit per client address: login and registration, guest reports, new guests.
// Handles no events; refill on access, periodic sweep of buckets that are full again.
#include "stores/embedded/rate_limiter.hpp"

#include <algorithm>

namespace gv {
RateLimiter::RateLimiter(double burst, double perPeriod, double periodSeconds)
    : burst_(std::max(1.0, burst)), perSecond_(std::max(0.0, perPeriod) / std::max(1e-9, periodSeconds)) {}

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
    if (elapsed > 0) {
        b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
        b.last = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

std::size_t RateLimiter::tracked() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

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
