// fuzz/fuzz_world.hpp: a headless game for the fuzz targets, started in the arcade room on a
// working directory of its own in memory, made anew every so many inputs or when it ends.
#pragma once
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "platform/headless/headless.hpp"
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace gv::fuzz {

/// A working directory in memory (tmpfs) where there is one, so saves cost no disk.
inline std::string memoryDir() {
    char tmpl[] = "/dev/shm/gravanta-fuzz-XXXXXX";
    if (char* d = mkdtemp(tmpl)) return d;
    char tmp[] = "/tmp/gravanta-fuzz-XXXXXX";
    if (char* d = mkdtemp(tmp)) return d;
    std::abort();
}

/// FNV-1a of the input. A target gates its costly cases on it (one input in so many, fixed per
/// input so that a crash repeats): a gate on a byte libFuzzer soon learns to open on nearly every
/// input, as each such case brings a few features of its own, and the runs slow to its pace.
inline std::uint64_t inputHash(const std::uint8_t* data, std::size_t size) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

/// Loads the assets once and silences what the driver prints.
inline void setUp() {
    if (!assets().load(GRAVANTA_ASSET_DIR)) std::abort();
    static std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
}

/// The game's files of every world made for fuzzing, in memory.
inline const std::string& fuzzDataDir() {
    static const std::string dir = memoryDir();
    return dir;
}

class Game {
public:
    /// The game, made anew after `every` inputs or once it has ended.
    World& world(int every) {
        if (!world_ || world_->ended() || ++inputs_ >= every) {
            inputs_ = 0;
            world_.reset();
            platform_ = std::make_unique<HeadlessPlatform>();
            platform_->disk.setDir(fuzzDataDir());
            world_ = std::make_unique<World>(*platform_, gameDef());
            world_->random().seed(1);
            world_->setFps(60);
            world_->start("roomArcade");
        }
        // What the platform recorded goes each input: kept, it would look like a leak to
        // libFuzzer, which then scans for one after every input.
        platform_->take();
        return *world_;
    }
    HeadlessPlatform& platform() { return *platform_; }

private:
    std::unique_ptr<HeadlessPlatform> platform_;
    std::unique_ptr<World> world_;
    int inputs_ = 0;
};

}  // namespace gv::fuzz
