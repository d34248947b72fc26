// A strict reader of HTTP/1.x requests as they arrive on a connection.
// Handles no events; finds one whole request (line, headers, body) at the start of a buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace gv {

/// One request, as views into the buffer it was read from.
struct HttpRequest {
    std::string_view method;  ///< "GET", "POST", ...
    std::string_view path;    ///< the target without its query
    std::string_view query;   ///< what follows the target's first '?' (empty when none)
    std::string_view body;
    std::string_view realIp;  ///< the X-Real-IP header's value (empty when absent)
    bool hasRealIp = false;
    std::string_view acceptEncoding;  ///< the Accept-Encoding header's value (empty when absent)
    std::string_view ifNoneMatch;     ///< the If-None-Match header's value (empty when absent)
    std::string_view proxySecret;  ///< the X-Gravanta-Proxy header's value: the proxy's proof that it sent X-Real-IP
    bool keepAlive = true;    ///< the client allows another request on the connection
};

/// How far a buffer holds a request.
enum class HttpParse {
    kIncomplete,  ///< more bytes are needed
    kComplete,    ///< a whole request is at the start of the buffer
    kBad,         ///< not a request this server takes (malformed, chunked, ambiguous length)
    kTooLarge,    ///< headers or declared body over the limits
};

struct HttpParseResult {
    HttpParse status = HttpParse::kIncomplete;
    HttpRequest request;        ///< filled when complete
    std::size_t consumed = 0;   ///< bytes of the whole request when complete
    bool headersDone = false;   ///< when incomplete: the headers are in and the body is awaited
    bool expectContinue = false;  ///< when headersDone: the client waits for "100 Continue"
    bool large = false;  ///< the body passed maxBodyBytes as a LargeBody may (also when too large for it)
};

/// The one kind of request that may carry a larger body: a POST to `path` whose body begins with
/// `prefix`, up to `maxBytes`. The prefix is awaited before such a body is taken, so that no other
/// request makes a connection hold more than the usual limit.
struct LargeBody {
    std::string_view path;
    std::string_view prefix;
    std::size_t maxBytes = 0;
};

/// Reads the request at the start of `data`. Headers end with an empty CRLF line and may
/// take `maxHeaderBytes`; the body is exactly Content-Length bytes, at most `maxBodyBytes`.
/// Transfer-Encoding, folded header lines, repeated or malformed Content-Length are refused.
/// `large`, when given, lets its kind of request pass `maxBodyBytes`.
HttpParseResult parseHttpRequest(std::string_view data, std::size_t maxHeaderBytes, std::size_t maxBodyBytes,
                                 const LargeBody* large = nullptr);

}  // namespace gv
