// A gravanta-server child process for the tests, spoken to over real HTTP on loopback.
// Handles start (port read from its stdout), requests, signals and the exit status.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace gv::test {

/// A fresh empty directory under /tmp, removed by nobody (the tests leave it for inspection).
std::string makeTempDir();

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
    /// `extraArgs` go after --listen and --db. The log (stderr) goes to dir/server.log.
    ServerProcess(std::string dir, std::vector<std::string> extraArgs = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// True when it started and printed its port.
    bool started() const { return port_ > 0; }
    int port() const { return port_; }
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

/// Runs the server binary with `args` to its end (for start-up failures); returns its exit code.
int runServerToEnd(const std::vector<std::string>& args, int timeoutSeconds);

}  // namespace gv::test
