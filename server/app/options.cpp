// The server's command line: listen address, database path, limits and deadlines.
// Handles no events; "--flag value" or "--flag=value" forms.
#include "app/options.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <vector>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "core/validation.hpp"

namespace gv {
namespace {

// Shortest proxy secret taken: 32 characters, as many as a 128-bit secret in hex.
constexpr std::size_t kMinProxySecret = 32;

constexpr int kMaxThreads = 1024;
constexpr int kMaxPort = 65535;

// The whole text must be the number. from_chars takes no leading blank or plus sign and stops at
// the first character that is no digit, so "80x" fails the end check, an empty text and an
// overflow fail through ec. Both bounds are inclusive.
std::optional<int> parseInt(std::string_view text, int lo, int hi) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < lo || value > hi) return std::nullopt;
    return value;
}

// Rates are typed as whole numbers although the fields are doubles: "0.5" is refused because
// parseInt stops at the point.
std::optional<double> parseRate(std::string_view text) {
    auto value = parseInt(text, 0, 1000000);
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// "HOST:PORT" or "[V6]:PORT".
bool parseListen(std::string_view text, ServerOptions& out) {
    // The last colon splits host from port, because an IPv6 address has colons of its own:
    // "[::1]:8787" gives "[::1]" and "8787".
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    // The brackets only delimit the address in the argument, so the host is stored without them.
    // The size test comes first because front() and back() need a non-empty view.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto port = parseInt(text.substr(colon + 1), 0, kMaxPort);
    // Tested after the brackets are gone, so "[]:80" counts as an empty host. `out` is written
    // only once both parts hold, so a refused text leaves it as it was.
    if (host.empty() || !port) return false;
    out.host = std::string(host);
    out.port = *port;
    return true;
}

/// What a flag does with its value (empty for a flag that takes none): false when the value
/// cannot be taken, with why in `error` when it is more than "bad or missing value".
using FlagHandler = std::function<bool(std::string_view value, ServerOptions& options, std::string& error)>;

/// One flag: its name, the value it takes (empty: none), its help (lines after the first are
/// shown under it; empty: not in the usage) and what it does.
struct Flag {
    const char* name;
    // Besides being shown in the usage, an empty string here tells parseOptions not to consume the
    // next argument.
    const char* value;
    const char* help;
    // A std::function, so that one table can hold both the capturing handlers built by whole(),
    // rate() and text() and the lambdas written in place.
    FlagHandler run;
};

// Builds the handler of a plain int setting from its inclusive range and a pointer to its member.
// The lambda captures by copy because it outlives this call, and a refused value leaves the
// field's default in place.
FlagHandler whole(int lo, int hi, int ServerOptions::*field) {
    return [=](std::string_view v, ServerOptions& o, std::string&) {
        auto n = parseInt(v, lo, hi);
        if (n) o.*field = *n;
        return n.has_value();
    };
}

// parseRate already accepts 0, so the stricter minimum is applied here: with lo = 1 a "0" is
// refused, while with lo = 0 it is taken and means that nothing is earned back.
FlagHandler rate(double lo, double ServerOptions::*field) {
    return [=](std::string_view v, ServerOptions& o, std::string&) {
        auto n = parseRate(v);
        if (!n || *n < lo) return false;
        o.*field = *n;
        return true;
    };
}

/// A path or a name: any text but the empty one.
FlagHandler text(std::string ServerOptions::*field) {
    return [=](std::string_view v, ServerOptions& o, std::string&) {
        if (v.empty()) return false;
        o.*field = std::string(v);
        return true;
    };
}

// The one table behind both parsing and the usage text, so a new flag needs only an entry here,
// and the entries' order is the order of the help. It is built on the first call and stays
// unchanged, which keeps the Flag pointers taken by parseOptions valid. Names must be unique, or
// the later entry wins.
const std::vector<Flag>& flags() {
    static const std::vector<Flag> kFlags = {
        {"--listen", "HOST:PORT", "address to serve on (default 127.0.0.1:8787; port 0 picks one)",
         [](std::string_view v, ServerOptions& o, std::string&) { return parseListen(v, o); }},
        {"--db", "PATH", "SQLite database (default $XDG_DATA_HOME/gravanta-server/gravanta.db)",
         text(&ServerOptions::dbPath)},
        {"--address-key-file", "PATH", "key of the stored client-address hashes (default: address.key\nbeside the database; made on first start, owner only)",
         text(&ServerOptions::addressKeyPath)},
        {"--web-root", "DIR", "serve the game's browser build (scripts/web's build-web/) at /play/",
         text(&ServerOptions::webRoot)},
        {"--threads", "N", "workers for writes and password hashes (default 64)",
         whole(1, kMaxThreads, &ServerOptions::threads)},
        {"--io-threads", "N", "event loops (default: one per core, at most 4)",
         whole(1, 64, &ServerOptions::ioThreads)},
        {"--auth-burst", "N", "login/register requests one address may send at once (default 10)",
         rate(1, &ServerOptions::authBurst)},
        {"--auth-per-minute", "N", "login/register requests one address earns per minute (default 30)",
         rate(0, &ServerOptions::authPerMinute)},
        {"--guest-reports-burst", "N", "guest score reports one address may send at once (default 10)",
         rate(1, &ServerOptions::guestReportsBurst)},
        {"--guest-reports-per-second", "N", "guest score reports one address earns per second (default 2)",
         rate(0, &ServerOptions::guestReportsPerSecond)},
        {"--guest-new-per-hour", "N", "new guest names one address may start per hour (default 30)",
         rate(1, &ServerOptions::guestNewPerHour)},
        {"--guest-new-total-per-minute", "N", "new guest names all addresses together may start per minute,\nshared fairly between address blocks (default 600)",
         rate(1, &ServerOptions::guestNewTotalPerMinute)},
        {"--account-reports-burst", "N", "account score reports one address may send at once (default 10)",
         rate(1, &ServerOptions::accountReportsBurst)},
        {"--account-reports-per-second", "N", "account score reports one address earns per second (default 2)",
         rate(0, &ServerOptions::accountReportsPerSecond)},
        {"--login-failures-burst", "N", "wrong passwords one account takes at once from addresses that never\nlogged in to it (default 10)",
         rate(1, &ServerOptions::loginFailuresBurst)},
        {"--login-failures-per-hour", "N", "... and earns back per hour (default 60)",
         rate(0, &ServerOptions::loginFailuresPerHour)},
        {"--auth-queue", "N", "login/register requests waiting for a password hash (default 256)",
         whole(1, 1000000, &ServerOptions::authQueue)},
        {"--page-burst", "N", "public page and /api requests one address may send at once (default 60)",
         rate(1, &ServerOptions::pageBurst)},
        {"--page-per-second", "N", "public page and /api requests one address earns per second (default 10)",
         rate(0, &ServerOptions::pagePerSecond)},
        {"--guest-rebind-after", "S", "seconds of silence after which a guest binds to a new address\n(default 86400)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             // Written out because the field is 64-bit and whole() takes only int members. The
             // upper bound is one year, 31,536,000 seconds, which still fits an int.
             auto n = parseInt(v, 1, 365 * 86400);
             if (n) o.guestRebindSeconds = *n;
             return n.has_value();
         }},
        {"--score-ceiling", "N", "highest score accepted (default 99999999, eight digits)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             auto ceiling = parseScore(v);
             if (ceiling) o.scoreCeiling = *ceiling;
             return ceiling.has_value();
         }},
        {"--hash-parallel", "N", "password hashes computed at once, 64 MiB each (default 2)",
         whole(1, 64, &ServerOptions::parallelHashes)},
        {"--trust-proxy", "LIST", "take the client address from X-Real-IP when the peer is in LIST,\ncomma-separated addresses or networks (127.0.0.1,::1/128)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             auto list = parseIpNetworkList(v);
             // Replaces the whole list: when the flag is repeated, the last list counts alone,
             // unlike --verify-game, which adds up.
             if (list) o.trustedProxies = std::move(*list);
             return list.has_value();
         }},
        {"--trust-proxy-secret-file", "PATH", "believe a trusted proxy's X-Real-IP only when it also sends\nthis file's secret in X-Gravanta-Proxy (at least 32 characters)",
         [](std::string_view v, ServerOptions& o, std::string& error) {
             // The braces matter: with parentheses this line would declare a function instead of
             // opening the file. The file is read once, while the arguments are parsed.
             std::ifstream in{std::string(v)};
             std::string secret;
             // Only the first line counts. getline drops the newline, and the loop below takes off
             // a carriage return or blanks left at the end by an editor.
             std::getline(in, secret);
             while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
             // What nginx can send as a header value: printable, no blanks at either end.
             bool printable = std::all_of(secret.begin(), secret.end(), [](char c) { return c > ' ' && c < 127; });
             // A file that cannot be opened and one with no bytes both end here, since getline
             // then fails with nothing read. A last line without a newline is no failure, and a
             // blank first line goes on to the length check.
             if (!in && secret.empty()) {
                 error = "cannot read the proxy secret file " + std::string(v);
                 return false;
             }
             // The length is counted after trimming, so 31 characters and a trailing blank are
             // still too short. The message names the file and never shows its contents.
             if (secret.size() < kMinProxySecret || !printable) {
                 error = "the proxy secret in " + std::string(v) + " must be at least 32 printable characters without blanks";
                 return false;
             }
             o.proxySecret = std::move(secret);
             return true;
         }},
        {"--request-timeout-ms", "N", "whole-request deadline, headers and body (default 5000)",
         whole(10, 600000, &ServerOptions::requestTimeoutMs)},
        {"--idle-timeout-ms", "N", "wait for the next request on a kept-alive connection (default 5000)",
         whole(10, 3600000, &ServerOptions::idleTimeoutMs)},
        {"--keepalive-requests", "N", "requests per connection before it is closed (default 1000)",
         whole(1, 100000000, &ServerOptions::keepAliveRequests)},
        {"--max-connections-per-address", "N", "open connections per client address (default 32;\ntrusted proxies are not counted)",
         whole(1, 1000000, &ServerOptions::maxConnectionsPerAddress)},
        {"--max-connections", "N", "open connections in all (default 20000)",
         whole(1, 1000000, &ServerOptions::maxConnections)},
        {"--shutdown-timeout-ms", "N", "after SIGTERM, time for requests under way (default 3000)",
         whole(0, 600000, &ServerOptions::shutdownTimeoutMs)},
        {"--store", "sqlite|cluster", "embedded SQLite (default) or PostgreSQL + Redis shared by instances",
         [](std::string_view v, ServerOptions& o, std::string&) {
             // Exact names only, because parseOptions later compares the stored text with
             // "cluster" to decide which other flags are required.
             if (v != "sqlite" && v != "cluster") return false;
             o.store = std::string(v);
             return true;
         }},
        {"--postgres", "CONNINFO", "libpq connection string of the cluster store (password from\nPGPASSWORD or ~/.pgpass, never here)",
         [](std::string_view v, ServerOptions& o, std::string& error) {
             if (v.empty()) return false;
             if (v.find("password") != std::string_view::npos) {
                 // Filling `error` replaces the general "bad or missing value", which would not
                 // tell the operator where the password belongs.
                 error = "--postgres takes no password: set PGPASSWORD or use a password file";
                 return false;
             }
             o.postgres = std::string(v);
             return true;
         }},
        {"--redis", "HOST:PORT", "Redis of the cluster store (default 127.0.0.1:6379; password from\nGRAVANTA_REDIS_PASSWORD)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             // parseListen writes to host and port, which in `o` are the server's own listen
             // address. A scratch record takes them, and only the Redis fields are copied over.
             ServerOptions where;
             if (!parseListen(v, where)) return false;
             o.redisHost = where.host;
             o.redisPort = where.port;
             return true;
         }},
        {"--redis-prefix", "TEXT", "namespace of the Redis keys (default gv:)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             if (v.empty() || v.size() > 64) return false;
             o.redisPrefix = std::string(v);
             return true;
         }},
        {"--pg-connections", "N", "PostgreSQL connections, one writer thread each (default 16)",
         whole(1, 256, &ServerOptions::pgConnections)},
        {"--verifiers", "N", "replays played back at once to verify bests (default: one per two\ncores; 0: none, uploads stay queued)",
         whole(0, 256, &ServerOptions::verifiers)},
        {"--ranked", "any|verified", "what the board, ranks, page and API count: every claimed best\n(default any) or only verified ones",
         [](std::string_view v, ServerOptions& o, std::string&) {
             if (v != "any" && v != "verified") return false;
             // main reads this twice: to choose the ranks the public pages show, and in the replay
             // policy given to the service.
             o.rankedVerified = v == "verified";
             return true;
         }},
        {"--verify-lease", "S", "seconds after which a replay taken by a verifier that never answered\n(its instance died) is taken again (default 300)",
         whole(1, 86400, &ServerOptions::verifyLeaseSeconds)},
        {"--client-tag", "ADDRESS", "print the tag the request log shows for ADDRESS (with the\naddress key) and exit",
         [](std::string_view v, ServerOptions& o, std::string&) {
             // Parsed only to refuse a bad address before any work is done. The text itself is
             // kept, because answerAtOnce derives the tag from it and takes an empty clientTag to
             // mean that the flag was not given.
             if (!parseIpAddress(v)) return false;
             o.clientTag = std::string(v);
             return true;
         }},
        {"--verify-game", "PATH", "also play replays with this game program, for the build it plays\n"
         "(repeatable: the recent builds the packages ship); the gravanta\nnext to the server is always one",
         [](std::string_view v, ServerOptions& o, std::string&) {
             if (v.empty()) return false;
             // Appends, so each repetition adds one more program. Whether the path exists is not
             // looked at here.
             o.verify.games.emplace_back(v);
             return true;
         }},
        {"--verify-fps", "R", "the frame rate a player's run is played at: a replay at another\nis rejected (default 60)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             // The verifier's settings sit in the nested `verify` record, which a pointer to a
             // member of ServerOptions cannot reach, so these flags spell out what whole() does.
             auto n = parseInt(v, 1, 1000);
             if (n) o.verify.fps = *n;
             return n.has_value();
         }},
        {"--verify-cpu-seconds", "N", "CPU time one replay's check may take (default 60)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             auto n = parseInt(v, 1, 3600);
             if (n) o.verify.cpuSeconds = *n;
             return n.has_value();
         }},
        {"--verify-wall-seconds", "N", "wall-clock time after which a check is killed (default 120)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             auto n = parseInt(v, 1, 7200);
             if (n) o.verify.wallSeconds = *n;
             return n.has_value();
         }},
        {"--verify-memory-mib", "N", "address space of a verifying game, MiB (default 1536)",
         [](std::string_view v, ServerOptions& o, std::string&) {
             auto n = parseInt(v, 256, 65536);
             // MiB to bytes. The widening must come before the shift: 65536 << 20 is
             // 68,719,476,736, and already 2048 << 20 would not fit a 32-bit int.
             if (n) o.verify.memoryBytes = static_cast<std::uint64_t>(*n) << 20;
             return n.has_value();
         }},
        {"--version", "", "print the version and exit",
         [](std::string_view, ServerOptions& o, std::string&) { return o.version = true; }},
        {"--help", "", "", [](std::string_view, ServerOptions& o, std::string&) { return o.help = true; }},
        {"-h", "", "", [](std::string_view, ServerOptions& o, std::string&) { return o.help = true; }},
    };
    return kFlags;
}

