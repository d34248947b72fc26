// fuzz/replay_create_fuzz.cpp: the replay reader given replays heavy with `create` commands, each
// built from a few bytes: up to thousands of creates of any kind (or none known) at any place,
// now and then a line over the driver's bound, between frames. The file is read and checked,
// then its commands run on one game that lives for many inputs, so the world fills up to its
// bound on entities and stays there: a create beyond it is refused, never a crash.
#include "fuzz/fuzz_world.hpp"
#include "platform/headless/driver.hpp"
#include "platform/replay/format.hpp"
#include <cstdint>
#include <fstream>
#include <iterator>

namespace {
gv::fuzz::Game gGame;
std::string gFile;

const char* const kKinds[] = {"objTrackDot", "objCat", "objZombie1", "objZombie2", "objCassa", "objCloud",
                              "objPlus", "objNothing", "objZombie", "Window_Base"};
/// Runs of creates: none, a few, and about the bound of 20,000 a world may reach.
const std::size_t kCounts[] = {0, 1, 2, 3, 16, 64, 300, 2000, 20001};
const char* const kPlaces[] = {"0", "320", "-1e30", "3.4e38", "nan", "1e400", "12.5", "-0"};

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
    gFile = gv::fuzz::fuzzDataDir() + "/create.gvr";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    {
        gv::replay::Writer w;
        if (!w.open(gFile, gv::replay::Header{1, 60, "roomArcade", "headless", "fuzz"})) std::abort();
        for (int run = in.next() % 4; run >= 0; --run) {
            const std::size_t creates = kCounts[in.next() % (sizeof kCounts / sizeof *kCounts)];
            const char* kind = kKinds[in.next() % (sizeof kKinds / sizeof *kKinds)];
            const std::string x = kPlaces[in.next() % 8], y = kPlaces[in.next() % 8];
            for (std::size_t i = 0; i < creates; ++i) w.command(std::string("create ") + kind + " " + x + " " + y);
            if (in.next() == 0xFF) w.command("create objCat 1 " + std::string(70000, '2'));
            w.step(gv::replay::Tag::Frame);
        }
        w.finish();
    }
    std::ifstream f(gFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::string why;
    const auto replay = gv::replay::parseReplay(bytes, why);
    if (!replay) __builtin_trap();  // the writer's own file always reads back
    gv::World& world = gGame.world(1000);
    // the commands as the player runs them, a bounded number an input, so runs stay quick while
    // the world still reaches its bound over a few hundred inputs
    int ran = 0;
    for (const gv::replay::Item& it : replay->items) {
        if (it.tag != gv::replay::Tag::Command || ++ran > 64) continue;
        std::string refused;
        gv::runWorldCommand(world, replay->texts[it.ref], refused);
    }
    if (world.entities().size() > 21000) __builtin_trap();  // far past the bound on creates
    return 0;
}
