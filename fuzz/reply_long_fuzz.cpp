// fuzz/reply_long_fuzz.cpp: the online client's reply handler given long texts: each input is a
// reply whose members (the ones the game keeps, and others) hold texts of up to 300,000
// characters, built from a few bytes. After each reply the save and the account file
// are written, and both must then read back: no reply may make a file that its reader refuses.
#include "engine/kvfile.hpp"
#include "frame/globals.hpp"
#include "fuzz/fuzz_world.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_response.hpp"
#include "online/zul_runtime.hpp"
#include "save/savefile.hpp"
#include <cstdint>
#include <string>

namespace {
gv::fuzz::Game gGame;

const char* const kMembers[] = {"position", "token", "password", "login", "error", "score", "register", "size",
                                "nickname0", "score0", "unknown"};

/// Lengths about the bounds a text meets: the service's (16, 64, 128), the rank's digits, a
/// protected file's 256 KiB, and the 300,000 of a hostile service; each plus 0 to 3.
const std::size_t kLengths[] = {0, 1, 7, 9, 10, 15, 63, 125, 128, 1000};
const std::size_t kLong[] = {65533, 262000, 300000};

/// Appends one byte as it stands in a JSON string: quote, backslash and control bytes escaped;
/// a byte past ASCII as '?' unless `raw`.
void appendEscaped(std::string& out, unsigned char c, bool raw) {
    static const char kHex[] = "0123456789abcdef";
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20) {
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    } else {
        out += (c >= 0x80 && !raw) ? '?' : static_cast<char>(c);
    }
}

/// Reads the input a few bytes at a time; zeros once it runs out.
struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    gGame.world(300);
    Bytes in{data, size};
    // The body is written here rather than through a JSON library: its writer spent a fifth of
    // each run on the long texts. Members may repeat, as a hostile service's may.
    std::string body = "{";
    // One reply in 64 has one long text, its first member's: under the sanitizers each costs tens
    // of milliseconds to parse, a hundred short replies, and takes the handler's same paths every
    // time. Picked by a byte, they came to be in nearly every input and were most of the time.
    bool longOne = gv::fuzz::inputHash(data, size) % 64 == 0;
    // each member: which one, a length, then the text's pattern
    for (int m = in.next() % 6; m >= 0; --m) {
        const char* name = kMembers[in.next() % (sizeof kMembers / sizeof *kMembers)];
        const std::uint8_t pick = in.next();
        const std::size_t len = (longOne ? kLong[pick % 3] : kLengths[pick % 10]) + in.next() % 4;
        longOne = false;
        std::string pattern;
        for (int k = 1 + in.next() % 4; k > 0; --k) pattern.push_back(static_cast<char>(in.next()));
        // raw bytes need not be UTF-8: mostly replaced, as the service's JSON would hold them;
        // one pattern in eight keeps them, which the reader must refuse as a whole
        const bool raw = (in.next() & 7) == 0;
        std::string text;
        text.reserve(len);
        while (text.size() < len) text += pattern;
        text.resize(len);
        if (body.size() > 1) body += ',';
        body += '"';
        body += name;
        body += "\":\"";
        body.reserve(body.size() + 6 * len + 1);
        for (const char c : text) appendEscaped(body, static_cast<unsigned char>(c), raw);
        body += '"';
    }
    body += '}';
    gv::HttpReply reply;
    reply.status = 200;
    reply.body = body;
    gv::global().status = (in.next() & 1) ? "login" : "";
    gv::zulSetReplyWindow(1.0);
    gv::zulHTTP_result(reply);
    gv::saveData();
    gv::zulRegisterData();
    for (const char* file : {gv::kAccountFile, gv::kSaveFile})
        if (gGame.platform().disk.exists(file) && !gGame.platform().disk.inspect(file)) __builtin_trap();  // a file its reader refuses
    return 0;
}
