// Connections as attackers and odd clients use them: slow senders, many sockets, long keep-alives,
// pipelining, interim answers, bad framing and a stop while a request trickles in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

using Clock = std::chrono::steady_clock;

// A raw TCP connection to the server from a chosen loopback source address.
class RawConnection {
public:
    RawConnection(int port, const char* source = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads until `marker` has been seen `count` times, the peer closes, or the time is up.
    std::string readUntil(const std::string& marker, int count, int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (occurrences(marker) < count && Clock::now() < deadline) {
            if (!readOnce(deadline)) break;
        }
        return got_;
    }
    // True when the server closes the connection within the time.
    bool closedWithin(int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (!readOnce(deadline)) return closed_;
        }
        return false;
    }
    const std::string& received() const { return got_; }

private:
    int occurrences(const std::string& marker) const {
        int n = 0;
        for (std::size_t at = got_.find(marker); at != std::string::npos; at = got_.find(marker, at + 1)) ++n;
        return n;
    }
    bool readOnce(Clock::time_point deadline) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        got_.append(buf, static_cast<std::size_t>(n));
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string got_;
};

std::string postRequest(const std::string& body, const std::string& extraHeaders = "") {
    return "POST /zul.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

const std::string kBoard = "method=getleaderboard&game_id=1";

class Connections : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--request-timeout-ms", "400", "--idle-timeout-ms", "600", "--keepalive-requests", "3",
                                   "--max-connections-per-address", "8", "--shutdown-timeout-ms", "500"});
        return flags;
    }
};

TEST_F(Connections, ASlowRequestIsCutAtItsDeadlineHoweverSteadilyItTrickles) {
    RawConnection slow(server_->port());
    ASSERT_TRUE(slow.connected());
    auto start = Clock::now();
    slow.send("POST /zul.php HTTP/1.1\r\n");
    bool cut = false;
    // One header line every 100 ms would keep a per-read time-out waiting for ever.
    for (int i = 0; i < 20 && !cut; ++i) {
        slow.send("X-Pad-" + std::to_string(i) + ": 1\r\n");
        cut = slow.closedWithin(100);
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_TRUE(cut) << "still open after " << ms << " ms";
    EXPECT_LT(ms, 1500);
    EXPECT_EQ(slow.received(), "") << "nothing is answered to a request that never came whole";
}

// The per-address cap alone decides which slow connections stay: their deadlines lie far beyond
// the case, so that on a loaded machine a held one is never cut by its deadline and counted as
// refused, and the refused ones are awaited together however late the server gets to them.
class ConnectionCap : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--request-timeout-ms", "120000", "--idle-timeout-ms", "120000",
                                   "--max-connections-per-address", "8"});
        return flags;
    }
};

TEST_F(ConnectionCap, SlowClientsOfOneAddressHoldNothingFromOthers) {
    // Forty slow connections from 127.0.0.2: eight are taken, the others closed at once.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server_->port(), "127.0.0.2"));
        slow.back()->send("POST /zul.php HTTP/1.1\r\nContent-Length: 30\r\n");
    }
    auto closed = [&] {
        int n = 0;
        for (auto& c : slow) n += c->closedWithin(10);
        return n;
    };
    auto waitUntil = Clock::now() + std::chrono::seconds(20);
    while (closed() < 32 && Clock::now() < waitUntil) {
    }
    // A moment more, in which a ninth would be closed too if the cap let it in and then dropped it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(closed(), 32);
    // A normal client is served while the eight still hold their places: they are open after it.
    HttpAnswer a = leaderboard();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(closed(), 32) << "the slow connections of one address were still held";
    for (auto& c : slow) EXPECT_EQ(c->received(), "") << "nothing is answered to a request that never came whole";
}

// The whole server at its connection limit: the slowest connection makes room.
class ConnectionLimit : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--request-timeout-ms", "120000", "--idle-timeout-ms", "120000",
                                   "--max-connections-per-address", "8", "--max-connections", "24", "--io-threads", "1"});
        return flags;
    }
};

