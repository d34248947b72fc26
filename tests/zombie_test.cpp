// tests/zombie_test.cpp: the zombies' start of motion and fall, their frame rule (aimdir,
// landing, turning, wobble, depth limits), knock-out, removal effects, the dead variants, and
// the cat's scoring contact with them (the worked flights).
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/plus.hpp"
#include "gameplay/score.hpp"
#include "gameplay/zombie.hpp"
#include "gameplay/zombie_dead.hpp"
#include "gameplay/zombie_feel.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/logo.hpp"
#include "run/barricade.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

namespace gv::test {
namespace {

constexpr double kTol = 1e-3;  // degrees; the body keeps its turn in single precision

// Tests here take one of two routes. Some pose an entity and call onStep or onContact directly, so
// that a single run of one rule can be checked to the decimal. Others call frames, so that timers,
// physics and contacts act together as they do in play.
class ZombieTest : public GameFixture {
protected:
    // The game is started again for each test, but cases looped inside one test share the same
    // world, score and platform records. Such loops therefore have to clear up after each round.
    void SetUp() override { start(); }

    // The default spot lies far above the landing line at 1000 and every depth limit, so a zombie
    // made without coordinates is in its falling state.
    template <class Z> Z& zombie(double x = 320, double y = 300) { return world->create<Z>(x, y); }

    /// Places the body so that its last physics update moved it from (px, py) to (x, y).
    static void setMotion(objZombie& z, double px, double py, double x, double y) {
        // The previous position has to be remembered between the two moves: taken earlier it would
        // be some older place, taken later the motion would be zero. The entity's own x and y are
        // set as well, to keep them in line with the body without an engine frame.
        Body& b = *z.body();
        b.setPosition(px, py);
        b.rememberPrevious();
        b.setPosition(x, y);
        z.x = x;
        z.y = y;
    }
    /// A motion of 5 units along `dir` (degrees counter-clockwise, y downward) ending at (x, y).
    static void setMotionDir(objZombie& z, double dir, double x = 320, double y = 300) {
        // The start point is found by going back 5 units from the end. With dir 270 and an end at
        // (320, 1000) the body comes from (320, 995), which is a fall straight down.
        setMotion(z, x - lengthdirX(5, dir), y - lengthdirY(5, dir), x, y);
    }
    static double rot(objZombie& z) { return z.bodyRotation(); }

