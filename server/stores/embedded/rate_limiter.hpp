// A token-bucket limit per client address: login and registration, guest reports, new guests,
// the page; and the one budget of new guests that all addresses share.
// Handles no events; thread-safe; memory bounded by a fixed number of buckets.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/address.hpp"
#include "core/store_tx.hpp"

namespace gv {

/// Keyed records in least-recently-used order: finding or adding one costs O(1), and the
/// oldest is the one that makes room. Not thread-safe.
template <typename Value>
class RecentTable {
public:
    explicit RecentTable(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    /// The record of `key`, made the newest; nullptr when absent.
    Value* find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    /// Adds a record for an absent key as the newest. When that makes one too many, the oldest
    /// leaves and is handed to `evicted(key, value)` first.
    template <typename OnEvict>
    Value& add(std::string key, Value value, OnEvict&& evicted) {
        if (order_.size() >= capacity_) {
            auto& [oldKey, oldValue] = order_.back();
            evicted(oldKey, oldValue);
            index_.erase(oldKey);
            order_.pop_back();
        }
        order_.emplace_front(std::move(key), std::move(value));
        index_.emplace(order_.front().first, order_.begin());
        return order_.front().second;
    }
    /// The oldest record, or nullptr.
    Value* oldest() { return order_.empty() ? nullptr : &order_.back().second; }
    void dropOldest() {
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    std::size_t size() const { return order_.size(); }

private:
    using Entry = std::pair<std::string, Value>;
    std::size_t capacity_;
    std::list<Entry> order_;
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

/// Each address may spend `burst` requests at once and earns `perPeriod` more per period
/// (a minute unless told). Addresses are grouped by rateLimitKey().
///
/// At most `capacity` addresses are held. A flood of addresses never makes the limiter refuse
/// one it has not seen: the least recently seen address makes room. What it still owed is not
/// lost but folded into its neighbourhood (neighbourhoodKey(): a /24 or a /48), which keeps the
/// lowest balance any forgotten member left; an address of that neighbourhood that the limiter
/// does not hold starts from that balance rather than from a full bucket. So an address that
/// comes back after being forgotten has at most what it would have had if it were remembered,
/// and cycling through the addresses of one block earns what one address earns.
class RateLimiter : public Limiter {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kDefaultCapacity = 200000;

    /// `burst`: bucket size, requests; `perPeriod`: refill, requests per `periodSeconds`;
    /// `capacity`: addresses held (and, separately, neighbourhoods).
    RateLimiter(double burst, double perPeriod, double periodSeconds = 60.0, std::size_t capacity = kDefaultCapacity);

    /// Takes one request from the address's bucket; false when it is empty.
    bool allow(std::string_view address, Clock::time_point now);
    bool allow(std::string_view address) override { return allow(address, Clock::now()); }
    /// True when the bucket holds a request, taking nothing.
    bool available(std::string_view address, Clock::time_point now);
    bool available(std::string_view address) { return available(address, Clock::now()); }

    /// Addresses currently held.
    std::size_t tracked() const;
    /// Neighbourhoods holding what forgotten addresses still owed.
    std::size_t neighbourhoods() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    Bucket& bucketOf(std::string_view address, Clock::time_point now);
    void refill(Bucket& b, Clock::time_point now) const;
    void forgetRefilled(RecentTable<Bucket>& table, Clock::time_point now);

    const double burst_;
    const double perSecond_;
    mutable std::mutex mutex_;
    RecentTable<Bucket> buckets_;
    RecentTable<Bucket> neighbourhoods_;
};

/// One allowance that every address draws from (new guest rows per minute), served fairly: a
/// neighbourhood (neighbourhoodKey()) may take a unit only while more units are left than it
/// has taken lately (a count that decays by e every period). A flood from a few blocks thus
/// stops itself while half the budget and more is still there for everyone else, and a client
/// that has taken none can take the last one.
class SharedBudget : public Limiter {
public:
    using Clock = std::chrono::steady_clock;

    /// `perPeriod` units per `periodSeconds`, also the most held at once; `capacity`:
    /// neighbourhoods whose use is remembered.
    SharedBudget(double perPeriod, double periodSeconds = 60.0, std::size_t capacity = 65536);

    bool allow(std::string_view address, Clock::time_point now);
    bool allow(std::string_view address) override { return allow(address, Clock::now()); }

private:
    struct Use {
        double taken;
        Clock::time_point last;
    };
    const double size_;
    const double periodSeconds_;
    std::mutex mutex_;
    double tokens_;
    Clock::time_point last_{};
    bool started_ = false;
    RecentTable<Use> uses_;
};

/// LoginGuard in memory: a bucket of wrong passwords per account name (letter case folded) and
/// the last few clients that logged in to each account.
class AccountGuard : public LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kKnownClients = 4;

    AccountGuard(double failureBurst, double failuresPerHour, std::size_t capacity = RateLimiter::kDefaultCapacity);

    bool mayTry(std::string_view account, std::string_view clientKey) override;
    void failed(std::string_view account, std::string_view clientKey) override;
    void succeeded(std::string_view account, std::string_view clientKey) override;

private:
    using Known = std::vector<std::string>;
    bool known(const std::string& account, std::string_view clientKey);
    static std::string keyOf(std::string_view account);

    RateLimiter failures_;
    std::mutex mutex_;
    RecentTable<Known> known_;
};

}  // namespace gv
