// tests/crate_test.cpp: the supply-crate warning, the crate's fall, spin, push and break, and the
// pick-up effect.
#include "engine/assets.hpp"
#include "engine/world.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/crate.hpp"
#include "run/life.hpp"
#include "run/startgame.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <cmath>

namespace gv::test {
namespace {

// Builds crates and cats in a live world and reads results from two places: the objects' own
// fields, and what the test platform recorded. Taking the recording also empties it, so tests take
// once before an action to drop older sounds and particles and once after it to get that action's
// own.
class CrateTest : public GameFixture {
protected:
    // The reference is good while the crate lives. Tests in which it may break during a frame keep
    // a Ref or count crates instead.
    objCassa& crate(double x, double y) { return world->create<objCassa>(x, y); }
    /// An armed or unarmed cat, placed and still.
    objCat& cat(double x, double y, int hit) {
        objCat& c = world->create<objCat>(x, y);
        c.hit = hit;
        return c;
    }
    static int countCue(const Recorded& r, const std::string& cue) {
        return static_cast<int>(std::count_if(r.sounds.begin(), r.sounds.end(), [&](auto& s) { return s.cue == cue; }));
    }
    // Adds up the pieces of all bursts of the type, so one burst of five and five bursts of one
    // give the same total.
    static int shards(const Recorded& r, const char* type) {
        int n = 0;
        for (const auto& b : r.particles)
            if (b.type == type) n += b.n;
        return n;
    }
    // Gives the first match in the room layer, or null if there is none. The pointer leads into
    // the platform's list of drawn calls, so use it before running more frames.
    const DrawCall* drawnSprite(const std::string& name) {
        for (const auto& c : platform.drawn())
            if (c.op == "sprite" && c.sprite == name && c.layer == Layer::Room) return &c;
        return nullptr;
    }
};

// Checks the marker straight after creation, before any frame runs. Sound on and off differ in the
// alarm alone; the fields and the timer are the same.
TEST_F(CrateTest, MarkerStartsWithTheAlarmWhenSoundIsOn) {
    start();
    for (int audio : {1, 0}) {
        SCOPED_TRACE(audio);
        g().audio = audio;
        platform.take();
        const double top = world->view().y;
        objAttention& m = world->create<objAttention>(200, top);
        Recorded r = platform.take();
        EXPECT_EQ(m.obj, "objCassa");
        EXPECT_EQ(m.alpha, 0);
        EXPECT_EQ(m.add, 1);
        // The timer counts frames: three seconds at 60 a second are 180.
        EXPECT_EQ(m.timers[objAttention::kDropTimer], 3 * 60);
        EXPECT_DOUBLE_EQ(m.y, top + 10);
        if (audio == 1) {
            // Stops the test here if the count is wrong, since the next line reads the first
            // entry.
            ASSERT_EQ(r.sounds.size(), 1u);
            const SoundEvent& s = r.sounds[0];
            EXPECT_EQ(s.cue, "sndAlarm");
            EXPECT_TRUE(s.positioned);
            EXPECT_DOUBLE_EQ(s.x, 200);
            EXPECT_DOUBLE_EQ(s.y, top) << "the alarm sits at the creation point, not 10 below";
            EXPECT_TRUE(s.loop);
            EXPECT_EQ(s.priority, 5);
            ASSERT_TRUE(s.gain.has_value());
            EXPECT_DOUBLE_EQ(*s.gain, 0.3);
        } else {
            EXPECT_TRUE(r.sounds.empty());
        }
        world->destroy(m);
    }
}

TEST_F(CrateTest, MarkerFadesInThenBlinksBetweenHalfAndFull) {
    for (double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        // The fixture is taken down by hand so that the room can be started again at another rate
        // within one test.
        TearDown();
        start("roomArcade", fps);
        objAttention& m = world->create<objAttention>(300, 0);
        // The alpha changes by 3 a second at any rate, which is 0.05 a frame at 60 and 0.1 at 30.
        const double step = 3 / fps;
        // Both extremes start far outside the possible range, so the first value after the fade-in
        // replaces them.
        double last = m.alpha, lo = 10, hi = -10;
        bool reachedTop = false;
        int turns = 0, lastAdd = m.add;
        // Stops one frame short of the three seconds, because on the next the marker is gone and
        // could no longer be read.
        for (int f = 0; f < 3 * fps - 1; ++f) {
            frames(1);
            EXPECT_NEAR(std::abs(m.alpha - last), step, 1e-9) << "frame " << f;
            last = m.alpha;
            if (m.alpha > 1) reachedTop = true;
            if (reachedTop) {
                lo = std::min(lo, m.alpha);
                hi = std::max(hi, m.alpha);
            } else {
                EXPECT_EQ(m.add, 1) << "still fading in";
            }
            if (m.add != lastAdd) ++turns;
            lastAdd = m.add;
        }
        EXPECT_TRUE(reachedTop);
        // The direction turns after a bound has been passed, so the alpha overshoots by up to one
        // step: at 60 frames a second it runs between about 0.45 and 1.05.
        EXPECT_LT(lo, 0.5);
        EXPECT_GE(lo, 0.5 - step - 1e-9);
        EXPECT_GT(hi, 1);
        EXPECT_LE(hi, 1 + step + 1e-9);
        // 1/3 s to fade in, then a half-step of 0.5 every 1/6 s: about 15 turns in the 3 s.
        EXPECT_GE(turns, 12);
        EXPECT_LE(turns, 16);
        const DrawCall* d = drawnSprite("sprAttention");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->frame, 0);
        EXPECT_DOUBLE_EQ(d->alpha, m.alpha);
        EXPECT_EQ(d->xscale, 1);
        EXPECT_EQ(d->angle, 0);
    }
}

TEST_F(CrateTest, MarkerDropsTheCrate54AboveItsCreationPointAfterThreeSeconds) {
    start();
    platform.take();
    world->create<objAttention>(250, 100);
    // 179 frames, one less than the timer, to show that the drop comes exactly on the 180th and
    // not before.
    frames(3 * 60 - 1);
    EXPECT_EQ(count<objAttention>(), 1);
    EXPECT_EQ(count<objCassa>(), 0);
    EXPECT_TRUE(platform.isPlaying("sndAlarm"));
    frames(1);
    EXPECT_EQ(count<objAttention>(), 0);
    ASSERT_EQ(count<objCassa>(), 1);
    objCassa& c = one<objCassa>();
    // The crate may already have moved in the frame it was made, so its previous position is
    // compared, which here is the point of creation. The marker stands at 100 + 10 = 110, and 64
    // above that is 46.
    EXPECT_DOUBLE_EQ(c.xprevious, 250);
    EXPECT_DOUBLE_EQ(c.yprevious, 100 - 54) << "made at the marker's y - 64";
    Recorded r = platform.take();
    EXPECT_NE(std::find(r.stopped.begin(), r.stopped.end(), "sndAlarm"), r.stopped.end());
    EXPECT_FALSE(platform.isPlaying("sndAlarm"));
}

TEST_F(CrateTest, CrateFallsAtItsStartSpeedAndSpinsOneDegreeAFrame) {
    start();
    bool sawLeft = false, sawRight = false;
    std::vector<objCassa*> crates;
    // Sixteen crates make it all but certain that both spin directions turn up. They stand 30
    // apart, near enough to touch, so the unchanged x further down shows that they ignore one
    // another.
    for (int i = 0; i < 16; ++i) crates.push_back(&crate(40 + 30 * i, -300));
    std::vector<double> speeds, turns;
    for (objCassa* c : crates) {
        // Body speeds are per frame. Times 60 they give units a second, so the start range of 300
        // to 400 is 5 to about 6.7 a frame.
        const double perSecond = c->body()->speedY() * 60;
        EXPECT_GE(perSecond, 300 - 1e-3);
        EXPECT_LT(perSecond, 400 + 1e-3);
        EXPECT_EQ(c->body()->speedX(), 0);
        EXPECT_TRUE(c->rnds == 1 || c->rnds == -1);
        (c->rnds > 0 ? sawRight : sawLeft) = true;
        EXPECT_EQ(c->z, 0);
        EXPECT_EQ(c->timers[objCassa::kPushTimer], 10 * 60);
        speeds.push_back(c->body()->speedY());
        turns.push_back(c->body()->rotation());
    }
    EXPECT_TRUE(sawLeft && sawRight) << "both spins occur";
    const double y0 = crates[0]->y;
    frames(60);
    for (size_t i = 0; i < crates.size(); ++i) {
        objCassa* c = crates[i];
        EXPECT_NEAR(c->body()->speedY(), speeds[i], 1e-4) << "nothing slows or speeds the fall";
        // One degree a frame in the direction of the spin's sign makes 60 degrees either way. The
        // rotation is not wrapped, so it can simply be added to the start value.
        EXPECT_NEAR(c->body()->rotation(), turns[i] + 60 * c->rnds, 1e-3);
        EXPECT_DOUBLE_EQ(c->x, 40 + 30.0 * static_cast<double>(i)) << "crates pass through each other";
    }
    EXPECT_NEAR(crates[0]->y - y0, speeds[0] * 60, 0.05);
    // The helper gives the first crate drawn, which is why the angle is compared with that of the
    // first one made.
    const DrawCall* d = drawnSprite("spr_obj_cassa");
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->angle, -crates[0]->body()->rotation(), 1e-9);
    EXPECT_EQ(d->frame, 0);
    EXPECT_EQ(d->alpha, 1);
}

