// A gravanta-server child process for the tests, spoken to over real HTTP on loopback.
// Handles start (port read from its stdout), requests, signals and the exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gv::test {

/// A fresh empty directory under /tmp, removed by nobody (the tests leave it for inspection).
std::string makeTempDir();

/// The shared PostgreSQL and Redis of the cluster variant of the suite (run by ctest as the
/// server.cluster.* tests, with GRAVANTA_TEST_CLUSTER_INFO naming the fixture's facts).
struct ClusterStore {
    std::string conninfo;   ///< libpq string of the fixture's maintenance database
    std::string redisHost;  ///< 127.0.0.1
    int redisPort = 0;
    std::string redisPassword;  ///< what AUTH takes (the fixture's Redis has one)
};
/// The cluster store this run tests against, or nullopt for the embedded store.
const std::optional<ClusterStore>& clusterStore();
/// The PostgreSQL schema (and Redis prefix, with a colon) of a test directory in cluster mode.
std::string clusterDatabaseOf(const std::string& dir);
/// The libpq string that works in that schema.
std::string clusterConninfoOf(const std::string& dir);

/// Form-encodes pairs in the given order ("a=1&b=x%20y").
std::string formBody(std::initializer_list<std::pair<std::string, std::string>> pairs);

/// One HTTP answer.
struct HttpAnswer {
    int status = -1;      ///< HTTP status, -1 when no answer came (connection failed)
    std::string raw;      ///< body text
    nlohmann::json json;  ///< parsed body (discarded when not JSON)

    /// The text of a string member, or "<absent>" / "<not a string>".
    std::string member(const std::string& name) const;
    /// True when every member of the body is a JSON string.
    bool allMembersAreStrings() const;
};

/// The server binary run in a child process with its database in `dir`.
class ServerProcess {
public:
    /// Starts the server on 127.0.0.1 with a free port and waits until it listens.
    /// `extraArgs` go after --listen and --db (or, against the cluster store, after the flags
    /// naming the test's own schema and Redis prefix). The log (stderr) goes to dir/server.log.
    ServerProcess(std::string dir, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// True when it started and printed its port.
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
    int pid() const { return pid_; }
    std::string dbPath() const { return dir_ + "/gravanta.db"; }
    std::string logPath() const { return dir_ + "/server.log"; }

    /// POSTs a body to /zul.php, with optional extra headers.
    HttpAnswer post(const std::string& body, std::vector<std::pair<std::string, std::string>> headers = {}) const;
    /// GETs a path.
    HttpAnswer get(const std::string& path) const;

    /// Sends `signal` and waits for the exit; returns the exit code, or 128 + signal number
    /// when the signal ended it.
    int stop(int signal);
    /// The whole log written so far.
    std::string log() const;

private:
    std::string dir_;
    int pid_ = -1;
    int port_ = -1;
};

/// Called before a server starts in cluster mode, to make the test's database (set by the
/// cluster helpers of the server's own tests; other users of this file need none).
using ClusterPrepare = void (*)(const std::string& dir);
ClusterPrepare& clusterPrepareHook();

/// Everything the store of a test directory holds, as bytes to search: the SQLite file and its
/// WAL, or every row of the test's PostgreSQL database and every key and value under its Redis
/// prefix.
std::string storedBytes(const std::string& dir);

/// Runs one SQL statement in the test's PostgreSQL database (cluster mode); the first column of
/// every row.
std::vector<std::string> clusterQuery(const std::string& dir, const std::string& sql);

/// Runs SQL on a stopped server's store (the SQLite file at `dbPath`, or the cluster's database of
/// `dir`); the first column of each row, and "error: ..." when it failed.
std::vector<std::string> storeSql(const std::string& dir, const std::string& dbPath, const std::string& sql);

/// Runs the server binary with `args` to its end (for start-up failures); returns its exit code.
int runServerToEnd(const std::vector<std::string>& args, int timeoutSeconds);

}  // namespace gv::test
