// tests/cat_test.cpp: the cat: pinned in the pouch, armed and in flight, its growing pull, the
// trail, the hand-back, the stillness and room-exit removals with their sound, the pop-up, and
// the flights a pull gives at 60 and 30 frames per second.
#include "engine/units.hpp"
#include "gameplay/physics_feel.hpp"
#include "gameplay/plus.hpp"
#include "gameplay/trackdot.hpp"
#include "tests/sling_fixture.hpp"
#include <algorithm>
#include <cmath>

namespace gv::test {
namespace {

using CatTest = SlingFixture;

TEST_F(CatTest, StartValues) {
    startSling();
    objCat* c = loadedCat();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->inPult, 1);
    EXPECT_EQ(c->hit, 0);
    EXPECT_EQ(c->inOrbit, 0);
    EXPECT_EQ(c->grav, 1);
    EXPECT_EQ(c->killTimer, -1);
    // The value reads 1 after the first moving frame, and the first dot appears on the frame after
    // that, so the start value of 2 sets how far the trail lags behind the launch.
    EXPECT_EQ(c->trackDotTimer, 2);
    EXPECT_EQ(c->spawn, 0);
    EXPECT_EQ(c->hitc, 99);
    EXPECT_EQ(c->combo, 1);
}

// Thirty frames is far more than the eleven slow frames that remove a launched cat, so a stillness
// count that ran in the pouch would show up here. The speed set before each frame must be back at
// zero after it, with the cat on the sling's own position.
TEST_F(CatTest, InThePouchItIsOnlyPlacedAndNeverTimesOut) {
    startSling();
    objCat* c = loadedCat();
    pull(60, 80);
    for (int i = 0; i < 30; ++i) {
        c->body()->setSpeed(5, -4);  // something bumped it
        frames(1);
        EXPECT_NEAR(c->x, sling->slingX, 1e-3);
        EXPECT_NEAR(c->y, sling->slingY, 1e-3);
        EXPECT_EQ(c->body()->speedX(), 0);
        EXPECT_EQ(c->body()->speedY(), 0);
    }
    EXPECT_EQ(c->inOrbit, 0);
    EXPECT_EQ(c->killTimer, -1);
    EXPECT_EQ(c->spawn, 0);
    EXPECT_EQ(count<objTrackDot>(), 0);
    EXPECT_EQ(count<objCat>(), 1);
}

TEST_F(CatTest, ArmedOnReleaseInFlightOnItsFirstMovingFrame) {
    startSling(60);
    objCat* c = loadedCat();
    pull(0, 180);
    letGo();
    // Release only arms the cat: hit changes at once, while inPult stays 1 until the launch. A
    // pull of 180 needs nine more frames for that, whereas a release on the pivot launches on the
    // release frame itself.
    EXPECT_EQ(c->hit, 1);
    EXPECT_EQ(c->inPult, 1);
    frames(9);  // the launch frame: pushed, but not moved yet
    ASSERT_EQ(c->inPult, 0);
    EXPECT_EQ(c->inOrbit, 0);
    // The count runs 9 on the first slow frame, 0 on the tenth, and the cat is removed on the
    // eleventh. A moving frame puts it back to -1, as checked one frame later.
    EXPECT_EQ(c->killTimer, 9) << "still on the launch frame: its first slow frame";
    frames(1);
    EXPECT_EQ(c->inOrbit, 1);
    EXPECT_EQ(c->spawn, 1);
    EXPECT_EQ(c->killTimer, -1);
    EXPECT_NEAR(c->timers[objCat::kHandBackTimer], 18, 1e-9);
    EXPECT_EQ(c->grav, 1) << "the pull starts growing on the next frame";
}

// grav grows by 0.15 per frame at either rate, so at 30 frames per second it grows half as fast in
// real time. The pull makes up for this by weighting the growth by 60 / fps, and the test checks
// both halves of that rule.
TEST_F(CatTest, PullGrowsEachFrameAndBendsTheFlightTheSameAtEveryFrameRate) {
    for (double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        restartSling(fps);
        // The sideways part of the pull gives the cat a horizontal speed, so the check that the
        // pull leaves speedX unchanged is made on a moving value.
        Ref r = shoot(-60, 180);
        frames(1);
        objCat* c = world->get<objCat>(r);
        ASSERT_EQ(c->inOrbit, 1);
        for (int n = 1; n <= 12; ++n) {
            const double before = c->body()->speedY(), beforeX = c->body()->speedX();
            frames(1);
            EXPECT_NEAR(c->grav, 1 + 0.15 * n, 1e-9);
            // this frame's pull, 300 units/s2 per grav counted at 60 frames per second, in units per frame
            const double accel = 300 * (1 + (c->grav - 1) * 60 / fps);
            // Dividing by fps twice turns units per second squared into a change in units per
            // frame. After 0.2 s both rates agree: at 60, n = 12 gives grav 2.8 and 300 * 2.8 =
            // 840; at 30, n = 6 gives grav 1.9 and 300 * (1 + 0.9 * 2) = 840.
            EXPECT_NEAR(c->body()->speedY() - before, accel / (fps * fps), 2e-4) << n;
            EXPECT_NEAR(c->body()->speedX(), beforeX, 1e-4);
        }
    }
}

TEST_F(CatTest, PullIsSixteenAfterAHundredFramesInFlight) {
    startSling();
    Ref r = shoot(0, 100);
    frames(1);
    for (int i = 0; i < 100; ++i) {
        objCat* c = world->get<objCat>(r);
        ASSERT_NE(c, nullptr);
        c->moveTo(320, 500);  // keep it in the room
        // A speed of 2 is above the one unit per frame that counts as still, so the cat lives
        // through all hundred frames and grav reaches 1 + 100 * 0.15 = 16.
        c->body()->setSpeed(2, 0);
        frames(1);
    }
    EXPECT_NEAR(world->get<objCat>(r)->grav, 16, 1e-9);
}

TEST_F(CatTest, TrailDotsFromTheSecondMovingFrameUntilTheNextLaunch) {
    startSling();
    Ref r = shoot(0, 180);
    objCat* c = world->get<objCat>(r);
    frames(1);  // first moving frame
    EXPECT_EQ(count<objTrackDot>(), 0);
    EXPECT_EQ(c->trackDotTimer, 1);
    // The position is saved before the frame runs because the dot is dropped at the cat's step,
    // before that frame's movement. Comparing with the position afterwards would be off by one
    // frame of flight.
    const double x = c->x, y = c->y;
    frames(1);
    ASSERT_EQ(count<objTrackDot>(), 1);
    objTrackDot& dot = one<objTrackDot>();
    EXPECT_NEAR(dot.x, x, 1e-9) << "made where the cat was at its step";
    EXPECT_NEAR(dot.y, y, 1e-9);
    EXPECT_EQ(dot.sprite, "sprTrackDot");
    EXPECT_DOUBLE_EQ(dot.alpha, 0.4);
    frames(5);
    EXPECT_EQ(count<objTrackDot>(), 6);
    EXPECT_NEAR(dot.y, y, 1e-9) << "dots never move";
    // A disarmed cat makes no more dots.
    c->hit = 0;
    const int dots = count<objTrackDot>();
    frames(3);
    EXPECT_EQ(count<objTrackDot>(), dots);
    // The next launch clears the trail.
    frames(40);
    // The next cat has to be waiting before the second shot, and old dots must still exist at this
    // point, or the zero count after the launch would prove nothing.
    ASSERT_EQ(sling->free, 0);
    EXPECT_GT(count<objTrackDot>(), 0);
    shoot(0, 120);
    EXPECT_EQ(count<objTrackDot>(), 0);
}

// The slow limit and the count are both per frame, not per second, so the expected frame numbers
// are the same at 60 and 30 frames per second.
TEST_F(CatTest, StillnessRemovesOnTheEleventhSlowFrame) {
    // Speeds held for each frame after the zero-force launch, and the frame (counting the launch
    // frame as 1) on which the cat is removed; 0 = not within the sequence.
    struct Case {
        const char* name;
        std::vector<double> speeds;
        int removedOn;
    } cases[] = {
        {"still", std::vector<double>(20, 0.0), 11},
        {"exactly one unit per frame", std::vector<double>(20, 1.0), 11},
        {"just faster", std::vector<double>(20, 1.01), 0},
        {"one fast frame restarts the count",
         [] {
             // The launch frame and five slow frames make six, short of eleven. The fast one is
             // frame 7 and clears the count, so eleven new slow frames, 8 to 18, end in removal on
             // frame 18.
             std::vector<double> s(5, 0.5);
             s.push_back(2.0);
             s.resize(30, 0.5);
             return s;
         }(),
         7 + 11},
    };
    for (double fps : {60.0, 30.0}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << fps);
            restartSling(fps);
            Ref r = loadedCat()->ref();
            // Pressing exactly on the pivot gives a pull of zero length, so the cat leaves the
            // pouch without a push and the speeds set below are the ones being judged.
            platform.pointer(px(), py());
            platform.press();
            frames(1);
            letGo();  // launches on this frame, with no force
            ASSERT_EQ(world->get<objCat>(r)->inPult, 0);
            int removedOn = 0;
            for (size_t i = 0; i < k.speeds.size() && !removedOn; ++i) {
                objCat* c = world->get<objCat>(r);
                // Putting the cat back mid-room every frame rules out removal by leaving the room,
                // so only stillness can end a case.
                c->moveTo(320, 500);
                c->body()->setSpeed(k.speeds[i], 0);
                frames(1);
                // The launch was frame 1 and the loop starts at 0, so pass i is frame i + 2. A
                // still cat goes on the pass with i = 9, which is frame 11.
                if (!world->get<objCat>(r)) removedOn = static_cast<int>(i) + 2;
            }
            EXPECT_EQ(removedOn, k.removedOn);
            if (removedOn) {
                EXPECT_EQ(played("sndCatGone"), 1);
                frames(1);
                EXPECT_EQ(sling->loaded, 1);
                EXPECT_EQ(count<objCat>(), 1);
            }
        }
    }
}

