// The HTTP request reader: whole requests, partial ones, and every framing it refuses.
// Handles no events; byte strings in, parse results out.
#include <gtest/gtest.h>

#include "app/http_front.hpp"
#include "http/http_request.hpp"

namespace gv {
namespace {

TEST(HttpRequest, ReadsWholeRequestsAndWaitsForPartialOnes) {
    // The four bytes after the body belong to a following request on the same connection. The odd
    // header case and the spaces around the length check that names are matched without case and
    // values are trimmed.
    const std::string full = "POST /zul.php?x=1 HTTP/1.1\r\nhost: a\r\ncontent-LENGTH:  4 \r\nX-Real-IP: 192.0.2.7\r\n\r\nabcdNEXT";
    HttpParseResult r = parseHttpRequest(full, 8192, 8192);
    ASSERT_EQ(r.status, HttpParse::kComplete);
    EXPECT_EQ(r.request.method, "POST");
    EXPECT_EQ(r.request.path, "/zul.php");
    EXPECT_EQ(r.request.query, "x=1");
    EXPECT_EQ(r.request.body, "abcd");
    EXPECT_TRUE(r.request.hasRealIp);
    EXPECT_EQ(r.request.realIp, "192.0.2.7");
    EXPECT_TRUE(r.request.keepAlive);
    // The reader reports how much it used, so the caller can drop that part and parse the rest
    // next. Here NEXT must remain.
    EXPECT_EQ(r.consumed, full.size() - 4);
    EXPECT_EQ(r.request.acceptEncoding, "") << "absent";
    HttpParseResult cached = parseHttpRequest(
        "GET /play/ HTTP/1.1\r\naccept-encoding: gzip, br\r\nIf-None-Match:  \"a1\", W/\"b2\" \r\n\r\n", 8192, 8192);
    ASSERT_EQ(cached.status, HttpParse::kComplete);
    EXPECT_EQ(cached.request.acceptEncoding, "gzip, br");
    EXPECT_EQ(cached.request.ifNoneMatch, "\"a1\", W/\"b2\"");
    // Cuts the request after every byte, from nothing at all up to the body without its final d. A
    // reader fed in pieces has to answer "incomplete" each time, since calling a mere prefix bad
    // would break slow connections.
    for (std::size_t cut = 0; cut < full.size() - 4; ++cut) {
        SCOPED_TRACE(cut);
        HttpParseResult part = parseHttpRequest(std::string_view(full).substr(0, cut), 8192, 8192);
        EXPECT_EQ(part.status, HttpParse::kIncomplete);
    }

    struct Case { const char* name; std::string bytes; bool keepAlive; };
    // HTTP/1.1 keeps the connection unless close is named, and 1.0 closes it unless keep-alive is
    // named. The option is found without regard to case and also inside a comma-separated list.
    const Case keep[] = {
        {"1.1 default", "GET /healthz HTTP/1.1\r\n\r\n", true},
        {"1.1 close", "GET /healthz HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"1.1 close in a list", "GET /healthz HTTP/1.1\r\nConnection: TE, close\r\n\r\n", false},
        {"1.0 default", "GET /healthz HTTP/1.0\r\n\r\n", false},
        {"1.0 keep-alive", "GET /healthz HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
    };
    for (const Case& c : keep) {
        SCOPED_TRACE(c.name);
        HttpParseResult k = parseHttpRequest(c.bytes, 8192, 8192);
        ASSERT_EQ(k.status, HttpParse::kComplete);
        EXPECT_EQ(k.request.keepAlive, c.keepAlive);
    }

    // The client holds its body back until told to go on. The parse is incomplete, but the two
    // flags let the caller see that the headers are in and an interim answer is due; otherwise
    // both sides would wait.
    HttpParseResult waiting = parseHttpRequest("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n", 8192, 8192);
    EXPECT_EQ(waiting.status, HttpParse::kIncomplete);
    EXPECT_TRUE(waiting.headersDone);
    EXPECT_TRUE(waiting.expectContinue);
}

// Where the end of a request could be read in two ways, two servers in a row might split the
// stream differently, so such framing is refused. Too large is a separate result from bad.
TEST(HttpRequest, RefusesWhatItCannotFrame) {
    struct Case { const char* name; std::string bytes; HttpParse status; };
    // A length of 8193 is a valid number just over the limit, hence too large, while twenty nines
    // overflow 64 bits and are bad. The TLS bytes need an explicit size because they contain a
    // NUL. The oversized headers have no final blank line, so they must be refused without waiting
    // for one.
    const Case cases[] = {
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", HttpParse::kBad},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", HttpParse::kBad},
        {"same length twice is fine", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", HttpParse::kComplete},
        {"signed length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", HttpParse::kBad},
        {"hex length", "POST / HTTP/1.1\r\nContent-Length: 0x10\r\n\r\n", HttpParse::kBad},
        {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", HttpParse::kBad},
        {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 8193\r\n\r\n", HttpParse::kTooLarge},
        {"folded line", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", HttpParse::kBad},
        {"space before colon", "GET / HTTP/1.1\r\nA : b\r\n\r\n", HttpParse::kBad},
        {"no colon", "GET / HTTP/1.1\r\nAb\r\n\r\n", HttpParse::kBad},
        {"bare LF line", "GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n", HttpParse::kBad},
        {"HTTP/2", "PRI * HTTP/2.0\r\n\r\n", HttpParse::kBad},
        {"HTTP/0.9", "GET /\r\n\r\n", HttpParse::kBad},
        {"relative target", "GET zul.php HTTP/1.1\r\n\r\n", HttpParse::kBad},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", HttpParse::kBad},
        {"control in target", std::string("GET /a\x01 HTTP/1.1\r\n\r\n"), HttpParse::kBad},
        {"TLS hello", std::string("\x16\x03\x01\x00\xa5", 5), HttpParse::kBad},
        {"headers over the limit", "GET / HTTP/1.1\r\nA: " + std::string(9000, 'x'), HttpParse::kTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseHttpRequest(c.bytes, 8192, 8192).status, c.status);
    }
}

TEST(HttpRequest, RoutesAndTheClientBehindAProxy) {
    // Paths match exactly, including case and a trailing slash. A known path with the wrong method
    // is told apart from an unknown path.
    EXPECT_EQ(routeOf("POST", "/zul.php"), Route::kProtocol);
    EXPECT_EQ(routeOf("GET", "/zul.php"), Route::kMethodNotAllowed);
    EXPECT_EQ(routeOf("GET", "/healthz"), Route::kHealth);
    EXPECT_EQ(routeOf("POST", "/healthz"), Route::kMethodNotAllowed);
    EXPECT_EQ(routeOf("POST", "/zul.php/"), Route::kNotFound);
    EXPECT_EQ(routeOf("POST", "/ZUL.PHP"), Route::kNotFound);

    // A network written without a prefix length covers that single address, so the stranger is
    // outside it.
    std::vector<IpNetwork> trusted = {*parseIpNetwork("127.0.0.1")};
    IpAddress proxy = *parseIpAddress("127.0.0.1");
    IpAddress stranger = *parseIpAddress("198.51.100.1");
    HttpRequest forwarded;
    forwarded.hasRealIp = true;
    forwarded.realIp = "203.0.113.5";
    EXPECT_EQ(toText(clientAddressOf(forwarded, proxy, trusted)), "203.0.113.5");
    // The same header from an untrusted peer is ignored and the peer's own address counts.
    // Otherwise any client could pick the address its limits are charged to.
    EXPECT_EQ(toText(clientAddressOf(forwarded, stranger, trusted)), "198.51.100.1");
    forwarded.realIp = "1234:";
    // When the forwarded text is no address, the proxy's own address is used, so a client address
    // always exists.
    EXPECT_EQ(toText(clientAddressOf(forwarded, proxy, trusted)), "127.0.0.1");
}

TEST(HttpRequest, WithAProxySecretOnlyTheProxyThatKnowsItNamesTheClient) {
    // Any local process can connect from 127.0.0.1: the secret tells the proxy from it.
    const std::string secret = "0123456789abcdef0123456789abcdef";
    std::vector<IpNetwork> trusted = {*parseIpNetwork("127.0.0.1")};
    IpAddress proxy = *parseIpAddress("127.0.0.1");
    struct Case { const char* what; const char* sent; const char* client; };
    // The wrong secrets cover a missing value, a difference in case at the last character, and a
    // length too short or too long. A comparison that stopped at the shorter text would accept the
    // prefix or the longer one.
    const Case cases[] = {
        {"the proxy's own", "0123456789abcdef0123456789abcdef", "203.0.113.5"},
        {"none", "", "127.0.0.1"},
        {"one character off", "0123456789abcdef0123456789abcdeF", "127.0.0.1"},
        {"a prefix", "0123456789abcdef", "127.0.0.1"},
        {"longer", "0123456789abcdef0123456789abcdef0", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest r;
        r.hasRealIp = true;
        r.realIp = "203.0.113.5";
        r.proxySecret = c.sent;
        // The peer is the trusted address in every row, so only the secret decides. On a mismatch
        // the request is not rejected; it is merely charged to the peer.
        EXPECT_EQ(toText(clientAddressOf(r, proxy, trusted, secret)), c.client);
    }
    // The header is read from a request as it arrives.
    std::string raw = "POST /zul.php HTTP/1.1\r\nX-Real-IP: 203.0.113.5\r\nX-Gravanta-Proxy: " + secret +
                      "\r\nContent-Length: 0\r\n\r\n";
    // The rows above fill the request by hand. This part goes through the parser, so it also
    // covers the header name and the handover of its value.
    HttpParseResult parsed = parseHttpRequest(raw, 8192, 8192);
    ASSERT_EQ(parsed.status, HttpParse::kComplete);
    EXPECT_EQ(parsed.request.proxySecret, secret);
    EXPECT_EQ(toText(clientAddressOf(parsed.request, proxy, trusted, secret)), "203.0.113.5");
}

}  // namespace
}  // namespace gv
