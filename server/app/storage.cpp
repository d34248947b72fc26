// The service's storage: the embedded store or the cluster's, behind the same parts.
#include "app/storage.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/request_log.hpp"
#include "stores/cluster/pg_store.hpp"
#include "stores/cluster/redis_store.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/rate_limiter.hpp"
#include "stores/embedded/standings.hpp"
#include "stores/embedded/store.hpp"

namespace gv {
namespace {

// Builds one of two Storage objects and points the base class's writer, rankings and limiters at
// the parts it owns. openStorage() picks the class and runs its open(); from then on requests
// reach the parts through the base class's accessors. The embedded store fills its rankings from
// the database before its writer starts, while the cluster store works on PostgreSQL and Redis and
// keeps the verified bests in memory. For the cluster, start() adds a thread that refreshes those
// bests, and stop() ends the background work, from the destructors too.
constexpr double kSecondsPerSecond = 1;
constexpr double kSecondsPerMinute = 60;
constexpr double kSecondsPerHour = 3600;

/// SQLite, its single group-committing writer, ranks and limits in memory.
class EmbeddedStorage final : public Storage {
public:
    bool open(const ServerOptions& o, FaultLog* faults, std::string& error) {
        store_ = Store::open(o.dbPath, error);
        if (!store_) return false;
        // every stored score and account name, in memory
        standings_.reserve(static_cast<std::size_t>(store_->scoreCount()));
        // The loads come before the Committer is made: from then on the store belongs to the
        // writer's thread.
        store_->forEachScore([&](const Store::Score& s) { standings_.setScore(s.player, s.score, s.seq); });
        store_->forEachAccountName([&](std::string_view name) { standings_.addAccount(name); });
        store_->forEachVerifiedScore([&](const Store::Score& s) { verified_.setScore(s.player, s.score, s.seq); });
        committer_ = std::make_unique<Committer>(*store_, faults);
        auth_ = std::make_unique<RateLimiter>(o.authBurst, o.authPerMinute);
        guestReports_ = std::make_unique<RateLimiter>(o.guestReportsBurst, o.guestReportsPerSecond, kSecondsPerSecond);
        // The one hourly option serves as both the burst and the rate.
        newGuests_ = std::make_unique<RateLimiter>(o.guestNewPerHour, o.guestNewPerHour, kSecondsPerHour);
        newGuestsShared_ = std::make_unique<SharedBudget>(o.guestNewTotalPerMinute, kSecondsPerMinute);
        accountReports_ =
            std::make_unique<RateLimiter>(o.accountReportsBurst, o.accountReportsPerSecond, kSecondsPerSecond);
        page_ = std::make_unique<RateLimiter>(o.pageBurst, o.pagePerSecond, kSecondsPerSecond);
        // The base class gets plain pointers into this object, valid only while it lives.
        writer_ = committer_.get();
        ranks_ = &standings_;
        // The qualifier is needed, since the Standings member verified_ hides the base class's
        // pointer of the same name.
        Storage::verified_ = &verified_;
        where_ = "database " + o.dbPath + ", " + std::to_string(standings_.players()) + " players";
        return true;
    }
    ~EmbeddedStorage() override { stop(); }
    void stop() override {
        // Null when open() failed before making the writer; the destructor still comes through
        // here.
        if (committer_) committer_->stop();
    }

private:
    // Declared before committer_, which works on it: members are destroyed in reverse order, so
    // the writer goes first.
    std::unique_ptr<Store> store_;
    Standings standings_;
    Standings verified_;
    std::unique_ptr<Committer> committer_;
};

/// The verified bests of the cluster, in this instance's memory: few change (one per replay
/// verified), so each instance reads them all again from PostgreSQL when any instance wrote one,
/// and serves its board from memory meanwhile.
class ReloadedRanking final : public Ranking {
public:
    ReloadedRanking() : current_(std::make_shared<Standings>()) {}
    /// Takes a new picture of every verified best.
    void replace(std::shared_ptr<Standings> fresh) {
        // Just the pointer is swapped under the lock. Readers that already took the old picture
        // finish on it, and it is freed with its last holder.
        std::lock_guard lock(mutex_);
        current_ = std::move(fresh);
        ++generation_;
    }
    std::optional<Standing> lookup(std::string_view name) override { return now()->lookup(name); }
    std::vector<BoardRow> top(std::size_t k) override { return now()->top(k); }
    std::optional<BoardSlice> around(std::string_view name, std::size_t before, std::size_t after) override {
        return now()->around(name, before, after);
    }
    // A new picture counts as a change of every row.
    std::uint64_t topVersion() override { return versioned(&Standings::topVersion); }
    std::uint64_t boardVersion() override { return versioned(&Standings::boardVersion); }
    // Changes the current picture in place, so this instance shows the score at once. The next
    // replace() drops that picture, and the score stays only if the new one holds it too.
    void setScore(std::string_view name, std::int64_t score, std::int64_t seq) override { now()->setScore(name, score, seq); }
    void removeScore(std::string_view name, std::int64_t score, std::int64_t seq) override {
        now()->removeScore(name, score, seq);
    }
    void addAccount(std::string_view) override {}  // only verified bests are ranked here

private:
    // Copies the shared pointer under the lock and lets the caller read outside it, so a long read
    // of the board does not hold up replace().
    std::shared_ptr<Standings> now() {
        std::lock_guard lock(mutex_);
        return current_;
    }
    std::uint64_t versioned(std::uint64_t (Standings::*version)()) {
        std::lock_guard lock(mutex_);
        // The generation sits in the bits from 40 up and the picture's own version below, which
        // holds while that version stays under 2^40. Generation 1 with version 5 gives
        // 1099511627781; after a replace(), version 3 gives 2199023255555, larger although the
        // picture's own number fell. One lock covers both reads, so they belong to the same
        // picture.
        return (generation_ << 40) + ((*current_).*version)();
    }
    std::mutex mutex_;
    std::shared_ptr<Standings> current_;
    std::uint64_t generation_ = 0;
};

/// PostgreSQL for the data, Redis for ranks and limits: nothing in here that another instance
/// would need.
class ClusterStorage final : public Storage {
public:
    bool open(const ServerOptions& o, std::shared_ptr<const AddressHasher> hasher, FaultLog* faults,
              std::string& error) {
        // PostgreSQL is required: without it open() fails, while a Redis that is not ready is only
        // logged further down.
        pg_ = PgWriter::open(o.postgres, o.pgConnections, faults, error);
        if (!pg_) return false;
        // getenv() returns null for an unset variable, and a std::string must not be built from
        // null.
        const char* password = std::getenv("GRAVANTA_REDIS_PASSWORD");
        redis_ = std::make_unique<RedisPool>(o.redisHost, o.redisPort, password ? password : "", o.redisPrefix);
        ranking_ = std::make_unique<RedisRanking>(*redis_, *pg_, faults);
        try {
            ranking_->ensureBuilt();
        } catch (const StoreUnavailable& e) {
            // Serve anyway: reads answer 503 until Redis is back, and the ranks are rebuilt then.
            logLine("Redis not ready at start (" + e.cause + "); the ranks are rebuilt when it is");
        }
        ranking_->startWatch();
        auth_ = std::make_unique<RedisLimiter>(*redis_, "auth", o.authBurst, o.authPerMinute, kSecondsPerMinute, hasher);
        guestReports_ = std::make_unique<RedisLimiter>(*redis_, "reports", o.guestReportsBurst, o.guestReportsPerSecond,
                                                       kSecondsPerSecond, hasher);
        newGuests_ = std::make_unique<RedisLimiter>(*redis_, "newguests", o.guestNewPerHour, o.guestNewPerHour,
                                                    kSecondsPerHour, hasher);
        newGuestsShared_ = std::make_unique<RedisSharedBudget>(*redis_, "newguests", o.guestNewTotalPerMinute,
                                                               kSecondsPerMinute, hasher);
        accountReports_ = std::make_unique<RedisLimiter>(*redis_, "accountreports", o.accountReportsBurst,
                                                         o.accountReportsPerSecond, kSecondsPerSecond, hasher);
        page_ = std::make_unique<RedisLimiter>(*redis_, "page", o.pageBurst, o.pagePerSecond, kSecondsPerSecond, hasher);
        writer_ = pg_.get();
        ranks_ = ranking_.get();
        Storage::verified_ = &verified_;
        // If this first load fails, the verified board starts empty and the watch thread tries
        // again.
        reloadVerified();
        where_ = "PostgreSQL and Redis " + o.redisHost + ":" + std::to_string(o.redisPort);
        return true;
    }
    ~ClusterStorage() override { stop(); }

