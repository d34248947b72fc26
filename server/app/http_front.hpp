// The HTTP side of the service: routes, client address, workers for slow requests, request log.
// Handles POST /zul.php (the protocol), GET /healthz, the public page, and every error status.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/options.hpp"
#include "core/address.hpp"
#include "http/http_request.hpp"
#include "page/board_page.hpp"
#include "page/web_root.hpp"
#include "service/service.hpp"

namespace gv {

/// Where a request goes.
enum class Route { kProtocol, kHealth, kBoard, kPlay, kNotFound, kMethodNotAllowed };
/// The route of a method and path.
Route routeOf(std::string_view method, std::string_view path);

/// The client a request speaks for: the X-Real-IP of a trusted proxy when it is a valid
/// address, else the peer itself. With a `proxySecret`, a trusted peer's X-Real-IP counts only
/// when the request also carries that secret (X-Gravanta-Proxy): on a shared machine any local
/// process can connect from the proxy's address.
IpAddress clientAddressOf(const HttpRequest& request, const IpAddress& peer, const std::vector<IpNetwork>& trusted,
                          std::string_view proxySecret = {});

/// One listening HTTP server in front of the service.
class HttpFront {
public:
    /// `pages`, when given, answers the public leaderboard page and its JSON; `play`, the game's
    /// browser build at /play/.
    HttpFront(Service& service, const ServerOptions& options, BoardPages* pages = nullptr, const WebRoot* play = nullptr);
    ~HttpFront();

    /// Binds the listening socket; returns the port, or -1 when the address cannot be used.
    int bind();
    /// Serves until stop(); answers under way are finished (within the shutdown bound) before it returns.
    bool run();
    /// Stops accepting; safe to call from another thread.
    void stop();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gv
