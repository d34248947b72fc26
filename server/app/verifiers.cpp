// The verifier pool of a run.
// Handles no events.
#include "app/verifiers.hpp"

#include <algorithm>
#include <thread>

#include "core/request_log.hpp"

namespace gv {

int defaultVerifiers() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency()) / 2); }

std::unique_ptr<VerifyPool> startVerifiers(const ServerOptions& options, Storage& storage, FaultLog* faults) {
    const int threads = options.verifiers < 0 ? defaultVerifiers() : options.verifiers;
    if (threads == 0) {
        logLine("no verifiers (--verifiers 0): uploaded replays stay queued");
        return nullptr;
    }
    logLine("no replay verifier in this build: uploaded replays stay queued");
    (void)storage;
    (void)faults;
    return nullptr;
}

}  // namespace gv