TEST_F(CatTest, AReleaseOnThePivotIsRemovedAfterElevenFramesAndReloaded) {
    startSling();
    Ref r = loadedCat()->ref();
    platform.pointer(px(), py());
    platform.press();
    frames(1);
    letGo();
    frames(9);
    ASSERT_NE(world->get<objCat>(r), nullptr);
    // The release frame and these nine make ten slow frames, which brings the count from 9 down to
    // 0. Removal comes on the next frame, and the new cat is checked one frame after that.
    EXPECT_EQ(world->get<objCat>(r)->killTimer, 0);
    EXPECT_EQ(sling->loaded, 1) << "it sits on the reload spot and never handed back";
    frames(1);
    EXPECT_EQ(world->get<objCat>(r), nullptr);
    EXPECT_EQ(played("sndCatGone"), 1);
    frames(1);
    EXPECT_EQ(count<objCat>(), 1);
    EXPECT_EQ(loadedCat()->inPult, 1);
}

TEST_F(CatTest, LeavingTheRoomWhollyRemovesIt) {
    // The drawn cat reaches hypot(32, 26) from its origin whatever its turn.
    const double reach = std::hypot(32.0, 26.0);
    // Each edge is tried half a unit either side of the limit. The reach is about 41.23, so on the
    // left x = -40.73 stays and x = -41.73 goes.
    struct Case {
        double x, y;
        bool gone;
    } cases[] = {{-reach + 0.5, 500, false}, {-reach - 0.5, 500, true}, {640 + reach - 0.5, 500, false},
                 {640 + reach + 0.5, 500, true}, {320, -reach - 0.5, true},  {320, 1136 + reach + 0.5, true},
                 {320, 1136 + reach - 0.5, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        restartSling();
        Ref r = shoot(0, 180);
        frames(1);
        objCat* c = world->get<objCat>(r);
        c->moveTo(k.x, k.y);
        // The speed shows that the check uses the position before the frame's movement: the cat
        // placed just above the top is removed although 5 units down would bring it back within
        // reach, and the one just inside the bottom limit stays although it is moving out.
        c->body()->setSpeed(0, 5);
        platform.take();
        frames(1);
        EXPECT_EQ(world->get<objCat>(r) == nullptr, k.gone);
        EXPECT_EQ(played("sndCatGone"), k.gone ? 1 : 0);
    }
}

TEST_F(CatTest, RemovalWhileAnotherCatSitsInThePouchLeavesTheCatapultAlone) {
    startSling();
    Ref r = shoot(0, 180);
    frames(25);
    ASSERT_NE(world->get<objCat>(r), nullptr);
    ASSERT_EQ(sling->free, 0);
    // Keeping the reference lets the test tell the same waiting cat from a fresh replacement,
    // which loaded and the cat count alone would not show.
    Ref waiting = sling->loadedCat;
    frames(60);  // the first one flies out of the room
    EXPECT_EQ(world->get<objCat>(r), nullptr);
    EXPECT_EQ(played("sndCatGone"), 1);
    EXPECT_EQ(sling->loaded, 1);
    EXPECT_EQ(sling->loadedCat, waiting);
    EXPECT_EQ(count<objCat>(), 1);
}

TEST_F(CatTest, SoundsObeyTheAudioSetting) {
    for (int audio : {1, 0}) {
        SCOPED_TRACE(audio);
        restartSling();
        // The setting doubles as the expected number of plays: one of each sound when it is 1,
        // none when it is 0.
        g().audio = audio;
        platform.stick(0, 1);
        frames(2);
        platform.stick(0, 0);
        frames(80);
        EXPECT_EQ(played("sndStretch"), audio);
        EXPECT_EQ(played("sndLaunch"), audio);
        EXPECT_EQ(played("sndCatGone"), audio);
        EXPECT_EQ(stopped("sndStretch"), 1) << "stopping needs no gate";
    }
}

TEST_F(CatTest, ComboPopUpGrowsFadesAndGoesByTheMeasuredRate) {
    struct Case {
        double fps, measured;
    } cases[] = {{60, 0}, {60, 30}, {30, 0}, {30, 55}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.fps << " measured " << k.measured);
        restartSling(k.fps);
        platform.measuredFps = k.measured;
        // A measured rate above zero takes priority over the nominal one, and zero means there is
        // no measurement. With 60 nominal and 30 measured, the pop-up is timed in frames as if the
        // game ran at 30.
        const double F = k.measured > 0 ? k.measured : k.fps;
        objPlus& p = world->create<objPlus>(200, 300);
        p.frame = 2;
        EXPECT_EQ(p.scale, 0);
        EXPECT_EQ(p.opacity, 1);
        Ref r = p.ref();
        // This is the first frame on which the scale reaches one half: 45 for F = 60, 23 for 30
        // and 42 for 55. The small subtraction keeps rounding error from pushing an exact product
        // up to the next whole frame.
        const int halfSize = static_cast<int>(std::ceil(0.75 * F - 1e-9));
        int n = 0, firstFade = 0, gone = 0;
        double lastScale = 0;
        // The life is about 1.75 * F frames, so this bound only stops a pop-up that never goes;
        // gone then stays 0 and the check after the loop fails.
        while (n < 10 * F && !gone) {
            frames(1);
            ++n;
            objPlus* q = world->get<objPlus>(r);
            if (!q) {
                gone = n;
                break;
            }
            // Growth carries on during the fade and does not stop at full size, so the scale is
            // about 1.17 when the pop-up disappears.
            EXPECT_NEAR(q->scale, n / (1.5 * F), 1e-9);
            lastScale = q->scale;
            if (!firstFade && q->opacity < 1) {
                firstFade = n;
                EXPECT_NEAR(q->opacity, 1 - 1 / F, 1e-9);
            }
        }
        EXPECT_NEAR(firstFade, halfSize, 1) << "fades from half size, 0.75 s in";
        EXPECT_NEAR(gone - firstFade, F, 1.5) << "over one second";
        EXPECT_GT(lastScale, 0.5);
    }
}

