// The single writer: runs storage jobs on one thread and commits them in groups.
// Handles no events; a job's reply is released only after its group's COMMIT returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "fault_log.hpp"
#include "reply.hpp"
#include "store.hpp"

namespace gv {

/// What a job did inside the transaction.
struct JobOutcome {
    /// False: undo this job's statements (its savepoint) and answer `finish` anyway.
    bool keep = true;
    /// Runs after the COMMIT succeeded, in job order: updates the in-memory standings and
    /// builds the reply. Never runs when the commit failed.
    std::function<Reply()> finish;
};

/// A unit of storage work, run on the committer thread with the transaction open.
using StoreJob = std::function<JobOutcome(Store&)>;
/// Receives a job's reply, on the committer thread, after the commit (or the failure).
using ReplySink = std::function<void(Reply)>;

/// Group commit: jobs that arrive while a commit is under way share the next one, so the
/// cost of a durable commit is paid once per group and not once per request.
class Committer {
public:
    /// Takes over `store`; no other thread may use it while the committer runs.
    /// `faults`, when given, hears the cause of every refusal with 503.
    explicit Committer(Store& store, FaultLog* faults = nullptr);
    ~Committer();

    /// Runs `job` in the next group and waits for its reply. When the storage fails the
    /// reply is 503 "connection_problem" and nothing of the job is kept.
    Reply run(StoreJob job);
    /// Runs `job` in the next group without waiting: `done` gets the reply on the committer
    /// thread (at once, with 503, when the committer has stopped). `done` must not block.
    void submit(StoreJob job, ReplySink done);

    /// Finishes the jobs already queued, then stops the thread. Later run() calls answer 503.
    void stop();

private:
    struct Pending {
        StoreJob job;
        ReplySink done;
    };
    void loop();
    void runGroup(std::deque<Pending>& group);
    void noteFault();

    static constexpr std::size_t kMaxGroup = 1024;

    Store& store_;
    FaultLog* faults_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace gv
