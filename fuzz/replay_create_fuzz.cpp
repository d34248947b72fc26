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

namespace {
gv::fuzz::Game gGame;
std::string gFile;

const char* const kKinds[] = {"objTrackDot", "objCat", "objZombie1", "objZombie2", "objCassa", "objCloud",
                              "objPlus", "objNothing", "objZombie", "Window_Base"};
/// Runs of creates: none, a few, a few hundred.
const std::size_t kCounts[] = {0, 1, 2, 3, 16, 64, 300};
/// One replay in 32 opens with a run of thousands, or past the bound of 20,000 a world may reach:
/// each line costs microseconds to write and read under the sanitizers, and the long runs take
/// the reader's same paths. Picked by a byte, they came to be in nearly every input and made the
/// fuzzing ten times slower for no more coverage.
const std::size_t kLongCounts[] = {2000, 20001};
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
    bool longRun = gv::fuzz::inputHash(data, size) % 32 == 0;
    {
        gv::replay::Writer w;
        if (!w.open(gFile, gv::replay::Header{1, 60, "roomArcade", "headless", "fuzz", {}})) std::abort();
        for (int run = in.next() % 4; run >= 0; --run) {
            const std::uint8_t pick = in.next();
            const std::size_t creates = longRun ? kLongCounts[pick % 2] : kCounts[pick % (sizeof kCounts / sizeof *kCounts)];
            longRun = false;
            const char* kind = kKinds[in.next() % (sizeof kKinds / sizeof *kKinds)];
            const std::string x = kPlaces[in.next() % 8], y = kPlaces[in.next() % 8];
            const std::string line = std::string("create ") + kind + " " + x + " " + y;
            for (std::size_t i = 0; i < creates; ++i) w.command(line);
            if (in.next() == 0xFF) w.command("create objCat 1 " + std::string(70000, '2'));
            w.step(gv::replay::Tag::Frame);
        }
        w.finish();
    }
    // read whole into a string of the file's size (a stream iterator grows it a byte at a time)
    std::ifstream f(gFile, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(f.tellg()), '\0');
    f.seekg(0);
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string why;
    const auto replay = gv::replay::parseReplay(bytes, why);
    if (!replay) __builtin_trap();  // the writer's own file always reads back
    gv::World& world = gGame.world(1000);
    // the commands as the player runs them, a bounded number an input, so runs stay quick while
    // the world still reaches its bound over a few hundred inputs; like a replay, they end at the
    // first one refused (once the world is full, running on would count its entities again for
    // each of the rest)
    int ran = 0;
    for (gv::replay::Records records(*replay); records.next() != gv::replay::Tag::End;) {
        if (records.next() != gv::replay::Tag::Command) {
            records.skip();
            continue;
        }
        std::string refused;
        if (++ran > 64 || !gv::runWorldCommand(world, records.command(), refused)) break;
    }
    if (world.entities().size() > 21000) __builtin_trap();  // far past the bound on creates
    return 0;
}
