// The server's command line: listen address, database path, limits and deadlines.
// Handles no events; "--flag value" or "--flag=value" forms.
#include "app/options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "core/validation.hpp"

namespace gv {
namespace {

constexpr int kMaxThreads = 1024;
constexpr int kMaxPort = 65535;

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
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    auto port = parseInt(text.substr(colon + 1), 0, kMaxPort);
    if (host.empty() || !port) return false;
    out.host = std::string(host);
    out.port = *port;
    return true;
}

}  // namespace

std::string defaultDatabasePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/gravanta-server/gravanta.db";
}

const char* usageText() {
    return "usage: gravanta-server [--listen HOST:PORT] [--db PATH] [options]\n"
           "  --listen HOST:PORT          address to serve on (default 127.0.0.1:8787; port 0 picks one)\n"
           "  --db PATH                   SQLite database (default $XDG_DATA_HOME/gravanta-server/gravanta.db)\n"
           "  --address-key-file PATH     key of the stored client-address hashes (default: address.key\n"
           "                              beside the database; made on first start, owner only)\n"
           "  --web-root DIR              serve the game's browser build (scripts/web's build-web/) at /play/\n"
           "  --threads N                 workers for writes and password hashes (default 64)\n"
           "  --io-threads N              event loops (default: one per core, at most 4)\n"
           "  --auth-burst N              login/register requests one address may send at once (default 10)\n"
           "  --auth-per-minute N         login/register requests one address earns per minute (default 30)\n"
           "  --guest-reports-burst N     guest score reports one address may send at once (default 10)\n"
           "  --guest-reports-per-second N  guest score reports one address earns per second (default 2)\n"
           "  --guest-new-per-hour N      new guest names one address may start per hour (default 30)\n"
           "  --guest-new-total-per-minute N  new guest names all addresses together may start per minute,\n"
           "                              shared fairly between address blocks (default 600)\n"
           "  --account-reports-burst N   account score reports one address may send at once (default 10)\n"
           "  --account-reports-per-second N  account score reports one address earns per second (default 2)\n"
           "  --login-failures-burst N    wrong passwords one account takes at once from addresses that never\n"
           "                              logged in to it (default 10)\n"
           "  --login-failures-per-hour N ... and earns back per hour (default 60)\n"
           "  --auth-queue N              login/register requests waiting for a password hash (default 256)\n"
"  --page-burst N              public page and /api requests one address may send at once (default 60)\n"
           "  --page-per-second N         public page and /api requests one address earns per second (default 10)\n"
           "  --guest-rebind-after S      seconds of silence after which a guest binds to a new address\n"
           "                              (default 86400)\n"
           "  --score-ceiling N           highest score accepted (default 99999999, eight digits)\n"
           "  --hash-parallel N           password hashes computed at once, 64 MiB each (default 2)\n"
           "  --trust-proxy LIST          take the client address from X-Real-IP when the peer is in LIST,\n"
           "                              comma-separated addresses or networks (127.0.0.1,::1/128)\n"
           "  --request-timeout-ms N      whole-request deadline, headers and body (default 5000)\n"
           "  --idle-timeout-ms N         wait for the next request on a kept-alive connection (default 5000)\n"
           "  --keepalive-requests N      requests per connection before it is closed (default 1000)\n"
           "  --max-connections-per-address N  open connections per client address (default 32;\n"
           "                              trusted proxies are not counted)\n"
           "  --max-connections N         open connections in all (default 20000)\n"
           "  --shutdown-timeout-ms N     after SIGTERM, time for requests under way (default 3000)\n"
           "  --store sqlite|cluster      embedded SQLite (default) or PostgreSQL + Redis shared by instances\n"
           "  --postgres CONNINFO         libpq connection string of the cluster store (password from\n"
           "                              PGPASSWORD or ~/.pgpass, never here)\n"
           "  --redis HOST:PORT           Redis of the cluster store (default 127.0.0.1:6379; password from\n"
           "                              GRAVANTA_REDIS_PASSWORD)\n"
           "  --redis-prefix TEXT         namespace of the Redis keys (default gv:)\n"
           "  --pg-connections N          PostgreSQL connections, one writer thread each (default 16)\n"
           "  --client-tag ADDRESS        print the tag the request log shows for ADDRESS (with the\n"
           "                              address key) and exit\n"
           "  --version                   print the version and exit\n";
}

