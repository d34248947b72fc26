// The verifier pool of a run: how many play replays at once (--verifiers) and what plays them.
// Handles no events.
#pragma once

#include <memory>

#include "app/options.hpp"
#include "app/storage.hpp"
#include "core/fault_log.hpp"
#include "service/verify_pool.hpp"

namespace gv {

/// Verifiers to run by default: one per two cores, at least one.
int defaultVerifiers();

/// Starts the pool the options ask for over the storage's queue; null with --verifiers 0 (uploads
/// stay queued for a run that verifies).
std::unique_ptr<VerifyPool> startVerifiers(const ServerOptions& options, Storage& storage, FaultLog* faults);

}  // namespace gv
