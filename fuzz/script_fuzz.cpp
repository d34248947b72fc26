// fuzz/script_fuzz.cpp: the driver's script reader: each line of the input read and checked as
// the driver does, on one game that lives for some thousands of inputs, with no frame run.
#include "fuzz/fuzz_world.hpp"
#include "platform/headless/driver.hpp"
#include <cstdint>

namespace {
gv::fuzz::Game gGame;
constexpr int kLinesPerInput = 8;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gv::World& world = gGame.world(5000);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    for (int n = 0; n < kLinesPerInput && start <= text.size() && !world.ended(); ++n) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        gv::runDriverLine(text.substr(start, end - start), gGame.platform(), world);
        start = end + 1;
    }
    return 0;
}
