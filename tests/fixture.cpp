// tests/fixture.cpp: the headless world fixture and the test program's main.
#include "tests/fixture.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include <algorithm>
#include <filesystem>

namespace gv::test {

// The disk gets a new directory of its own before World is built on it, so no earlier test's save
// can be found there. The seed comes before world->start so that what the start draws from this
// generator repeats from run to run.
void GameFixture::start(const std::string& room, double fps, unsigned seed) {
    char tmpl[] = "/tmp/gravanta-test-XXXXXX";
    dataDir = mkdtemp(tmpl);
    platform.disk.setDir(dataDir);
    world = std::make_unique<World>(platform);
    world->random().seed(seed);
    world->setFps(fps);
    world->start(room);
}

void GameFixture::frames(int n) {
    for (int i = 0; i < n && !world->ended(); ++i) world->frame();
}

void GameFixture::tapAt(double x, double y) {
    platform.pointer(x, y);
    platform.press();
    frames(1);
    platform.release();
    frames(1);
}

int GameFixture::clicks(const Recorded& r) {
    return static_cast<int>(std::count_if(r.sounds.begin(), r.sounds.end(), [](auto& s) { return s.cue == "sndClick"; }));
}

void GameFixture::TearDown() {
    // Tests that loop over cases call TearDown themselves and gtest calls it again at the end:
    // resetting a null world does nothing, and remove_all finds no directory.
    world.reset();
    if (!dataDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
}

}  // namespace gv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gv::assets().load(GRAVANTA_ASSET_DIR);
    return RUN_ALL_TESTS();
}
