// platform/curl/curl_http.hpp: the live HTTP client, HTTP POST with libcurl's multi
// interface, polled once a frame on the game's thread (no threads of its own). Any backend
// may be given it as its Http.
#pragma once
#include "engine/platform.hpp"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gv {

/// Form POSTs with certificate verification and time-outs; a failure is a reply with status -1.
class CurlHttp final : public Http {
public:
    /// Seconds allowed to connect, and for the whole request.
    static constexpr long kConnectTimeout = 3;
    static constexpr long kTotalTimeout = 8;

    CurlHttp();
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    /// `timeoutSeconds` 0: kTotalTimeout. A body past kMaxReplyBytes ends the transfer as failed.
    long post(const std::string& url, const std::string& body, int timeoutSeconds = 0) override;
    /// Advances every transfer without blocking and returns the ones that finished.
    std::vector<HttpReply> pollReplies() override;
    /// Requests still under way.
    int pending() const { return static_cast<int>(transfers_.size()); }

private:
    struct Transfer;
    void* multi_ = nullptr;
    std::map<void*, std::unique_ptr<Transfer>> transfers_;  ///< by easy handle
    std::vector<HttpReply> early_;  ///< failures known at once, delivered at the next poll
    long nextId_ = 1;
};

}  // namespace gv
