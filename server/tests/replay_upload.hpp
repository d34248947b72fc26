// What a game's replay upload is made of, for the tests: zlib, standard base64, form escapes.
// Handles no events.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace gv::test {

// Builds the replay field the way an upload carries it: bytes are compressed with zlib, written as
// base64, then escaped for a form body. The order matters, since the receiver undoes the steps
// from the last to the first. The whole-body helper chains the three, while tests that need a
// damaged field call them one by one.
inline std::string compressed(const std::string& bytes) {
    // size goes in as the worst-case capacity and comes out as the length written; without the
    // later resize, the string would keep unused zero bytes at its end.
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                        bytes.size(), 9),
              Z_OK);
    out.resize(size);
    return out;
}

inline std::string base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
    }
    // One byte left gives two characters and two pads: "a" is 0x61, shifted to 0x610000, whose top
    // six-bit groups are 24 and 16, so "YQ==".
    if (i + 1 == bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

inline std::string formEscape(const std::string& text) {
    std::string out;
    // unsigned char keeps bytes above 127 from turning negative, which isalnum does not accept and
    // %02X would print too long.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

/// The body of a sendreplay request, pairs in the game's order.
inline std::string replayUploadBody(const std::string& name, const std::string& token, long long score,
                                    const std::string& replay, const std::string& guestKey = {}) {
    std::string body = "method=sendreplay&game_id=1&username=" + formEscape(name) + "&token=" + formEscape(token) +
                       "&score=" + std::to_string(score) + "&replay=" + formEscape(base64(compressed(replay)));
    // An empty key leaves the pair out altogether instead of sending an empty value.
    if (!guestKey.empty()) body += "&guestkey=" + guestKey;
    return body;
}

}  // namespace gv::test
