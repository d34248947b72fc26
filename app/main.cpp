// app/main.cpp: the program: the command line read once, the settings filled, the assets
// loaded, then the game run the way the options ask.
#include "app/identity.hpp"
#include "app/options.hpp"
#include "app/run.hpp"
#include "app/verify.hpp"
#include "engine/assets.hpp"
#include "engine/startup.hpp"
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// An empty XDG_DATA_HOME counts as unset. Without HOME the path starts at ".", so saves land under
// the current directory.
std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/gravanta";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/gravanta";
}

}  // namespace

int main(int argc, char** argv) {
    using gv::app::Options;
    Options opts;
    // Going on is -1, so 0 must end the program here too: it is what --help and --version return.
    if (const int status = gv::app::parseOptions(argc, argv, opts, std::cout, std::cerr); status >= 0) return status;
    gv::app::fillSettings(opts);
    {
        std::error_code ec;
        // With an error_code a failed read yields an empty path instead of an exception, and
        // buildIdentity then gives no identity.
        gv::app::setProgramPath(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    }
    gv::startupMark("options and settings");
    gv::assets().load(gv::defaultAssetDir());
    gv::startupMark("assets: the manifest, every sprite's size and hit mask");
    switch (opts.mode) {
        case Options::Mode::Headless: return gv::app::runHeadless(opts);
        case Options::Mode::Gallery: return gv::app::runGallery(opts);
        case Options::Mode::Cue: return gv::app::runCue(opts);
        case Options::Mode::Identity: return gv::app::runIdentity(opts);
        case Options::Mode::Verify: return gv::app::runVerify(opts);
        case Options::Mode::Window: break;
    }
    // Filled only for the window: headless takes an empty dataDir as the request for a temporary
    // directory, so setting it before the switch would send scripted runs to the player's saves.
    if (opts.dataDir.empty()) opts.dataDir = defaultDataDir();
    return gv::app::runWindow(opts);
}
