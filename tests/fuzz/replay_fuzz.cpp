// tests/fuzz/replay_fuzz.cpp: libFuzzer target for the replay file's reader: whatever the bytes,
// it gives a replay or a reason, never a crash, a hang or undefined behaviour.
#include "platform/replay/format.hpp"
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    auto replay = gv::replay::parseReplay(std::string(reinterpret_cast<const char*>(data), size), why);
    if (!replay && why.empty()) __builtin_trap();  // a refusal always says why
    if (!replay) return 0;
    // what the player does with each record: no read may fail now
    for (gv::replay::Records records(*replay); records.next() != gv::replay::Tag::End;) records.skip();
    return 0;
}
