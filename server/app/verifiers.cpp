// The verifier pool of a run: the game's own builds play the replays, confined (verify/), with
// the settings the options give them.
// Handles no events.
#include "app/verifiers.hpp"

#include <algorithm>
#include <thread>

#include "core/request_log.hpp"
#include "verify/verifier.hpp"

namespace gv {
namespace {

// Turns the options into a running pool: the thread count is settled first, then one Verifier is
// built and wrapped in a callback that takes the pool's job and returns its verdict. The pool is
// handed the storage's writer and verified ranking, so the storage has to outlive it. Outcomes
// other than Verified and Unverifiable count as Rejected.
ReplayState stateOf(verify::Outcome outcome) {
    switch (outcome) {
        case verify::Outcome::Verified: return ReplayState::Verified;
        case verify::Outcome::Unverifiable: return ReplayState::Unverifiable;
        case verify::Outcome::Rejected: break;
    }
    return ReplayState::Rejected;
}

}  // namespace

// hardware_concurrency() may return 0 when the count is unknown. Both 0 / 2 and 1 / 2 give 0,
// which max() raises to 1; 8 gives 4.
int defaultVerifiers() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2); }

std::unique_ptr<VerifyPool> startVerifiers(const ServerOptions& options, Storage& storage, FaultLog* faults) {
    const int threads = options.verifiers < 0 ? defaultVerifiers() : options.verifiers;
    if (threads == 0) {
        logLine("no verifiers (--verifiers 0): uploaded replays stay queued");
        return nullptr;
    }
    auto verifier = std::make_shared<const verify::Verifier>(options.verify, [](const std::string& line) { logLine(line); });
    logLine(std::to_string(threads) + " verifier" + (threads == 1 ? "" : "s") + ", " +
            std::to_string(verifier->builds().size()) + " game build" + (verifier->builds().size() == 1 ? "" : "s") +
            " to play replays with");
    // Captures the shared pointer by value, so the Verifier lives as long as the pool keeps the
    // callback.
    ReplayChecker check = [verifier](const ReplayCheck& job) {
        verify::Verdict v = verifier->check(verify::Job{job.replay, job.username, job.claimed});
        return ReplayVerdict{stateOf(v.outcome), v.reason, v.score, v.inputsDigest};
    };
    VerifyPoolSettings pool;
    pool.threads = threads;
    pool.leaseSeconds = options.verifyLeaseSeconds;
    return std::make_unique<VerifyPool>(storage.writer(), storage.verified(), std::move(check), pool, faults);
}

}  // namespace gv
