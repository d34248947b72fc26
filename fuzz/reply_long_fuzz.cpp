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
#include <nlohmann/json.hpp>

namespace {
gv::fuzz::Game gGame;

const char* const kMembers[] = {"position", "token", "password", "login", "error", "score", "register", "size",
                                "nickname0", "score0", "unknown"};

/// Lengths about the bounds a text meets: the service's (16, 64, 128), the rank's digits, a
/// protected file's 256 KiB, and the 300,000 of a hostile service; each plus 0 to 3.
const std::size_t kLengths[] = {0, 1, 7, 9, 10, 15, 63, 125, 128, 1000};
const std::size_t kLong[] = {65533, 262000, 300000};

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
    nlohmann::json body = nlohmann::json::object();
    // each member: which one, a length (up to 16 bits, times up to 8), then the text's pattern
    for (int m = in.next() % 6; m >= 0; --m) {
        const char* name = kMembers[in.next() % (sizeof kMembers / sizeof *kMembers)];
        // one text in sixteen is one of the long ones: each costs milliseconds to write and read
        const std::uint8_t pick = in.next();
        const std::size_t len = ((pick & 0xF0) == 0xF0 ? kLong[pick % 3] : kLengths[pick % 10]) + in.next() % 4;
        std::string pattern;
        for (int k = 1 + in.next() % 4; k > 0; --k) pattern.push_back(static_cast<char>(in.next()));
        std::string text;
        text.reserve(len);
        while (text.size() < len) text += pattern;
        text.resize(len);
        body[name] = text;
    }
    // raw bytes need not be UTF-8: written as the service's JSON would hold them, replaced
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    gv::HttpReply reply;
    reply.status = 200;
    reply.body = text;
    gv::global().status = (in.next() & 1) ? "login" : "";
    gv::zulSetReplyWindow(1.0);
    gv::zulHTTP_result(reply);
    gv::saveData();
    gv::zulRegisterData();
    for (const char* file : {gv::kAccountFile, gv::kSaveFile})
        if (gGame.platform().disk.exists(file) && !gGame.platform().disk.inspect(file)) __builtin_trap();  // a file its reader refuses
    return 0;
}
