// The queue of storage jobs between the service's threads and a store's writer threads, shared
// by the embedded writer (one thread, jobs taken in groups) and the cluster's (a thread per
// connection, one job each). Handles no events.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "core/store_tx.hpp"

namespace gv {

/// A job waiting for a writer, with where its reply goes.
struct QueuedJob {
    StoreJob job;
    ReplySink done;
};

class JobQueue {
public:
    /// Queues the job for a writer thread; once the queue is stopping, answers it at once with
    /// 503 on the caller's thread instead.
    void submit(StoreJob job, ReplySink done);
    /// Waits for jobs and moves up to `most` of them, oldest first, into `out`. False, with
    /// nothing taken, once the queue is stopping and empty: the writer thread ends.
    bool take(std::deque<QueuedJob>& out, std::size_t most);
    /// The same for one job.
    bool take(QueuedJob& out);
    /// Refuses new jobs and wakes every writer thread; those already queued are still taken.
    void stop();

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QueuedJob> jobs_;
    bool stopping_ = false;
};

}  // namespace gv
