// A token-bucket limit per client address and the budget all addresses share.
// Handles no events; refill on access, least recently seen buckets make room in O(1).
#include "stores/embedded/rate_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace gv {
namespace {

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Oldest records looked at per call for having refilled: enough to drain the table of idle
// buckets faster than new ones arrive, few enough to keep each call O(1).
constexpr int kForgetPerCall = 2;

}  // namespace

RateLimiter::RateLimiter(double burst, double perPeriod, double periodSeconds, std::size_t capacity)
    : burst_(std::max(1.0, burst)),
      perSecond_(std::max(0.0, perPeriod) / std::max(1e-9, periodSeconds)),
      buckets_(capacity),
      neighbourhoods_(capacity) {}

void RateLimiter::refill(Bucket& b, Clock::time_point now) const {
    double elapsed = secondsBetween(b.last, now);
    if (elapsed > 0) {
        b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
        b.last = now;
    }
}

void RateLimiter::forgetRefilled(RecentTable<Bucket>& table, Clock::time_point now) {
    // A bucket that has refilled completely carries no information: the address would get a
    // fresh one. The oldest are the likeliest to be full again.
    for (int i = 0; i < kForgetPerCall; ++i) {
        Bucket* b = table.oldest();
        if (!b || b->tokens + std::max(0.0, secondsBetween(b->last, now)) * perSecond_ < burst_) return;
        table.dropOldest();
    }
}

RateLimiter::Bucket& RateLimiter::bucketOf(std::string_view address, Clock::time_point now) {
    std::string key = rateLimitKey(address);
    forgetRefilled(buckets_, now);
    forgetRefilled(neighbourhoods_, now);
    if (Bucket* b = buckets_.find(key)) {
        refill(*b, now);
        return *b;
    }
    double start = burst_;
    std::string hood = neighbourhoodKey(key);
    if (Bucket* n = hood.empty() ? nullptr : neighbourhoods_.find(hood)) {
        refill(*n, now);
        start = n->tokens;
    }
    return buckets_.add(std::move(key), Bucket{start, now}, [&](const std::string& oldKey, Bucket& old) {
        refill(old, now);
        if (old.tokens >= burst_) return;
        std::string oldHood = neighbourhoodKey(oldKey);
        if (oldHood.empty()) return;
        if (Bucket* n = neighbourhoods_.find(oldHood)) {
            refill(*n, now);
            n->tokens = std::min(n->tokens, old.tokens);
        } else {
            neighbourhoods_.add(std::move(oldHood), old, [](const std::string&, Bucket&) {});
        }
    });
}

bool RateLimiter::allow(std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Bucket& b = bucketOf(address, now);
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

bool RateLimiter::available(std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return bucketOf(address, now).tokens >= 1.0;
}

std::size_t RateLimiter::tracked() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

std::size_t RateLimiter::neighbourhoods() const {
    std::lock_guard lock(mutex_);
    return neighbourhoods_.size();
}

SharedBudget::SharedBudget(double perPeriod, double periodSeconds, std::size_t capacity)
    : size_(std::max(1.0, perPeriod)), periodSeconds_(std::max(1e-9, periodSeconds)), tokens_(size_), uses_(capacity) {}

bool SharedBudget::allow(std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        started_ = true;
        last_ = now;
    }
    double elapsed = secondsBetween(last_, now);
    if (elapsed > 0) {
        tokens_ = std::min(size_, tokens_ + elapsed * size_ / periodSeconds_);
        last_ = now;
    }
    std::string hood = neighbourhoodKey(address);
    if (hood.empty()) hood = rateLimitKey(address);
    Use* use = uses_.find(hood);
    double taken = 0;
    if (use) {
        double since = secondsBetween(use->last, now);
        if (since > 0) {
            use->taken *= std::exp(-since / periodSeconds_);
            use->last = now;
        }
        taken = use->taken;
    }
    // The more a neighbourhood took lately, the more must be left for it to take again.
    if (tokens_ < 1.0 || taken + 1.0 > tokens_) return false;
    tokens_ -= 1.0;
    if (use) {
        use->taken += 1.0;
    } else {
        uses_.add(std::move(hood), Use{1.0, now}, [](const std::string&, Use&) {});
    }
    return true;
}

AccountGuard::AccountGuard(double failureBurst, double failuresPerHour, std::size_t capacity)
    : failures_(failureBurst, failuresPerHour, 3600, capacity), known_(capacity) {}

std::string AccountGuard::keyOf(std::string_view account) {
    // Prefixed so that no name (such as "1.2.3.4") is taken for an address and folded into
    // a neighbourhood.
    std::string key = "account:";
    for (char c : account) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return key;
}

bool AccountGuard::known(const std::string& account, std::string_view clientKey) {
    std::lock_guard lock(mutex_);
    Known* clients = known_.find(account);
    return clients && std::find(clients->begin(), clients->end(), clientKey) != clients->end();
}

bool AccountGuard::mayTry(std::string_view account, std::string_view clientKey) {
    std::string key = keyOf(account);
    return known(key, clientKey) || failures_.available(key);
}

void AccountGuard::failed(std::string_view account, std::string_view clientKey) {
    std::string key = keyOf(account);
    if (!known(key, clientKey)) failures_.allow(key);
}

void AccountGuard::succeeded(std::string_view account, std::string_view clientKey) {
    std::string key = keyOf(account);
    std::lock_guard lock(mutex_);
    Known* clients = known_.find(key);
    if (!clients) clients = &known_.add(key, Known{}, [](const std::string&, Known&) {});
    auto it = std::find(clients->begin(), clients->end(), clientKey);
    if (it != clients->end()) clients->erase(it);
    clients->insert(clients->begin(), std::string(clientKey));
    if (clients->size() > kKnownClients) clients->pop_back();
}

}  // namespace gv
