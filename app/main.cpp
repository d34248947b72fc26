// app/main.cpp: the command line. Picks the headless driver or the desktop
// window, loads the assets, and runs the game.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "platform/headless/driver.hpp"
#include "platform/sdl/curl_http.hpp"
#include "platform/sdl/desktop.hpp"
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage(std::ostream& out) {
    out <<
        "Gravanta: fling cats at parachuting zombies.\n"
        "\n"
        "usage: gravanta [options]\n"
        "  --fullscreen            play full screen at the display's size\n"
        "  --room NAME             first room after game start (roomArcade)\n"
        "  --fps R                 frames per second (60)\n"
        "  --seed N                seed of every random draw\n"
        "  --display WxH           the display size the screen fit reads\n"
        "  --platform CODE         platform code the game reads (6 Linux, 0 Windows desktop, 4 Android, 7 Windows Phone)\n"
        "  --date YYYY-MM-DD       the device's date\n"
        "  --data-dir DIR          where the save files live (~/.local/share/gravanta)\n"
        "  --endpoint URL          the account and leaderboard service\n"
        "  --frames N --screenshot FILE   run N frames, save a PNG of the window, exit\n"
        "  --gallery FILE          write a contact sheet of every sprite and font\n"
        "  --cue NAME              play one sound cue\n"
        "  --headless [--script FILE] [--network on|off] [--http scripted|live]\n"
        "                          run without a window, driven by a script\n";
}

bool parseSize(const std::string& s, int& w, int& h) {
    return std::sscanf(s.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0;
}

bool parseDate(const std::string& s, int& y, int& m, int& d) {
    return std::sscanf(s.c_str(), "%d-%d-%d", &y, &m, &d) == 3 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/gravanta";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/gravanta";
}

}  // namespace

int main(int argc, char** argv) {
    gv::DriverOptions drv;
    gv::sdl::Options desk;
    bool headless = false;
    std::string gallery, cue, dataDir, endpoint;
    if (const char* env = std::getenv("GRAVANTA_ENDPOINT")) endpoint = env;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "gravanta: " << a << " needs a value\n";
                usage(std::cerr);
                std::exit(2);
            }
            return argv[++i];
        };
        auto bad = [&](const std::string& v) {
            std::cerr << "gravanta: bad value for " << a << ": " << v << "\n";
            usage(std::cerr);
            std::exit(2);
        };
        try {
            if (a == "--headless") headless = true;
            else if (a == "--script") drv.script = value();
            else if (a == "--seed") drv.seed = std::stoul(value());
            else if (a == "--fps") {
                std::string v = value();
                double r = std::stod(v);
                if (r <= 0 || r > 1000) bad(v);
                drv.fps = desk.fps = r;
            } else if (a == "--room") drv.room = desk.firstRoom = value();
            else if (a == "--display") {
                std::string v = value();
                if (!parseSize(v, drv.displayW, drv.displayH)) bad(v);
                desk.display = v;
            } else if (a == "--platform") drv.platform = desk.platformCode = std::stoi(value());
            else if (a == "--date") {
                std::string v = value();
                if (!parseDate(v, drv.year, drv.month, drv.day)) bad(v);
                desk.date = gv::Date{drv.year, drv.month, drv.day};
                desk.dateSet = true;
            } else if (a == "--data-dir") dataDir = value();
            else if (a == "--network") {
                std::string v = value();
                if (v != "on" && v != "off") bad(v);
                drv.network = v == "on";
            } else if (a == "--http") {
                std::string v = value();
                if (v != "scripted" && v != "live") bad(v);
                drv.liveHttp = v == "live";
            } else if (a == "--endpoint") endpoint = value();
            else if (a == "--fullscreen") desk.fullscreen = true;
            else if (a == "--frames") desk.frames = std::stoi(value());
            else if (a == "--screenshot") desk.screenshot = value();
            else if (a == "--gallery") gallery = value();
            else if (a == "--cue") cue = value();
            else if (a == "--help" || a == "-h") {
                usage(std::cout);
                return 0;
            } else {
                std::cerr << "gravanta: unknown option " << a << "\n";
                usage(std::cerr);
                return 2;
            }
        } catch (const std::exception&) {
            bad(argv[i]);
        }
    }

    gv::assets().load(gv::defaultAssetDir());
    drv.endpoint = desk.endpoint = endpoint;
    if (headless) {
        drv.dataDir = dataDir;
        std::unique_ptr<gv::sdl::CurlHttp> live;
        if (drv.liveHttp) {
            live = std::make_unique<gv::sdl::CurlHttp>();
            drv.live = live.get();
        }
        return gv::runDriver(drv);
    }
    if (!gallery.empty()) return gv::sdl::writeGallery(gallery);
    if (!cue.empty()) return gv::sdl::playCue(cue);
    gv::setDataDir(dataDir.empty() ? defaultDataDir() : dataDir);
    return gv::sdl::runGame(desk);
}