    /// Every second, whether any instance left a rank change that never reached Redis; then
    /// the ranks are rebuilt from PostgreSQL.
    void start() override {
        watch_ = std::thread([this] {
            std::unique_lock lock(watchMutex_);
            // The predicate is also checked before waiting, so a stop requested while the lock was
            // released is seen even though its notification was missed. A timeout returns false
            // and runs a round; true ends the loop.
            while (!watchWake_.wait_for(lock, std::chrono::seconds(1), [this] { return watchStop_; })) {
                // Released for the round, so that stop() can set the flag meanwhile; its join()
                // still waits for the round to end.
                lock.unlock();
                ranking_->watchRepairs();
                reloadVerified();
                lock.lock();
            }
        });
    }
    // May run twice, from the owner and again from the destructor: joinable() is false after the
    // join, and logged_ keeps the summary to one line.
    void stop() override {
        if (watch_.joinable()) {
            {
                std::lock_guard lock(watchMutex_);
                watchStop_ = true;
            }
            watchWake_.notify_all();
            watch_.join();
        }
        // Comes after the join, because the watch thread uses both ranking_ and pg_.
        if (ranking_) ranking_->stopWatch();
        if (pg_) {
            pg_->stop();
            if (!logged_ && pg_->batches() > 0) {
                logged_ = true;
                logLine("PostgreSQL: " + std::to_string(pg_->jobsCommitted()) + " jobs committed in " +
                        std::to_string(pg_->batches()) + " transactions");
            }
        }
    }

private:
    void reloadVerified() {
        // The version is read before the rows. If it is 7 here and a write makes it 8 during the
        // load, 7 is recorded and the next round loads again; read afterwards, 8 could be recorded
        // for rows that lack that write.
        const std::int64_t version = pg_->verifiedVersion();
        if (version < 0 || version == verifiedVersion_) return;
        auto fresh = std::make_shared<Standings>();
        // A failed load leaves the old picture and the old version in place, so the next round
        // retries.
        if (!pg_->loadVerified([&](const StoreTx::Score& s) { fresh->setScore(s.player, s.score, s.seq); })) return;
        verified_.replace(std::move(fresh));
        verifiedVersion_ = version;
    }

    std::unique_ptr<PgWriter> pg_;
    ReloadedRanking verified_;
    // Starts below the versions accepted, so the first one read causes a load. It needs no lock:
    // open() uses it before start() makes the watch thread, and that thread alone does afterwards.
    std::int64_t verifiedVersion_ = -1;
    std::unique_ptr<RedisPool> redis_;
    std::unique_ptr<RedisRanking> ranking_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    bool logged_ = false;
    std::thread watch_;
};

}  // namespace

std::unique_ptr<Storage> openStorage(const ServerOptions& options, std::shared_ptr<const AddressHasher> hasher,
                                     FaultLog* faults, std::string& error) {
    // Any other value opens the embedded store, which takes no hasher.
    if (options.store == "cluster") {
        auto s = std::make_unique<ClusterStorage>();
        if (!s->open(options, std::move(hasher), faults, error)) return nullptr;
        return s;
    }
    auto s = std::make_unique<EmbeddedStorage>();
    if (!s->open(options, faults, error)) return nullptr;
    return s;
}

}  // namespace gv
