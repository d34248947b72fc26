// The verifiers: threads that take uploaded replays from the store's queue, play each back
// through a ReplayChecker and write its outcome. Handles no requests: a request only queues.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/fault_log.hpp"
#include "core/replays.hpp"
#include "core/store_tx.hpp"

namespace gv {

/// How the verifiers work.
struct VerifyPoolSettings {
    int threads = 1;                 ///< replays played at once; 0: none (uploads wait, queued)
    std::int64_t leaseSeconds = 300;  ///< a taken replay is taken again after this (its instance died)
    int pollMilliseconds = 1000;     ///< between looks at an empty queue (other instances queue too)
};

class VerifyPool {
public:
    /// Starts the threads. Outcomes are written through `writer`; a verified best goes on
    /// `verified` after its commit. `faults` hears a storage failure.
    VerifyPool(Writer& writer, Ranking& verified, ReplayChecker checker, VerifyPoolSettings settings,
               FaultLog* faults = nullptr);
    /// Stops: waits for the replays being played (their outcome is written), takes no more.
    ~VerifyPool();
    VerifyPool(const VerifyPool&) = delete;
    VerifyPool& operator=(const VerifyPool&) = delete;

    /// An upload was queued: a waiting thread looks at once.
    void wake();
    /// Replays whose outcome was written, for the log and the tests.
    std::uint64_t finished() const;

private:
    void loop();
    /// Takes one job and plays it; false when the queue was empty.
    bool runOne();
    void record(const StoreTx::StoredReplay& job, ReplayVerdict verdict);

    Writer& writer_;
    Ranking& verified_;
    ReplayChecker checker_;
    VerifyPoolSettings settings_;
    FaultLog* faults_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t wakes_ = 0;
    std::uint64_t finished_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace gv
