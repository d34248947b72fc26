// A strict reader of HTTP/1.x requests as they arrive on a connection.
// Handles no events; request line, header fields by name, Content-Length framing.
#include "http/http_request.hpp"

#include <optional>

namespace gv {
namespace {

// Reads the buffer from its start on each call and keeps no state between calls, so a caller
// holding part of a request calls again once more bytes are in. parseHttpRequest looks for the
// blank line, checks the request line, walks the header fields and then judges the body by its
// declared length. The helpers above it compare names and classify characters without the locale.
// The result holds views into the caller's buffer, so that buffer must stay unchanged while they
// are in use.
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// Twelve digits reach at most 999999999999, so the running product in parseLength cannot wrap a
// 64-bit size_t.
constexpr std::size_t kMaxLengthDigits = 12;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lowerWord` must already be in lower case or it can never match.
bool equalsLower(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) return false;
    }
    return true;
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isTokenChar(c)) return false;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// True when a comma-separated header value holds the token (case-insensitive).
bool listHas(std::string_view value, std::string_view lowerToken) {
    std::size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. "close, te" is compared as
    // "close" and then "te".
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        if (equalsLower(trim(value.substr(start, comma - start)), lowerToken)) return true;
        start = comma + 1;
    }
    return false;
}

std::optional<std::size_t> parseLength(std::string_view text) {
    if (text.empty() || text.size() > kMaxLengthDigits) return std::nullopt;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

}  // namespace

HttpParseResult parseHttpRequest(std::string_view data, std::size_t maxHeaderBytes, std::size_t maxBodyBytes,
                                 const LargeBody* large) {
    HttpParseResult result;
    // The window lets the blank line begin no later than offset maxHeaderBytes. With a limit of
    // 8192, 8196 bytes without it are too large, while 8195 still count as incomplete.
    std::size_t end = data.substr(0, maxHeaderBytes + kHeaderEnd.size()).find(kHeaderEnd);
    if (end == std::string_view::npos) {
        result.status = data.size() >= maxHeaderBytes + kHeaderEnd.size() ? HttpParse::kTooLarge : HttpParse::kIncomplete;
        // A request line that is already wrong need not wait for the rest.
        std::size_t firstLine = data.find("\r\n");
        // An empty buffer must stay incomplete, and the check for it has to come before front(),
        // which is undefined on an empty view.
        if (result.status == HttpParse::kIncomplete && firstLine == std::string_view::npos && !data.empty() &&
            !isTokenChar(data.front())) {
            result.status = HttpParse::kBad;
        }
        return result;
    }
    std::string_view head = data.substr(0, end);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // With no header fields lineEnd is npos, and adding 2 would wrap to 1 and read the request
    // line as fields.
    std::string_view fields = lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);

    // Request line: METHOD SP TARGET SP HTTP/1.x
    std::size_t sp1 = line.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two spaces are accepted. A missing first space also leaves sp2 at npos, so one test
    // covers both cases.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        result.status = HttpParse::kBad;
        return result;
    }
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!isToken(method) || target.empty() || target.front() != '/' || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        result.status = HttpParse::kBad;
        return result;
    }
    for (char c : target) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and
        // count as control characters. With it they pass.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            result.status = HttpParse::kBad;
            return result;
        }
    }
    HttpRequest& req = result.request;
    req.method = method;
    std::size_t question = target.find('?');
    // Without "?" the position is npos and the path takes the whole target. "/a?b=1" gives the
    // path "/a" and the query "b=1"; neither is percent-decoded here.
    req.path = target.substr(0, question);
    if (question != std::string_view::npos) req.query = target.substr(question + 1);
    bool http11 = version == "HTTP/1.1";
    bool sawClose = false;
    bool sawKeepAlive = false;
    std::optional<std::size_t> length;

    std::size_t pos = 0;
    while (pos < fields.size()) {
        std::size_t next = fields.find("\r\n", pos);
        // The last field has no CRLF of its own, because the head was cut before the blank line.
        // It runs to the end, and pos then passes the size and stops the loop.
        if (next == std::string_view::npos) next = fields.size();
        std::string_view field = fields.substr(pos, next - pos);
        pos = next + 2;
        std::size_t colon = field.find(':');
        if (colon == std::string_view::npos || !isToken(field.substr(0, colon))) {
            result.status = HttpParse::kBad;  // also a folded line, which starts with a blank
            return result;
        }
        std::string_view name = field.substr(0, colon);
        std::string_view value = trim(field.substr(colon + 1));
        for (char c : value) {
            // Fields are cut only at CRLF pairs, so a lone CR or LF can still be inside a value.
            if (c == '\r' || c == '\n' || c == '\0') {
                result.status = HttpParse::kBad;
                return result;
            }
        }
        if (equalsLower(name, "content-length")) {
            auto n = parseLength(value);
            // Lengths are compared as numbers: a second field with the same value passes, while 5
            // followed by 6 would leave the end of the body in doubt.
            if (!n || (length && *length != *n)) {
                result.status = HttpParse::kBad;
                return result;
            }
            length = n;
        } else if (equalsLower(name, "transfer-encoding")) {
            result.status = HttpParse::kBad;  // every client of this service sends a length
            return result;
        } else if (equalsLower(name, "connection")) {
            // Both flags add up over several Connection fields, so a later field cannot undo an
            // earlier "close".
            sawClose = sawClose || listHas(value, "close");
            sawKeepAlive = sawKeepAlive || listHas(value, "keep-alive");
        } else if (equalsLower(name, "expect")) {
            result.expectContinue = equalsLower(value, "100-continue");
        } else if (equalsLower(name, "x-real-ip")) {
            req.realIp = value;
            req.hasRealIp = true;
        } else if (equalsLower(name, "accept-encoding")) {
            req.acceptEncoding = value;
        } else if (equalsLower(name, "if-none-match")) {
            req.ifNoneMatch = value;
        } else if (equalsLower(name, "x-gravanta-proxy")) {
            req.proxySecret = value;
        }
    }
    // "close" wins over "keep-alive". With neither, HTTP/1.1 keeps the connection and HTTP/1.0
    // ends it.
    req.keepAlive = !sawClose && (http11 || sawKeepAlive);
    std::size_t bodyLength = length.value_or(0);
    std::size_t bodyStart = end + kHeaderEnd.size();
    if (bodyLength > maxBodyBytes) {
        if (!large || req.method != "POST" || req.path != large->path) {
            result.status = HttpParse::kTooLarge;
            return result;
        }
        std::string_view start = data.substr(bodyStart, large->prefix.size());
        // Compares only as many bytes as have arrived, so a wrong start is refused at its first
        // wrong byte. With the prefix "ab", a body so far of "a" waits for more and "x" is
        // refused.
        if (start != large->prefix.substr(0, start.size())) {
            result.status = HttpParse::kTooLarge;
            return result;
        }
        if (start.size() < large->prefix.size()) {
            result.headersDone = true;  // its first bytes say whether it may be this large
            return result;
        }
        // Set before the limit is checked, so that a caller can tell an oversized body of the
        // permitted kind from other oversized requests.
        result.large = true;
        if (bodyLength > large->maxBytes) {
            result.status = HttpParse::kTooLarge;
            return result;
        }
    }
    // The blank line was found, so data holds at least bodyStart bytes and the subtraction cannot
    // wrap.
    if (data.size() - bodyStart < bodyLength) {
        result.headersDone = true;
        return result;
    }
    req.body = data.substr(bodyStart, bodyLength);
    // Bytes past this point are left for the next request. A body starting at 40 with a length of
    // 5 consumes 45.
    result.consumed = bodyStart + bodyLength;
    result.status = HttpParse::kComplete;
    return result;
}

}  // namespace gv
