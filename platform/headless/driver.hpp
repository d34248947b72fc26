// platform/headless/driver.hpp: the script driver of `gravanta --headless`.
#pragma once
#include <string>

namespace gv {

class Http;

struct DriverOptions {
    std::string script = "-";
    unsigned long seed = 1;
    double fps = 60;
    std::string room;          ///< first room after game start; empty: the game's first
    int displayW = 1080, displayH = 1920;
    int platform = 6;
    int year = 2014, month = 5, day = 23;
    std::string dataDir;       ///< empty: a new temporary directory, removed at exit
    bool network = true;
    bool liveHttp = false;
    std::string endpoint;
    /// The real HTTP client for live mode, made by the caller.
    Http* live = nullptr;
};

/// Runs the script; returns the exit status (0, or 2 for a line that cannot be run).
int runDriver(const DriverOptions& opts);

}  // namespace gv
