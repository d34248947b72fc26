// The single writer: runs storage jobs on one thread and commits them in groups; a second
// thread answers them.
// Handles no events; queue, savepoint per job, one COMMIT per group, then the replies.
#include "stores/embedded/committer.hpp"

#include <bit>
#include <cstdio>

#include "core/request_log.hpp"

namespace gv {

// Jobs pass through two threads here: the writer takes groups from queue_, runs each job in its
// own savepoint inside one transaction and commits, then hands the group over through committed_.
// The answer thread takes it from there and calls each job's reply sink, so a reply leaves only
// after its group has been committed or refused. answerMutex_ guards the handover and statsMutex_
// the timings that both threads add to. Shutdown follows the same direction, writer first and
// answers second.
Committer::Committer(Store& store, FaultLog* faults) : store_(store), faults_(faults) {
    answerThread_ = std::thread([this] { answerLoop(); });
    thread_ = std::thread([this] { loop(); });
}

void Committer::noteFault() {
    if (!faults_) return;
    std::string cause = store_.failureCause();
    faults_->report(cause.empty() ? "storage error" : cause);
}

Committer::~Committer() { stop(); }

void Committer::submit(StoreJob job, ReplySink done) { queue_.submit(std::move(job), std::move(done)); }

// The writer is joined before writerDone_ is set, so no group can be added once the answer thread
// is allowed to leave. A second call, such as the destructor's after an explicit stop(), finds
// nothing to join and logs nothing.
void Committer::stop() {
    queue_.stop();
    if (thread_.joinable()) thread_.join();
    {
        // Set under the mutex, or the answer thread could test its condition, miss the notify and
        // sleep forever.
        std::lock_guard lock(answerMutex_);
        writerDone_ = true;
    }
    answerWake_.notify_one();
    if (answerThread_.joinable()) answerThread_.join();
    bool first = false;
    {
        // Only the decision is made under the lock: summary() takes statsMutex_ itself and would
        // deadlock if called here.
        std::lock_guard lock(statsMutex_);
        first = !summarised_ && stats_.groups > 0;
        summarised_ = true;
    }
    if (first) logLine(summary());
}

void Committer::loop() {
    Clock::time_point idleSince = Clock::now();
    // runGroup() moves the jobs out but leaves their emptied entries in the deque; clear() drops
    // them before the next take.
    for (std::deque<QueuedJob> group; queue_.take(group, kMaxGroup); group.clear()) {
        const Clock::time_point taken = Clock::now();
        const std::size_t jobs = group.size();
        Committed committed = runGroup(group);
        const Clock::time_point done = Clock::now();
        {
            std::lock_guard lock(answerMutex_);
            committed_.push_back(std::move(committed));
        }
        answerWake_.notify_one();
        std::lock_guard lock(statsMutex_);
        ++stats_.groups;
        stats_.jobs += jobs;
        // The slot is the power of two at or below the group size: 5 jobs have bit width 3 and go
        // to slot 2 (4-7), 1024 jobs to slot 10.
        ++stats_.sizes[std::min<std::size_t>(std::bit_width(jobs) - 1, stats_.sizes.size() - 1)];
        stats_.largest = std::max<std::uint64_t>(stats_.largest, jobs);
        stats_.waiting += taken - idleSince;
        stats_.running += done - taken;
        idleSince = done;
    }
}

// Returning early leaves `outcomes` empty, which the answer thread reads as a refusal of the whole
// group. The jobs are moved into the result first, so their sinks can be answered even then.
Committer::Committed Committer::runGroup(std::deque<QueuedJob>& group) {
    Committed out;
    out.jobs.reserve(group.size());
    for (QueuedJob& p : group) out.jobs.push_back(std::move(p));
    if (!store_.begin()) {
        noteFault();
        store_.rollback();
        return out;
    }
    std::vector<JobOutcome> outcomes;
    outcomes.reserve(out.jobs.size());
    for (QueuedJob& p : out.jobs) {
        store_.savepoint();
        JobOutcome outcome = p.job(store_);
        if (!store_.inTransaction()) {
            // SQLite gave up the whole transaction: the jobs before this one are undone too,
            // and a later SAVEPOINT would open (and its RELEASE commit) a transaction of its
            // own behind the group's back. Nothing of the group is kept; all of it is refused.
            noteFault();
            return out;
        }
        // A job that declines or fails loses only its own writes, and the group goes on. Declining
        // keeps the job's own reply; a storage failure replaces it with a 503.
        if (!outcome.keep || store_.failed()) {
            store_.rollbackSavepoint();
            if (store_.failed()) {
                noteFault();
                outcome.finish = [] { return storageUnavailable(); };
            }
        } else {
            store_.releaseSavepoint();
        }
        // Added for undone jobs too, since replies are matched to jobs by index.
        outcomes.push_back(std::move(outcome));
    }
    const Clock::time_point ran = Clock::now();
    if (!store_.commit()) {
        noteFault();
        store_.rollback();
        return out;
    }
    {
        std::lock_guard lock(statsMutex_);
        stats_.committing += Clock::now() - ran;
    }
    out.outcomes = std::move(outcomes);
    return out;
}

void Committer::answerLoop() {
    for (;;) {
        std::deque<Committed> round;
        {
            std::unique_lock lock(answerMutex_);
            answerWake_.wait(lock, [this] { return writerDone_ || !committed_.empty(); });
            if (committed_.empty()) return;  // the writer is done and everything is answered
            // Takes every waiting group at once, so finishers and sinks run without the lock and
            // the writer can go on handing over groups.
            round.swap(committed_);
        }
        // In commit order: a group's ranks and replies never come before an earlier group's.
        const Clock::time_point start = Clock::now();
        for (Committed& c : round) {
            for (std::size_t i = 0; i < c.jobs.size(); ++i) {
                // False for every job of a failed group, and for a single job that left no
                // finisher.
                const bool stored = i < c.outcomes.size() && c.outcomes[i].finish;
                c.jobs[i].done(stored ? c.outcomes[i].finish() : storageUnavailable());
            }
        }
        std::lock_guard lock(statsMutex_);
        stats_.answering += Clock::now() - start;
    }
}

std::string Committer::summary() const {
    std::lock_guard lock(statsMutex_);
    const Stats& s = stats_;
    // Also keeps the averages below from dividing by zero.
    if (s.groups == 0) return "writer: no groups";
    auto perGroupUs = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(s.groups);
    };
    char line[512];
    int n = std::snprintf(line, sizeof line,
                          "writer: %llu groups of %llu jobs, %.1f jobs a group, largest %llu; a group: waiting for "
                          "jobs %.0f us, jobs and commit %.0f us (commit and sync %.0f), replies %.0f us (beside the "
                          "next group); groups by jobs:",
                          static_cast<unsigned long long>(s.groups), static_cast<unsigned long long>(s.jobs),
                          static_cast<double>(s.jobs) / static_cast<double>(s.groups),
                          static_cast<unsigned long long>(s.largest), perGroupUs(s.waiting), perGroupUs(s.running),
                          perGroupUs(s.committing), perGroupUs(s.answering));
    std::string out(line, static_cast<std::size_t>(std::max(0, n)));
    for (std::size_t b = 0; b < s.sizes.size(); ++b) {
        if (s.sizes[b] == 0) continue;
        // Slot 2 prints as 4-7; the last slot is open-ended, so its upper bound is the largest
        // group seen.
        std::size_t lo = std::size_t{1} << b, hi = b + 1 == s.sizes.size() ? s.largest : (lo << 1) - 1;
        std::snprintf(line, sizeof line, " %zu-%zu %.0f%%", lo, std::max(lo, hi),
                      100.0 * static_cast<double>(s.sizes[b]) / static_cast<double>(s.groups));
        out += line;
    }
    return out;
}

}  // namespace gv
