// The server's command line: listen address, database path and the limits.
// Handles no events; parses argv into a settings record with defaults.
#pragma once

#include <optional>
#include <string>

namespace gv {

/// Settings of one server run.
struct ServerOptions {
    std::string host = "127.0.0.1";  ///< address to listen on
    int port = 8787;                 ///< TCP port; 0 picks a free one (printed at start)
    std::string dbPath;              ///< SQLite file; default under the user's data directory
    int threads = 64;                ///< HTTP worker threads (one per open connection)
    double authBurst = 10;           ///< login/register requests an address may send at once
    double authPerMinute = 30;       ///< login/register requests an address earns per minute
    int parallelHashes = 2;          ///< argon2id computations at once (64 MiB each)
    bool trustProxy = false;         ///< take the client address from X-Real-IP set by a local proxy
    bool help = false;
    bool version = false;            ///< --version: print the version and exit
};

/// Parses the arguments. On an error returns nullopt and fills `error`.
std::optional<ServerOptions> parseOptions(int argc, char** argv, std::string& error);

/// The default database path: $XDG_DATA_HOME/gravanta-server/gravanta.db, with
/// $XDG_DATA_HOME defaulting to $HOME/.local/share.
std::string defaultDatabasePath();

/// The usage text.
const char* usageText();

}  // namespace gv
