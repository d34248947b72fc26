// The single writer: runs storage jobs on one thread and commits them in groups.
// Handles no events; a job's reply is released only after its group's COMMIT returned.
#pragma once

#include <cstddef>
#include <deque>
#include <thread>

#include "core/fault_log.hpp"
#include "core/job_queue.hpp"
#include "core/reply.hpp"
#include "stores/embedded/store.hpp"

namespace gv {


/// Group commit: jobs that arrive while a commit is under way share the next one, so the
/// cost of a durable commit is paid once per group and not once per request.
class Committer : public Writer {
public:
    /// Takes over `store`; no other thread may use it while the committer runs.
    /// `faults`, when given, hears the cause of every refusal with 503.
    explicit Committer(Store& store, FaultLog* faults = nullptr);
    ~Committer() override;

    /// Runs `job` in the next group without waiting: `done` gets the reply on the committer
    /// thread (at once, with 503, when the committer has stopped). `done` must not block.
    void submit(StoreJob job, ReplySink done) override;

    /// Finishes the jobs already queued, then stops the thread. Later run() calls answer 503.
    void stop();

private:
    void loop();
    void runGroup(std::deque<QueuedJob>& group);
    void noteFault();

    static constexpr std::size_t kMaxGroup = 1024;

    Store& store_;
    FaultLog* faults_;
    JobQueue queue_;
    std::thread thread_;
};

}  // namespace gv
