// The networked source of truth: accounts, tokens, guest bindings and best scores in PostgreSQL.
// Handles no events; a pool of connections, each on its own thread, one transaction per job.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fault_log.hpp"
#include "core/job_queue.hpp"
#include "core/store_tx.hpp"

struct pg_conn;

namespace gv {

class PgAnswerer;

/// Runs jobs on its connections, each connection the jobs that queued while its last commit ran
/// in one transaction (a savepoint per job), so that a burst of new bests costs one WAL flush,
/// not one each. Concurrent jobs on the same names wait for each other (advisory locks); a job
/// whose names another connection holds waits only when its transaction holds no other names,
/// so that two batches never wait for each other. Every reply is released after its COMMIT, on a
/// thread beside the connection's while it runs the next transaction.
class PgWriter : public Writer {
public:
    /// Connects `connections` times with the libpq connection string (passwords come from
    /// PGPASSWORD or the password file as libpq reads them, never from the command line) and
    /// brings the schema to the current version. Null with `error` filled on failure.
    static std::unique_ptr<PgWriter> open(const std::string& conninfo, int connections, FaultLog* faults,
                                          std::string& error);
    ~PgWriter() override;

    void submit(StoreJob job, ReplySink done) override;
    /// Finishes the queued jobs, then closes the connections. Later jobs answer 503.
    void stop();

    /// Reads every stored score and account name on a connection of its own (for rebuilding
    /// the ranks). False when the database could not be read.
    bool loadAll(const std::function<void(const StoreTx::Score&)>& score,
                 const std::function<void(const std::string&)>& account, std::int64_t* repairsSeen = nullptr);

    /// Reads every verified best on a connection of its own. False when the database could not
    /// be read.
    bool loadVerified(const std::function<void(const StoreTx::Score&)>& score);
    /// A number that changes whenever a verified best is written by any instance (-1: PostgreSQL
    /// unreadable).
    std::int64_t verifiedVersion();

    /// Records that a committed rank change could not reach Redis, for every instance to see.
    /// False when PostgreSQL could not be written either.
    bool noteRanksStale();
    /// The newest such record's id (0: none; -1: PostgreSQL unreadable).
    std::int64_t latestRankRepair();
    /// Forgets the records up to `upTo`, answered by a rebuild.
    void clearRankRepairs(std::int64_t upTo);

    /// Transactions committed (or tried) and the jobs they held, since open().
    std::uint64_t batches() const { return batches_.load(std::memory_order_relaxed); }
    std::uint64_t jobsCommitted() const { return jobsCommitted_.load(std::memory_order_relaxed); }

    /// Schema version this build writes.
    static int currentSchemaVersion();

private:
    PgWriter(std::string conninfo, FaultLog* faults);
    void loop(int index);
    // One transaction: the batch's jobs, those that must wait for a name moved to `deferred`.
    // The replies go to `answerer`, which runs them while the connection takes the next batch.
    void runBatch(pg_conn* c, PgAnswerer& answerer, std::deque<QueuedJob>& batch, std::deque<QueuedJob>& deferred);

    std::string conninfo_;
    FaultLog* faults_;
    JobQueue queue_;
    std::vector<std::thread> threads_;
    std::vector<pg_conn*> conns_;  ///< one per thread, by index
    std::vector<std::unique_ptr<PgAnswerer>> answerers_;  ///< one per connection, by index
    std::mutex watchMutex_;
    pg_conn* watchConn_ = nullptr;  ///< for latestRankRepair()
    std::atomic<std::uint64_t> batches_{0}, jobsCommitted_{0};
};

}  // namespace gv
