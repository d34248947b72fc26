// engine/startup.cpp: the start-up timing log.
#include "engine/startup.hpp"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gv {

namespace {
using Clock = std::chrono::steady_clock;
// Set while the program's static objects are made, before main().
const Clock::time_point kStart = Clock::now();
double gLast = 0;
}  // namespace

double startupMs() { return std::chrono::duration<double, std::milli>(Clock::now() - kStart).count(); }

bool startupLogOn() {
    static const bool on = [] {
        const char* v = std::getenv("GRAVANTA_STARTUP_LOG");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

void startupMark(const std::string& step) {
    if (!startupLogOn()) return;
    const double now = startupMs();
    std::fprintf(stderr, "startup: %.1f ms (+%.1f) %s\n", now, now - gLast, step.c_str());
    std::fflush(stderr);
    gLast = now;
}

}  // namespace gv
