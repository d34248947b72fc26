// app/run.hpp: the program's ways to run, each building the World over its backend and
// running the loop: the window, the headless driver, and the desktop's two tools.
#pragma once
#include "app/options.hpp"
#include <cstdint>
#include <functional>

namespace gv {
class HeadlessPlatform;
class World;
}  // namespace gv

namespace gv::app {

/// Fills the program's settings from the options and the environment (GRAVANTA_ENDPOINT);
/// the command line wins, then the environment, then the defaults.
void fillSettings(const Options& opts);

/// Whether the window shows the game's debug lines on the console: --verbose, or
/// GRAVANTA_VERBOSE set to anything but "" or "0".
bool verboseConsole(const Options& opts);

/// The seed the window's game starts from: the one asked for, else a fresh one each game.
std::uint64_t startSeed(const Options& opts);

/// Opens the window and runs the game until it ends or the window closes (or, with
/// `frames`, for that many frames, writing `screenshot` after the last). Returns 0, or 1
/// with a clear message when there is no display or the screenshot failed.
int runWindow(const Options& opts);

/// Runs the game on the headless backend, driven by the script (or, with `replay`, plays the
/// replay). With `record`, the run is also written as a replay. Returns the driver's status.
int runHeadless(const Options& opts);
/// Plays the replay `opts.replay` on the headless backend and prints its last line; then, when
/// given, `atEnd` looks at the world as the replay left it. 0, or 2 for a replay that cannot be played.
int replayHeadless(const Options& opts, const std::function<void(HeadlessPlatform&, World&)>& atEnd = {});

/// Writes the art contact sheet with every colour the game names. 0 or 1.
int runGallery(const Options& opts);
/// Plays one cue, for a while when the game loops it. 0 or 1.
int runCue(const Options& opts);

}  // namespace gv::app
