// The service behind nginx with the sample configuration of server/deploy: TLS, the upstream pool,
// X-Real-IP. Handles the protocol over HTTPS from several loopback source addresses with libcurl.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "service_fixture.hpp"
#include "test_process.hpp"

namespace gv::test {
namespace {

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

int runQuietly(const std::vector<std::string>& args) {
    const pid_t test = getpid();
    int pid = fork();
    if (pid == 0) {
        endWithTest(test, SIGKILL);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

class BehindNginx : public ServiceTest {
protected:
    static constexpr const char* kProxySecret = "5f1d0c9e2b7a4e68a0c3d9b1e7f24a6c";
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        // One connection per address: the proxy's pooled connections must not count as one client.
        flags.insert(flags.end(), {"--trust-proxy", "127.0.0.1", "--max-connections-per-address", "1"});
        // The proxy proves itself with a secret, so that no other local process passes for it.
        std::ofstream(dir_ + "/proxy.secret") << kProxySecret << "\n";
        flags.insert(flags.end(), {"--trust-proxy-secret-file", dir_ + "/proxy.secret"});
        return flags;
    }

    void SetUp() override {
        ServiceTest::SetUp();
        if (HasFatalFailure()) return;
        cert_ = dir_ + "/cert.pem";
        std::string key = dir_ + "/key.pem";
        ASSERT_EQ(runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", key, "-out", cert_, "-days", "2", "-subj", "/CN=localhost",
                              "-addext", "subjectAltName=IP:127.0.0.1"}),
                  0)
            << "openssl could not make a certificate";
        port_ = freePort();
        std::ifstream in(GRAVANTA_NGINX_CONF);
        std::stringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        ASSERT_FALSE(conf.empty());
        auto fill = [&](const std::string& holder, const std::string& value) {
            for (std::size_t at = conf.find(holder); at != std::string::npos; at = conf.find(holder, at + value.size())) {
                conf.replace(at, holder.size(), value);
            }
        };
        fill("@RUNDIR@", dir_);
        fill("@LISTEN@", "127.0.0.1:" + std::to_string(port_));
        fill("@SERVER_NAME@", "localhost");
        fill("@CERT@", cert_);
        fill("@KEY@", key);
        fill("@UPSTREAM@", "server 127.0.0.1:" + std::to_string(server_->port()) + ";");
        fill("@PROXY_SECRET@", kProxySecret);
        fill("worker_processes auto;", "worker_processes 1;");
        std::ofstream(dir_ + "/nginx.conf") << conf;
        const std::string nginx = findProgram("nginx");
        ASSERT_FALSE(nginx.empty()) << missingProgram("nginx", "nginx-light");
        const pid_t test = getpid();
        nginx_ = fork();
        if (nginx_ == 0) {
            // SIGTERM: nginx's master then ends its worker too.
            endWithTest(test, SIGTERM);
            int log = open((dir_ + "/nginx.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(nginx.c_str(), "nginx", "-p", dir_.c_str(), "-c", (dir_ + "/nginx.conf").c_str(), "-g", "daemon off;",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(accepts(port_)) << "nginx did not start; see " << dir_ << "/nginx.log";
    }

    void TearDown() override {
        if (nginx_ > 0) {
            kill(nginx_, SIGQUIT);
            waitpid(nginx_, nullptr, 0);
        }
        ServiceTest::TearDown();
    }

    // POSTs through nginx over verified TLS from a loopback source address.
    HttpAnswer viaProxy(const std::string& source, std::initializer_list<std::pair<std::string, std::string>> pairs) {
        return request(source, "/zul.php", formBody(pairs));
    }
    // GETs a path through nginx.
    HttpAnswer getViaProxy(const std::string& source, const std::string& path) { return request(source, path, std::nullopt); }

    HttpAnswer request(const std::string& source, const std::string& path, const std::optional<std::string>& body) {
        CURL* curl = curl_easy_init();
        std::string url = "https://127.0.0.1:" + std::to_string(port_) + path;
        std::string out;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, cert_.c_str());
        curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
        if (body) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        HttpAnswer a;
        if (curl_easy_perform(curl) == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            a.status = static_cast<int>(status);
            a.raw = out;
            a.json = nlohmann::json::parse(out, nullptr, false);
        }
        curl_easy_cleanup(curl);
        return a;
    }

    std::string cert_;
    int port_ = 0;
    int nginx_ = -1;
};

TEST_F(BehindNginx, TheProtocolAndTheClientAddressPassThrough) {
    const std::string victim = guestName(1);
    const std::string home = "127.0.0.5";
    const std::string other = "127.0.0.6";
    HttpAnswer first = viaProxy(home, {{"method", "sendscore"}, {"game_id", "1"}, {"username", victim}, {"token", "nomad"},
                                       {"score", "300"}, {"os", "6"}});
    ASSERT_EQ(first.status, 200) << first.raw;
    EXPECT_EQ(first.member("position"), "1");
    // The server sees each client's own address through X-Real-IP: the binding holds.
    EXPECT_EQ(viaProxy(other, {{"method", "sendscore"}, {"game_id", "1"}, {"username", victim}, {"token", "nomad"},
                               {"score", "900"}, {"os", "6"}}).status, 403);
    HttpAnswer thief = viaProxy(other, {{"method", "register"}, {"username", "thief"}, {"email", "t@example.com"}, {"guest", victim}});
    EXPECT_EQ(thief.member("register"), "true");
    EXPECT_EQ(viaProxy(home, {{"method", "getscore"}, {"game_id", "1"}, {"username", "thief"}}).member("score"), "0");
    HttpAnswer board = viaProxy(home, {{"method", "getleaderboard"}, {"game_id", "1"}});
    EXPECT_EQ(board.raw, R"({"nickname0":")" + victim + R"(","score0":"300","size":"1"})");
    // The proxy lets a replay-sized body through to the server, which holds the protocol to its
    // own 8 KiB; far over that nginx refuses before the server sees it.
    EXPECT_EQ(viaProxy(home, {{"method", "getleaderboard"}, {"game_id", "1"}, {"pad", std::string(9000, 'x')}}).status, 400);
    EXPECT_EQ(viaProxy(home, {{"method", "getleaderboard"}, {"game_id", "1"}, {"pad", std::string(1100000, 'x')}}).status, 413);

    std::string log;
    for (int i = 0; i < 100; ++i) {
        log = server_->log();
        if (log.find(logTagOf(home) + " getleaderboard 200") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Each client is told apart in the log by its own tag; its address is not written.
    EXPECT_NE(log.find(logTagOf(home) + " sendscore 200"), std::string::npos) << log;
    EXPECT_NE(log.find(logTagOf(other) + " sendscore 403"), std::string::npos) << log;
    EXPECT_NE(logTagOf(home), logTagOf(other));
    EXPECT_EQ(log.find(home), std::string::npos) << log;
    EXPECT_EQ(log.find(other), std::string::npos) << log;
    // Nor does nginx's error log, though it refused a body too large.
    std::ifstream errors(dir_ + "/error.log");
    std::string errorLog((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_EQ(errorLog.find("127.0.0."), std::string::npos) << errorLog;
}

TEST_F(BehindNginx, ALocalProcessCannotPassForTheProxy) {
    const std::string victim = guestName(3);
    ASSERT_EQ(viaProxy("127.0.0.5", {{"method", "sendscore"}, {"game_id", "1"}, {"username", victim}, {"token", "nomad"},
                                     {"score", "300"}, {"os", "6"}}).status, 200);
    // Straight to the server from the proxy's address, naming the victim's address: without the
    // secret the claim is ignored and the request is the local process's own.
    auto claim = [&](std::vector<std::pair<std::string, std::string>> headers) {
        return server_->post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", victim}, {"token", "nomad"},
                                       {"score", "900"}, {"os", "6"}}),
                             std::move(headers));
    };
    EXPECT_EQ(claim({{"X-Real-IP", "127.0.0.5"}}).status, 403);
    EXPECT_EQ(claim({{"X-Real-IP", "127.0.0.5"}, {"X-Gravanta-Proxy", "guess"}}).status, 403);
    EXPECT_EQ(viaProxy("127.0.0.5", {{"method", "getscore"}, {"game_id", "1"}, {"username", victim}}).member("score"), "300");
}

TEST_F(BehindNginx, ThePublicPageAndItsJsonPassThrough) {
    ASSERT_EQ(viaProxy("127.0.0.5", {{"method", "sendscore"}, {"game_id", "1"}, {"username", guestName(7)},
                                     {"token", "nomad"}, {"score", "70"}, {"os", "6"}}).status, 200);
    struct Case { const char* path; int status; const char* contains; };
    const Case cases[] = {
        {"/", 200, "<html"},
        {"/leaderboard", 200, "<html"},
        {"/leaderboard?name=nobody", 200, "Not found"},
        {"/leaderboard.css", 200, "{"},
        {"/api/top?n=5", 200, R"("score":70)"},
        {"/api/around?name=nobody", 404, "not_found"},
        {"/api/other", 404, ""},
        {"/zul.php.bak", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HttpAnswer a = getViaProxy("127.0.0.7", c.path);
        EXPECT_EQ(a.status, c.status) << a.raw;
        EXPECT_NE(a.raw.find(c.contains), std::string::npos) << a.raw;
    }
    // The page takes no body and no other method.
    HttpAnswer posted = request("127.0.0.7", "/leaderboard", "x=1");
    EXPECT_EQ(posted.status, 403);
    // The server sees each page client through the proxy (its per-address page limit too), not
    // the proxy as one client.
    std::string log;
    for (int i = 0; i < 100; ++i) {
        log = server_->log();
        if (log.find(logTagOf("127.0.0.7") + " page_css 200") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(log.find(logTagOf("127.0.0.7") + " page 200"), std::string::npos) << log;
    EXPECT_NE(log.find(logTagOf("127.0.0.7") + " page_css 200"), std::string::npos) << log;
}

TEST_F(BehindNginx, ConcurrentClientsThroughTheProxyAreNotCappedAsOneAddress) {
    // Eight clients at once make nginx open several upstream connections from 127.0.0.1; the
    // server caps plain clients at one connection each, but not its trusted proxy.
    std::vector<std::thread> clients;
    std::atomic<int> ok{0};
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                ok += viaProxy("127.0.0." + std::to_string(10 + t), {{"method", "getleaderboard"}, {"game_id", "1"}}).status == 200;
            }
        });
    }
    for (std::thread& c : clients) c.join();
    EXPECT_EQ(ok.load(), 80);
}

}  // namespace
}  // namespace gv::test