TEST_F(ConnectionLimit, ANewClientGetsInAndTheSlowestConnectionMakesRoom) {
    // Twenty-four connections from three addresses fill the server: eight that sent the start
    // of a request, sixteen that sent nothing at all.
    std::vector<std::unique_ptr<RawConnection>> started, silent;
    for (int i = 0; i < 8; ++i) {
        started.push_back(std::make_unique<RawConnection>(server_->port(), "127.0.0.2"));
        started.back()->send("POST /zul.php HTTP/1.1\r\nContent-Length: 30\r\n");
    }
    for (const char* source : {"127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<RawConnection>(server_->port(), source));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto closedOf = [](std::vector<std::unique_ptr<RawConnection>>& group) {
        int n = 0;
        for (auto& c : group) n += c->closedWithin(10);
        return n;
    };
    ASSERT_EQ(closedOf(started) + closedOf(silent), 0) << "all twenty-four were taken";
    // Full: a new client still gets its answer, twice (the first connection's place is free
    // again once it is done, the second needs another).
    EXPECT_EQ(leaderboard().status, 200);
    EXPECT_EQ(getScore("nobody").status, 200);
    // What made room were connections that had sent nothing, never the ones under way.
    EXPECT_EQ(closedOf(started), 0);
    EXPECT_GE(closedOf(silent), 1);
}

TEST_F(Connections, KeepAliveEndsAfterItsRequestCountAndPipelinedRequestsAnswerInOrder) {
    RawConnection c(server_->port());
    ASSERT_TRUE(c.connected());
    // Three requests in one write: all answered in order, the third with the close.
    c.send(postRequest(kBoard) + postRequest("method=getscore&game_id=1&username=nobody") + postRequest(kBoard));
    std::string got = c.readUntil("HTTP/1.1 ", 3, 2000);
    EXPECT_TRUE(c.closedWithin(1000));
    std::size_t first = got.find(R"({"size":"0"})");
    std::size_t second = got.find(R"({"score":"0"})");
    std::size_t third = got.rfind(R"({"size":"0"})");
    ASSERT_NE(first, std::string::npos) << got;
    ASSERT_NE(second, std::string::npos) << got;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(got.find("Connection: close"), got.rfind("Connection: close")) << "only the last answer closes";
    EXPECT_GT(got.find("Connection: close"), second);
}

TEST_F(Connections, AnIdleKeepAliveIsClosed) {
    RawConnection c(server_->port());
    c.send(postRequest(kBoard));
    c.readUntil("\r\n\r\n", 1, 1000);
    auto start = Clock::now();
    EXPECT_TRUE(c.closedWithin(3000));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_GT(ms, 300);
}

TEST_F(Connections, FramingThatCannotBeReadIsRefusedAndClosed) {
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"chunked body", "POST /zul.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nmetho\r\n0\r\n\r\n"},
        {"two lengths", "POST /zul.php HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef"},
        {"signed length", "POST /zul.php HTTP/1.1\r\nContent-Length: +5\r\n\r\nabcde"},
        {"folded header", "POST /zul.php HTTP/1.1\r\nX-A: 1\r\n  folded\r\nContent-Length: 0\r\n\r\n"},
        {"no version", "POST /zul.php\r\n\r\n"},
        {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"},
        {"body too long", "POST /zul.php HTTP/1.1\r\nContent-Length: 100000\r\n\r\nmethod=getscore&"},
        {"body too long, nearly an upload's", "POST /zul.php HTTP/1.1\r\nContent-Length: 100000\r\n\r\nmethod=sendreplax&"},
        {"long but not to the endpoint", "POST /x HTTP/1.1\r\nContent-Length: 100000\r\n\r\n"},
        {"binary", std::string("\x16\x03\x01\x02\x00", 5)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RawConnection c(server_->port());
        c.send(k.bytes);
        std::string got = c.readUntil("connection_problem", 1, 2000);
        EXPECT_EQ(got.rfind("HTTP/1.1 400 ", 0), 0u) << got;
        EXPECT_NE(got.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(c.closedWithin(1000));
    }
    EXPECT_EQ(leaderboard().status, 200);
}

TEST_F(Connections, ExpectContinueGetsTheInterimAnswer) {
    RawConnection c(server_->port());
    c.send("POST /zul.php HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(kBoard.size()) + "\r\n\r\n");
    EXPECT_EQ(c.readUntil("\r\n\r\n", 1, 1000), "HTTP/1.1 100 Continue\r\n\r\n");
    c.send(kBoard);
    EXPECT_NE(c.readUntil(R"({"size":"0"})", 1, 1000).find("HTTP/1.1 200 OK"), std::string::npos);
}

TEST_F(Connections, SigtermDoesNotWaitForASlowClient) {
    RawConnection slow(server_->port());
    slow.send("POST /zul.php HTTP/1.1\r\nContent-Length: 100\r\n\r\nmethod=");
    RawConnection idle(server_->port());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = Clock::now();
    EXPECT_EQ(server_->stop(SIGTERM), 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    EXPECT_LT(ms, 1500) << "a stop waits at most for the shutdown bound";
    EXPECT_TRUE(slow.closedWithin(100));
    EXPECT_TRUE(idle.closedWithin(100));
}

// Many logins waiting for their password hashes, one hash at a time, when the stop comes.
class QueuedLogins : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--hash-parallel", "1", "--max-connections-per-address", "1000",
                                   "--shutdown-timeout-ms", "300"});
        return flags;
    }
};

