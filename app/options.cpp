// app/options.cpp: reading the command line: each flag, its value checked, into the options.
#include "app/options.hpp"
#include "engine/world.hpp"
#include "gravanta_version.hpp"
#include "platform/headless/driver.hpp"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace gv::app {

namespace {

/// A whole number written as one, nothing else on it.
bool parseInt(const std::string& s, long long& out) {
    // strtoll skips leading white space by itself, so " 5" has to be refused here. The cast is
    // needed because isspace is undefined for negative char values.
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    // strtoll reports overflow through errno but does not clear it on success, so an old error
    // would otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    // The end pointer stops at the first character not taken, which refuses both "12x" and "abc";
    // for the latter it has not moved at all.
    return errno == 0 && *end == '\0';
}

/// A finite number, nothing else on it.
bool parseReal(const std::string& s, double& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan" and returns infinity on overflow, so the finite test keeps
    // all of these from the range checks of callers.
    return *end == '\0' && std::isfinite(out);
}

// The empty test matters because all_of is true of an empty range. Signs are refused too, so "+5"
// does not pass.
bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

/// The largest side a display may be given: what the window backend takes too, so a size the
/// flag accepts is never refused later with a different complaint.
constexpr int kMaxDisplaySide = 100000;

/// A seed: any 64-bit pattern, written as a whole number from the most negative signed one to
/// the largest unsigned one (so 18446744073709551615 and -1 are the same seed).
bool parseSeed(const std::string& s, std::uint64_t& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    // strtoull would take a minus sign itself and wrap the result, so even -18446744073709551615
    // would pass, as 1. Going through the signed parser stops at -9223372036854775808, and the
    // cast then maps -1 to 18446744073709551615.
    if (s.front() == '-') {
        long long n = 0;
        if (!parseInt(s, n)) return false;
        out = static_cast<std::uint64_t>(n);
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = n;
    return true;
}

/// WxH with two positive whole numbers, each at most kMaxDisplaySide.
bool parseSize(const std::string& s, int& w, int& h) {
    // The split is at the first "x", so "1080x1920x2" leaves "1920x2" as the height, which fails
    // the digit test.
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    const std::string a = s.substr(0, x), b = s.substr(x + 1);
    // Six digits at most keeps stoi from overflowing and throwing. 999999 gets past this line and
    // is refused by the side limit below; 100000 is the largest that passes both.
    if (!allDigits(a) || !allDigits(b) || a.size() > 6 || b.size() > 6) return false;
    w = std::stoi(a);
    h = std::stoi(b);
    return w > 0 && h > 0 && w <= kMaxDisplaySide && h <= kMaxDisplaySide;
}

/// YYYY-MM-DD naming a day that exists.
bool parseDate(const std::string& s, Date& out) {
    // The exact length makes the fixed offsets below valid and demands padding: 2014-5-23 is
    // refused, 2014-05-23 is taken.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    const std::string ys = s.substr(0, 4), ms = s.substr(5, 2), ds = s.substr(8, 2);
    if (!allDigits(ys) || !allDigits(ms) || !allDigits(ds)) return false;
    const int y = std::stoi(ys), m = std::stoi(ms), d = std::stoi(ds);
    // The month must be in range before it indexes kDays below.
    if (m < 1 || m > 12 || d < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // 2016-02-29 passes, as 28 + 1 is 29; 2014-02-29 does not. The century rule makes 2000 a leap
    // year and 1900 not.
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    out = Date{y, m, d};
    return true;
}

// The match is exact, case included, against the rooms of the game's definition.
bool roomExists(const std::string& name) {
    for (const auto& r : gameDef().rooms)
        if (r.name == name) return true;
    return false;
}

/// Thrown by a flag that cannot be taken; parseOptions turns it into status 2.
struct BadFlag {
    // The message without the program's name, which parseOptions puts in front when it prints it.
    std::string why;
};

}  // namespace

namespace {

/// What a flag's handler is given: the options to fill and the flag's value when it takes one.
struct FlagArgs {
    // The members are references into parseOptions's loop, good only while the handler runs; a
    // handler must copy what it keeps.
    Options& o;
    const std::string& flag;
    const std::string& value;
    // Kept outside Options because it is only one input to the mode, which parseOptions settles
    // after the last argument.
    bool& headless;
    std::ostream& help;

    BadFlag bad() const { return BadFlag{"bad value for " + flag + ": " + value}; }
    // Both bounds are included. The check is made in long long before the caller narrows the
    // result, so --frames 3000000000 is refused instead of wrapping in the cast to int.
    long long whole(long long lo, long long hi) const {
        long long n = 0;
        if (!parseInt(value, n) || n < lo || n > hi) throw bad();
        return n;
    }
    // True for the first word given, whichever order the usage shows: --http passes "live" first,
    // so "scripted" gives false.
    bool onOff(const char* on, const char* off) const {
        if (value != on && value != off) throw bad();
        return value == on;
    }
};

/// One flag: its name, the value it takes (empty: none), its lines in the usage (empty: the
/// usage shows it with another flag's lines, or not at all) and what it does. A handler that
/// returns a status ends the program with it at once (--help, --version); -1 goes on.
struct Flag {
    const char* name;
    // Besides being printed in the usage, this decides whether parseOptions consumes the next
    // argument.
    const char* value;
    // A leading line break puts the whole help under the left column; later ones start
    // continuation lines.
    const char* usage;
    // A plain function pointer, so a handler cannot capture; whatever it needs must come through
    // FlagArgs.
    int (*run)(const FlagArgs&);
    const char* shown = nullptr;  ///< the usage's left column when it is not "NAME VALUE"
};

// The table's order is the order of the usage. It is built once and then left unchanged, so
// findFlag may hand out pointers into it. Most handlers use the comma operator: the assignment is
// made first, then -1 is returned to go on.
const std::vector<Flag>& flags() {
    static const std::vector<Flag> kFlags = {
        {"--fullscreen", "", "play full screen at the display's size",
         [](const FlagArgs& a) { return a.o.fullscreen = true, -1; }},
        {"--verbose", "", "show the game's debug lines on the console (also\nGRAVANTA_VERBOSE=1)",
         [](const FlagArgs& a) { return a.o.verbose = true, -1; }},
        {"--room", "NAME", "first room after game start (roomLogo, the splash;\nroomArcade skips it)",
         [](const FlagArgs& a) {
             if (!roomExists(a.value)) throw a.bad();
             return a.o.room = a.value, -1;
         }},
        {"--fps", "R", "frames per second, 1 to 1000 (60)",
         [](const FlagArgs& a) {
             double r = 0;
             if (!parseReal(a.value, r) || r < World::kMinFps || r > World::kMaxFps) throw a.bad();
             return a.o.fps = r, -1;
         }},
        {"--seed", "N", "seed of every random draw (the window: a random one; headless: 1)",
         [](const FlagArgs& a) {
             std::uint64_t seed = 0;
             if (!parseSeed(a.value, seed)) throw a.bad();
             return a.o.seed = seed, -1;
         }},
        {"--display", "WxH", "the display size the screen fit reads",
         [](const FlagArgs& a) {
             int w = 0, h = 0;
             if (!parseSize(a.value, w, h)) throw a.bad();
             return a.o.display = std::pair{w, h}, -1;
         }},
        {"--platform", "CODE", "platform code the game reads (6 Linux, 0 Windows desktop, 4 Android, 7 Windows Phone)",
         [](const FlagArgs& a) { return a.o.platformCode = static_cast<int>(a.whole(INT_MIN, INT_MAX)), -1; }},
        {"--date", "YYYY-MM-DD", "the device's date",
         [](const FlagArgs& a) {
             Date d;
             if (!parseDate(a.value, d)) throw a.bad();
             return a.o.date = d, -1;
         }},
        {"--data-dir", "DIR",
         "where the save files live (~/.local/share/gravanta;\nheadless: a new temporary directory, removed at exit)",
         [](const FlagArgs& a) { return a.o.dataDir = a.value, -1; }},
        {"--endpoint", "URL", "the account and leaderboard service",
         [](const FlagArgs& a) { return a.o.endpoint = a.value, -1; }},
        {"--frames", "N", "run N frames, save a PNG of the window, exit",
         [](const FlagArgs& a) { return a.o.frames = static_cast<int>(a.whole(0, INT_MAX)), -1; },
         "--frames N --screenshot FILE"},
        {"--screenshot", "FILE", "", [](const FlagArgs& a) { return a.o.screenshot = a.value, -1; }},
        {"--record", "FILE",
         "write the run as a replay to FILE (without it, a game in the\nwindow is recorded to DATA-DIR/replays, the "
         "last 20 kept)",
         [](const FlagArgs& a) { return a.o.record = a.value, -1; }},
        {"--replay", "FILE",
         "play a replay back (with --headless: no screen, then print\nthe final frame and score as one JSON line)",
         [](const FlagArgs& a) { return a.o.replay = a.value, -1; }},
        {"--verify", "FILE",
         "\ncheck that a replay is a player's run of this build (at R,\nfrom the splash, no driver commands), play it headless and\n"
         "print one JSON line: the best it reported, the user name,\nthe frames and a digest of its input, or why it is refused\n"
         "(status 2); at most N frames (4 hours at R)",
         [](const FlagArgs& a) { return a.o.verify = a.value, -1; },
         "--verify FILE [--verify-frames N] [--known-identity ID]"},
        {"--verify-frames", "N", "", [](const FlagArgs& a) { return a.o.verifyFrames = static_cast<long>(a.whole(1, LONG_MAX)), -1; }},
        {"--known-identity", "ID", "",
         [](const FlagArgs& a) {
             // The same form that runIdentity prints; upper-case digits are refused.
             if (a.value.size() != 16 || a.value.find_first_not_of("0123456789abcdef") != std::string::npos) throw a.bad();
             return a.o.knownIdentity = a.value, -1;
         }},
        {"--gallery", "FILE", "write a contact sheet of every sprite and font",
         [](const FlagArgs& a) { return a.o.gallery = a.value, -1; }},
        {"--cue", "NAME", "play one sound cue", [](const FlagArgs& a) { return a.o.cue = a.value, -1; }},
        {"--version", "", "print the version and exit",
         [](const FlagArgs& a) {
             // Returning 0 ends parsing at this argument: a bad flag after --version goes unread,
             // while one before it has already given status 2.
             a.help << "gravanta " << kVersion << "\n";
             return 0;
         }},
        {"--build-identity", "", "print this build's identity (how it plays: a hash of a fixed\nscripted run) and exit",
         [](const FlagArgs& a) { return a.o.identity = true, -1; }},
        {"--headless", "",
         "\nrun without a window, driven by a script (FILE - is\nstandard input, the default; display 1080x1920, "
         "date 2014-05-23)",
         [](const FlagArgs& a) { return a.headless = true, -1; },
         "--headless [--script FILE] [--network on|off] [--http scripted|live]"},
        {"--script", "FILE", "", [](const FlagArgs& a) { return a.o.script = a.value, -1; }},
        {"--network", "on|off", "", [](const FlagArgs& a) { return a.o.network = a.onOff("on", "off"), -1; }},
        {"--http", "scripted|live", "", [](const FlagArgs& a) { return a.o.liveHttp = a.onOff("live", "scripted"), -1; }},
        {"--help", "", "",
         [](const FlagArgs& a) {
             // usage walks flags() again, which works because a handler runs only once the table
             // has been built.
             usage(a.help);
             return 0;
         }},
        {"-h", "", "",
         [](const FlagArgs& a) {
             usage(a.help);
             return 0;
         }},
    };
    return kFlags;
}

// Only whole names match, so "--fps=60" and shortened names are unknown options.
const Flag* findFlag(const std::string& name) {
    for (const Flag& f : flags())
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

void usage(std::ostream& out) {
    // The help column starts at 26; a line that begins with a break puts the help under it.
    constexpr size_t kColumn = 26;
    out << "Gravanta: fling cats at parachuting zombies.\n\nusage: gravanta [options] [FILE.gvr]\n"
           "  FILE.gvr                  play the replay FILE.gvr (as --replay FILE.gvr)\n";
    for (const Flag& f : flags()) {
        if (!*f.usage) continue;
        std::string left = "  " + (f.shown ? std::string(f.shown) : std::string(f.name) + (*f.value ? " " : "") + f.value);
        // "  --room NAME" is 13 characters and gets 13 spaces to reach column 26. A left part
        // longer than 23 gets three spaces instead, so its help starts further right.
        left += left.size() + 3 <= kColumn ? std::string(kColumn - left.size(), ' ') : std::string(3, ' ');
        std::string text = f.usage;
        if (text.front() == '\n') {
            // The padding just added is dropped again, so the line does not end in spaces before
            // the break.
            left.erase(left.find_last_not_of(' ') + 1);
            text.erase(0, 1);
            left += "\n" + std::string(kColumn, ' ');
        }
        out << left;
        for (size_t at = 0;;) {
            const size_t nl = text.find('\n', at);
            // On the last piece nl is npos; the count is then larger than what remains, and substr
            // cuts it to the rest of the text.
            out << text.substr(at, nl - at) << "\n";
            if (nl == std::string::npos) break;
            out << std::string(kColumn, ' ');
            at = nl + 1;
        }
    }
    out << "\nscript commands (--headless):\n";
    scriptUsage(out);
}

bool isReplayPath(const std::string& arg) {
    static constexpr std::string_view kSuffix = ".gvr";
    // The size test makes the substr below valid and refuses a bare ".gvr". A leading "-" leaves
    // the argument to the flag lookup.
    if (arg.empty() || arg[0] == '-' || arg.size() <= kSuffix.size()) return false;
    std::string tail = arg.substr(arg.size() - kSuffix.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == kSuffix;
}

// Handlers write into `o` as they go, so it may be partly filled when 2 is returned. Rules between
// flags wait until the loop ends, which makes them independent of the order of the arguments.
int parseOptions(int argc, const char* const* argv, Options& o, std::ostream& help, std::ostream& err) {
    bool headless = false;
    try {
        for (int i = 1; i < argc; ++i) {
            // Only arguments in flag position get here, since a flag's value is consumed below: in
            // "--record run.gvr" the file is not taken for a replay to play.
            const std::string a = argv[i];
            // A replay given alone, as a file manager opens one: played as --replay plays it.
            if (isReplayPath(a)) {
                if (!o.replay.empty()) throw BadFlag{"one replay at a time: " + o.replay + " and " + a};
                o.replay = a;
                o.replayAlone = true;
                continue;
            }
            const Flag* f = findFlag(a);
            if (!f) throw BadFlag{"unknown option " + a};
            std::string value;
            if (*f->value) {
                if (i + 1 >= argc) throw BadFlag{a + " needs a value"};
                // The next argument is taken whatever it looks like, which is what lets "--seed
                // -1" work.
                value = argv[++i];
            }
            const int status = f->run(FlagArgs{o, a, value, headless, help});
            if (status >= 0) return status;
        }
        if (!o.record.empty() && !o.replay.empty()) throw BadFlag{"--record and --replay do not go together"};
        // The local `headless` is tested because o.mode is not set until all checks have passed.
        if (!o.verify.empty() && (!o.record.empty() || !o.replay.empty() || headless))
            throw BadFlag{"--verify plays the replay on its own: not with --record, --replay or --headless"};
        // Opened only to see that it can be, so a wrong path fails here, before assets load.
        // Standard input is not tried, and without --headless the script is not looked at.
        if (headless && o.script != "-" && !std::ifstream(o.script))
            throw BadFlag{"bad value for --script: cannot read " + o.script};
        // a directory opens as a stream but reads as nothing: the run would do nothing and pass
        if (std::error_code ec; headless && o.script != "-" && std::filesystem::is_directory(o.script, ec))
            throw BadFlag{"bad value for --script: " + o.script + " is a directory"};
    } catch (const BadFlag& b) {
        err << "gravanta: " << b.why << "\n";
        usage(err);
        return 2;
    }
    // The first match wins, so --headless with --gallery runs headless and --build-identity beats
    // the rest. With none of them the mode keeps its default, Window.
    if (o.identity) o.mode = Options::Mode::Identity;
    else if (!o.verify.empty()) o.mode = Options::Mode::Verify;
    else if (headless) o.mode = Options::Mode::Headless;
    else if (!o.gallery.empty()) o.mode = Options::Mode::Gallery;
    else if (!o.cue.empty()) o.mode = Options::Mode::Cue;
    return -1;
}

}  // namespace gv::app