    /// A cat in flight that stays put (deactivated: no step of its own), for driving the rule.
    objCat& flyingCat(double x = 320, double y = 600) {
        // The three fields put the cat out of the sling state, armed and in flight. A test that
        // needs only the knock-out or only the scoring changes hit or inOrbit afterwards.
        auto& cat = world->create<objCat>(x, y);
        cat.inPult = 0;
        cat.hit = 1;
        cat.inOrbit = 1;
        world->deactivate(cat);
        return cat;
    }
    // Taking the records empties them, so this also throws away the particles gathered so far.
    // Read those first if a test needs both.
    std::vector<SoundEvent> sounds() { return platform.take().sounds; }
};

// ---- who meets whom ----

TEST_F(ZombieTest, BodiesMeetOnlyWhomTheRuleSays) {
    // The bodies of the real kinds, as they are made: two meet when each one's mask takes the
    // other's category.
    std::map<std::string, Entity*> bodies = {
        {"cat", &world->create<objCat>(100, 100)},       {"zombie", &world->create<objZombie1>(200, 100)},
        {"crate", &world->create<objCassa>(300, 100)},   {"logo", &world->create<objZombieLogo>(400, 100)},
        {"barricade", &world->create<objBarricata>(0, 900)}};
    // The dead variant is obtained through a real knock-out, so the body checked is the one play
    // produces. The cat used for it is a second one and does not enter the map. No frame runs in
    // this test, so the stored pointers stay good.
    auto& alive = world->create<objZombie2>(500, 300);
    alive.onContact(flyingCat(500, 300));
    world->each<objZombieDead>([&](objZombieDead& d) { bodies["dead zombie"] = &d; });
    ASSERT_EQ(bodies.size(), 6u);
    auto meets = [&](const std::string& a, const std::string& b) {
        // Both directions are needed: a mask that takes the other's category on one side only does
        // not make a pair meet.
        const auto& da = bodies.at(a)->body()->def();
        const auto& db = bodies.at(b)->body()->def();
        return (da.mask & db.category) != 0 && (db.mask & da.category) != 0;
    };
    // Each pair is listed in one order only; the lookup below tries both. The dead zombie is in no
    // pair, and neither is any kind with itself.
    const std::set<std::pair<std::string, std::string>> kMeet = {
        {"cat", "zombie"}, {"cat", "crate"}, {"cat", "logo"}, {"barricade", "zombie"}};
    // All 36 ordered pairs are walked, the diagonal included, so zombie against zombie is checked
    // too. Other tests rely on that result when they stack many zombies on one spot.
    for (const auto& [a, ea] : bodies)
        for (const auto& [b, eb] : bodies) {
            const bool want = kMeet.count({a, b}) || kMeet.count({b, a});
            EXPECT_EQ(meets(a, b), want) << a << " and " << b;
        }
}

// ---- start of motion and fall ----

TEST_F(ZombieTest, StartValuesAndFramesPerKind) {
    // Values are gathered over 60 rounds and compared as whole sets at the end, which catches a
    // value that never turns up as well as one that should not exist.
    std::set<int> colours, frames2, frames3;
    for (int i = 0; i < 60; ++i) {
        auto& a = zombie<objZombie1>();
        auto& b = zombie<objZombie2>();
        auto& c = zombie<objZombie3>();
        for (objZombie* z : {static_cast<objZombie*>(&a), static_cast<objZombie*>(&b), static_cast<objZombie*>(&c)}) {
            EXPECT_EQ(z->landing, 0);
            EXPECT_EQ(z->valve, 1);
            EXPECT_EQ(z->yx, 0);
            EXPECT_NEAR(rot(*z), 0, kTol);
            // Timers count steps at 60 a second, so 600 steps make the 10 seconds.
            EXPECT_EQ(z->timers[0], 600) << "the side push waits 10 s";
            colours.insert(z->p);
        }
        EXPECT_EQ(a.z, 0);
        frames2.insert(b.z);
        frames3.insert(c.z);
    }
    EXPECT_EQ(colours, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(frames2, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(frames3, (std::set<int>{0, 1, 2, 4})) << "kind 3 never shows body frame 3";
}

// Speeds are stored in units per step, hence the factor 60 to get units per second. A kind 2 start
// speed of 150 to 200 is 2.5 to 3.33 a step, so in 120 steps it falls 300 to 400 units and stays
// above the landing line.
TEST_F(ZombieTest, KindsTwoAndThreeKeepTheirStartSpeed) {
    std::vector<objZombie*> twos, threes;
    for (int i = 0; i < 20; ++i) {
        twos.push_back(&zombie<objZombie2>(40 + 25 * i, 100));
        // Sharing the spot with the kind 2 zombie is harmless, since zombies do not meet each
        // other.
        threes.push_back(&zombie<objZombie3>(40 + 25 * i, 100));
    }
    // The start speeds are drawn per zombie, so they are noted before any frame runs. The later
    // check is against each zombie's own value, not just against the range.
    std::vector<double> start2, start3;
    for (auto* z : twos) start2.push_back(z->body()->speedY());
    for (auto* z : threes) start3.push_back(z->body()->speedY());
    frames(120);  // two seconds: no pull, no drag, no push yet
    for (size_t i = 0; i < twos.size(); ++i) {
        const double v2 = twos[i]->body()->speedY() * 60, v3 = threes[i]->body()->speedY() * 60;
        EXPECT_GE(v2, 150 - 1e-3);
        EXPECT_LT(v2, 200 + 1e-3);
        EXPECT_GE(v3, 100 - 1e-3);
        EXPECT_LT(v3, 150 + 1e-3);
        EXPECT_NEAR(twos[i]->body()->speedY(), start2[i], 1e-4);
        EXPECT_NEAR(threes[i]->body()->speedY(), start3[i], 1e-4);
        EXPECT_NEAR(twos[i]->body()->speedX(), 0, 1e-6);
        // the fall is the start speed times the time
        EXPECT_NEAR(twos[i]->y, 100 + 120 * start2[i], 0.05);
    }
}

TEST_F(ZombieTest, KindOneIsThrownSidewaysAndDownByItsStartForce) {
    // At creation the zombie gets one force of (one of +-750, 900, 1300; 1400 to 1500) N for
    // one 1/60 s step; read it back from the speed after the first update.
    namespace feel = zombie_feel;
    std::set<double> sides;
    for (int i = 0; i < 40; ++i) {
        auto& z = zombie<objZombie1>(320, 100);
        // Held back here, a zombie gets no update while the others are being made.
        world->deactivate(z);  // let only one zombie's first update happen per round
        (void)z;
    }
    // All forty are woken together and put back on the same spot, so the one frame that follows is
    // the first update of each.
    for (auto& e : world->entities()) {
        auto* z = dynamic_cast<objZombie1*>(e.get());
        if (!z) continue;
        world->activate(*z);
        z->moveTo(320, 100);
    }
    frames(1);
    // The physics step divides the new speed by 1 + dt * damping. Multiplying by the same factor
    // undoes that, and mass over dt then turns the speed into the force that caused it.
    const double dt = 1.0 / 60, drag = 1 + dt * feel::kParachuteDamping;
    world->each<objZombie1>([&](objZombie1& z) {
        const double vx = toMetresPerSecond(z.body()->speedX(), 60), vy = toMetresPerSecond(z.body()->speedY(), 60);
        const double fx = vx * drag * feel::kParachuteMass / dt;
        // This is the steady downward force that damping balances at the sink speed: mass times
        // damping times speed. It acts in the first step too, so it has to be taken off before the
        // vertical start force can be compared.
        const double pull = feel::kParachuteMass * feel::kParachuteDamping * toMetres(feel::kParachuteSinkSpeed);
        const double fy = vy * drag * feel::kParachuteMass / dt - pull;
        // Rounding removes the small arithmetic error left by working backwards, so that equal
        // forces fall on one entry of the set.
        sides.insert(std::round(fx));
        EXPECT_GE(fy, 1400 - 1);
        EXPECT_LE(fy, 1500 + 1);
    });
    EXPECT_EQ(sides, (std::set<double>{-1300, -900, -750, 750, 900, 1300}));
}

// From y -32 to 1000 is 1032 units, so 6 to 12 seconds means an average fall of 172 down to 86
// units a second. Fixed seeds make each of the twelve falls repeatable.
TEST_F(ZombieTest, KindOneFallsToTheLandingLineInSixToTwelveSecondsInsideTheRoom) {
    double slowest = 0, fastest = 1e9, widest = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        world->random().seed(seed);
        auto& z = zombie<objZombie1>(320, -32);
        // The handle is looked up again after each frame, because the zombie may be removed during
        // one and the plain reference would then dangle.
        const Ref r = z.ref();
        int n = 0;
        double maxDrift = 0;
        // The cap of 2000 steps, about 33 seconds, ends the loop if a zombie never reaches the
        // line. The upper time limit then fails instead of the test hanging.
        while (world->get<objZombie1>(r) && world->get<objZombie1>(r)->y <= 1000 && n < 2000) {
            frames(1);
            ++n;
            if (auto* zz = world->get<objZombie1>(r)) maxDrift = std::max(maxDrift, std::fabs(zz->x - 320));
        }
        const double seconds = n / 60.0;
        slowest = std::max(slowest, seconds);
        fastest = std::min(fastest, seconds);
        widest = std::max(widest, maxDrift);
        EXPECT_GE(seconds, 6) << "seed " << seed;
        EXPECT_LE(seconds, 12) << "seed " << seed;
        // A drift of 160 from x 320 keeps the zombie between 160 and 480.
        EXPECT_LE(maxDrift, 160) << "a zombie entering mid-room stays well inside its 640 units";
        EXPECT_GE(maxDrift, 40) << "and still drifts visibly sideways";
        // The zombie is taken out before the next seed, so each fall is measured with no earlier
        // one still in the world.
        if (auto* zz = world->get<objZombie1>(r)) world->destroy(*zz);
    }
    // These figures go into the test report only; nothing is checked against them.
    RecordProperty("fall_seconds_fastest", std::to_string(fastest));
    RecordProperty("fall_seconds_slowest", std::to_string(slowest));
    RecordProperty("drift_units_widest", std::to_string(widest));
}

TEST_F(ZombieTest, SidePushAfterTenSecondsOnce) {
    auto& z2 = zombie<objZombie2>(320, -3000);  // far above, so nothing stops it
    // With the start speed cleared, any sideways or downward speed seen later must come from a
    // force.
    z2.body()->setSpeed(0, 0);
    // One step short of the 600 on the timer, so the push must not have happened yet. The two
    // further steps carry the count past it.
    frames(599);
    EXPECT_NEAR(z2.body()->speedX(), 0, 1e-9);
    frames(2);
    const double vx = z2.body()->speedX();
    // uniform in -500..500 N for one 1/60 s step, on 3 kg, no drag
    const double f = toMetresPerSecond(vx, 60) * zombie_feel::kFallerMass * 60;
    // At the limit of 500 N the push gives 500 / (3 * 60), about 2.78 metres a second. The extra 1
    // N allows for single-precision speeds.
    EXPECT_LE(std::fabs(f), 500 + 1);
    EXPECT_LT(z2.timers[objZombie::kPushTimer], 0) << "the timer is not started again";
    // Another 600 steps would be long enough for a restarted timer to run out again, and a second
    // push would show as a changed speed.
    frames(600);
    EXPECT_NEAR(z2.body()->speedX(), vx, 1e-5);
}

// ---- the frame rule ----

TEST_F(ZombieTest, AimdirIsTheReverseOfTheMotionAndTheTargetsFollowIt) {
    // The rows pin three formulas: aimdir is the motion minus 180, the kind 1 target is aimdir -
    // 300, and the target of kinds 2 and 3 is 90 - aimdir. For motion 315 these give 135, -165 and
    // -45.
    struct Case {
        const char* motion;
        double dir;  // direction of motion
        double aimdir, target1, target23;
    };
    const Case cases[] = {
        {"straight down", 270, 90, -210, 0},
        {"down and right at 45 degrees", 315, 135, -165, -45},
        {"down and left at 45 degrees", 225, 45, -255, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        auto& a = zombie<objZombie1>();
        auto& b = zombie<objZombie2>();
        auto& d = zombie<objZombie3>();
        for (objZombie* z : {static_cast<objZombie*>(&a), static_cast<objZombie*>(&b), static_cast<objZombie*>(&d)}) {
            setMotionDir(*z, c.dir);
            z->onStep();
            EXPECT_NEAR(z->aimdir, c.aimdir, 1e-3);
        }
        EXPECT_NEAR(a.rotationTarget(), c.target1, 1e-3);
        EXPECT_NEAR(b.rotationTarget(), c.target23, 1e-3);
        EXPECT_NEAR(d.rotationTarget(), c.target23, 1e-3);
    }
    auto& still = zombie<objZombie2>();
    setMotion(still, 320, 300, 320, 300);
    // A value other than 0 is put in first, so the check proves that the step writes 0 and does
    // not merely leave aimdir alone.
    still.aimdir = 33;
    still.onStep();
    EXPECT_EQ(still.aimdir, 0) << "no motion gives 0";
}

// The sign of the landed aimdir is drawn at random, so twenty rounds of two zombies gather both
// 180 and -180. Kinds 1 and 3 stand for the two different values of yx.
TEST_F(ZombieTest, LandingFixesAimdirSetsTheStepAndStopsTheWobble) {
    std::set<double> sides;
    for (int i = 0; i < 20; ++i) {
        auto& a = zombie<objZombie1>();
        auto& b = zombie<objZombie3>();
        for (objZombie* z : {static_cast<objZombie*>(&a), static_cast<objZombie*>(&b)}) {
            setMotionDir(*z, 270, 320, 1000);
            z->onStep();
            EXPECT_EQ(z->landing, 0) << "1000 itself is not below the line";
            setMotionDir(*z, 270, 320, 1000.5);
            z->onStep();
            EXPECT_EQ(z->landing, 1);
            EXPECT_EQ(z->valve, 1) << "cleared by the landing line, toggled back by the wobble step";
            sides.insert(z->aimdir);
        }
        // yx is added to the basic turning step of 1.8 degrees. Kind 1 therefore turns 2.8 a frame
        // once landed, while a yx of 10 gives 11.8.
        EXPECT_EQ(a.yx, 1);
        EXPECT_EQ(b.yx, 10);
    }
    EXPECT_EQ(sides, (std::set<double>{-180, 180}));

    // Landed targets, and a landed zombie back above the line: aimdir stays, wobble resumes.
    auto& k1 = zombie<objZombie1>();
    auto& k2 = zombie<objZombie2>();
    // Landing is set by hand to reach both signs without the random draw. The formulas are the
    // same as in the air: for 180, kind 1 gets 180 - 300 = -120 and kind 2 gets 90 - 180 = -90.
    k1.landing = k2.landing = 1;
    k1.aimdir = k2.aimdir = 180;
    EXPECT_NEAR(k1.rotationTarget(), -120, 1e-9);
    EXPECT_NEAR(k2.rotationTarget(), -90, 1e-9);
    k1.aimdir = k2.aimdir = -180;
    EXPECT_NEAR(k1.rotationTarget(), -480, 1e-9);
    EXPECT_NEAR(k2.rotationTarget(), 270, 1e-9);
    k2.yx = 10;
    k2.valve = 1;
    // At y 900 the zombie is above the line, so the valve is no longer cleared. The upward motion
    // would give another aimdir in the air; being landed keeps the -180, and with it the target of
    // 270.
    setMotionDir(k2, 90, 320, 900);  // rising
    k2.body()->setRotation(270);
    k2.onStep();
    EXPECT_EQ(k2.aimdir, -180);
    EXPECT_EQ(k2.valve, 0);
    EXPECT_NEAR(rot(k2), 270.5, kTol) << "on target, so only the wobble";
    // The valve was left at 0, so this step adds no wobble and only switches it back to 1.
    k2.onStep();
    EXPECT_EQ(k2.valve, 1);
}

// The two directions differ on purpose in what happens past the target. From -1 a step up reaches
// 0.8, beyond 0, and is taken back; from 1 a step down reaches -0.8 and stays.
TEST_F(ZombieTest, TurningStepUpUndoneStepDownKept) {
    // Kind 2 falling straight down: target 0 (90 - aimdir 90). No wobble (valve 0 on entry).
    struct Case {
        const char* name;
        double yx, start, after;
    };
    const Case cases[] = {
        {"on target stays", 0, 0, 0},
        {"below: one step up", 0, -10, -8.2},
        {"step up that would overshoot is undone", 0, -1, -1},
        {"above: one step down", 0, 10, 8.2},
        {"step down past the target is kept", 0, 1, -0.8},
        {"landed kind 2 steps 11.8", 10, -30, -18.2},
        {"landed kind 2 overshoot undone", 10, -5, -5},
        {"landed kind 2 step down kept", 10, 5, -6.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& z = zombie<objZombie2>();
        // Only yx is set, while landing stays 0 and y is 300. The target thus still follows the
        // motion and remains 0, but the step has its landed size.
        z.yx = c.yx;
        z.valve = 0;
        z.body()->setRotation(c.start);
        setMotionDir(z, 270);
        z.onStep();
        EXPECT_NEAR(rot(z), c.after, kTol);
        EXPECT_EQ(z.valve, 1) << "no wobble this frame, next frame it comes";
    }
}

TEST_F(ZombieTest, TargetIsRoundedToAWholeDegreeBeforeComparing) {
    // Moving along 315.7 degrees: aimdir 135.7, kind-2 target -45.7, rounded -46. From -45.8,
    // the rounded target lies below (one step down to -47.6); the unrounded one above.
    struct Case {
        const char* name;
        int kind;
        double motion, start, after;
    };
    // Each start angle lies between the exact and the rounded target, so the two ways of comparing
    // give different results. For kind 1, -209.2 is above -209.4 but below -209: rounding leads to
    // an undone step up, the exact value would lead to a step down.
    const Case cases[] = {
        // aimdir 135.7: target -45.7 rounds to -46, below -45.8: one step down. Unrounded, the
        // target would lie above and the step up would be undone.
        {"kind 2, rounded down past the rotation", 2, 315.7, -45.8, -47.6},
        // aimdir 135.3: target -45.3 rounds to -45, above -45.2: the step up overshoots, undone.
        // Unrounded, the target would lie below: a step down to -47.
        {"kind 2, rounded up past the rotation", 2, 315.3, -45.2, -45.2},
        // aimdir 90.6: target -209.4 rounds to -209, above -209.2: step up undone.
        {"kind 1, rounded up past the rotation", 1, 270.6, -209.2, -209.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objZombie& z = c.kind == 1 ? static_cast<objZombie&>(zombie<objZombie1>())
                                   : static_cast<objZombie&>(zombie<objZombie2>());
        z.valve = 0;
        z.body()->setRotation(c.start);
        setMotionDir(z, c.motion);
        z.onStep();
        // aimdir itself keeps its fraction; only the target made from it is rounded.
        EXPECT_NEAR(z.aimdir, c.motion - 180, 1e-3);
        EXPECT_NEAR(rot(z), c.after, kTol);
    }
}

TEST_F(ZombieTest, KindOneFallingStraightDownTurnsWithTheWobble) {
    // -1.8 a frame toward -210, +0.5 on every second frame (the first frame included).
    auto& z = zombie<objZombie1>();
    double expected = 0;
    // This local copy follows the zombie's valve, which starts at 1, so frames 0, 2, 4 and so on
    // carry the wobble.
    bool valve = true;
    for (int f = 0; f < 20; ++f) {
        // No engine frame runs here, so the motion is laid down again before each call. After 20
        // calls the turn is -36 + 5 = -31, still far from -210, so no step can overshoot.
        setMotionDir(z, 270);
        z.onStep();
        expected -= 1.8;
        if (valve) expected += 0.5;
        valve = !valve;
        ASSERT_NEAR(rot(z), expected, kTol) << "frame " << f;
    }
    EXPECT_NEAR(rot(z), -20 * 1.8 + 10 * 0.5, kTol);
    // below the landing line the wobble stops at once
    setMotionDir(z, 270, 320, 1001);
    // The landed target is -120 or -480, depending on the random sign. Both lie below the present
    // -31, so the turn goes down by 2.8 whichever is drawn.
    const double before = rot(z);
    z.valve = 1;
    z.onStep();
    EXPECT_NEAR(rot(z), before - 2.8, kTol) << "landed kind 1 steps 2.8, no wobble";
    // The first landed step left the valve at 1 again. Since y is still below the line, this step
    // clears it once more before the wobble could act.
    z.onStep();
    EXPECT_NEAR(rot(z), before - 5.6, kTol) << "nor on the next frame";
}

// The limits are strict: a zombie exactly on its limit stays. Kind 3 has the deeper one, so the
// 1200.5 that removes the others must leave it in place.
TEST_F(ZombieTest, DepthLimitsPerKind) {
    struct Case {
        const char* name;
        int kind;
        double y;
        bool removed;
    };
    const Case cases[] = {
        {"kind 1 at 1200 stays", 1, 1200, false}, {"kind 1 below 1200 goes", 1, 1200.5, true},
        {"kind 2 at 1200 stays", 2, 1200, false}, {"kind 2 below 1200 goes", 2, 1200.5, true},
        {"kind 3 below 1200 stays", 3, 1200.5, false}, {"kind 3 at 1500 stays", 3, 1500, false},
        {"kind 3 below 1500 goes", 3, 1500.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objZombie* z = c.kind == 1   ? static_cast<objZombie*>(&zombie<objZombie1>())
                       : c.kind == 2 ? static_cast<objZombie*>(&zombie<objZombie2>())
                                     : static_cast<objZombie*>(&zombie<objZombie3>());
        setMotionDir(*z, 270, 320, c.y);
        z->onStep();
        // A removed zombie is only marked at first, so it can still be asked about right after its
        // step.
        EXPECT_EQ(z->dead(), c.removed);
    }
}

// ---- removal effects ----

TEST_F(ZombieTest, RemovalShowsSmokeAndStoneShardsOnlyAtOrAbove976) {
    struct Case {
        double y;
        bool shards;
    };
    for (const Case& c : {Case{500, true}, Case{976, true}, Case{976.5, false}, Case{1100, false}}) {
        SCOPED_TRACE(c.y);
        auto& z = zombie<objZombie3>(200, c.y);
        // Records from making the zombie are dropped here, so the bursts counted below come from
        // its removal alone.
        platform.take();
        world->destroy(z);
        const auto bursts = platform.take().particles;
        // Smoke comes first in either case and the shards follow it. At 976 exactly there are
        // still two bursts, at 976.5 only one.
        ASSERT_EQ(bursts.size(), c.shards ? 2u : 1u);
        EXPECT_EQ(bursts[0].type, "smokePuffParticle");
        EXPECT_EQ(bursts[0].n, 5);
        EXPECT_EQ(bursts[0].x, 200);
        EXPECT_EQ(bursts[0].y, c.y);
        if (c.shards) {
            EXPECT_EQ(bursts[1].type, "stoneShard");
            EXPECT_EQ(bursts[1].n, 5);
            EXPECT_EQ(bursts[1].y, c.y);
        }
    }
}

TEST_F(ZombieTest, TheBarricadeAndTheDepthLimitAlsoShowTheEffects) {
    auto& z = zombie<objZombie2>(320, 1020);
    // At 3 units a step, 30 steps bring the zombie from 1020 to 1110 at most. That is short of its
    // depth limit of 1200, so the limit cannot be what removes it.
    z.body()->setSpeed(0, 3);
    platform.take();
    for (int i = 0; i < 30 && count<objZombie>() > 0; ++i) frames(1);
    EXPECT_EQ(count<objZombie>(), 0) << "the barricade took it";
    const auto bursts = platform.take().particles;
    ASSERT_FALSE(bursts.empty());
    EXPECT_EQ(bursts[0].type, "smokePuffParticle");
    for (const auto& b : bursts) EXPECT_NE(b.type, "stoneShard") << "below 976";
}

// ---- knock-out and dead variants ----

TEST_F(ZombieTest, OnlyAnArmedCatKnocksAZombieOut) {
    // The same pair is used twice with only hit changed, which shows that hit decides, and that
    // the first contact leaves nothing behind to spoil the second.
    auto& z = zombie<objZombie2>(300, 400);
    auto& cat = flyingCat(300, 500);
    cat.hit = 0;
    z.onContact(cat);
    EXPECT_FALSE(z.dead());
    EXPECT_EQ(count<objZombieDead>(), 0);
    cat.hit = 1;
    z.onContact(cat);
    EXPECT_TRUE(z.dead());
    EXPECT_EQ(count<objZombie2_dead>(), 1);
}

TEST_F(ZombieTest, DeadVariantCarriesTheZombieAndIsFlungAwayFromTheCat) {
    struct Case {
        const char* name;
        int kind;
        double catX;
        int sx, sy;  // expected signs of the speed
    };
    // The side is decided by x alone: a zombie at 300 goes right and up when the cat's x is 300 or
    // less, and left and down when it is more. The rows with 300 and 300.5 mark the border.
    const Case cases[] = {
        {"kind 1 right of the cat: right and up", 1, 250, +1, -1},
        {"kind 2 level with the cat: right and up", 2, 300, +1, -1},
        {"kind 3 left of the cat: left and down", 3, 350, -1, +1},
        {"kind 1 left of the cat: left and down", 1, 300.5, -1, +1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objZombie* z = c.kind == 1   ? static_cast<objZombie*>(&zombie<objZombie1>(300, 400))
                       : c.kind == 2 ? static_cast<objZombie*>(&zombie<objZombie2>(300, 400))
                                     : static_cast<objZombie*>(&zombie<objZombie3>(300, 400));
        // These values differ from the usual start: kind 1 is made with z 0 and no zombie starts
        // turned. Finding them on the dead variant shows they were carried over.
        z->p = 4;
        z->z = 2;
        z->body()->setRotation(-33);
        auto& cat = flyingCat(c.catX, 500);
        cat.inOrbit = 0;  // the knock-out only; no scoring
        z->onContact(cat);
        objZombieDead* dead = nullptr;
        // The search keeps the last dead variant it visits. That is the right one because each
        // round removes its own before the next begins.
        world->each<objZombieDead>([&](objZombieDead& d) { dead = &d; });
        ASSERT_NE(dead, nullptr);
        const std::string want = "objZombie" + std::to_string(c.kind) + "_dead";
        EXPECT_EQ(dead->kind(), want);
        EXPECT_EQ(dead->p, 4);
        EXPECT_EQ(dead->z, 2);
        EXPECT_EQ(dead->x, 300);
        EXPECT_EQ(dead->y, 400);
        EXPECT_NEAR(dead->body()->rotation(), -33, kTol);
        EXPECT_EQ(dead->scale, 1);
        EXPECT_EQ(dead->body()->def().mask, 0) << "meets nothing";
        // The fling is a force, so it shows in the speed only after a physics step.
        frames(1);
        EXPECT_EQ(c.sx > 0, dead->body()->speedX() > 0);
        EXPECT_EQ(c.sy > 0, dead->body()->speedY() > 0);
        EXPECT_GT(std::fabs(dead->body()->speedX()), std::fabs(dead->body()->speedY()))
            << "700 sideways against 500 vertically";
        world->destroy(*dead);
        world->destroy(cat);
        frames(1);
    }
}

TEST_F(ZombieTest, DeadVariantShrinksAndGoesWithoutEffects) {
    auto& d = world->create<objZombie1_dead>(200, 300);
    d.p = 3;
    const Ref r = d.ref();
    platform.take();
    double scale = 1;
    int expectedFrames = 0;
    // The expected count comes from the same repeated subtraction, not from 1 / 0.02. After 50
    // steps the scale is 0 give or take a rounding error, and that error decides whether a 51st
    // frame is needed to get below 0.
    while (scale >= 0) {
        scale -= 0.02;
        ++expectedFrames;
    }
    int n = 0;
    // The cap of 200 frames stops the loop if the variant never goes; the count check then fails.
    while (world->get<objZombie1_dead>(r) && n < 200) {
        frames(1);
        ++n;
        if (auto* dd = world->get<objZombie1_dead>(r)) {
            const double want = 1 - 0.02 * n;
            ASSERT_NEAR(dd->scale, want, 1e-9);
        }
    }
    EXPECT_EQ(n, expectedFrames);
    EXPECT_GE(n, 50);
    EXPECT_LE(n, 51);
    EXPECT_TRUE(platform.take().particles.empty()) << "a dead variant has no removal effects";
}

TEST_F(ZombieTest, DeadVariantsPassThroughZombiesAndCats) {
    auto& z = zombie<objZombie2>(320, 300);
    // The live zombie is held at rest, so any later speed could only come from a push by the dead
    // body passing it.
    z.body()->setSpeed(0, 0);
    auto& d = world->create<objZombie2_dead>(320, 200);
    // At 5 units a step, 30 steps are about 150 units, enough to go from 200 past the zombie at
    // 300.
    d.body()->setSpeed(0, 5);
    frames(30);
    EXPECT_FALSE(z.dead());
    EXPECT_NEAR(z.body()->speedY(), 0, 1e-9) << "not pushed by the dead body";
    EXPECT_GT(d.y, 300) << "went straight through";
}

// ---- drawing ----

TEST_F(ZombieTest, DrawingPerKind) {
    // The entities stand 100 units or more apart in x, so a sprite name and a rough x are enough
    // to tell whose drawing a call is.
    auto& a = zombie<objZombie1>(100, 300);
    auto& b = zombie<objZombie2>(300, 300);
    auto& c = zombie<objZombie3>(500, 300);
    auto& d = world->create<objZombie1_dead>(200, 500);
    a.p = 5;
    b.z = 2;
    c.z = 4;
    d.p = 1;
    d.z = 0;
    // The frame below shrinks the variant by 0.02 before it is drawn, which is why 0.48 is
    // expected and not 0.5.
    d.scale = 0.5;
    // A turn well away from 0 is needed to tell the factor 1.1 from a plain 1: at 20 degrees they
    // give 22 and 20.
    a.body()->setRotation(20);
    frames(1);
    // The turns are read after the frame, because the zombies' own step changes them before the
    // drawing.
    const double ra = a.bodyRotation(), rb = b.bodyRotation(), rc = c.bodyRotation();
    const double rd = d.body()->rotation();
    // The result points into the platform's list of drawn calls, so it is good only until that
    // list changes. The 20 units of slack allow for movement during the frame.
    auto find = [&](const std::string& sprite, double x) -> const DrawCall* {
        for (const auto& call : platform.drawn())
            if (call.op == "sprite" && call.sprite == sprite && std::fabs(call.x - x) < 20) return &call;
        return nullptr;
    };
    const DrawCall* chute = find("sprParachute_1", 100);
    const DrawCall* body1 = find("sprZombie_1", 100);
    ASSERT_TRUE(chute && body1);
    // Both pointers lead into the same list, so the lower address is the earlier call.
    EXPECT_LT(chute, body1) << "parachute first, body over it";
    EXPECT_EQ(chute->frame, 5);
    EXPECT_EQ(body1->frame, 0);
    EXPECT_NEAR(body1->angle, -1.1 * ra, 1e-6);
    EXPECT_NEAR(chute->angle, -1.1 * ra, 1e-6);
    const DrawCall* body2 = find("sprZombie_2", 300);
    ASSERT_TRUE(body2);
    EXPECT_EQ(body2->frame, 2);
    EXPECT_NEAR(body2->angle, -rb, 1e-6);
    const DrawCall* body3 = find("sprZombie_3", 500);
    ASSERT_TRUE(body3);
    EXPECT_EQ(body3->frame, 4);
    EXPECT_NEAR(body3->angle, -rc, 1e-6);
    EXPECT_EQ(find("sprParachute_1", 300), nullptr) << "kinds 2 and 3 have no parachute";
    const DrawCall* deadChute = find("sprParachute_1", 200);
    ASSERT_TRUE(deadChute);
    EXPECT_EQ(deadChute->frame, 1);
    EXPECT_NEAR(deadChute->xscale, 0.48, 1e-9);
    EXPECT_NEAR(deadChute->yscale, 0.48, 1e-9);
    EXPECT_NEAR(deadChute->angle, -rd, 1e-6) << "dead variants are drawn exactly as turned";
}

// ---- the cat's contact rule ----

struct Hit {
    int kind;
    int p;
};

TEST_F(ZombieTest, CatContactCombosPerFlight) {
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        std::vector<int> combos;
        double points;
    };
    // A cat starts with combo 1. Kind 2 adds 2, kind 3 adds 1, and kind 1 adds 1 only if its
    // colour equals hitc; another colour leaves the combo as it is. The worked flight runs 1, 2,
    // then 4 by kind 2, still 4 on the new colour, then 5. Combos 1 to 5 are worth 1, 10, 25, 50
    // and 100 points.
    const Case cases[] = {
        {"the worked flight", {{1, 2}, {1, 2}, {2, 0}, {1, 4}, {1, 4}}, {1, 2, 4, 4, 5}, 1 + 10 + 50 + 50 + 100},
        {"five kind 1 of one colour", {{1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}}, {1, 2, 3, 4, 5}, 186},
        {"five kind 1 of five colours", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, {1, 1, 1, 1, 1}, 5},
        {"kind 2 first", {{2, 1}}, {3}, 25},
        {"kind 3 first, then kind 1", {{3, 1}, {1, 1}}, {2, 2}, 20},
        {"kind 2 and 3 do not change hitc", {{1, 5}, {2, 5}, {3, 0}, {1, 5}}, {1, 3, 4, 5}, 1 + 25 + 50 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().score = 0;
        g().combo = 0;
        // Each flight needs a new cat, since combo and hitc carry over from one contact to the
        // next. It is deactivated, so only the direct calls below can score.
        auto& cat = flyingCat(100, 700);
        std::vector<int> combos, popups;
        for (size_t i = 0; i < c.hits.size(); ++i) {
            const Hit& h = c.hits[i];
            objZombie* z = h.kind == 1   ? static_cast<objZombie*>(&zombie<objZombie1>(60.0 + 50 * i, 200))
                           : h.kind == 2 ? static_cast<objZombie*>(&zombie<objZombie2>(60.0 + 50 * i, 200))
                                         : static_cast<objZombie*>(&zombie<objZombie3>(60.0 + 50 * i, 200));
            z->p = h.p;
            const int plusBefore = count<objPlus>();
            cat.onContact(*z);
            combos.push_back(cat.combo);
            ASSERT_EQ(count<objPlus>(), plusBefore + 1);
            objPlus* plus = nullptr;
            // The last pop-up visited is taken as the new one. The zombies stand 50 units apart,
            // so the position checks would fail if an older pop-up were picked.
            world->each<objPlus>([&](objPlus& pl) { plus = &pl; });
            EXPECT_EQ(plus->x, z->x);
            EXPECT_EQ(plus->y, z->y);
            popups.push_back(plus->frame);
        }
        EXPECT_EQ(combos, c.combos);
        std::vector<int> wantFrames;
        int total = 0;
        // The game's own combo counter sums the combo of every contact; the worked flight gives 1
        // + 2 + 4 + 4 + 5 = 16.
        for (int k : c.combos) {
            wantFrames.push_back(k - 1);
            total += k;
        }
        EXPECT_EQ(popups, wantFrames) << "the pop-up shows frame combo - 1";
        EXPECT_EQ(g().score, c.points);
        EXPECT_EQ(g().combo, total);
        world->destroy(cat);
        // Entries already marked dead stay in the list until a frame has run, so they are skipped.
        // The frame afterwards clears them all out before the next flight counts its pop-ups.
        for (auto& e : world->entities())
            if (!e->dead() && (e->isKind("objZombie") || e->isKind("objPlus"))) world->destroy(*e);
        frames(1);
    }
}

TEST_F(ZombieTest, CatContactSetsHitcOnlyOnKindOne) {
    auto& cat = flyingCat();
    auto& k2 = zombie<objZombie2>();
    k2.p = 3;
    cat.onContact(k2);
    // 99 lies outside the colours 0 to 5, so before the first kind 1 contact no colour can match.
    // Kind 2 has the colour 3 here and still must not store it.
    EXPECT_EQ(cat.hitc, 99);
    auto& k1 = zombie<objZombie1>();
    k1.p = 3;
    cat.onContact(k1);
    EXPECT_EQ(cat.hitc, 3);
    EXPECT_EQ(cat.combo, 3) << "hitc was 99, so kind 1 left the combo alone";
}

TEST_F(ZombieTest, CatNotInFlightScoresNothing) {
    auto& cat = flyingCat();
    cat.inOrbit = 0;
    auto& z = zombie<objZombie2>();
    platform.take();
    cat.onContact(z);
    // 1 is the cat's starting combo, so this means unchanged.
    EXPECT_EQ(cat.combo, 1);
    EXPECT_EQ(g().score, 0);
    EXPECT_EQ(count<objPlus>(), 0);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(ZombieTest, CatContactRunsOncePerTouchingFrameThroughTheEngine) {
    // A cat in flight that is not armed does not knock the zombie out: they keep touching, and
    // the engine runs the cat's rule once each frame, whichever of the two it calls first.
    for (bool zombieFirst : {true, false}) {
        SCOPED_TRACE(zombieFirst ? "zombie made first" : "cat made first");
        g().score = 0;
        g().combo = 0;
        objZombie3* z = nullptr;
        if (zombieFirst) z = &zombie<objZombie3>(320, 500);
        auto& cat = world->create<objCat>(320, 470);
        if (!zombieFirst) z = &zombie<objZombie3>(320, 500);
        // Both are held at rest so that they are still touching in the second frame. Unlike in the
        // direct tests, the cat stays active, because the engine has to find the contact.
        z->body()->setSpeed(0, 0);
        cat.inPult = 0;
        cat.inOrbit = 1;
        cat.hit = 0;
        cat.body()->setSpeed(0, 0);
        frames(1);
        ASSERT_NE(world->get<objZombie3>(z->ref()), nullptr) << "not knocked out";
        // Kind 3 adds 1 to the starting combo of 1, for 10 points. The second frame brings combo 3
        // and 25 more, so 35. A rule run twice in one frame would already show 3 here.
        EXPECT_EQ(cat.combo, 2) << "one run of the rule in the first frame";
        EXPECT_EQ(g().score, 10);
        frames(1);
        EXPECT_EQ(cat.combo, 3) << "and one more in the next";
        EXPECT_EQ(g().score, 35);
        world->destroy(cat);
        world->destroy(*z);
        for (auto& e : world->entities())
            if (!e->dead() && e->is<objPlus>()) world->destroy(*e);
        frames(1);
    }
}

TEST_F(ZombieTest, ArmedCatInFlightScoresOnceThroughTheEngineWhicheverWasMadeFirst) {
    for (bool zombieFirst : {true, false}) {
        SCOPED_TRACE(zombieFirst ? "zombie made first" : "cat made first");
        g().score = 0;
        g().combo = 0;
        objZombie2* z = nullptr;
        if (zombieFirst) z = &zombie<objZombie2>(320, 500);
        auto& cat = world->create<objCat>(320, 380);
        if (!zombieFirst) z = &zombie<objZombie2>(320, 500);
        z->body()->setSpeed(0, 0);
        cat.inPult = 0;
        cat.hit = 1;
        cat.inOrbit = 1;
        // The cat starts 120 units above the zombie and moves 12 a step, so they touch within
        // about ten frames, well inside the 30 allowed.
        cat.body()->setSpeed(0, 12);
        // The handle is taken while the zombie is still there; after the knock-out only the handle
        // may be used to ask about it.
        const Ref zr = z->ref();
        for (int i = 0; i < 30 && world->get<objZombie2>(zr); ++i) frames(1);
        EXPECT_EQ(world->get<objZombie2>(zr), nullptr) << "knocked out";
        EXPECT_EQ(count<objZombie2_dead>(), 1);
        // One contact with kind 2 takes the combo from 1 to 3, worth 25 points. The knock-out ends
        // the touching, and the score must come out the same even if the zombie's rule runs before
        // the cat's.
        EXPECT_EQ(cat.combo, 3);
        EXPECT_EQ(g().score, 25);
        EXPECT_EQ(g().combo, 3);
        world->destroy(cat);
        // The dead variant would live on for about 50 frames, so it is removed here to let the
        // second round count exactly one again.
        for (auto& e : world->entities())
            if (!e->dead() && e->isKind("objZombie2_dead")) world->destroy(*e);
        frames(1);
    }
}

}  // namespace
}  // namespace gv::test
