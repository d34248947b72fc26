// An event-driven HTTP/1.1 server: a few epoll loops hold every connection, none holds a thread.
// Handles accept, reads, writes, whole-request deadlines, connection caps, keep-alive and shutdown.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/address.hpp"
#include "http/http_request.hpp"

namespace gv {

/// An answer to one request.
struct HttpResponse {
    int status = 200;
    std::string body;                          ///< sent as `contentType`
    std::shared_ptr<const std::string> shared; ///< when set, sent instead of `body`
    const char* contentType = "application/json";
    std::string headers;                       ///< more header lines, each ending in CRLF
};

/// Delivers the response of one request; may be called from any thread, exactly once.
using HttpRespond = std::function<void(HttpResponse)>;

/// Called on a loop thread for each whole request. The request's views live only during the
/// call; `respond` may be called during it or later from another thread.
using HttpHandler = std::function<void(const HttpRequest& request, const IpAddress& peer, HttpRespond respond)>;

/// Limits of the connections.
struct EventServerSettings {
    int loops = 2;                        ///< epoll loop threads
    std::chrono::milliseconds requestTimeout{5000};  ///< first byte to last byte of a request
    std::chrono::milliseconds idleTimeout{5000};     ///< between requests on a kept-alive connection
    std::chrono::milliseconds shutdownTimeout{3000};  ///< for answers under way after stop()
    int keepAliveRequests = 1000;         ///< requests per connection
    int maxConnectionsPerAddress = 32;    ///< per client key (an IPv6 /64 counts as one)
    int maxConnections = 20000;           ///< in all
    std::vector<IpNetwork> uncappedPeers; ///< peers the per-address cap does not count (proxies)
    std::size_t maxHeaderBytes = 8192;
    std::size_t maxBodyBytes = 8192;
    /// The requests that may carry more (their path and first bytes), when largeBody.maxBytes > 0.
    std::string largeBodyPath, largeBodyPrefix;
    std::size_t largeBodyBytes = 0;
    HttpResponse badRequest;              ///< the answer to a request that cannot be read
    HttpResponse tooLarge;                ///< the answer to a large-body request over its limit
};

/// The server. bind(), then run() on one thread; stop() from any thread.
class EventServer {
public:
    EventServer(EventServerSettings settings, HttpHandler handler);
    ~EventServer();
    EventServer(const EventServer&) = delete;
    EventServer& operator=(const EventServer&) = delete;

    /// Binds and listens; returns the port, or -1 with errno set.
    int bind(const std::string& host, int port);
    /// Serves until stop(); then closes idle connections, lets answers under way go out (at most
    /// shutdownTimeout) and returns. True when it stopped on request.
    bool run();
    /// Asks run() to end; safe from any thread.
    void stop();

    /// Connections open now (for tests and the log).
    int openConnections() const;

private:
    class Loop;
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<Loop>> loops_;
    int listenFd_ = -1;
};

/// "HTTP/1.1 <status> <reason>" with the headers and body of an answer (JSON unless told).
std::string renderHttpResponse(int status, std::string_view body, bool close,
                               std::string_view contentType = "application/json", std::string_view headers = {});

}  // namespace gv