// The push comes from a timer set at creation, ten seconds ahead. The crate is stopped first, so
// any sideways speed can come from the push alone.
TEST_F(CrateTest, SidePushComesOnceAtTenSecondsAndKicksAlikeAtEveryRate) {
    for (double fps : {30.0, 60.0, 120.0}) {
        SCOPED_TRACE(fps);
        TearDown();
        start("roomArcade", fps);
        objCassa& c = crate(320, -5000);
        c.body()->setSpeed(0, 0);  // hold it in view for the ten seconds
        // One frame short of ten seconds, so the frame after the seeding is the one in which the
        // timer fires.
        frames(static_cast<int>(10 * fps) - 1);
        EXPECT_EQ(c.body()->speedX(), 0);
        // the push's draw, known in advance: the crate's timer draws first in its frame
        world->random().seed(42);
        // A second generator with the same seed foretells the number the crate will draw. Any
        // other draw from the world's generator earlier in that frame would break the match.
        Random same;
        same.seed(42);
        const double force = same.real(-500, 500);
        frames(1);
        const double vx = c.body()->speedX();
        // The force acts for one step of 1/60 s, as the zombies' pushes do, whatever R is:
        // the kick in units per second is the same at every rate.
        const double unitsPerSecond = force / c.body()->mass() / 60 * 32;
        // The speed read from the body is per frame, so it is multiplied by the rate. For the same
        // force it is twice as large at 30 frames a second as at 60, and the product is equal.
        EXPECT_NEAR(vx * fps, unitsPerSecond, 1e-3);
        EXPECT_NEAR(c.body()->speedY(), 0, 1e-9) << "the push is sideways only";
        frames(static_cast<int>(fps));
        EXPECT_NEAR(c.body()->speedX(), vx, 1e-6) << "pushed once";
    }
}

