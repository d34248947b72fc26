// Ranks, the top ten and the per-address limits in Redis, shared by every instance.
// Handles no events; sorted sets and Lua scripts over a small pool of hiredis connections.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fault_log.hpp"
#include "core/store_tx.hpp"

struct redisContext;
struct redisReply;

namespace gv {

class PgWriter;
class VersionWatch;

/// Connections to one Redis server, handed out one per command.
class RedisPool {
public:
    /// `password` may be empty (no AUTH).
    RedisPool(std::string host, int port, std::string password, std::string prefix = "gv:");
    ~RedisPool();
    RedisPool(const RedisPool&) = delete;
    RedisPool& operator=(const RedisPool&) = delete;

    /// A reply that is freed when it goes.
    struct Answer {
        redisReply* r = nullptr;
        explicit Answer(redisReply* p) : r(p) {}
        Answer(Answer&& o) noexcept : r(o.r) { o.r = nullptr; }
        Answer& operator=(Answer&& o) noexcept {
            std::swap(r, o.r);
            return *this;
        }
        ~Answer();
    };
    /// Runs one command; throws StoreUnavailable when Redis cannot be reached or answers an error.
    Answer command(const std::vector<std::string>& args);
    /// Runs several commands in one round trip; throws like command().
    std::vector<Answer> pipeline(const std::vector<std::vector<std::string>>& commands);

    /// Runs a Lua script by its SHA1 (loaded once, and again after a Redis restart); throws
    /// like command().
    Answer eval(const char* body, const std::vector<std::string>& keys, const std::vector<std::string>& args);
    /// The SHA1 under which Redis knows a script (loaded when not yet known); throws like
    /// command(). For EVALSHA in a pipeline, whose NOSCRIPT the caller handles.
    std::string scriptSha(const char* body);

    /// A key of this service's namespace (the prefix lets several services share one Redis).
    std::string key(const std::string& name) const { return prefix_ + name; }

    /// Names the key that marks the ranks as built. Each new connection then compares it with
    /// the run id of the Redis it reached and deletes it when another run wrote it: a Redis
    /// restarted from a snapshot (RDB or AOF) has the marker but may lack the bests committed
    /// after that snapshot, so the ranks must be rebuilt from PostgreSQL all the same.
    void guardBuiltMarker(std::string builtKey);
    /// The run id of the Redis reached by the latest new connection ("" until one is known).
    std::string runId();

    /// A connection of the caller's own, outside the pool (a subscription), authenticated; the
    /// caller frees it with redisFree. Throws StoreUnavailable when Redis cannot be reached.
    redisContext* connectOwn();

private:
    std::vector<Answer> pipelineOnce(const std::vector<std::vector<std::string>>& commands);
    redisContext* acquire();
    void checkRun(redisContext* c);
    void release(redisContext* c);

    std::string host_;
    int port_;
    std::string password_;
    std::string prefix_;
    std::mutex mutex_;
    std::vector<redisContext*> idle_;
    std::string builtKey_;  ///< guarded marker; empty when unguarded
    std::string runId_;     ///< of the Redis last connected to
    std::mutex shaMutex_;
    std::unordered_map<const char*, std::string> shas_;  ///< script body -> SHA1 as Redis knows it
};

/// The ranks in Redis: a sorted set of best scores (position = 1 + ZCOUNT of strictly higher
/// scores), a hash of each player's place in the order below, a set of account names. Equal scores
/// are ordered by reach order outside the sorted set's double, which holds integers exactly only
/// to 2^53: the board's order is a second sorted set whose members all score 0 and sort by their
/// text, the score counted down from 10^13 and the reach order in fixed-width digits, then the
/// name as stored (orderKey()), so that ZRANK and ZRANGE walk it exactly. When the data is
/// missing (a new or wiped Redis) it is rebuilt from PostgreSQL, the
/// source of truth, by one instance while the others wait.
class RedisRanking : public Ranking {
public:
    RedisRanking(RedisPool& redis, PgWriter& source, FaultLog* faults);
    ~RedisRanking() override;

    /// Keeps a copy of topVersion() and boardVersion() in this instance, followed through a
    /// subscription, so that reading them costs no round trip while it is up (VersionWatch).
    /// Until then, and whenever it is down, both are read from Redis.
    void startWatch();
    void stopWatch();

    std::optional<Standing> lookup(std::string_view name) override;
    std::vector<BoardRow> top(std::size_t k) override;
    std::optional<BoardSlice> around(std::string_view name, std::size_t before, std::size_t after) override;
    std::uint64_t topVersion() override;
    std::uint64_t boardVersion() override;
    void setScore(std::string_view name, std::int64_t score, std::int64_t seq) override;
    void removeScore(std::string_view name, std::int64_t score, std::int64_t seq) override;
    void addAccount(std::string_view name) override;

    /// Rebuilds from PostgreSQL unless the data is there (or another instance is at it, in
    /// which case it waits for that one). Throws StoreUnavailable on failure.
    void ensureBuilt();
    /// When PostgreSQL holds a mark of a rank change that never reached Redis (from any
    /// instance), drops the built mark so that the next request rebuilds. Run now and then.
    void watchRepairs();

private:
    // Runs a script that answers -1 when the data is missing: then rebuilds and runs it again.
    RedisPool::Answer script(const char* body, std::vector<std::string> keys, std::vector<std::string> args);
    void rebuild();
    // The versions a change script answered, into this instance's copy.
    void sawChange(const RedisPool::Answer& a);


    // A change that could not reach Redis: the next command that does marks the data for a rebuild.
    template <typename F>
    void change(F&& f);

    RedisPool& redis_;
    PgWriter& source_;
    FaultLog* faults_;
    std::atomic<bool> stale_{false};
    std::string ranks_, players_, accounts_, order_, topver_, boardver_, built_, rebuilding_, versions_;
    std::unique_ptr<VersionWatch> watch_;
};

/// The member of the board's order set for a best score: sorts before every lower score and,
/// among equal scores, before every later reach order. Scores are 0 to 10^12.
std::string orderKey(std::int64_t score, std::int64_t seq, std::string_view name);

/// A token bucket per key in Redis, so that N instances grant the limit once, not N times.
/// Buckets expire once they would be full again. Keys are client addresses: Redis sees only
/// their keyed hash.
class RedisLimiter : public Limiter {
public:
    RedisLimiter(RedisPool& redis, std::string kind, double burst, double perPeriod, double periodSeconds,
                 std::shared_ptr<const AddressHasher> hasher);
    bool allow(std::string_view key) override;

private:
    RedisPool& redis_;
    std::shared_ptr<const AddressHasher> hasher_;
    std::string prefix_;
    std::string burst_;
    std::string perSecond_;
};

/// The budget every instance and address shares (SharedBudget's rule), in Redis, each
/// neighbourhood under the keyed hash of its key.
class RedisSharedBudget : public Limiter {
public:
    RedisSharedBudget(RedisPool& redis, std::string kind, double perPeriod, double periodSeconds,
                      std::shared_ptr<const AddressHasher> hasher);
    bool allow(std::string_view key) override;

private:
    RedisPool& redis_;
    std::shared_ptr<const AddressHasher> hasher_;
    std::string prefix_;
    std::string size_;
    std::string perSecond_;
    std::string period_;
};

}  // namespace gv
