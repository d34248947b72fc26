// The server's command line: listen address, database path, limits and deadlines.
// Handles no events; parses argv into a settings record with defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/address.hpp"
#include "verify/verifier.hpp"

namespace gv {

/// Settings of one server run.
struct ServerOptions {
    std::string host = "127.0.0.1";  ///< address to listen on
    int port = 8787;                 ///< TCP port; 0 picks a free one (printed at start)
    std::string dbPath;              ///< SQLite file; default under the user's data directory
    std::string webRoot;             ///< the game's browser build (scripts/web), served at /play/; empty: none
    std::string addressKeyPath;      ///< key of the address hashes; default beside the database
    int threads = 64;                ///< workers for requests that wait on storage or a password hash
    int ioThreads = 0;               ///< event loops; 0: one per core, at most 4
    double authBurst = 10;           ///< login/register requests an address may send at once
    double authPerMinute = 30;       ///< login/register requests an address earns per minute
    double guestReportsBurst = 10;   ///< guest score reports an address may send at once
    double guestReportsPerSecond = 2;  ///< guest score reports an address earns per second
    double guestNewPerHour = 30;     ///< new guest names an address may start per hour (also the burst)
    double guestNewTotalPerMinute = 600;  ///< new guest names all addresses together may start per minute
    double accountReportsBurst = 10;      ///< account score reports an address may send at once
    double accountReportsPerSecond = 2;   ///< account score reports an address earns per second
    double loginFailuresBurst = 10;       ///< wrong passwords one account takes at once from unknown addresses
    double loginFailuresPerHour = 60;     ///< ... and earns back per hour
    int authQueue = 256;                  ///< login/register requests waiting for a password hash, in all
    double pageBurst = 60;           ///< public page and its JSON: requests an address may send at once
    double pagePerSecond = 10;       ///< ... and earns back per second
    std::int64_t guestRebindSeconds = 86400;  ///< silence after which a guest binds to a new address
    std::int64_t scoreCeiling = 99'999'999;   ///< highest score accepted: the game shows eight digits
    int parallelHashes = 2;          ///< argon2id computations at once (64 MiB each)
    std::vector<IpNetwork> trustedProxies;  ///< peers whose X-Real-IP names the client
    std::string proxySecret;  ///< read from --trust-proxy-secret-file: what a trusted proxy sends with X-Real-IP
    int requestTimeoutMs = 5000;     ///< a whole request (headers and body) must arrive within this
    int idleTimeoutMs = 5000;        ///< a kept-alive connection may wait this long for its next request
    int keepAliveRequests = 1000;    ///< requests served on one connection before it is closed
    int maxConnectionsPerAddress = 32;  ///< open connections one client address may hold
    int maxConnections = 20000;      ///< open connections in all
    int shutdownTimeoutMs = 3000;    ///< after SIGTERM, requests under way get this long to finish
    std::string store = "sqlite";    ///< "sqlite" (embedded, one instance) or "cluster" (PostgreSQL + Redis)
    std::string postgres;            ///< libpq connection string of the cluster store
    std::string redisHost = "127.0.0.1";  ///< Redis of the cluster store
    int redisPort = 6379;
    std::string redisPrefix = "gv:";  ///< namespace of this service's Redis keys
    int pgConnections = 16;          ///< PostgreSQL connections (each a writer thread)
    verify::Settings verify;         ///< how reported bests are checked by playing their replays
    int verifiers = -1;              ///< replays verified at once; -1: one per two cores; 0: none
    bool rankedVerified = false;     ///< --ranked verified: only verified bests are ranked
    int verifyLeaseSeconds = 300;    ///< a taken replay with no outcome after this is taken again
    bool help = false;
    bool version = false;            ///< --version: print the version and exit
    std::string clientTag;           ///< --client-tag ADDRESS: print the log's tag of it and exit
};

/// Parses the arguments. On an error returns nullopt and fills `error`.
std::optional<ServerOptions> parseOptions(int argc, char** argv, std::string& error);

/// The default database path: $XDG_DATA_HOME/gravanta-server/gravanta.db, with
/// $XDG_DATA_HOME defaulting to $HOME/.local/share.
std::string defaultDatabasePath();

/// The usage text.
const char* usageText();

}  // namespace gv
