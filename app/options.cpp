// app/options.cpp: reading the command line: each flag, its value checked, into the options.
#include "app/options.hpp"
#include "engine/world.hpp"
#include "gravanta_version.hpp"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>

namespace gv::app {

namespace {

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
bool parseDate(const std::string& s, Date& out) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const std::string ys = s.substr(0, 4), ms = s.substr(5, 2), ds = s.substr(8, 2);
    if (!allDigits(ys) || !allDigits(ms) || !allDigits(ds)) return false;
    const int y = std::stoi(ys), m = std::stoi(ms), d = std::stoi(ds);
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    out = Date{y, m, d};
    return true;
}

bool roomExists(const std::string& name) {
    for (const auto& r : gameDef().rooms)
        if (r.name == name) return true;
    return false;
}

/// Thrown by a flag that cannot be taken; parseOptions turns it into status 2.
struct BadFlag {
    std::string why;
};

}  // namespace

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
        "  --record FILE           write the run as a replay to FILE (without it, a game in the\n"
        "                          window is recorded to DATA-DIR/replays, the last 20 kept)\n"
        "  --replay FILE           play a replay back (with --headless: no screen, then print\n"
        "                          the final frame and score as one JSON line)\n"
        "  --gallery FILE          write a contact sheet of every sprite and font\n"
        "  --cue NAME              play one sound cue\n"
        "  --version               print the version and exit\n"
        "  --headless [--script FILE] [--network on|off] [--http scripted|live]\n"
        "                          run without a window, driven by a script (FILE - is\n"
        "                          standard input, the default; display 1080x1920, date 2014-05-23)\n";
}

int parseOptions(int argc, const char* const* argv, Options& o, std::ostream& help, std::ostream& err) {
    bool headless = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw BadFlag{a + " needs a value"};
                return argv[++i];
            };
            auto bad = [&](const std::string& v) { return BadFlag{"bad value for " + a + ": " + v}; };
            auto whole = [&](long long lo, long long hi) {
                const std::string v = value();
                long long n = 0;
                if (!parseInt(v, n) || n < lo || n > hi) throw bad(v);
                return n;
            };
            auto onOff = [&](const char* on, const char* off) {
                const std::string v = value();
                if (v != on && v != off) throw bad(v);
                return v == on;
            };
            if (a == "--headless") headless = true;
            else if (a == "--script") o.script = value();
            else if (a == "--seed") o.seed = static_cast<std::uint64_t>(whole(LLONG_MIN, LLONG_MAX));
            else if (a == "--fps") {
                const std::string v = value();
                double r = 0;
                if (!parseReal(v, r) || r <= 0 || r > kMaxFps) throw bad(v);
                o.fps = r;
            } else if (a == "--room") {
                const std::string v = value();
                if (!roomExists(v)) throw bad(v);
                o.room = v;
            } else if (a == "--display") {
                const std::string v = value();
                int w = 0, h = 0;
                if (!parseSize(v, w, h)) throw bad(v);
                o.display = {w, h};
            } else if (a == "--platform") o.platformCode = static_cast<int>(whole(INT_MIN, INT_MAX));
            else if (a == "--date") {
                const std::string v = value();
                Date d;
                if (!parseDate(v, d)) throw bad(v);
                o.date = d;
            } else if (a == "--data-dir") o.dataDir = value();
            else if (a == "--network") o.network = onOff("on", "off");
            else if (a == "--http") o.liveHttp = onOff("live", "scripted");
            else if (a == "--endpoint") o.endpoint = value();
            else if (a == "--record") o.record = value();
            else if (a == "--replay") o.replay = value();
            else if (a == "--fullscreen") o.fullscreen = true;
            else if (a == "--frames") o.frames = static_cast<int>(whole(0, INT_MAX));
            else if (a == "--screenshot") o.screenshot = value();
            else if (a == "--gallery") o.gallery = value();
            else if (a == "--cue") o.cue = value();
            else if (a == "--version") {
                help << "gravanta " << kVersion << "\n";
                return 0;
            } else if (a == "--help" || a == "-h") {
                usage(help);
                return 0;
            } else {
                throw BadFlag{"unknown option " + a};
            }
        }
        if (!o.record.empty() && !o.replay.empty()) throw BadFlag{"--record and --replay do not go together"};
        if (headless && o.script != "-" && !std::ifstream(o.script))
            throw BadFlag{"bad value for --script: cannot read " + o.script};
    } catch (const BadFlag& b) {
        err << "gravanta: " << b.why << "\n";
        usage(err);
        return 2;
    }
    if (headless) o.mode = Options::Mode::Headless;
    else if (!o.gallery.empty()) o.mode = Options::Mode::Gallery;
    else if (!o.cue.empty()) o.mode = Options::Mode::Cue;
    return -1;
}

}  // namespace gv::app
