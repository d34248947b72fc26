// tests/alone/gameplay_alone_test.cpp: gameplay and the layers below it, linked without run/
// or anything above: the hooks a run would fill stay empty, and what calls them still runs.
#include "engine/world.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/hooks.hpp"
#include "gameplay/logo.hpp"
#include "tests/fixture.hpp"

namespace gv::test {
namespace {

// Checks that gameplay objects react fully when nothing has filled their hooks. The first test
// pins that premise: kinds from above are unregistered, and two hooks are empty. The others call
// onContact directly with a prepared cat, check what it produced, then run two frames and expect
// the world not to have ended.
TEST(GameplayAlone, NoLayerAboveIsLinkedAndItsHooksAreEmpty) {
    EXPECT_TRUE(kindExists("objZombieLogo"));
    EXPECT_TRUE(kindExists("objCassa"));
    for (const char* above : {"objLife", "objBarricata", "objPause", "objGameOver"})
        EXPECT_FALSE(kindExists(above)) << above << " belongs to run/, which this program lacks";
    EXPECT_FALSE(gameplayHooks().addLife);
    EXPECT_FALSE(gameplayHooks().startRun);
}

class AloneTest : public GameFixture {
protected:
    void SetUp() override { start("roomArcade"); }
    objCat& armedCat(double x, double y) {
        auto& cat = world->create<objCat>(x, y);
        cat.inPult = 0;
        cat.hit = 1;
        world->deactivate(cat);
        return cat;
    }
};

TEST_F(AloneTest, TheLogosFirstHitDoesItsOwnPartWithNoRunToStart) {
    auto& logo = world->create<objZombieLogo>(320, 300);
    objCat& cat = armedCat(320, 320);
    // Drops what was recorded during setup, so the totals below come from the contact alone.
    platform.take();
    logo.onContact(cat);
    EXPECT_EQ(logo.go, 1) << "the first hit is taken";
    const Recorded r = platform.take();
    int debris = 0;
    // Sums pieces over all recorded bursts, so 10 holds however they are split, such as 5 + 5.
    for (const auto& b : r.particles) debris += b.n;
    EXPECT_EQ(debris, 10) << "five puffs and five shards at the cat";
    ASSERT_EQ(r.sounds.size(), 2u);
    EXPECT_EQ(r.sounds[0].cue, "sndStoneHit");
    frames(2);
    EXPECT_FALSE(world->ended());
}

TEST_F(AloneTest, ACrateBrokenInViewShowsItsBonusWithNoLivesToAddTo) {
    auto& crate = world->create<objCassa>(320, 300);
    crate.onContact(armedCat(320, 300));
    EXPECT_TRUE(crate.dead());
    int bonus = 0;
    // Counted before this test runs any frame, so the bonus must come from the contact itself.
    world->each<objAdd_cassa>([&](objAdd_cassa&) { ++bonus; });
    EXPECT_EQ(bonus, 1);
    frames(2);
    EXPECT_FALSE(world->ended());
}

}  // namespace
}  // namespace gv::test