/// The usage: each flag's help starts at column 30, or two spaces after a longer name.
std::string makeUsage() {
    constexpr std::size_t kColumn = 30;
    std::string out = "usage: gravanta-server [--listen HOST:PORT] [--db PATH] [options]\n";
    for (const Flag& f : flags()) {
        // Keeps --help and -h out of the list, as their help is empty.
        if (!*f.help) continue;
        std::string left = std::string("  ") + f.name + (*f.value ? " " : "") + f.value;
        // "  --db PATH" is 11 characters and gets 19 blanks to reach column 30. "
        // --guest-new-total-per-minute N" is 32, past the column already, so its help starts after
        // two blanks, at 34.
        left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ') : std::string(2, ' ');
        out += left;
        // Prints the help line by line. Without a further newline substr(0, npos) yields the rest,
        // so the last line is written before the loop breaks. Later lines are indented to the
        // column even under a long name.
        for (std::string_view help = f.help;;) {
            const std::size_t nl = help.find('\n');
            out += std::string(help.substr(0, nl)) + "\n";
            if (nl == std::string_view::npos) break;
            out += std::string(kColumn, ' ');
            help = help.substr(nl + 1);
        }
    }
    return out;
}

}  // namespace

std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // The XDG rules count only absolute paths as valid, so a relative value is ignored like an
    // unset one. An empty value fails the same test.
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty the path becomes relative to the working directory:
        // "./.local/share".
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    // Only names the file. The folders on the way are made later, by makeStateFolders.
    return base + "/gravanta-server/gravanta.db";
}

