// The single writer: runs storage jobs on one thread and commits them in groups.
// Handles no events; queue, savepoint per job, one COMMIT per group, then the replies.
#include "stores/embedded/committer.hpp"

#include <vector>

namespace gv {

Committer::Committer(Store& store, FaultLog* faults) : store_(store), faults_(faults), thread_([this] { loop(); }) {}

void Committer::noteFault() {
    if (!faults_) return;
    std::string cause = store_.failureCause();
    faults_->report(cause.empty() ? "storage error" : cause);
}

Committer::~Committer() { stop(); }

void Committer::submit(StoreJob job, ReplySink done) { queue_.submit(std::move(job), std::move(done)); }

void Committer::stop() {
    queue_.stop();
    if (thread_.joinable()) thread_.join();
}

void Committer::loop() {
    for (std::deque<QueuedJob> group; queue_.take(group, kMaxGroup); group.clear()) runGroup(group);
}

void Committer::runGroup(std::deque<QueuedJob>& group) {
    if (!store_.begin()) {
        noteFault();
        store_.rollback();
        for (QueuedJob& p : group) p.done(storageUnavailable());
        return;
    }
    std::vector<JobOutcome> outcomes;
    outcomes.reserve(group.size());
    for (QueuedJob& p : group) {
        store_.savepoint();
        JobOutcome outcome = p.job(store_);
        if (!store_.inTransaction()) {
            // SQLite gave up the whole transaction: the jobs before this one are undone too,
            // and a later SAVEPOINT would open (and its RELEASE commit) a transaction of its
            // own behind the group's back. Nothing of the group is kept; all of it is refused.
            noteFault();
            for (QueuedJob& q : group) q.done(storageUnavailable());
            return;
        }
        if (!outcome.keep || store_.failed()) {
            store_.rollbackSavepoint();
            if (store_.failed()) {
                noteFault();
                outcome.finish = [] { return storageUnavailable(); };
            }
        } else {
            store_.releaseSavepoint();
        }
        outcomes.push_back(std::move(outcome));
    }
    if (!store_.commit()) {
        noteFault();
        store_.rollback();
        for (QueuedJob& p : group) p.done(storageUnavailable());
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        group[i].done(outcomes[i].finish ? outcomes[i].finish() : storageUnavailable());
    }
}

}  // namespace gv
