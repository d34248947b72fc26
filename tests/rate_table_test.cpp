// tests/rate_table_test.cpp: every rule the design gives per second, run for a stretch of game
// time at 30, 60 and 120 frames per second: the same distance, fade, turn or delay at each rate.
#include "engine/world.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/logo.hpp"
#include "gameplay/score.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "run/gameover.hpp"
#include "run/life.hpp"
#include "run/pause.hpp"
#include "tests/fixture.hpp"
#include <cmath>
#include <functional>

namespace gv::test {
namespace {

class RateTable : public GameFixture {
protected:
    /// A quiet arcade room at R: everything placed in it asleep, so only the entity under test moves.
    void quietRoom(double fps) {
        start("roomArcade", fps);
        world->deactivateAll();
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * world->fps()))); }
};

TEST_F(RateTable, PerSecondRulesCoverTheSameGroundAtEveryRate) {
    struct Case {
        const char* name;
        double seconds;                        ///< game time run
        std::function<Entity&(World&)> make;   ///< the entity under test
        std::function<double(Entity&)> read;   ///< what the rule changes
        double from, to;                       ///< its value at creation and after `seconds`
        double slack;                          ///< bodies move in single precision
    };
    auto x = [](Entity& e) { return e.x; };
    auto y = [](Entity& e) { return e.y; };
    const Case cases[] = {
        {"score display slides in at 700 a second", 0.5, [](World& w) -> Entity& { return w.create<objScore>(0, 0); },
         x, -500, -150, 1e-9},
        {"lives display slides in at 500 a second", 0.5,
         [](World& w) -> Entity& { return w.create<objLife>(objLife::kStartX, 0); }, x, 1000, 750, 1e-9},
        {"pause button slides in at 700 a second", 0.5, [](World& w) -> Entity& { return w.create<objPause>(-1000, 0); },
         x, -1000, -650, 1e-9},
        {"game-over panel slides down at 600 a second", 0.5,
         [](World& w) -> Entity& { return w.create<objGameOver>(320, -600); }, y, -600, -300, 1e-9},
        {"game-over home button rises at 400 a second", 0.5,
         [](World& w) -> Entity& { return w.create<objGameOver_home>(0, objGameOver_home::kStartY); }, y, 1500, 1300,
         1e-9},
        {"title logo sinks at 400 a second", 0.5, [](World& w) -> Entity& { return w.create<objZombieLogo>(320, -300); },
         y, -300, -100, 1e-3},  // placed through its body, held in single precision
        {"title logo rocks 3 degrees a second", 0.5,
         [](World& w) -> Entity& { return w.create<objZombieLogo>(320, -300); },
         [](Entity& e) { return static_cast<objZombieLogo&>(e).rotx; }, 0, 1.5, 1e-9},
        {"crate pick-up rises at 100 a second", 0.2, [](World& w) -> Entity& { return w.create<objAdd_cassa>(300, 500); },
         y, 500, 480, 1e-9},
        {"crate warning brightens 3 a second", 0.2,
         [](World& w) -> Entity& { return w.create<objAttention>(300, 0); }, [](Entity& e) { return e.alpha; }, 0, 0.6,
         1e-9},
    };
    for (double fps : {30.0, 60.0, 120.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at R = " + std::to_string(static_cast<int>(fps)));
            quietRoom(fps);
            Entity& e = c.make(*world);
            const Ref r = e.ref();
            EXPECT_NEAR(c.read(e), c.from, c.slack);
            seconds(c.seconds);
            Entity* after = world->get(r);
            ASSERT_NE(after, nullptr);
            EXPECT_NEAR(c.read(*after), c.to, c.slack);
            TearDown();
        }
    }
}

TEST_F(RateTable, FallSpeedsAreUnitsASecondAtEveryRate) {
    struct Case {
        const char* name;
        std::function<Entity&(World&)> make;
        double lo, hi;  ///< the fall speed's range, units a second
    };
    const Case cases[] = {
        {"kind-2 zombie", [](World& w) -> Entity& { return w.create<objZombie2>(300, 100); }, 150, 200},
        {"kind-3 zombie", [](World& w) -> Entity& { return w.create<objZombie3>(300, 100); }, 100, 150},
        {"supply crate", [](World& w) -> Entity& { return w.create<objCassa>(300, 100); }, 300, 400},
    };
    for (double fps : {30.0, 60.0, 120.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at R = " + std::to_string(static_cast<int>(fps)));
            quietRoom(fps);
            Entity& e = c.make(*world);
            const double y0 = e.y;
            seconds(1);
            const double fell = e.y - y0;
            EXPECT_GE(fell, c.lo - 0.5);
            EXPECT_LE(fell, c.hi + 0.5);
            TearDown();
        }
    }
}

TEST_F(RateTable, DelaysInSecondsLastThatManySecondsAtEveryRate) {
    for (double fps : {30.0, 60.0, 120.0}) {
        SCOPED_TRACE(fps);
        // the crate warning drops its crate after 3 seconds
        quietRoom(fps);
        world->create<objAttention>(300, 0);
        frames(static_cast<int>(3 * fps) - 1);
        EXPECT_EQ(count<objCassa>(), 0) << "not yet";
        frames(1);
        EXPECT_EQ(count<objCassa>(), 1) << "after 3 seconds";
        TearDown();
        // the spawner's first zombie comes after 1 second
        quietRoom(fps);
        world->create<spawner_zombie>(320, 300);
        frames(static_cast<int>(fps) - 1);
        EXPECT_EQ(count<objZombie>(), 0) << "not yet";
        frames(1);
        EXPECT_GE(count<objZombie>(), 1) << "after 1 second";
        TearDown();
    }
}

}  // namespace
}  // namespace gv::test