TEST_F(CatTest, ComboPopUpDrawsItsFrameAndClampsBeyondTheLast) {
    struct Case {
        int frame, drawn;
    } cases[] = {{0, 0}, {4, 4}, {8, 8}, {9, 8}, {40, 8}};
    startSling();
    for (const Case& k : cases) {
        objPlus& p = world->create<objPlus>(150, 250);
        p.frame = k.frame;
        frames(1);
        bool seen = false;
        for (const DrawCall& c : platform.drawn())
            if (c.sprite == "sprPlus") {
                seen = true;
                EXPECT_EQ(c.frame, k.drawn) << k.frame;
                EXPECT_EQ(c.x, 150);
                EXPECT_EQ(c.y, 250);
                EXPECT_NEAR(c.xscale, p.scale, 1e-12);
                EXPECT_NEAR(c.yscale, p.scale, 1e-12);
                EXPECT_EQ(c.alpha, p.opacity);
            }
        // Without this flag the test would pass when nothing is drawn, since the checks inside the
        // loop would never run.
        EXPECT_TRUE(seen);
        // Each pop-up is removed before the next case, because the loop checks every sprPlus draw
        // call against the current case's frame.
        world->destroy(p);
    }
}

/// What one shot does: its highest point, when it left the room, how far it went sideways before
/// falling back to the pivot's height, and its height above the pivot at fixed times.
struct Flight {
    // y grows downwards, so the highest point is the smallest y, and the large start value lets
    // the first sample replace it.
    double peakY = 1e9;
    // Stays at -1 if the cat is still there after the eight seconds that fly watches, which the
    // test rejects by asking for a value above 0.
    double secondsToLeave = -1;
    double sideways = 0;
    double riseAt[3] = {NAN, NAN, NAN};  // 0.2, 0.4 and 0.8 s after the launch step; NaN once gone
};

