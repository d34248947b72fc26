// The HTTP side of the service: routes, body limit, client address, request log.
// Handles POST /zul.php (the protocol), GET /healthz, and every error status as JSON.
#include "http_front.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>

#include "request_log.hpp"

namespace gv {
namespace {

// Sets routes and hooks on an httplib server and passes protocol posts to the service. A routed
// request goes through the pre-routing hook, its handler, the error handler if it failed, and then
// the logger. The hooks share tRequest, which works because one worker thread carries a request
// through all of them. bind has to succeed before run, which serves on the socket that bind
// opened.
constexpr const char* kJson = "application/json";
constexpr std::size_t kKeepAliveRequests = 100000;
constexpr time_t kKeepAliveSeconds = 2;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr int kListenBacklog = 1024;
constexpr std::size_t kAddressMax = 45;  // longest textual IPv6 address

// Per worker thread: the request being served, for the log line written after the reply.
struct RequestContext {
    std::chrono::steady_clock::time_point start{};
    const char* label = "other";
    std::string method;  // the protocol method, set once known
    bool started = false;
};
thread_local RequestContext tRequest;

bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// Checks length and alphabet only, not the structure of an address. That is enough to keep blanks
// and line breaks out of the value that goes to the service and the log.
bool looksLikeAddress(const std::string& text) {
    if (text.empty() || text.size() > kAddressMax) return false;
    for (char c : text) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

void setJson(httplib::Response& res, const Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.toJson(), kJson);
}

}  // namespace

// httplib's server, opened up to widen its fixed listen backlog.
class HttpFront::Server : public httplib::Server {
public:
    void widenBacklog() {
        socket_t fd = svr_sock_;
        // On Linux, listen on a socket that is already listening just changes its queue length.
        // Before a bind there is no socket and nothing happens.
        if (fd != INVALID_SOCKET) ::listen(fd, kListenBacklog);
    }
};

// Keeps references to both arguments, so the service and the options must outlive this object.
HttpFront::HttpFront(Service& service, const ServerOptions& options)
    : server_(std::make_unique<Server>()), options_(options) {
    Server& s = *server_;
    const int threads = options.threads;
    // httplib calls this when it begins to serve and owns the pool it gets. The thread count is
    // captured by value because the constructor has returned by then.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(kKeepAliveRequests);
    // httplib keeps a worker on a connection while it waits for the next request, so a short idle
    // time gives threads back to other clients.
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    s.set_read_timeout(kReadTimeoutSeconds, 0);
    s.set_payload_max_length(kMaxBodyBytes);

    const bool trustProxy = options.trustProxy;
    auto clientAddress = [trustProxy](const httplib::Request& req) -> std::string {
        // The header counts only when the direct peer is this machine; from elsewhere it is
        // ignored and the socket's address is used.
        if (trustProxy && isLoopback(req.remote_addr) && req.has_header("X-Real-IP")) {
            std::string forwarded = req.get_header_value("X-Real-IP");
            if (looksLikeAddress(forwarded)) return forwarded;
        }
        return req.remote_addr;
    };

    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The thread serves many requests, so the whole context is replaced here. Returning
        // Unhandled lets normal routing go on.
        tRequest = RequestContext{std::chrono::steady_clock::now(), "other", {}, true};
        if (req.path == "/zul.php") tRequest.label = "unknown";
        if (req.path == "/healthz") tRequest.label = "healthz";
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Post("/zul.php", [&service, clientAddress](const httplib::Request& req, httplib::Response& res) {
        // The method string is passed along so that the logger can later find the protocol method
        // in it.
        setJson(res, service.handle(req.body, clientAddress(req), tRequest.method));
    });

    s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.status = 200;
        res.set_content("{\"status\":\"ok\"}", kJson);
    });

    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A body that is already there is a reply built by a route, and its JSON must not be
        // replaced.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // An over-long body (413: httplib skips it, keeping the connection in step) is an
        // unusable request like any other.
        setJson(res, res.status == 413 ? badRequest() : errorReply(res.status, errc::kConnectionProblem));
        return httplib::Server::HandlerResponse::Handled;
    }));

    s.set_logger([clientAddress](const httplib::Request& req, const httplib::Response& res) {
        double ms = 0;
        // A request that was refused before routing never ran the hook, so it is logged with 0 ms
        // and the label "other".
        if (tRequest.started) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tRequest.start).count();
        }
        std::string label = tRequest.method.empty() ? tRequest.label : tRequest.method;
        logRequest(clientAddress(req), label, res.status, ms);
        // Cleared so that a later request refused before routing does not inherit this one's label
        // and start time.
        tRequest = RequestContext{};
    });
}

// Defined here because unique_ptr needs the complete Server type to delete it, and the header only
// declares that type.
HttpFront::~HttpFront() = default;

int HttpFront::bind() {
    int port = options_.port;
    // Port 0 lets the system choose a free port, so the number returned can differ from the
    // option.
    if (port == 0) {
        port = server_->bind_to_any_port(options_.host);
        if (port < 0) return -1;
    } else if (!server_->bind_to_port(options_.host, port)) {
        return -1;
    }
    server_->widenBacklog();
    return port;
}

bool HttpFront::run() { return server_->listen_after_bind(); }

void HttpFront::stop() { server_->stop(); }

}  // namespace gv