const char* usageText() {
    // Static because the caller gets a bare pointer into this string, which must outlive the call.
    static const std::string usage = makeUsage();
    return usage.c_str();
}

// Goes through the arguments from left to right, so a repeated single-valued flag keeps its last
// value. Rules that join several flags are checked after the loop, which makes their order on the
// command line irrelevant. `error` must come in empty: text already in it would hide the general
// message for a bad value.
std::optional<ServerOptions> parseOptions(int argc, char** argv, std::string& error) {
    ServerOptions options;
    // Set before the loop so that --db can override it.
    options.dbPath = defaultDatabasePath();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        // Cuts at the first '=' only, so a value may contain more of them: "--postgres=host=db
        // user=gv" gives "host=db user=gv". In the two-argument form the value never passes here,
        // as it is consumed together with its flag.
        if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const Flag* flag = nullptr;
        for (const Flag& f : flags())
            if (arg == f.name) flag = &f;
        if (!flag) {
            error = "unknown argument " + std::string(arg);
            return std::nullopt;
        }
        // hasValue, not an empty value, decides whether to look further: "--db=" keeps its empty
        // value and is refused by the handler, instead of swallowing the next argument.
        if (*flag->value && !hasValue) {
            if (i + 1 >= argc) {
                error = "bad or missing value for " + std::string(arg);
                return std::nullopt;
            }
            // Advancing i keeps the loop from reading the value as a flag. It is taken whatever it
            // looks like, even with leading dashes.
            value = argv[++i];
        }
        if (!flag->run(*flag->value ? value : std::string_view(), options, error)) {
            // A handler's own reason is kept; the general text only fills the gap.
            if (error.empty()) error = "bad or missing value for " + std::string(arg);
            return std::nullopt;
        }
    }
    if (options.store == "cluster" && options.postgres.empty()) {
        error = "--store cluster needs --postgres";
        return std::nullopt;
    }
    // Must come before the default below fills the path in, or a missing flag would go unnoticed
    // and each instance could end up with a key of its own.
    if (options.store == "cluster" && options.addressKeyPath.empty()) {
        error = "--store cluster needs --address-key-file: every instance must hash with the same key";
        return std::nullopt;
    }
    // Done last so that the key follows the final --db: "/srv/gv/gravanta.db" gives
    // "/srv/gv/address.key". The slash is kept by slash + 1, and a bare "gravanta.db" puts the key
    // in the working directory.
    if (options.addressKeyPath.empty()) {
        std::string::size_type slash = options.dbPath.rfind('/');
        options.addressKeyPath =
            (slash == std::string::npos ? std::string() : options.dbPath.substr(0, slash + 1)) + "address.key";
    }
    return options;
}

}  // namespace gv
