// app/settings.cpp: the settings record filled from the command line and the environment, and
// the seed a game in the window (or the page) starts from.
#include "app/run.hpp"
#include "frame/settings.hpp"
#include <chrono>
#include <cstdlib>
#include <random>

namespace gv::app {

void fillSettings(const Options& opts) {
    Settings& s = settings();
    if (const char* env = std::getenv("GRAVANTA_ENDPOINT"); env && *env) s.endpoint = env;
    if (!opts.endpoint.empty()) s.endpoint = opts.endpoint;
}

std::uint64_t startSeed(const Options& opts) {
    if (opts.seed) return *opts.seed;
    std::random_device device;
    std::uint64_t s = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    // mixed with the clock, for a random_device that repeats itself
    return s ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace gv::app
