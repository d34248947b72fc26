// The event loops share the connections: however the clients arrive, each loop holds its part,
// so that no loop queues the requests of most clients while another idles.
// Handles no events of its own; an in-process server on loopback and blocking client sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/event_server.hpp"

namespace gv {
namespace {

// A client socket connected to 127.0.0.1:port.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one request on `fd` and reads until its whole answer (a body of "ok") is in.
std::string exchange(int fd) {
    const std::string request = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return {};
    std::string got;
    while (got.find("\r\n\r\nok") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        char buf[512];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(EventServerLoops, ConnectionsThatArriveOneByOneAreSharedAmongTheLoops) {
    // Clients that come one at a time to an idle server (each served before the next arrives)
    // are the case the kernel would give all to one loop: it wakes the same idle waiter each time.
    // The handler notes which loop answered; the requests go one at a time, so the last is ours.
    std::mutex mutex;
    std::thread::id lastLoop;
    EventServerSettings settings;
    settings.loops = 3;
    EventServer server(settings, [&](const HttpRequest&, const IpAddress&, HttpRespond respond) {
        {
            std::lock_guard lock(mutex);
            lastLoop = std::this_thread::get_id();
        }
        HttpResponse r;
        r.body = "ok";
        respond(std::move(r));
    });
    int port = server.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread runner([&] { server.run(); });
    auto loopServing = [&](int fd) {
        EXPECT_NE(exchange(fd).find("200 OK"), std::string::npos);
        std::lock_guard lock(mutex);
        return lastLoop;
    };
    std::map<int, std::thread::id> loopOf;  // by client socket
    auto connectOne = [&] {
        int fd = connectTo(port);
        EXPECT_GE(fd, 0);
        loopOf[fd] = loopServing(fd);
    };
    auto perLoop = [&] {
        std::map<std::thread::id, int> counts;
        for (const auto& [fd, loop] : loopOf) {
            EXPECT_EQ(loopServing(fd), loop) << "a connection moved to another loop";
            ++counts[loop];
        }
        std::vector<int> out;
        for (const auto& [loop, n] : counts) out.push_back(n);
        return out;
    };

    for (int i = 0; i < 9; ++i) connectOne();
    EXPECT_EQ(perLoop(), (std::vector<int>{3, 3, 3}));

    // Closed connections give their places back: the next ones fill the loops that lost them.
    std::vector<int> gone;
    for (const auto& [fd, loop] : loopOf) {
        if (loop == loopOf.begin()->second && gone.size() < 2) gone.push_back(fd);
    }
    for (int fd : gone) {
        ::close(fd);
        loopOf.erase(fd);
    }
    for (int waited = 0; server.openConnections() > 7 && waited < 500; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.openConnections(), 7);
    for (int i = 0; i < 2; ++i) connectOne();
    EXPECT_EQ(perLoop(), (std::vector<int>{3, 3, 3}));

    for (const auto& [fd, loop] : loopOf) ::close(fd);
    server.stop();
    runner.join();
}

}  // namespace
}  // namespace gv