class FlightTest : public SlingFixture {
protected:
    Flight fly(double fps, double pullLength, double pullDir) {
        restartSling(fps);
        // The angle runs counter-clockwise while y grows downwards, hence the minus sign. A pull
        // of 180 at 225 degrees becomes dx = -127.3 and dy = 127.3, down and to the left.
        const double dx = pullLength * std::cos(pullDir * kPi / 180), dy = -pullLength * std::sin(pullDir * kPi / 180);
        Ref r = shoot(dx, dy);
        // An ASSERT macro returns without a value, so it cannot be used in a function that returns
        // a Flight.
        EXPECT_TRUE(r);
        Flight f;
        const double times[3] = {0.2, 0.4, 0.8};
        bool back = false;
        for (int n = 1; n <= 8 * fps; ++n) {
            frames(1);
            objCat* c = world->get<objCat>(r);
            if (!c) {
                f.secondsToLeave = n / fps;
                break;
            }
            f.peakY = std::min(f.peakY, c->y);
            // The first two frames are skipped because the cat may still be level with the pivot
            // or below it just after launch. Once back is set it stays set, so sideways stops
            // growing at the first return to pivot height.
            if (c->y >= py() && n > 2) back = true;
            if (!back) f.sideways = std::max(f.sideways, std::abs(c->x - px()));
            // At 60 frames per second 0.2 s is step 12, sampled at n = 11; at 30 it is step 6,
            // sampled at n = 5.
            for (int i = 0; i < 3; ++i)
                if (n + 1 == std::lround(times[i] * fps)) f.riseAt[i] = py() - c->y;  // the launch frame's step moved it once
        }
        return f;
    }
};

