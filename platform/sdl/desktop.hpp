// platform/sdl/desktop.hpp: the desktop backend's options, and its two tools app/ calls:
// write the art contact sheet, play one sound cue.
#pragma once
#include "engine/canvas.hpp"
#include "engine/platform.hpp"
#include "platform/sdl/overlay_dialogs.hpp"
#include <string>
#include <vector>

namespace gv::sdl {

/// How the desktop backend opens and what it reports; filled by app/.
struct Options {
    bool fullscreen = false;
    std::string title;         ///< the window's title
    int windowW = 640;         ///< the window's size, pixels, when no display size is given
    int windowH = 960;
    int platformCode = 6;      ///< reported platform code (6 Linux)
    std::string display;       ///< "WxH" display size override in pixels, or empty
    Date date;                 ///< today, when dateSet
    bool dateSet = false;
    std::string endpoint;      ///< service endpoint URL (a loopback host is always reachable)
    bool verbose = false;      ///< the game's debug lines (World::log) go to the console too
    DialogStyle dialogStyle;   ///< how the dialogs look
};

/// A colour shown on the contact sheet, with its name.
struct Swatch {
    std::string name;
    Color color;
};

/// Writes a PNG contact sheet of every sprite frame and font of the asset set, and of the
/// given text colours, each named. 0, or 1 with a message.
int writeGallery(const std::string& file, const std::vector<Swatch>& colours);
/// Plays one cue to its end, or for 5 seconds when it loops. 0, or 1 with a message.
int playCue(const std::string& cue, bool loop);

}  // namespace gv::sdl
