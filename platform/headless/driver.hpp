// platform/headless/driver.hpp: the script driver of `gravanta --headless`.
#pragma once
#include <string>

namespace gv {

class HeadlessPlatform;
class World;

struct DriverOptions {
    std::string script = "-";  ///< the script file; "-" is standard input
};

/// Runs the script on a world over the headless platform, both made and set up by the caller,
/// the game already started. Returns the exit status (0, or 2 for a line that cannot be run).
int runDriver(const DriverOptions& opts, HeadlessPlatform& platform, World& world);

}  // namespace gv