std::optional<ServerOptions> parseOptions(int argc, char** argv, std::string& error) {
    ServerOptions options;
    options.dbPath = defaultDatabasePath();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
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
        auto intIn = [&](int lo, int hi, int& out) {
            auto n = needValue() ? parseInt(value, lo, hi) : std::nullopt;
            if (!n) return false;
            out = *n;
            return true;
        };
        auto rateIn = [&](double lo, double& out) {
            auto n = needValue() ? parseRate(value) : std::nullopt;
            if (!n || *n < lo) return false;
            out = *n;
            return true;
        };
        int n = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--client-tag") {
            if (!needValue() || !parseIpAddress(value)) return bad();
            options.clientTag = std::string(value);
        } else if (arg == "--trust-proxy") {
            auto list = needValue() ? parseIpNetworkList(value) : std::nullopt;
            if (!list) return bad();
            options.trustedProxies = std::move(*list);
        } else if (arg == "--store") {
            if (!needValue() || (value != "sqlite" && value != "cluster")) return bad();
            options.store = std::string(value);
        } else if (arg == "--postgres") {
            if (!needValue() || value.empty()) return bad();
            if (value.find("password") != std::string_view::npos) {
                error = "--postgres takes no password: set PGPASSWORD or use a password file";
                return std::nullopt;
            }
            options.postgres = std::string(value);
        } else if (arg == "--redis") {
            ServerOptions where;
            if (!needValue() || !parseListen(value, where)) return bad();
            options.redisHost = where.host;
            options.redisPort = where.port;
        } else if (arg == "--redis-prefix") {
            if (!needValue() || value.empty() || value.size() > 64) return bad();
            options.redisPrefix = std::string(value);
        } else if (arg == "--pg-connections") {
            if (!intIn(1, 256, options.pgConnections)) return bad();
        } else if (arg == "--listen") {
            if (!needValue() || !parseListen(value, options)) return bad();
        } else if (arg == "--web-root") {
            if (!needValue() || value.empty()) return bad();
            options.webRoot = std::string(value);
        } else if (arg == "--db") {
            if (!needValue() || value.empty()) return bad();
            options.dbPath = std::string(value);
        } else if (arg == "--address-key-file") {
            if (!needValue() || value.empty()) return bad();
            options.addressKeyPath = std::string(value);
        } else if (arg == "--threads") {
            if (!intIn(1, kMaxThreads, options.threads)) return bad();
        } else if (arg == "--io-threads") {
            if (!intIn(1, 64, options.ioThreads)) return bad();
        } else if (arg == "--auth-burst") {
            if (!rateIn(1, options.authBurst)) return bad();
        } else if (arg == "--auth-per-minute") {
            if (!rateIn(0, options.authPerMinute)) return bad();
        } else if (arg == "--guest-reports-burst") {
            if (!rateIn(1, options.guestReportsBurst)) return bad();
        } else if (arg == "--guest-reports-per-second") {
            if (!rateIn(0, options.guestReportsPerSecond)) return bad();
        } else if (arg == "--guest-new-per-hour") {
            if (!rateIn(1, options.guestNewPerHour)) return bad();
        } else if (arg == "--guest-new-total-per-minute") {
            if (!rateIn(1, options.guestNewTotalPerMinute)) return bad();
        } else if (arg == "--account-reports-burst") {
            if (!rateIn(1, options.accountReportsBurst)) return bad();
        } else if (arg == "--account-reports-per-second") {
            if (!rateIn(0, options.accountReportsPerSecond)) return bad();
        } else if (arg == "--login-failures-burst") {
            if (!rateIn(1, options.loginFailuresBurst)) return bad();
        } else if (arg == "--login-failures-per-hour") {
            if (!rateIn(0, options.loginFailuresPerHour)) return bad();
        } else if (arg == "--auth-queue") {
            if (!intIn(1, 1000000, options.authQueue)) return bad();
        } else if (arg == "--page-burst") {
            if (!rateIn(1, options.pageBurst)) return bad();
        } else if (arg == "--page-per-second") {
            if (!rateIn(0, options.pagePerSecond)) return bad();
        } else if (arg == "--guest-rebind-after") {
            if (!intIn(1, 365 * 86400, n)) return bad();
            options.guestRebindSeconds = n;
        } else if (arg == "--score-ceiling") {
            auto ceiling = needValue() ? parseScore(value) : std::nullopt;
            if (!ceiling) return bad();
            options.scoreCeiling = *ceiling;
        } else if (arg == "--hash-parallel") {
            if (!intIn(1, 64, options.parallelHashes)) return bad();
        } else if (arg == "--request-timeout-ms") {
            if (!intIn(10, 600000, options.requestTimeoutMs)) return bad();
        } else if (arg == "--idle-timeout-ms") {
            if (!intIn(10, 3600000, options.idleTimeoutMs)) return bad();
        } else if (arg == "--keepalive-requests") {
            if (!intIn(1, 100000000, options.keepAliveRequests)) return bad();
        } else if (arg == "--max-connections-per-address") {
            if (!intIn(1, 1000000, options.maxConnectionsPerAddress)) return bad();
        } else if (arg == "--max-connections") {
            if (!intIn(1, 1000000, options.maxConnections)) return bad();
        } else if (arg == "--shutdown-timeout-ms") {
            if (!intIn(0, 600000, options.shutdownTimeoutMs)) return bad();
        } else {
            error = "unknown argument " + std::string(arg);
            return std::nullopt;
        }
    }
    if (options.store == "cluster" && options.postgres.empty()) {
        error = "--store cluster needs --postgres";
        return std::nullopt;
    }
    if (options.store == "cluster" && options.addressKeyPath.empty()) {
        error = "--store cluster needs --address-key-file: every instance must hash with the same key";
        return std::nullopt;
    }
    if (options.addressKeyPath.empty()) {
        std::string::size_type slash = options.dbPath.rfind('/');
        options.addressKeyPath =
            (slash == std::string::npos ? std::string() : options.dbPath.substr(0, slash + 1)) + "address.key";
    }
    return options;
}

}  // namespace gv
