// A gravanta-server child process for the tests, spoken to over real HTTP on loopback.
// Handles start (port read from its stdout), requests, signals and the exit status.
#include "server_process.hpp"
#include "test_process.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace gv::test {
namespace {

// Runs the server binary as a child process and talks to it over HTTP on loopback. The constructor
// builds the flags from the store that clusterStore() reports, forks, and reads the port from the
// child's stdout through a pipe; post() and get() then connect to that port. stop() signals the
// child and reaps it through waitExit(), which runServerToEnd() also uses for runs that should end
// by themselves. The schema and the Redis prefix in cluster mode are both derived from the test
// directory's name, so one directory leads to one set of data.
constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 20000;

std::string encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned because a negative char would make c >> 4 a negative index
    // into hex. A space (0x20) becomes %20, and a two-byte UTF-8 character becomes two escapes.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

HttpAnswer toAnswer(const httplib::Result& result) {
    HttpAnswer answer;
    // With no response the answer keeps its defaults, so status stays -1.
    if (!result) return answer;
    answer.status = result->status;
    answer.raw = result->body;
    // Exceptions are switched off: a body that is not JSON gives a discarded value, for which
    // member() returns "<absent>".
    answer.json = nlohmann::json::parse(answer.raw, nullptr, false);
    return answer;
}

// The pointers lead into the strings of args, so args must stay alive and unchanged until execv.
// The closing null is how execv finds the end of the list.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> out;
    for (std::string& a : args) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

// Waits for the child; returns its exit code (128 + signal when killed), -1 on time-out.
int waitExit(int pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        int r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // A child ended by SIGKILL (9) gives 137.
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        // On time-out the child is still running and not reaped; both callers then send SIGKILL
        // and wait again.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

const std::optional<ClusterStore>& clusterStore() {
    // Worked out on the first call and kept, so later changes to the environment variable have no
    // effect.
    static const std::optional<ClusterStore> store = []() -> std::optional<ClusterStore> {
        const char* path = std::getenv("GRAVANTA_TEST_CLUSTER_INFO");
        if (!path || !*path) return std::nullopt;
        std::ifstream in(path);
        ClusterStore c;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("postgres ", 0) == 0) c.conninfo = line.substr(9);
            if (line.rfind("redis ", 0) == 0) {
                std::string where = line.substr(6, line.find(' ', 6) - 6);
                c.redisHost = where.substr(0, where.rfind(':'));
                c.redisPort = std::atoi(where.c_str() + where.rfind(':') + 1);
            }
            if (line.rfind("redis-password-file ", 0) == 0) {
                std::ifstream pw(line.substr(20));
                std::getline(pw, c.redisPassword);
            }
        }
        // A fixture file that was named but can't be used ends the run, instead of letting the
        // tests pass quietly against the embedded store.
        if (c.conninfo.empty() || c.redisPort == 0) {
            std::fprintf(stderr, "cluster fixture %s holds no store\n", path);
            std::abort();
        }
        return c;
    }();
    return store;
}

// Uses the last path component only: /tmp/gv-server-test-Ab3xYz gives t_gv_server_test_ab3xyz.
// Lower-case letters, digits and underscores let the name stand unquoted in search_path.
std::string clusterDatabaseOf(const std::string& dir) {
    std::string name = "t_";
    for (char c : dir.substr(dir.rfind('/') + 1)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
        else if (c >= 'A' && c <= 'Z') name += static_cast<char>(c - 'A' + 'a');
        else name += '_';
    }
    return name;
}

// For cluster mode only, since the store is dereferenced without a check.
std::string clusterConninfoOf(const std::string& dir) {
    // A schema of its own in the fixture's database: made at once, unlike a database.
    return clusterStore()->conninfo + " options='-c search_path=" + clusterDatabaseOf(dir) + "'";
}

// Returns a reference so that a caller can assign the hook; it is null until then, and the
// constructor tests for that.
ClusterPrepare& clusterPrepareHook() {
    static ClusterPrepare hook = nullptr;
    return hook;
}


std::string makeTempDir() {
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/gv-server-test-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? std::string(dir) : std::string("/tmp");
}

std::string formBody(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out += '&';
        // Keys and values are encoded separately, so an & or = inside one can't be taken for a
        // separator: a&b is sent as a%26b.
        out += encode(k) + "=" + encode(v);
    }
    return out;
}

