// The HTTP side of the service: routes, client address, workers for slow requests, request log.
// Handles POST /zul.php (the protocol), GET /healthz, the public page, and every error status.
#include "app/http_front.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/fair_queue.hpp"
#include "core/address.hpp"
#include "core/request_log.hpp"
#include "http/event_server.hpp"

namespace gv {
namespace {

constexpr int kMaxDefaultLoops = 4;

// Threads that run the requests that wait on a password hash (and then on their commit),
// taken from a bounded queue fair between clients. No more run at once than can hash at once
// (and as many again between their hashes and their commits): a job taken further would only
// wait for a hash slot in an order no one chose, out of reach of the fair queue.
class WorkerPool {
public:
    WorkerPool(int threads, std::size_t running, std::size_t capacity)
        : queue_(capacity), maxRunning_(std::max<std::size_t>(1, running)) {
        int n = std::min<int>(threads, static_cast<int>(maxRunning_));
        for (int i = 0; i < n; ++i) threads_.emplace_back([this] { loop(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    /// Forgets the jobs no worker has begun; returns how many. Once the connections are gone
    /// nobody waits for their answers, and nothing of them has been done or acknowledged.
    std::size_t discardQueued() {
        std::lock_guard lock(mutex_);
        return queue_.clear().size();
    }
    /// Queues a job of `client`; a job turned away (this one, or a newer one of a client
    /// holding more) is refused at once.
    void post(const std::string& client, FairQueue::Job job) {
        std::optional<FairQueue::Job> turnedAway;
        {
            std::lock_guard lock(mutex_);
            turnedAway = queue_.push(client, std::move(job), FairQueue::Clock::now());
        }
        wake_.notify_one();
        if (turnedAway) turnedAway->refuse();
    }

private:
    void loop() {
        for (;;) {
            std::optional<std::pair<std::string, FairQueue::Job>> next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || queue_.waiting() > 0; });
                if (queue_.waiting() == 0) return;  // stopping with nothing left
                next = queue_.pop(FairQueue::Clock::now());
            }
            next->second.run();
            std::lock_guard lock(mutex_);
            queue_.done(next->first);
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    FairQueue queue_;
    std::size_t maxRunning_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

HttpResponse toResponse(const Reply& reply) {
    HttpResponse r;
    r.status = reply.status;
    if (reply.rendered) {
        r.shared = reply.rendered;
    } else {
        r.body = reply.toJson();
    }
    return r;
}

}  // namespace

Route routeOf(std::string_view method, std::string_view path) {
    if (path == "/zul.php") return method == "POST" ? Route::kProtocol : Route::kMethodNotAllowed;
    if (path == "/healthz") return method == "GET" || method == "HEAD" ? Route::kHealth : Route::kMethodNotAllowed;
    if (BoardPages::serves(path)) return method == "GET" ? Route::kBoard : Route::kMethodNotAllowed;
    if (WebRoot::serves(path)) return method == "GET" ? Route::kPlay : Route::kMethodNotAllowed;
    return Route::kNotFound;
}

IpAddress clientAddressOf(const HttpRequest& request, const IpAddress& peer, const std::vector<IpNetwork>& trusted,
                          std::string_view proxySecret) {
    if (!request.hasRealIp) return peer;
    bool fromProxy = false;
    for (const IpNetwork& net : trusted) fromProxy = fromProxy || net.contains(peer);
    if (!fromProxy) return peer;
    if (!proxySecret.empty() &&
        (request.proxySecret.size() != proxySecret.size() ||
         sodium_memcmp(request.proxySecret.data(), proxySecret.data(), proxySecret.size()) != 0)) {
        return peer;
    }
    auto forwarded = parseIpAddress(request.realIp);
    return forwarded ? *forwarded : peer;
}

class HttpFront::Impl {
public:
    Impl(Service& service, const ServerOptions& options, BoardPages* pages, const WebRoot* play)
        : service_(service), pages_(pages), play_(play), options_(options), workers_(options.threads, 2 * static_cast<std::size_t>(options.parallelHashes),
                                                                       static_cast<std::size_t>(options.authQueue)),
          server_(settingsOf(options), [this](auto&&... a) {
              handle(std::forward<decltype(a)>(a)...);
          }) {}

    int bind() { return server_.bind(options_.host, options_.port); }
    bool run() {
        bool clean = server_.run();
        // The loops are done: queued password hashes (seconds of them, under a flood of logins
        // from many addresses) would only hold the exit past its bound for answers nobody gets.
        if (std::size_t dropped = workers_.discardQueued()) {
            logLine("stopping: " + std::to_string(dropped) + " queued login/register requests dropped unanswered");
        }
        return clean;
    }
    void stop() { server_.stop(); }

private:
    static EventServerSettings settingsOf(const ServerOptions& o) {
        EventServerSettings s;
        int cores = static_cast<int>(std::thread::hardware_concurrency());
        s.loops = o.ioThreads > 0 ? o.ioThreads : std::clamp(cores, 1, kMaxDefaultLoops);
        s.requestTimeout = std::chrono::milliseconds(o.requestTimeoutMs);
        s.idleTimeout = std::chrono::milliseconds(o.idleTimeoutMs);
        s.shutdownTimeout = std::chrono::milliseconds(o.shutdownTimeoutMs);
        s.keepAliveRequests = o.keepAliveRequests;
        s.maxConnectionsPerAddress = o.maxConnectionsPerAddress;
        s.maxConnections = o.maxConnections;
        s.uncappedPeers = o.trustedProxies;  // a proxy's connections carry many clients; it caps them itself
        s.maxBodyBytes = kMaxBodyBytes;
        // A replay upload, alone, may be larger; it says so in its first pair.
        s.largeBodyPath = "/zul.php";
        s.largeBodyPrefix = std::string(kReplayUploadPrefix);
        s.largeBodyBytes = kMaxReplayBodyBytes;
        s.badRequest = toResponse(badRequest());
        s.tooLarge = toResponse(replayTooLarge());
        return s;
    }

    void handle(const HttpRequest& request, const IpAddress& peer, HttpRespond respond) {
        auto start = std::chrono::steady_clock::now();
        std::string client = toText(clientAddressOf(request, peer, options_.trustedProxies, options_.proxySecret));
        // The log names the client by its keyed tag: no address is written out in the clear.
        std::string tag = service_.clientTag(client);
        switch (routeOf(request.method, request.path)) {
            case Route::kHealth: {
                HttpResponse r;
                r.body = "{\"status\":\"ok\"}";
                finish(tag, "healthz", start, std::move(r), respond);
                return;
            }
            case Route::kBoard:
                if (pages_ && BoardPages::servesReplay(request.path)) {
                    pages_->replay(request.path, rateLimitKey(client), [tag, start, respond](HttpResponse r) {
                        finish(tag, "replay", start, std::move(r), respond);
                    });
                    return;
                }
                if (pages_) {
                    std::string_view label = "page";
                    HttpResponse r = pages_->get(request.path, request.query, rateLimitKey(client), label);
                    finish(tag, label, start, std::move(r), respond);
                    return;
                }
                [[fallthrough]];
            case Route::kPlay:
                if (play_) {
                    HttpResponse r = play_->get(request.path, request.acceptEncoding, request.ifNoneMatch);
                    finish(tag, "play", start, std::move(r), respond);
                    return;
                }
                [[fallthrough]];
            case Route::kNotFound:
                finish(tag, "other", start, toResponse(errorReply(404, errc::kConnectionProblem)), respond);
                return;
            case Route::kMethodNotAllowed:
                finish(tag, request.path == "/zul.php" ? "unknown" : "other", start,
                       toResponse(errorReply(405, errc::kConnectionProblem)), respond);
                return;
            case Route::kProtocol:
                break;
        }
        if (!Service::needsWorker(request.body)) {
            // Answered here, or, for a score report, from the committer thread after its commit.
            service_.handle(request.body, client, [tag, start, respond](Reply reply, std::string_view label) {
                finish(tag, label, start, toResponse(reply), respond);
            });
            return;
        }
        // The allowance is taken here, before the request waits: a flood over it is refused at
        // once instead of filling the queue that normal logins wait in.
        std::string_view label;
        if (auto refusal = service_.admit(request.body, client, label)) {
            finish(tag, label, start, toResponse(*refusal), respond);
            return;
        }
        FairQueue::Job job;
        job.refuse = [tag, start, respond, label = std::string(label)] {
            finish(tag, label, start, toResponse(errorReply(503, errc::kConnectionProblem)), respond);
        };
        job.run = [this, body = std::string(request.body), client, tag, start, respond] {
            service_.handle(
                body, client, [&](Reply reply, std::string_view label) { finish(tag, label, start, toResponse(reply), respond); },
                true);
        };
        workers_.post(rateLimitKey(client), std::move(job));
    }

    static void finish(const std::string& tag, std::string_view label, std::chrono::steady_clock::time_point start,
                       HttpResponse response, const HttpRespond& respond) {
        int status = response.status;
        respond(std::move(response));
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        logRequest(tag, label, status, ms);
    }

    Service& service_;
    BoardPages* pages_;
    const WebRoot* play_;
    const ServerOptions& options_;
    WorkerPool workers_;
    EventServer server_;
};

HttpFront::HttpFront(Service& service, const ServerOptions& options, BoardPages* pages, const WebRoot* play)
    : impl_(std::make_unique<Impl>(service, options, pages, play)) {}

HttpFront::~HttpFront() = default;

int HttpFront::bind() { return impl_->bind(); }

bool HttpFront::run() { return impl_->run(); }

void HttpFront::stop() { impl_->stop(); }

}  // namespace gv
