// The server's command line: listen address, database path and the limits.
// Handles no events; "--flag value" or "--flag=value" forms.
#include "options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace gv {
namespace {

// Turns argv into a ServerOptions record in one pass, starting from the defaults and letting each
// recognised flag overwrite its field, so the last of a repeated flag wins. The small parsers give
// nothing for malformed or out-of-range text, and the loop turns that into an error naming the
// flag. The first error ends the pass with nullopt, so a caller gets a full record or none. Help
// and version are only recorded here; acting on them is left to the caller.
constexpr int kMaxThreads = 1024;
constexpr int kMaxPort = 65535;

// The whole text must be one decimal number in lo..hi. from_chars takes no leading space or plus
// sign, reports empty or overflowing text through ec, and stops at the first foreign character,
// which the end check catches: "80x" stops at the x and is refused.
std::optional<int> parseInt(std::string_view text, int lo, int hi) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
    return value;
}

std::optional<double> parseRate(std::string_view text) {
    auto value = parseInt(text, 0, 1000000);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// "HOST:PORT" or "[V6]:PORT".
bool parseListen(std::string_view text, ServerOptions& out) {
    // The last colon splits the text, so the colons of an IPv6 address stay with the host:
    // "[::1]:8787" gives "[::1]" and 8787, and the brackets then come off to leave "::1".
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto port = parseInt(text.substr(colon + 1), 0, kMaxPort);
    // Both halves are checked before either is stored, so a refused address leaves the options as
    // they were.
    if (host.empty() || !port) return false;
    out.host = std::string(host);
    out.port = *port;
    return true;
}

}  // namespace

std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Only an absolute XDG_DATA_HOME counts. Unset, empty or relative, it gives way to HOME, and
    // without HOME to the current directory as "./.local/share".
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/gravanta-server/gravanta.db";
}

const char* usageText() {
    return "usage: gravanta-server [--listen HOST:PORT] [--db PATH] [--threads N]\n"
           "                       [--auth-burst N] [--auth-per-minute N] [--hash-parallel N] [--trust-proxy]\n"
           "  --listen HOST:PORT     address to serve on (default 127.0.0.1:8787; port 0 picks one)\n"
           "  --db PATH              SQLite database (default $XDG_DATA_HOME/gravanta-server/gravanta.db)\n"
           "  --threads N            HTTP worker threads, one per open connection (default 64)\n"
           "  --auth-burst N         login/register requests one address may send at once (default 10)\n"
           "  --auth-per-minute N    login/register requests one address earns per minute (default 30)\n"
           "  --hash-parallel N      password hashes computed at once, 64 MiB each (default 2)\n"
           "  --trust-proxy          take the client address from X-Real-IP when the peer is loopback\n"
           "  --version              print the version and exit\n";
}

std::optional<ServerOptions> parseOptions(int argc, char** argv, std::string& error) {
    ServerOptions options;
    options.dbPath = defaultDatabasePath();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // The first '=' splits, so "--db=/a=b" gives the path "/a=b".
        if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Call once per flag: the separate form takes the next argument by advancing i, which also
        // keeps the loop from reading that value as a flag.
        auto needValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        auto bad = [&]() {
            error = "bad or missing value for " + std::string(arg);
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--trust-proxy") {
            options.trustProxy = true;
        } else if (arg == "--listen") {
            if (!needValue() || !parseListen(value, options)) return bad();
        } else if (arg == "--db") {
            if (!needValue() || value.empty()) return bad();
            options.dbPath = std::string(value);
        } else if (arg == "--threads") {
            auto n = needValue() ? parseInt(value, 1, kMaxThreads) : std::nullopt;
            if (!n) return bad();
            options.threads = *n;
        } else if (arg == "--auth-burst") {
            auto n = needValue() ? parseRate(value) : std::nullopt;
            // A burst below 1 is refused, while the per-minute rate may be 0.
            if (!n || *n < 1) return bad();
            options.authBurst = *n;
        } else if (arg == "--auth-per-minute") {
            auto n = needValue() ? parseRate(value) : std::nullopt;
            if (!n) return bad();
            options.authPerMinute = *n;
        } else if (arg == "--hash-parallel") {
            auto n = needValue() ? parseInt(value, 1, 64) : std::nullopt;
            if (!n) return bad();
            options.parallelHashes = *n;
        } else {
            error = "unknown argument " + std::string(arg);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace gv
