// app/options.hpp: the command line, parsed once into one record.
#pragma once
#include "engine/platform.hpp"
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace gv::app {

/// Everything the command line says; what it leaves out stays at these defaults.
struct Options {
    /// What the program does: play in a window (the default), run a script headless, write
    /// the art contact sheet, or play one cue.
    enum class Mode { Window, Headless, Gallery, Cue, Identity, Verify };
    Mode mode = Mode::Window;

    // The game.
    std::string room;                    ///< first room after game start; empty: the game's first
    double fps = 60;                     ///< R, frames per second of every room
    std::optional<std::uint64_t> seed;   ///< none: headless takes 1, the window a new one each game
    std::string dataDir;                 ///< empty: the mode's own default
    std::string endpoint;                ///< the service; empty: the environment's, else the default

    // Device facts the game reads.
    std::optional<std::pair<int, int>> display;  ///< the display size, pixels
    int platformCode = 6;                        ///< 6 Linux
    std::optional<Date> date;                    ///< the device's date; none: today (headless: 2014-05-23)

    // The window.
    bool fullscreen = false;
    bool verbose = false;     ///< the game's debug lines on the console (also GRAVANTA_VERBOSE=1)
    int frames = -1;          ///< run this many frames then exit; -1: until the game ends
    std::string screenshot;   ///< PNG of the last frame, with `frames`

    // Replays.
    std::string record;  ///< write the run as a replay to this file (the window: also by default, to the data directory)
    std::string replay;  ///< play this replay instead of a game
    bool replayAlone = false;  ///< the replay was named alone, as a file manager opens one

    // Headless.
    std::string script = "-";  ///< "-" is standard input
    bool network = true;
    bool liveHttp = false;

    std::string gallery;  ///< Mode::Gallery: the PNG to write
    std::string cue;      ///< Mode::Cue: the cue to play
    bool identity = false;  ///< Mode::Identity: print the build's identity

    // Mode::Verify: check a replay is a player's run of this build at R (`fps`), and play it.
    std::string verify;         ///< the replay to check
    std::string knownIdentity;  ///< this build's identity as found before; empty: worked out
    long verifyFrames = 0;      ///< the most frames it may play; 0: kVerifyHours at R
};

/// Whether a command-line argument names a replay to play: not an option, and ending in ".gvr"
/// (in any case), as a file manager passes a downloaded replay.
bool isReplayPath(const std::string& arg);
/// Parses the arguments into `out`. Returns -1 to go on, or the status to exit with at once:
/// 0 after --help or --version (the usage or the version on `help`), 2 for a bad or unknown flag (why, then the usage,
/// on `err`). A replay named alone (isReplayPath) is taken as --replay takes it.
int parseOptions(int argc, const char* const* argv, Options& out, std::ostream& help, std::ostream& err);

/// The usage text.
void usage(std::ostream& out);

}  // namespace gv::app
