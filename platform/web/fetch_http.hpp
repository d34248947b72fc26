// platform/web/fetch_http.hpp: the game's HTTP in a browser page: form POSTs through
// emscripten's fetch (the browser's own XMLHttpRequest), answered between frames like the
// desktop's libcurl client. A page may only reach its own origin (its Content-Security-Policy
// says so), which is where the service that serves the page answers.
#pragma once
#include "engine/platform.hpp"
#include <map>
#include <memory>
#include <string>
#include <vector>

struct emscripten_fetch_t;

namespace gv::web {

class FetchHttp final : public Http {
public:
    /// Milliseconds allowed for a whole request, as the desktop client allows.
    static constexpr unsigned kTimeoutMs = 8000;

    FetchHttp() = default;
    ~FetchHttp() override;
    FetchHttp(const FetchHttp&) = delete;
    FetchHttp& operator=(const FetchHttp&) = delete;

    /// `timeoutSeconds` 0: kTimeoutMs. A body past kMaxReplyBytes is a failed request.
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    std::vector<HttpReply> pollReplies() override;

private:
    struct Transfer {
        FetchHttp* owner = nullptr;
        long id = 0;
        std::string body;  ///< the request's body, alive until the fetch ends
    };
    static void finished(emscripten_fetch_t* fetch);

    std::map<long, std::unique_ptr<Transfer>> transfers_;
    std::vector<HttpReply> done_;
    long nextId_ = 1;
};

}  // namespace gv::web