TEST_F(QueuedLogins, SigtermDoesNotWorkThroughTheQueuedPasswordHashes) {
    // 150 logins of an unknown name each cost a full hash (the dummy one): seconds of work in all.
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 150; ++i) {
        clients.push_back(std::make_unique<RawConnection>(server_->port()));
        ASSERT_TRUE(clients.back()->connected());
        clients.back()->send(postRequest("method=login&username=nobody&password=x"));
    }
    // Once an answer is out the server is working through them.
    bool answered = false;
    auto waitUntil = Clock::now() + std::chrono::seconds(20);
    while (!answered && Clock::now() < waitUntil) {
        for (auto& c : clients) answered = answered || c->readUntil("HTTP/1.1 403", 1, 5).find("HTTP/1.1 403") != std::string::npos;
    }
    ASSERT_TRUE(answered);
    auto start = Clock::now();
    EXPECT_EQ(server_->stop(SIGTERM), 0);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The bound (300 ms) and the hash under way, not the ~150 hashes queued behind it.
    EXPECT_LT(ms, 4000) << "the stop worked through the queued logins";
    int unanswered = 0;
    for (auto& c : clients) unanswered += c->received().find("HTTP/1.1 403") == std::string::npos;
    EXPECT_GT(unanswered, 50) << "most were still queued at the stop";
}

// Behind a proxy: only configured proxy addresses are believed, and only for real addresses.
class ProxyTrust : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        return {"--auth-burst", "3", "--auth-per-minute", "1", "--trust-proxy", "127.0.0.2"};
    }
    HttpAnswer loginVia(const char* source, const std::string& realIp) {
        RawConnection c(server_->port(), source);
        std::string body = "method=login&username=nobody&password=x";
        c.send(postRequest(body, "X-Real-IP: " + realIp + "\r\nConnection: close\r\n"));
        std::string got = c.readUntil("\"}", 1, 3000);
        HttpAnswer a;
        if (got.size() > 12) a.status = std::atoi(got.c_str() + 9);
        return a;
    }
};

TEST_F(ProxyTrust, AnUntrustedPeerCannotNameItsAddress) {
    // 127.0.0.1 is no proxy here: its X-Real-IP is ignored, all twelve count against it.
    int limited = 0;
    for (int i = 0; i < 12; ++i) limited += loginVia("127.0.0.1", "203.0.113." + std::to_string(i)).status == 429;
    EXPECT_EQ(limited, 9);
}

TEST_F(ProxyTrust, ATrustedProxyIsBelievedOnlyForRealAddresses) {
    // Hex-and-colon strings that are no address fall back to the proxy's own allowance.
    const std::string notAddresses[] = {"1234:", "::::", "ab:cd:ef", "1:2:3:4:5:6:7:8:9", "0x7f.1",
                                        "fe80::1%eth0", "[::1]", "1.2.3", "", "deadbeef:"};
    int limited = 0;
    for (const std::string& text : notAddresses) limited += loginVia("127.0.0.2", text).status == 429;
    EXPECT_EQ(limited, 7);
    // Real addresses each have their own allowance.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loginVia("127.0.0.2", "198.51.100." + std::to_string(i)).status, 403);
    }
}

}  // namespace
}  // namespace gv::test