// The height is checked before the crate moves in a frame, so it goes one frame after it crosses
// 1200. Leaving this way skips the sound and the shards of a break.
TEST_F(CrateTest, CrateBelow1200VanishesSilently) {
    start();
    objCassa& c = crate(320, 1195);
    c.body()->setSpeed(0, 4);
    platform.take();
    frames(1);  // y 1199
    EXPECT_EQ(count<objCassa>(), 1);
    frames(1);  // y 1203, seen at the next step
    EXPECT_EQ(count<objCassa>(), 1);
    frames(1);
    EXPECT_EQ(count<objCassa>(), 0);
    Recorded r = platform.take();
    EXPECT_EQ(countCue(r, "sndCrateBreak"), 0);
    EXPECT_TRUE(r.particles.empty());
}

// Calls the contact rule directly, without a collision, so every row tests one decision: whether
// the crate breaks, whether it is low enough to give nothing, and whether there is a lives display
// to add to.
TEST_F(CrateTest, ContactWithACat) {
    struct Case {
        const char* name;
        double y;
        int hit;
        int lives;  ///< -1: no lives display
        int audio;
        bool broken, pickup, breakSound;
        int livesAfter;
    };
    const Case cases[] = {
        {"armed at 1024: a life", 1024, 1, 0, 1, true, true, true, 1},
        {"armed at 1025: just gone", 1025, 1, 0, 1, true, false, false, 0},
        {"unarmed: bounces only", 600, 0, 0, 1, false, false, false, 0},
        {"five lives stay five", 600, 1, 5, 1, true, true, true, 5},
        {"no run under way: nothing to add to", 600, 1, -1, 1, true, true, true, -1},
        {"sound effects off: no break sound", 600, 1, 2, 0, true, true, false, 3},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives displays and pick-ups left by the row before would falsify the counts, so both are
        // cleared and a frame is run before the next row.
        removeEvery<objLife>();
        removeEvery<objAdd_cassa>();
        frames(1);
        objLife* life = nullptr;
        if (c.lives >= 0) {
            life = &world->create<objLife>(576, 0);
            life->life = c.lives;
        }
        g().audio = c.audio;
        objCassa& box = crate(300, c.y);
        box.body()->setSpeed(0, 0);
        // The cat is put far from the crate so that the two do not touch in the world; the one
        // contact is the call below.
        objCat& kitty = cat(100, 100, c.hit);
        platform.take();

        box.onContact(kitty);
        Recorded r = platform.take();
        // The broken crate can still be read here: it is marked dead at once, while the object
        // stays valid for this check.
        EXPECT_EQ(box.dead(), c.broken);
        EXPECT_EQ(count<objAdd_cassa>(), c.pickup ? 1 : 0);
        if (c.pickup) {
            objAdd_cassa& p = one<objAdd_cassa>();
            EXPECT_DOUBLE_EQ(p.x, 300);
            EXPECT_DOUBLE_EQ(p.y, c.y);
            EXPECT_EQ(p.z, 0);
            EXPECT_EQ(p.scale, 1);
        }
        EXPECT_EQ(countCue(r, "sndCrateBreak"), c.breakSound ? 1 : 0);
        for (const auto& s : r.sounds)
            if (s.cue == "sndCrateBreak") {
                EXPECT_TRUE(s.positioned);
                EXPECT_DOUBLE_EQ(s.x, 300);
                EXPECT_DOUBLE_EQ(s.y, c.y);
                EXPECT_EQ(s.priority, 4);
            }
        // The shards go with the pick-up and not with the sound: with effects off there are still
        // five, and a crate broken at 1025 gives none.
        EXPECT_EQ(shards(r, "woodShard"), c.pickup ? 5 : 0);
        frames(1);  // the lives display caps at its next step
        if (life) EXPECT_EQ(life->life, c.livesAfter);
        // A broken crate is already on its way out, so the test removes just the one that
        // survived.
        if (!c.broken) world->destroy(box);
        world->destroy(kitty);
    }
}