TEST_F(FlightTest, PullsGiveTheChosenFlightsAtSixtyAndThirty) {
    // pull directions are counter-clockwise: 270 is straight down, 225 down and left
    struct Case {
        const char* name;
        double length, dir;
    } cases[] = {{"full straight", 180, 270}, {"half straight", 90, 270}, {"full at 45", 180, 225}};
    Flight at60[3], at30[3];
    for (int i = 0; i < 3; ++i) {
        at60[i] = fly(60, cases[i].length, cases[i].dir);
        at30[i] = fly(30, cases[i].length, cases[i].dir);
        for (const Flight* f : {&at60[i], &at30[i]})
            std::printf("[flight] %s at %s: peak y %.0f, gone after %.2f s, sideways %.0f, rise at 0.2/0.4/0.8 s %.0f/%.0f/%.0f\n",
                        cases[i].name, f == &at60[i] ? "60" : "30", f->peakY, f->secondsToLeave, f->sideways,
                        f->riseAt[0], f->riseAt[1], f->riseAt[2]);
    }
    for (const Flight* f : {&at60[0], &at30[0]}) {
        EXPECT_LT(f->peakY, 150) << "a full pull reaches the band where zombies enter";
        EXPECT_GT(f->secondsToLeave, 0);
        EXPECT_LE(f->secondsToLeave, 4) << "and is gone from the room within 4 s";
    }
    for (const Flight* f : {&at60[1], &at30[1]}) {
        EXPECT_GE(f->peakY, 350);
        EXPECT_LE(f->peakY, 650);
    }
    for (const Flight* f : {&at60[2], &at30[2]}) {
        EXPECT_GE(f->sideways, 300);
        EXPECT_GT(f->peakY, 0) << "a diagonal shot stays below the top";
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Heights are measured up from the pivot so that the ten percent tolerance scales with the
        // flight itself and not with its place in the room.
        const double rise60 = py() - at60[i].peakY, rise30 = py() - at30[i].peakY;
        EXPECT_NEAR(rise30, rise60, 0.1 * rise60) << "peak height";
        for (int t = 0; t < 3; ++t)
            if (std::isfinite(at60[i].riseAt[t]) || std::isfinite(at30[i].riseAt[t])) {
                // Times when both cats are gone are skipped. If only one is gone, its NaN makes
                // the comparison fail, so a cat that has left at one rate but not at the other is
                // caught.
                EXPECT_NEAR(at30[i].riseAt[t], at60[i].riseAt[t], 0.1 * std::abs(at60[i].riseAt[t])) << "height at step " << t;
            }
    }
}

}  // namespace
}  // namespace gv::test