std::string HttpAnswer::member(const std::string& name) const {
    // The contains() test must come first, because operator[] on a const json is undefined for a
    // missing key.
    if (!json.is_object() || !json.contains(name)) return "<absent>";
    if (!json[name].is_string()) return "<not a string>";
    return json[name].get<std::string>();
}

// An empty object passes; a body that is not an object fails.
bool HttpAnswer::allMembersAreStrings() const {
    if (!json.is_object()) return false;
    for (const auto& item : json.items()) {
        if (!item.value().is_string()) return false;
    }
    return true;
}

ServerProcess::ServerProcess(std::string dir, std::vector<std::string> extraArgs) : dir_(std::move(dir)) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args = {GRAVANTA_SERVER_BINARY, "--listen", "127.0.0.1:0"};
    if (clusterStore()) {
        // Runs before the fork, so what the hook prepares is there when the server starts.
        if (clusterPrepareHook()) clusterPrepareHook()(dir_);
        const ClusterStore& c = *clusterStore();
        args.insert(args.end(), {"--store", "cluster", "--postgres", clusterConninfoOf(dir_), "--redis",
                                 c.redisHost + ":" + std::to_string(c.redisPort), "--redis-prefix",
                                 clusterDatabaseOf(dir_) + ":", "--address-key-file", dir_ + "/address.key",
                                 "--pg-connections", "4"});
    } else {
        args.insert(args.end(), {"--db", dbPath()});
    }
    const bool ownRedis = std::find(extraArgs.begin(), extraArgs.end(), "--redis") != extraArgs.end();
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::string log = logPath();
    // Read before the fork, since getpid() in the child would return the child's own id.
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        endWithTest(test, SIGKILL);
        dup2(out[1], 1);
        // Appending keeps the earlier output when a second server is started on the same
        // directory.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) dup2(fd, 2);
        close(out[0]);
        // The fixture's Redis wants its password; a test's own Redis (--redis given) wants none.
        if (clusterStore() && !ownRedis) setenv("GRAVANTA_REDIS_PASSWORD", clusterStore()->redisPassword.c_str(), 1);
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        // Reached only if execv failed; _exit skips the exit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent held this write end open, a child that died early would never show up as
    // end of file in the loop below.
    close(out[1]);
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is checked even when the child prints
        // nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::size_t colon = line.rfind(':');
    if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) stop(SIGKILL);
}

HttpAnswer ServerProcess::post(const std::string& body, std::vector<std::pair<std::string, std::string>> headers) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    client.set_tcp_nodelay(true);
    httplib::Headers h;
    for (auto& [k, v] : headers) h.emplace(k, v);
    return toAnswer(client.Post("/zul.php", h, body, "application/x-www-form-urlencoded"));
}

HttpAnswer ServerProcess::get(const std::string& path) const {
    httplib::Client client("127.0.0.1", port_);
    return toAnswer(client.Get(path.c_str()));
}

int ServerProcess::stop(int signal) {
    // Also guards kill(), for which a pid of -1 means every process the caller may signal.
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int code = waitExit(pid_, kStopTimeoutMs);
    if (code == -1) {
        kill(pid_, SIGKILL);
        waitExit(pid_, kStopTimeoutMs);
    }
    // Once reaped, the pid may be reused by the system, so it is forgotten; a second stop()
    // returns -1 and the destructor does nothing.
    pid_ = -1;
    return code;
}

std::string ServerProcess::log() const {
    std::ifstream in(logPath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Passes only the given flags, without a listen address or store, and drops the output. Returns -1
// if the server had to be killed at the time-out, and 127 if the binary could not be run.
int runServerToEnd(const std::vector<std::string>& extraArgs, int timeoutSeconds) {
    std::vector<std::string> args = {GRAVANTA_SERVER_BINARY};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const pid_t test = getpid();
    int pid = fork();
    if (pid == 0) {
        endWithTest(test, SIGKILL);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv = argvOf(args);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int code = waitExit(pid, timeoutSeconds * 1000);
    if (code == -1) {
        kill(pid, SIGKILL);
        waitExit(pid, kStopTimeoutMs);
    }
    return code;
}

}  // namespace gv::test
