// app/identity.hpp: a build named by how it plays: the hash of a fixed scripted run's final state.
// Two builds with the same identity play a replay alike, whatever their version strings say; a
// replay's header keeps the identity of the build that recorded it, and a service that checks a
// replay picks the build to play it on by it.
#pragma once
#include "app/options.hpp"
#include <string>

namespace gv::app {

/// Runs the fixed run headless (seed 1, R 60, from the arcade) in a temporary data directory and
/// writes its identity, 16 lower-case hex digits, on standard output. 0, or 1 when it cannot run.
int runIdentity(const Options& opts);

/// The game's program file, whose identity buildIdentity gives (main sets it to itself). Unset,
/// buildIdentity gives none: a process that is not the game must not be run as it.
void setProgramPath(const std::string& path);

/// This build's identity, as runIdentity writes it: read from the cache
/// (XDG_CACHE_HOME/gravanta/build-identity) when it was worked out for this very program and
/// assets, else worked out by running this program with --build-identity (a fraction of a second)
/// and cached. Empty when it cannot be had: the recording is then of no known build.
std::string buildIdentity();

}  // namespace gv::app
