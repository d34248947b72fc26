// app/main.cpp: the command line. Picks the headless driver or the desktop
// window, loads the assets, and runs the game.
#include "engine/assets.hpp"
#include "gravanta_version.hpp"
#include "engine/kvfile.hpp"
#include "platform/headless/driver.hpp"
#include "platform/sdl/curl_http.hpp"
#include "platform/sdl/desktop.hpp"
#include "engine/world.hpp"
#include "online/zul_requests.hpp"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr double kMaxFps = 1000;  ///< the highest frame rate --fps takes

void usage(std::ostream& out) {
    out <<
        "Gravanta: fling cats at parachuting zombies.\n"
        "\n"
        "usage: gravanta [options]\n"
        "  --fullscreen            play full screen at the display's size\n"
        "  --room NAME             first room after game start (roomLogo, the splash;\n"
        "                          roomArcade skips it)\n"
        "  --fps R                 frames per second (60)\n"
        "  --seed N                seed of every random draw (1)\n"
        "  --display WxH           the display size the screen fit reads\n"
        "  --platform CODE         platform code the game reads (6 Linux, 0 Windows desktop, 4 Android, 7 Windows Phone)\n"
        "  --date YYYY-MM-DD       the device's date\n"
        "  --data-dir DIR          where the save files live (~/.local/share/gravanta;\n"
        "                          headless: a new temporary directory, removed at exit)\n"
        "  --endpoint URL          the account and leaderboard service\n"
        "  --frames N --screenshot FILE   run N frames, save a PNG of the window, exit\n"
        "  --gallery FILE          write a contact sheet of every sprite and font\n"
        "  --cue NAME              play one sound cue\n"
        "  --version               print the version and exit\n"
        "  --headless [--script FILE] [--network on|off] [--http scripted|live]\n"
        "                          run without a window, driven by a script (FILE - is\n"
        "                          standard input, the default; display 1080x1920, date 2014-05-23)\n";
}

/// A whole number written as one, nothing else on it.
bool parseInt(const std::string& s, long long& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

/// A finite number, nothing else on it.
bool parseReal(const std::string& s, double& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

/// WxH with two positive whole numbers.
bool parseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    const std::string a = s.substr(0, x), b = s.substr(x + 1);
    if (!allDigits(a) || !allDigits(b) || a.size() > 6 || b.size() > 6) return false;
    w = std::stoi(a);
    h = std::stoi(b);
    return w > 0 && h > 0;
}

/// YYYY-MM-DD naming a day that exists.
bool parseDate(const std::string& s, int& y, int& m, int& d) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const std::string ys = s.substr(0, 4), ms = s.substr(5, 2), ds = s.substr(8, 2);
    if (!allDigits(ys) || !allDigits(ms) || !allDigits(ds)) return false;
    y = std::stoi(ys);
    m = std::stoi(ms);
    d = std::stoi(ds);
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool roomExists(const std::string& name) {
    for (const auto& r : gv::gameDef().rooms)
        if (r.name == name) return true;
    return false;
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
        auto whole = [&](long long lo, long long hi) {
            std::string v = value();
            long long n = 0;
            if (!parseInt(v, n) || n < lo || n > hi) bad(v);
            return n;
        };
        if (a == "--headless") headless = true;
        else if (a == "--script") drv.script = value();
        else if (a == "--seed") {
            drv.seed = static_cast<unsigned long>(whole(LLONG_MIN, LLONG_MAX));
            desk.seed = drv.seed;
            desk.seedSet = true;
        }
        else if (a == "--fps") {
            std::string v = value();
            double r = 0;
            if (!parseReal(v, r) || r <= 0 || r > kMaxFps) bad(v);
            drv.fps = desk.fps = r;
        } else if (a == "--room") {
            std::string v = value();
            if (!roomExists(v)) bad(v);
            drv.room = desk.firstRoom = v;
        } else if (a == "--display") {
            std::string v = value();
            if (!parseSize(v, drv.displayW, drv.displayH)) bad(v);
            desk.display = v;
        } else if (a == "--platform") drv.platform = desk.platformCode = static_cast<int>(whole(INT_MIN, INT_MAX));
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
        else if (a == "--frames") desk.frames = static_cast<int>(whole(0, INT_MAX));
        else if (a == "--screenshot") desk.screenshot = value();
        else if (a == "--gallery") gallery = value();
        else if (a == "--cue") cue = value();
        else if (a == "--version") {
            std::cout << "gravanta " << gv::kVersion << "\n";
            return 0;
        } else if (a == "--help" || a == "-h") {
            usage(std::cout);
            return 0;
        } else {
            std::cerr << "gravanta: unknown option " << a << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (headless && drv.script != "-" && !std::ifstream(drv.script)) {
        std::cerr << "gravanta: bad value for --script: cannot read " << drv.script << "\n";
        usage(std::cerr);
        return 2;
    }

    gv::assets().load(gv::defaultAssetDir());
    if (endpoint.empty()) endpoint = gv::kDefaultEndpoint;
    drv.endpoint = desk.endpoint = endpoint;
    gv::zulSetEndpoint(endpoint);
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
