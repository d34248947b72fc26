// fuzz/leaderboard_fuzz.cpp: the leaderboard reader: a reply's rows read into the window's two
// lists (ten rows to start with), as while the leaderboard window is open.
#include "fuzz/fuzz_world.hpp"
#include "online/zul_response.hpp"
#include <cstdint>
#include <vector>

namespace {
gv::fuzz::Game gGame;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gGame.world(5000);
    gv::HttpReply reply;
    reply.status = 200;
    reply.body.assign(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names(10, "-"), scores(10, "-");
    gv::zulHTTP_leaderboard(reply, names, scores);
    // a row for each member at most: a reply cannot make the lists outgrow itself
    if (names.size() > 10 + size || scores.size() > 10 + size) std::abort();
    return 0;
}
