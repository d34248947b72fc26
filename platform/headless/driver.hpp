// platform/headless/driver.hpp: the script driver of `gravanta --headless`.
#pragma once
#include <functional>
#include <iosfwd>
#include <string>

namespace gv {

class HeadlessPlatform;
class World;

struct DriverOptions {
    std::string script = "-";  ///< the script file; "-" is standard input
    /// Told before each frame the script runs (a recording marks the frame).
    std::function<void()> beforeFrame;
    /// Told each command line that changes the world itself, not through the platform
    /// (`create`, `set`), just before it runs: what the platform gives the game while it runs
    /// follows it (a recording keeps it, to run it again in its place).
    std::function<void(const std::string&)> worldCommand;
};

/// Runs the script on a world over the headless platform, both made and set up by the caller,
/// the game already started. Returns the exit status (0, or 2 for a line that cannot be run).
int runDriver(const DriverOptions& opts, HeadlessPlatform& platform, World& world);

/// Writes how each script command is written, one a line (the driver's own table of commands,
/// from which its argument counts are checked too).
void scriptUsage(std::ostream& out);

/// Runs one command that changes the world itself (`create` or `set`, as a script writes it) on
/// `world`. False, with why in `why`, when it cannot be run.
bool runWorldCommand(World& world, const std::string& line, std::string& why);

/// Reads one script line as runDriver does and checks it, giving the input it names to the
/// platform and setting what it sets, but running no frame, making no entity, printing nothing
/// and reading no file. Returns "" or why the line cannot be run. For fuzzing the script reader.
std::string runDriverLine(const std::string& line, HeadlessPlatform& platform, World& world);

}  // namespace gv