// The same rule as in the table, but reached through a real collision, which also shows that the
// crate is solid to an unarmed cat.
TEST_F(CrateTest, AnArmedCatInFlightBreaksItAnUnarmedOneBouncesOff) {
    for (int hit : {1, 0}) {
        SCOPED_TRACE(hit);
        TearDown();
        start();
        objLife& life = world->create<objLife>(576, 0);
        objCassa& box = crate(320, 500);
        box.body()->setSpeed(0, 0);
        objCat& kitty = cat(320, 700, hit);
        kitty.body()->setSpeed(0, -20);
        // The cat is looked up through its Ref in the loop, as it might be gone before the loop
        // ends.
        const Ref catRef = kitty.ref();
        bool bounced = false;
        // At 20 a frame the 200 between them would take about ten frames, so thirty leave ample
        // time. The loop ends early once the crate is broken.
        for (int f = 0; f < 30 && count<objCassa>() == 1; ++f) {
            frames(1);
            // Met: the cat loses most of its climb against the heavier crate.
            if (auto* k = world->get<objCat>(catRef); k && k->body()->speedY() > -10) bounced = true;
        }
        if (hit == 1) {
            EXPECT_EQ(count<objCassa>(), 0);
            EXPECT_EQ(count<objAdd_cassa>(), 1);
            frames(1);
            EXPECT_EQ(life.life, 1);
        } else {
            EXPECT_EQ(count<objCassa>(), 1);
            EXPECT_TRUE(bounced) << "the cat bounces off the crate's body";
            EXPECT_LT(box.body()->speedY(), 0) << "and knocks it upward";
            EXPECT_EQ(life.life, 0);
        }
    }
}

