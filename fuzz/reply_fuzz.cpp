// fuzz/reply_fuzz.cpp: the online client's reply handler, inside its reply window, on one game
// that lives for a few hundred replies. The first two bytes give the HTTP status.
#include "fuzz/fuzz_world.hpp"
#include "online/zul_response.hpp"
#include "online/zul_runtime.hpp"
#include <cstdint>

namespace {
gv::fuzz::Game gGame;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    gGame.world(500);
    gv::HttpReply reply;
    reply.status = static_cast<int>((data[0] << 8 | data[1]) % 700) - 100;  // failures, 1xx to 5xx and beyond
    reply.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
    gv::zulSetReplyWindow(1.0);
    gv::zulHTTP_result(reply);
    return 0;
}
