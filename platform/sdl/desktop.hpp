// platform/sdl/desktop.hpp: the desktop entry points app/ calls: run the game
// in a window, write the art contact sheet, play one sound cue.
#pragma once
#include "engine/platform.hpp"
#include <cstdint>
#include <string>

namespace gv::sdl {

/// How the desktop game runs; filled from the command line by app/.
struct Options {
    bool fullscreen = false;
    int frames = -1;           ///< frames to run before exiting; -1 runs until the game ends
    std::string screenshot;    ///< PNG written after `frames` frames
    std::string firstRoom;     ///< empty: the game's first room
    double fps = 60;           ///< frames per second (R)
    int platformCode = 6;      ///< reported platform code (6 Linux)
    std::string display;       ///< "WxH" display size override in pixels, or empty
    Date date;                 ///< today, when dateSet
    bool dateSet = false;
    std::string endpoint;      ///< service endpoint URL (a loopback host is always reachable)
    std::uint64_t seed = 0;    ///< seed of every random draw, when seedSet
    bool seedSet = false;      ///< false: each game draws a new seed, so no two play alike
};

/// The seed the game's random source starts from: the one asked for, else a fresh one.
std::uint64_t startSeed(const Options& opts);

/// Opens the window and runs the game until it ends or the window closes.
/// Returns 0, or 1 with a clear message when there is no display.
int runGame(const Options& opts);
/// Writes a PNG contact sheet of every sprite frame, font and text colour, each named. 0 or 1.
int writeGallery(const std::string& file);
/// Plays one cue to its end (at most 5 seconds for a looping tune). 0 or 1.
int playCue(const std::string& cue);

}  // namespace gv::sdl
