// app/settings.cpp: the settings record filled from the command line and the environment.
#include "app/run.hpp"
#include "frame/settings.hpp"
#include <cstdlib>

namespace gv::app {

void fillSettings(const Options& opts) {
    Settings& s = settings();
    if (const char* env = std::getenv("GRAVANTA_ENDPOINT"); env && *env) s.endpoint = env;
    if (!opts.endpoint.empty()) s.endpoint = opts.endpoint;
}

}  // namespace gv::app
