// The queue of storage jobs between the service and a store's writer threads.
#include "core/job_queue.hpp"

#include "core/reply.hpp"

namespace gv {

void JobQueue::submit(StoreJob job, ReplySink done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(QueuedJob{std::move(job), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    done(storageUnavailable());  // outside the lock: the sink may submit again
}

bool JobQueue::take(std::deque<QueuedJob>& out, std::size_t most) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return false;  // stopping, nothing left
    while (!jobs_.empty() && out.size() < most) {
        out.push_back(std::move(jobs_.front()));
        jobs_.pop_front();
    }
    return true;
}

bool JobQueue::take(QueuedJob& out) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return false;
    out = std::move(jobs_.front());
    jobs_.pop_front();
    return true;
}

void JobQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace gv
