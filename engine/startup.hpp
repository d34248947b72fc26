// engine/startup.hpp: where the time to the first frame goes. With GRAVANTA_STARTUP_LOG set (to
// anything but "" or "0"), each step of the start writes one line to stderr:
//     startup: 41.3 ms (+12.0) assets: manifest and sizes
// the time since the program started (its static initialisation) and since the line before.
#pragma once
#include <string>

namespace gv {

/// Milliseconds since the program started.
double startupMs();

/// Writes the step's line when the log is on; otherwise costs a flag test.
void startupMark(const std::string& step);

/// Whether the log is on (read once, at the first call).
bool startupLogOn();

}  // namespace gv
