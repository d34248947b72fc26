// tests/fixture.hpp: a small headless world to step frame by frame.
#pragma once
#include "engine/world.hpp"
#include "frame/globals.hpp"
#include "platform/headless/headless.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace gv::test {

/// Starts the game on the headless backend in a room (roomArcade by
/// default), with a data directory of its own.
class GameFixture : public ::testing::Test {
protected:
    HeadlessPlatform platform;
    std::unique_ptr<World> world;
    std::string dataDir;

    /// Starts the game: game start, then `room`. Call once per test.
    void start(const std::string& room = "roomArcade", double fps = 60, unsigned seed = 1);
    void frames(int n);
    /// Presses and releases the pointer at (x, y), one frame each.
    void tapAt(double x, double y);
    /// The clicks (sndClick) sounded in `r`.
    static int clicks(const Recorded& r);
    /// The one live entity of T (fails the test if there is none).
    template <class T> T& one() {
        T* t = world->first<T>();
        EXPECT_NE(t, nullptr) << "no entity of kind " << T::kKindName;
        if (!t) throw std::runtime_error("missing entity");
        return *t;
    }
    template <class T> int count() { return world->count<T>(); }
    Globals& g() { return global(); }
    void TearDown() override;
};

}  // namespace gv::test
