// The single writer: runs storage jobs on one thread and commits them in groups.
// Handles no events; a job's reply is released only after its group's COMMIT returned.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fault_log.hpp"
#include "core/job_queue.hpp"
#include "core/reply.hpp"
#include "stores/embedded/store.hpp"

namespace gv {

/// Group commit: jobs that arrive while a commit is under way share the next one, so the
/// cost of a durable commit is paid once per group and not once per request. A second thread
/// answers the committed groups, in commit order, while the writer runs and commits the next:
/// the ranks' updates and the replies of one group overlap the next group's statements and
/// sync instead of lengthening the writer's round.
class Committer : public Writer {
public:
    /// Takes over `store`; no other thread may use it while the committer runs.
    /// `faults`, when given, hears the cause of every refusal with 503.
    explicit Committer(Store& store, FaultLog* faults = nullptr);
    ~Committer() override;

    /// Runs `job` in the next group without waiting: `done` gets the reply on the answer thread
    /// once the group's COMMIT returned (at once, with 503, when the committer has stopped).
    /// `done` must not block.
    void submit(StoreJob job, ReplySink done) override;

    /// Finishes the jobs already queued, then stops both threads. Later run() calls answer 503.
    /// Logs what the groups were (summary()) once, when it has run any.
    void stop();

    /// How big the groups were and where their time went, since the start: for the log at stop
    /// and for the benchmark, which reads it there.
    std::string summary() const;

private:
    using Clock = std::chrono::steady_clock;
    /// A group after its COMMIT (or its failure), waiting for its replies.
    struct Committed {
        std::vector<QueuedJob> jobs;
        std::vector<JobOutcome> outcomes;  ///< empty: the group failed, every job answers 503
    };
    struct Stats {
        std::uint64_t groups = 0, jobs = 0;
        std::array<std::uint64_t, 12> sizes{};  ///< groups of 1, 2-3, 4-7, ... 1024 jobs
        std::uint64_t largest = 0;
        Clock::duration waiting{}, running{}, committing{}, answering{};
    };

    void loop();
    void answerLoop();
    Committed runGroup(std::deque<QueuedJob>& group);
    void noteFault();

    static constexpr std::size_t kMaxGroup = 1024;

    Store& store_;
    FaultLog* faults_;
    JobQueue queue_;

    std::mutex answerMutex_;
    std::condition_variable answerWake_;
    std::deque<Committed> committed_;
    bool writerDone_ = false;

    mutable std::mutex statsMutex_;
    Stats stats_;
    bool summarised_ = false;

    std::thread answerThread_;
    std::thread thread_;
};

}  // namespace gv
