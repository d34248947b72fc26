// The verifiers: take a queued replay, play it, write its outcome and the verified best.
// Handles no requests.
#include "service/verify_pool.hpp"

#include <chrono>
#include <ctime>

#include "core/request_log.hpp"
#include "core/validation.hpp"

namespace gv {
namespace {

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

VerifyPool::VerifyPool(Writer& writer, Ranking& verified, ReplayChecker checker, VerifyPoolSettings settings,
                       FaultLog* faults)
    : writer_(writer), verified_(verified), checker_(std::move(checker)), settings_(settings), faults_(faults) {
    // The body runs after the member initialisers, so loop() finds the mutex and counters ready.
    for (int i = 0; i < settings_.threads; ++i) threads_.emplace_back([this] { loop(); });
}

VerifyPool::~VerifyPool() {
    {
        // Set under the mutex, so a thread between testing its wait's condition and falling asleep
        // cannot miss it. A thread that is playing a replay sees it once runOne() has returned, so
        // the joins wait for that outcome to be recorded.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void VerifyPool::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakes_;
    }
    wake_.notify_one();
}

std::uint64_t VerifyPool::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void VerifyPool::loop() {
    for (;;) {
        // Read before looking at the queue, so that an upload arriving after the look is not slept
        // through. Say seen is 4 and the queue is empty: a wake() before the wait makes wakes_ 5,
        // the condition holds at once and the loop looks again.
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            seen = wakes_;
        }
        if (runOne()) continue;
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(settings_.pollMilliseconds),
                       [&] { return stopping_ || wakes_ != seen; });
    }
}

bool VerifyPool::runOne() {
    std::optional<StoreTx::StoredReplay> job;
    const std::int64_t now = nowSeconds();
    Reply taken = writer_.run([&](StoreTx& store) {
        // Taking a job and answering it are two writer calls, so no transaction stays open while
        // the replay plays; the lease covers the time between. Under PgTx's statement, a job taken
        // at 1000 with a lease of 300 and left unanswered can be taken again from 1301 on.
        job = store.takeReplayJob(now, now + settings_.leaseSeconds);
        return JobOutcome{true, [] { return Reply{}; }};
    });
    if (taken.status != 200 || !job) {
        job.reset();  // not committed: nobody holds it
        return false;
    }
    bool tooLarge = false;
    auto replay = inflateCapped(job->body, kMaxReplayBytes, tooLarge);
    ReplayVerdict verdict;
    if (!replay) {
        verdict.state = ReplayState::Rejected;
        verdict.reason = tooLarge ? "limit: the replay inflates past its bound" : "damaged: not a whole zlib stream";
    } else {
        verdict = checker_(ReplayCheck{std::move(*replay), job->player, job->claimed});
    }
    record(*job, std::move(verdict));
    return true;
}

void VerifyPool::record(const StoreTx::StoredReplay& job, ReplayVerdict verdict) {
    // Either state would put the job back in the queue: finishing sets the lease to 0, so a
    // running one could be taken again at once, over and over.
    if (verdict.state == ReplayState::Pending || verdict.state == ReplayState::Running) {
        verdict.state = ReplayState::Unverifiable;
        verdict.reason = "verifier: no outcome";
    }
    struct Raised {
        std::int64_t score = 0, seq = 0;
    };
    std::optional<Raised> raised;
    ReplayState state = verdict.state;
    std::string reason = verdict.reason;
    std::string player = job.player;
    Reply written = writer_.run([&](StoreTx& store) {
        // The writer may run this job more than once: PgWriter undoes one whose name is locked
        // elsewhere and runs it later. What the code after the commit reads is therefore set anew
        // from the verdict.
        raised.reset();
        state = verdict.state;
        reason = verdict.reason;
        store.lockNames({job.player});
        auto current = store.replayById(job.id);
        if (!current || current->state != ReplayState::Running) {
            // Gone (a newer upload pruned it) or already answered by another verifier.
            return JobOutcome{true, [] { return Reply{}; }};
        }
        player = current->player;  // as stored now: a guest's replay follows it to its account
        if (state == ReplayState::Verified && !verdict.inputsDigest.empty()) {
            // A replay downloaded and sent again under another name is that player's run, not this one's.
            auto owner = store.inputsOwner(verdict.inputsDigest);
            if (owner && !equalsIgnoreCase(*owner, current->player)) {
                state = ReplayState::Rejected;
                reason = "duplicate: the same inputs were verified for another player";
            }
        }
        if (state == ReplayState::Verified) {
            if (!verdict.inputsDigest.empty()) store.putInputs(verdict.inputsDigest, current->player);
            auto best = store.verifiedScoreOf(current->player);
            // A tie does not count: with a best of 500, another 500 changes nothing and the
            // earlier reach order stays, while 501 takes a new number.
            if (!best || job.claimed > best->score) {
                Raised r;
                r.score = job.claimed;
                r.seq = store.takeSeq();
                store.putVerifiedScore(current->player, r.score, r.seq, job.id);
                raised = r;
            }
        }
        store.finishReplay(job.id, state, reason, verdict.inputsDigest);
        return JobOutcome{true, [] { return Reply{}; }};
    });
    if (written.status != 200) {
        // Left running: its lease runs out and it is played again (here, or after a restart).
        if (faults_) faults_->report("a verification outcome could not be stored");
        return;
    }
    // Done after the commit, so the ranking does not show a best the store failed to keep. If the
    // ranking cannot be reached, the stored best stays and the fault is reported.
    if (raised) {
        try {
            verified_.setScore(player, raised->score, raised->seq);
        } catch (const StoreUnavailable& e) {
            if (faults_) faults_->report(e.cause);
        }
    }
    logLine("replay of " + player + " (" + std::to_string(job.claimed) + "): " + replayStateName(state) +
            (reason.empty() ? "" : " (" + reason + ")"));
    std::lock_guard lock(mutex_);
    ++finished_;
}

}  // namespace gv
