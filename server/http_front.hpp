// The HTTP side of the service: routes, body limit, client address, request log.
// Handles POST /zul.php (the protocol), GET /healthz, and every error status as JSON.
#pragma once

#include <memory>
#include <string>

#include "options.hpp"
#include "service.hpp"

namespace gv {

/// One listening HTTP server in front of the service.
class HttpFront {
public:
    HttpFront(Service& service, const ServerOptions& options);
    ~HttpFront();

    /// Binds the listening socket; returns the port, or -1 when the address cannot be used.
    int bind();
    /// Serves until stop(); requests under way are finished before it returns.
    bool run();
    /// Stops accepting; safe to call from another thread.
    void stop();

private:
    class Server;
    std::unique_ptr<Server> server_;
    const ServerOptions& options_;
};

}  // namespace gv