TEST_F(CrateTest, ABreakThroughTheEngineGivesExactlyOneLife) {
    // Both sides' contact rules run in a frame even when one side goes: whichever body the
    // engine lists first, and however many armed cats meet the crate at once, one life.
    struct Case {
        const char* name;
        bool crateFirst;
        int cats;
    };
    const Case cases[] = {
        {"crate made first", true, 1},
        {"cat made first", false, 1},
        {"two cats in the same frame, crate first", true, 2},
        {"two cats in the same frame, cats first", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start();
        objLife& life = world->create<objLife>(576, 0);
        // Starting at 1 keeps the total clear of the cap of five, so a second life given by
        // mistake would show as 3.
        life.life = 1;
        // The order of creation is what varies the order in which the engine lists the bodies.
        objCassa* box = c.crateFirst ? &crate(320, 500) : nullptr;
        for (int i = 0; i < c.cats; ++i) {
            // Side by side under the crate, rising at the same speed: they meet it together.
            objCat& kitty = cat(c.cats == 1 ? 320 : 305 + 30 * i, 620, 1);
            kitty.body()->setSpeed(0, -20);
        }
        if (!box) box = &crate(320, 500);
        // Cancels the crate's start speed, so that the meeting takes place at the same spot in all
        // four cases.
        box->body()->setSpeed(0, 0);
        const Ref boxRef = box->ref();
        platform.take();
        for (int f = 0; f < 30 && world->get(boxRef); ++f) frames(1);
        ASSERT_EQ(world->get(boxRef), nullptr) << "broken";
        Recorded r = platform.take();
        EXPECT_EQ(count<objAdd_cassa>(), 1);
        EXPECT_EQ(countCue(r, "sndCrateBreak"), 1);
        EXPECT_EQ(shards(r, "woodShard"), 5);
        // The lives display settles its count in its own step, so one frame runs before it is
        // read.
        frames(1);
        EXPECT_EQ(life.life, 2);
    }
}

TEST_F(CrateTest, PickupRisesGrowsAndFadesForFiftyFrames) {
    start();
    objAdd_cassa& p = world->create<objAdd_cassa>(200, 800);
    const Ref ref = p.ref();
    frames(1);
    // The scale field falls by 0.02 a frame and serves two ends: it is the alpha as it stands,
    // while the drawn size grows by what it has lost, so 0.98 is drawn at 1.02.
    EXPECT_NEAR(p.scale, 0.98, 1e-12);
    EXPECT_NEAR(p.y, 800 - 100.0 / 60, 1e-9);
    const DrawCall* d = drawnSprite("spr_obj_cassa_pick");
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->xscale, 1.02, 1e-12);
    EXPECT_NEAR(d->yscale, 1.02, 1e-12);
    EXPECT_NEAR(d->alpha, 0.98, 1e-12);
    EXPECT_EQ(d->angle, 0);
    EXPECT_EQ(d->frame, 0);
    frames(48);
    EXPECT_NE(world->get(ref), nullptr);
    // After 49 frames the scale is about 0.02, and after 50 it is so close to 0 that rounding
    // decides its sign. Running on to 52 keeps the check clear of that.
    frames(3);
    EXPECT_EQ(world->get(ref), nullptr) << "gone once its scale is below 0, about 50 frames";
}

TEST_F(CrateTest, GameOverRemovesCratesButNotWarnings) {
    start();
    // The run has to be started properly here, because it provides the lives display whose count
    // is lowered below.
    startGame();
    objCassa& box = crate(300, 400);
    box.body()->setSpeed(0, 0);
    world->create<objAttention>(100, world->view().y);
    platform.take();
    // A count below zero is what ends the run; the next frame acts on it and removes the crates
    // and the display itself.
    livesDisplay()->life = -1;
    frames(1);
    Recorded r = platform.take();
    EXPECT_EQ(count<objCassa>(), 0);
    EXPECT_EQ(count<objAttention>(), 1);
    EXPECT_EQ(countCue(r, "sndCrateBreak"), 1) << "the crate's own removal effects run";
    EXPECT_EQ(shards(r, "woodShard"), 5);
    EXPECT_EQ(livesDisplay(), nullptr);

    // The warning still drops its crate, and breaking that crate gives nothing.
    frames(3 * 60);
    ASSERT_EQ(count<objCassa>(), 1);
    objCassa& late = one<objCassa>();
    objCat& kitty = cat(50, 50, 1);
    // With the display gone there is nothing to add a life to, and the break has to cope with
    // that: the crate still goes and the pick-up still shows.
    late.onContact(kitty);
    EXPECT_TRUE(late.dead());
    // More than the fifty-odd frames a pick-up lasts have passed since the first crate went, so
    // the one counted belongs to the late crate.
    EXPECT_EQ(count<objAdd_cassa>(), 1);
    EXPECT_EQ(livesDisplay(), nullptr);
}

}  // namespace
}  // namespace gv::test
