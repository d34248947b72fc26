// tests/catapult_test.cpp: the slingshot: grab radius, pull limit and aim, release and spring-back,
// the stick, the gameover hold, reload, drawing, and input it must survive.
#include "engine/units.hpp"
#include "gameplay/trackdot.hpp"
#include "tests/sling_fixture.hpp"
#include <cmath>
#include <limits>

namespace gv::test {
namespace {

using CatapultTest = SlingFixture;

// The aim is the direction opposite to the pull, in degrees with 0 to the right and y growing
// downward, so 90 points down and 270 up. For a pull of (0, 100) the launch goes along (0, -100),
// which is 270. A zero pull has no direction and must give 0.
TEST(AimDirection, TableOfPulls) {
    struct Case {
        double dx, dy, aim;
    } cases[] = {
        {0, 100, 270},     // pulled straight down: launch up
        {-100, 100, 315},  // down and left: up and right
        {-100, 0, 0},      // straight left: right
        {100, -100, 135},  // up and right: down and left
        {100, 0, 180},     // straight right: left
        {0, -100, 90},     // straight up: down
        {0, 0, 0},         // no pull
    };
    for (const Case& c : cases) EXPECT_NEAR(aimDirection(c.dx, c.dy), c.aim, 1e-9) << c.dx << "," << c.dy;
    // The tolerance above would accept a tiny negative angle or one just under the expected value,
    // so this pass pins the half-open range: 0 is allowed, 360 is not.
    for (const Case& c : cases) {
        const double a = aimDirection(c.dx, c.dy);
        EXPECT_GE(a, 0);
        EXPECT_LT(a, 360);
    }
}

// Reads the same catapult before its first frame, after it and one frame later. Loading belongs to
// the first step, not to creation, so the cat count must still be 0 when the room has just
// started.
TEST_F(CatapultTest, StartsAtRestAndLoadsOnItsFirstFrame) {
    start("roomArcade", 60, 1);
    objCatapult& s = one<objCatapult>();
    EXPECT_EQ(s.slingXpivot, s.x);
    // The pivot lies 60 above the catapult's origin while a new cat is made 64 above it. The cat
    // therefore sits 4 too high for one frame, until its own step moves it onto the pouch.
    EXPECT_EQ(s.slingYpivot, s.y - 60);
    EXPECT_EQ(s.slingX, s.slingXpivot);
    EXPECT_EQ(s.slingY, s.slingYpivot);
    EXPECT_EQ(s.loaded, 0);
    EXPECT_EQ(s.free, 1);
    EXPECT_EQ(s.gpc, 1);
    EXPECT_EQ(count<objCat>(), 0);
    frames(1);
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.free, 0);
    ASSERT_EQ(count<objCat>(), 1);
    objCat& c = one<objCat>();
    EXPECT_EQ(s.loadedCat, c.ref());
    EXPECT_EQ(c.inPult, 1);
    EXPECT_EQ(c.x, s.x);
    EXPECT_EQ(c.y, s.y - 64);  // made on the reload spot, placed on the pouch from its first step
    frames(1);
    EXPECT_NEAR(c.x, s.slingX, 1e-3);
    EXPECT_NEAR(c.y, s.slingY, 1e-3);
}

// The radius is exclusive: 149.99 still grabs and exactly 150 does not. The stretch sound must
// come with the grab and with nothing else.
TEST_F(CatapultTest, GrabRadius) {
    struct Case {
        double dist;
        int grabs;
    } cases[] = {{0, 1}, {149, 1}, {149.99, 1}, {150, 0}, {151, 0}};
    for (const Case& c : cases) {
        // directions whose components are exact, so the distance is exactly the case's
        for (auto [ux, uy] : {std::pair{1.0, 0.0}, std::pair{0.0, -1.0}, std::pair{-0.6, 0.8}}) {
            SCOPED_TRACE(testing::Message() << "distance " << c.dist << " along " << ux << "," << uy);
            // A fresh sling for every case and direction, so that a pull or a stretch sound from
            // the case before cannot be counted here.
            restartSling();
            const double gx = px() + c.dist * ux, gy = py() + c.dist * uy;
            platform.pointer(gx, gy);
            platform.press();
            frames(1);
            EXPECT_EQ(sling->pullback, c.grabs);
            EXPECT_EQ(played("sndStretch"), c.grabs);
            if (c.grabs) {
                // The grab point's offset from the pivot is stored and later taken off the
                // pointer's offset, so the pouch does not jump to the pointer. A grab 149 to the
                // right stores 149 and leaves the pouch at 149 - 149 = 0.
                EXPECT_NEAR(sling->xstart, gx - px(), 1e-9);
                EXPECT_NEAR(sling->ystart, gy - py(), 1e-9);
                EXPECT_EQ(sling->slingX, px());  // the pouch starts on the pivot wherever the grab was
                EXPECT_EQ(sling->slingY, py());
            }
        }
    }
}

// The button goes down once and stays down throughout. A pull may thus begin on a later frame than
// the press, as soon as the held pointer comes within the radius.
TEST_F(CatapultTest, PressOutsideDraggedInsideStartsThePullThereAndTheOffsetIsTakenOnce) {
    startSling();
    platform.pointer(px() + 200, py());
    platform.press();
    frames(2);
    EXPECT_EQ(sling->pullback, 0);
    // 140 is inside the radius of 150, so this frame takes the offset (140, 0) and starts the pull
    // with the pouch still on the pivot.
    platform.pointer(px() + 140, py());
    frames(1);
    EXPECT_EQ(sling->pullback, 1);
    EXPECT_EQ(played("sndStretch"), 1);
    EXPECT_EQ(sling->xstart, 140);
    EXPECT_EQ(sling->ystart, 0);
    EXPECT_EQ(sling->slingX, px());
    // Dragging on: the pouch follows the movement since the grab, and a later pass inside the
    // radius takes no new offset and plays no new stretch.
    platform.pointer(px() + 100, py() + 90);
    frames(1);
    EXPECT_EQ(sling->xstart, 140);
    EXPECT_EQ(played("sndStretch"), 1);
    // The pointer is at (100, 90) from the pivot and the stored offset is (140, 0), which leaves
    // (-40, 90). That is about 98 long, under the limit of 180, so nothing is cut.
    EXPECT_NEAR(sling->slingX, px() - 40, 1e-9);
    EXPECT_NEAR(sling->slingY, py() + 90, 1e-9);
    // Leaving the radius does not end the pull.
    platform.pointer(px() + 140, py() + 300);
    frames(1);
    EXPECT_EQ(sling->pullback, 1);
    EXPECT_NEAR(sling->slingX, px(), 1e-9);
    // Less the offset the pull is (0, 300), which the limit shortens to (0, 180).
    EXPECT_NEAR(sling->slingY, py() + 180, 1e-9);
}

// The limit shortens the pull's length and keeps its direction, so the aim must be the same as for
// an unlimited pull. One pull runs through all the cases, with the pointer moving from place to
// place.
TEST_F(CatapultTest, PullIsLimitedTo180AndTheAimKeepsFollowing) {
    struct Case {
        double dx, dy, aim;
    } cases[] = {{0, 400, 270}, {-300, 300, 315}, {-500, 0, 0}, {250, -250, 135}, {30, 40, 233.13010235415598}};
    startSling();
    // Grabbing exactly on the pivot stores a zero offset, so from here the pointer's distance from
    // the pivot is the pull itself.
    pull(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        platform.pointer(px() + c.dx, py() + c.dy);
        frames(1);
        // For (-300, 300) the length is about 424.3 and the reach 180, which puts the pouch about
        // 127.3 out on both axes. For (30, 40) the length is 50, so the pouch sits right under the
        // pointer.
        const double len = std::hypot(c.dx, c.dy), reach = std::min(len, 180.0);
        EXPECT_NEAR(sling->slingX, px() + c.dx / len * reach, 1e-9);
        EXPECT_NEAR(sling->slingY, py() + c.dy / len * reach, 1e-9);
        EXPECT_NEAR(sling->aimDir, c.aim, 1e-9);
        objCat* cat = loadedCat();
        ASSERT_NE(cat, nullptr);
        EXPECT_NEAR(cat->body()->rotation(), c.aim, 1e-3);  // the cat in the pouch takes the aim
        EXPECT_NEAR(cat->x, sling->slingX, 1e-3);
    }
}

// The pouch springs back 20 a frame at this rate. From 180 it needs nine frames to reach the
// pivot, counting the release frame, and the launch follows on the tenth.
TEST_F(CatapultTest, FullPullLaunchesOnTheTenthFrame) {
    startSling();
    pull(0, 180);
    objCat* cat = loadedCat();
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(cat->hit, 0);
    // Taking the recording empties it, so the sound counts below start at the release and leave
    // out the stretch of the pull.
    platform.take();
    letGo();
    EXPECT_EQ(sling->pullback, 0);
    EXPECT_EQ(sling->letgo, 1);
    // The force is the pull's length at the moment of release, kept while the pouch travels back.
    // Measured at the launch it would be 0.
    EXPECT_DOUBLE_EQ(sling->pullforce, 180);
    // The cat is armed by the release, nine frames before it leaves the pouch.
    EXPECT_EQ(cat->hit, 1);
    EXPECT_EQ(stopped("sndStretch"), 1);
    EXPECT_NEAR(sling->slingY, py() + 160, 1e-9);  // the release frame is the first of the spring-back
    for (int frame = 2; frame <= 9; ++frame) {
        frames(1);
        EXPECT_EQ(cat->inPult, 1) << frame;
        // Frame 2 gives 180 - 40 = 140 and frame 9 gives 0. On frame 9 the pouch is already on the
        // pivot, yet the cat must still be in it.
        EXPECT_NEAR(sling->slingY, py() + 180 - 20 * frame, 1e-9);
    }
    EXPECT_EQ(played("sndLaunch"), 0);
    EXPECT_EQ(sling->free, 0);
    frames(1);  // the 10th
    EXPECT_EQ(cat->inPult, 0);
    EXPECT_EQ(sling->letgo, 0);
    EXPECT_EQ(sling->free, 1);
    EXPECT_EQ(played("sndLaunch"), 1);
    EXPECT_NEAR(cat->body()->rotation(), 270, 1e-3);
    // The launch's speed can be read from the frame after the launch, so one more frame has to run
    // before the checks.
    frames(1);
    EXPECT_LT(cat->body()->speedY(), -20) << "launched upward, fast";
    EXPECT_NEAR(cat->body()->speedX(), 0, 1e-3);
}

// The pointer's half unit becomes the grab offset, so the pouch has not moved and the pull is 0
// long. With no way to travel back, the launch falls in the release frame itself.
TEST_F(CatapultTest, ReleaseOnThePivotLaunchesAtOnceWithNoForce) {
    startSling();
    objCat* cat = loadedCat();
    platform.pointer(px() + 0.5, py());
    platform.press();
    frames(1);
    letGo();
    EXPECT_EQ(cat->inPult, 0);
    EXPECT_EQ(played("sndLaunch"), 1);
    EXPECT_NEAR(sling->pullforce, 0, 1e-12);
    // A force of 0 must still let the cat go cleanly: it is out of the pouch and stands still
    // instead of getting some least speed.
    frames(1);
    EXPECT_NEAR(std::hypot(cat->body()->speedX(), cat->body()->speedY()), 0, 1e-6);
}

// The dead zone is tested on the axes one by one, and 0.3 itself is still inside. That is why
// (0.3, 0.3) starts no pull although its length is about 0.42.
TEST_F(CatapultTest, StickDeadZone) {
    struct Case {
        double h, v;
        int pulls;
    } cases[] = {{0.3, 0, 0}, {0, -0.3, 0}, {0.3, 0.3, 0}, {0.31, 0, 1}, {0, -0.31, 1}, {-1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        restartSling();
        platform.stick(c.h, c.v);
        frames(1);
        EXPECT_EQ(sling->pullbackpad, c.pulls);
        EXPECT_EQ(played("sndStretch"), c.pulls);
        if (c.pulls) {
            // the pouch follows the stick, each axis reaching 200 per unit up to 180
            const double r = std::hypot(c.h, c.v);
            // The reach is cut per axis and then multiplied by the stick's unit direction. A stick
            // at 0.31 gives 200 * 0.31 = 62. At (-1, 1) both axes reach 180, times 0.707 makes
            // about 127.3, so the diagonal is 180 long as well.
            EXPECT_NEAR(sling->slingX, px() + std::min(200 * std::abs(c.h), 180.0) * c.h / r, 1e-9);
            EXPECT_NEAR(sling->slingY, py() + std::min(200 * std::abs(c.v), 180.0) * c.v / r, 1e-9);
        } else {
            EXPECT_EQ(sling->slingX, px());
            EXPECT_EQ(sling->slingY, py());
        }
    }
}

// The stick's counterpart of the pointer shot: there is no button, so coming back into the dead
// zone is what counts as the release.
TEST_F(CatapultTest, StickDownAimsUpAndLettingGoShoots) {
    startSling();
    objCat* cat = loadedCat();
    platform.stick(0, 1);
    frames(3);
    EXPECT_NEAR(sling->slingY, py() + 180, 1e-9);
    EXPECT_NEAR(sling->aimDir, 270, 1e-9);
    EXPECT_EQ(cat->hit, 0);
    platform.take();
    platform.stick(0.1, -0.2);  // inside the dead zone: the stick snapped back
    frames(1);
    EXPECT_EQ(sling->pullbackpad, 0);
    // The force comes from where the pouch stood before the stick snapped back, 180 down. Taking
    // it from the stick's last reading would leave almost nothing.
    EXPECT_DOUBLE_EQ(sling->pullforce, 180);
    EXPECT_EQ(sling->letgo, 1);
    EXPECT_EQ(cat->hit, 1);
    EXPECT_EQ(stopped("sndStretch"), 1);
    // The release frame was the first of the ten, so nine more bring the launch.
    frames(9);
    EXPECT_EQ(cat->inPult, 0);
    EXPECT_EQ(played("sndLaunch"), 1);
}

// A stick at rest shoots if the pouch is more than 50 from the pivot; exactly 50 is still too
// short. Below that the stick pull stays on, so a slight nudge does not cost a cat.
TEST_F(CatapultTest, StickLetGoWithinFiftyDoesNotShoot) {
    struct Case {
        double pouch;
        int shoots;
    } cases[] = {{0, 0}, {30, 0}, {50, 0}, {50.5, 1}, {120, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pouch);
        restartSling();
        objCat* cat = loadedCat();
        // Half a stick to the right starts the pull and puts the pouch 100 out; the cases then
        // replace that position by their own.
        platform.stick(0.5, 0);
        frames(1);
        // put the pouch where the case needs it; the stick is back at rest for the frame
        sling->slingX = px() + c.pouch;
        sling->slingY = py();
        platform.stick(0, 0);
        frames(1);
        // The force is measured in the short cases too, so a nonzero value does not mean that a
        // shot is under way.
        EXPECT_DOUBLE_EQ(sling->pullforce, c.pouch);
        // A pull that is too short stays active, which is why the flag is the reverse of the shot.
        EXPECT_EQ(sling->pullbackpad, 1 - c.shoots);
        EXPECT_EQ(sling->letgo, c.shoots);
        EXPECT_EQ(cat->hit, c.shoots);
        EXPECT_EQ(stopped("sndStretch"), c.shoots);
    }
}

// A new stick pull takes the cat back during the spring-back: the let-go is cancelled and the cat
// disarmed, but it stays in the pouch and can be aimed and shot again.
TEST_F(CatapultTest, StickPullDuringSpringBackDisarmsAndThenAims) {
    startSling();
    objCat* cat = loadedCat();
    pull(0, 180);
    letGo();
    // The release frame and these two bring the pouch from 180 to 120, so it is still on its way
    // when the stick takes over.
    frames(2);
    EXPECT_EQ(cat->hit, 1);
    EXPECT_EQ(sling->letgo, 1);
    platform.stick(-1, 0);
    frames(1);
    EXPECT_EQ(sling->pullbackpad, 1);
    EXPECT_EQ(sling->letgo, 0);
    EXPECT_EQ(cat->hit, 0);
    EXPECT_EQ(cat->inPult, 1);
    EXPECT_NEAR(sling->slingX, px() - 180, 1e-9);
    EXPECT_NEAR(sling->slingY, py(), 1e-9);
    EXPECT_NEAR(sling->aimDir, 0, 1e-9);
    // Twice the ten frames a full spring-back needs, so a let-go that was not cancelled would have
    // launched the cat by now.
    frames(20);
    EXPECT_EQ(cat->inPult, 1) << "no spring-back while the stick holds";
    platform.stick(0, 0);
    // A full pull again: the first of these frames sees the stick at rest and releases, the tenth
    // launches.
    frames(10);
    EXPECT_EQ(cat->inPult, 0);
    EXPECT_EQ(cat->hit, 1);
    frames(1);
    EXPECT_GT(cat->body()->speedX(), 20) << "launched to the right";
}

// The hold puts the pouch back on the pivot. For a let-go under way that looks like the end of the
// spring-back, so the shot is completed early; for later input it means that no new shot can
// begin.
TEST_F(CatapultTest, GameoverHoldsThePouchButARunningSpringBackLaunches) {
    startSling();
    objCat* cat = loadedCat();
    pull(0, 180);
    letGo();
    frames(2);
    sling->gameover = 1;
    sling->pullback = 0;
    frames(1);
    EXPECT_EQ(cat->inPult, 0) << "the pouch is back on the pivot: the launch comes on that frame";
    EXPECT_EQ(played("sndLaunch"), 1);
    // The pouch was pulled in from 120 to 0 by the hold, yet the force keeps the value taken at
    // the release.
    EXPECT_DOUBLE_EQ(sling->pullforce, 180);
    frames(1);
    EXPECT_LT(cat->body()->speedY(), -20) << "with the force stored at the release";

    // While held, no pull starts, and a press and drag leaves the pouch on the pivot.
    frames(30);  // the next cat is loaded
    objCat* next = loadedCat();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, cat);
    // The earlier pull played its own stretch, so the recording is emptied before the check that
    // this one stays silent.
    platform.take();
    pull(0, 100);
    EXPECT_EQ(sling->pullback, 0);
    EXPECT_EQ(sling->slingY, py());
    EXPECT_EQ(played("sndStretch"), 0);
    platform.stick(0, 1);
    frames(2);
    EXPECT_EQ(sling->pullbackpad, 0);
    EXPECT_EQ(sling->slingY, py());
    platform.stick(0, 0);
    // The release has no pull to end: it must neither set the let-go nor arm the waiting cat.
    letGo();
    EXPECT_EQ(sling->letgo, 0);
    EXPECT_EQ(next->hit, 0);
    EXPECT_EQ(next->inPult, 1);
}

// The hold blocks the start and the end of a pull, but not a stick pull that is already on. The
// flag outlives the stick's return to rest, and the shot comes once the hold is lifted.
TEST_F(CatapultTest, GameoverDoesNotEndAStickPullThatGoesOnPlacingThePouch) {
    startSling();
    platform.stick(0, 1);
    frames(1);
    sling->gameover = 1;
    platform.stick(0, 0);
    frames(1);
    EXPECT_EQ(sling->pullbackpad, 1) << "no pull ends while shooting is off";
    EXPECT_EQ(sling->letgo, 0);
    platform.stick(1, 0);
    frames(1);
    EXPECT_NEAR(sling->slingX, px() + 180, 1e-9) << "the stick still places the pouch after the reset";
    // The pouch still stands 180 out from the frame before, more than the 50 a stick shot needs,
    // so the stick at rest now counts as a release.
    sling->gameover = 0;
    platform.stick(0, 0);
    frames(1);
    EXPECT_EQ(sling->letgo, 1);
}

// Run at two rates because the hand-back is a time, not a number of frames: 0.3 seconds are 18
// frames at 60 and 9 at 30.
TEST_F(CatapultTest, NextCatLoadsAfterTheHandBackWhileTheFirstStillFlies) {
    for (double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        restartSling(fps);
        objCat* first = loadedCat();
        Ref r = shoot(0, 180);
        ASSERT_TRUE(r);
        // After the launch the catapult is free but still counts as loaded. That flag is what
        // holds back the next cat until the hand-back ends.
        EXPECT_EQ(sling->loaded, 1);
        EXPECT_EQ(sling->free, 1);
        // The cat moves from the frame after the launch, which starts the 0.3-second hand-back;
        // the frame it ends in reloads at once (timers run before the catapult's step).
        const int handBack = static_cast<int>(std::lround(0.3 * fps));
        frames(handBack);
        EXPECT_EQ(sling->loaded, 1);
        EXPECT_EQ(count<objCat>(), 1);
        // The flag drops and is set again within this one frame, so the empty state cannot be seen
        // from outside; the second cat is the proof of the reload.
        frames(1);
        EXPECT_EQ(sling->loaded, 1);
        EXPECT_EQ(sling->free, 0);
        ASSERT_EQ(count<objCat>(), 2);
        EXPECT_NE(loadedCat(), first);
        EXPECT_NE(world->get<objCat>(r), nullptr) << "the first cat is still flying";
        EXPECT_EQ(loadedCat()->inPult, 1);
    }
}

// A reload needs more than an ended hand-back: the spot the new cat is made on has to be clear as
// well, or two cats would start inside one another.
TEST_F(CatapultTest, ACatOnTheReloadSpotDelaysTheReload) {
    startSling();
    Ref r = shoot(0, 180);
    frames(2);
    // Keep the flown cat moving across the spot: past the hand-back, nothing is loaded.
    int emptyFrames = 0;
    for (int i = 0; i < 40; ++i) {
        objCat* flyer = world->get<objCat>(r);
        ASSERT_NE(flyer, nullptr);
        // 64 above the origin is the height of the reload spot, and 30 to the side is near enough
        // to block it. The cat is put back each frame, since its speed would carry it off.
        flyer->moveTo(sling->x + 30, sling->y - 64);
        flyer->body()->setSpeed(3, 0);
        frames(1);
        ASSERT_EQ(count<objCat>(), 1);
        emptyFrames += sling->loaded == 0;
    }
    // Two frames have passed before the loop and the hand-back takes 18, so the catapult should
    // stand empty from about the 17th pass on, some 24 frames. The bound leaves slack.
    EXPECT_GT(emptyFrames, 15);
    // Once it is away, the next frame loads.
    world->get<objCat>(r)->moveTo(sling->x + 200, 300);
    frames(1);
    EXPECT_EQ(sling->loaded, 1);
    EXPECT_EQ(count<objCat>(), 2);
}

// The pointer can start and end a pull while the pouch is empty. That leaves a let-go with no cat
// to launch, which must not pass to the cat loaded next.
TEST_F(CatapultTest, APullLetGoWithNoCatLoadedLaunchesNothing) {
    startSling();
    Ref r = shoot(0, 180);
    objCat* flyer = world->get<objCat>(r);
    ASSERT_NE(flyer, nullptr);
    frames(1);
    platform.take();
    pull(0, 100);
    EXPECT_EQ(sling->pullback, 1);
    EXPECT_EQ(sling->slingY, py()) << "no cat in the pouch: the pointer does not aim";
    letGo();
    EXPECT_EQ(sling->letgo, 1);
    // The flying cat is no longer the pouch's, so this release leaves it armed as it was.
    EXPECT_EQ(flyer->hit, 1);
    // Long enough for the hand-back to end and the next cat to load, so the old let-go meets the
    // new cat here.
    frames(20);
    ASSERT_EQ(count<objCat>(), 2);
    objCat* next = loadedCat();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->ref(), r);
    EXPECT_EQ(sling->letgo, 0) << "the reload clears a let-go from before it";
    EXPECT_EQ(next->inPult, 1);
    EXPECT_EQ(next->hit, 0);
    EXPECT_EQ(played("sndLaunch"), 0);
}

// Unlike the pointer, a stick pull that starts in this gap disarms the cat still in flight. The
// pull then lives on through the reload and takes over the new cat.
TEST_F(CatapultTest, AStickPullStartedBeforeTheReloadDisarmsTheFlyingCatAndGoesOn) {
    startSling();
    Ref r = shoot(0, 180);
    objCat* flyer = world->get<objCat>(r);
    ASSERT_NE(flyer, nullptr);
    frames(1);
    platform.stick(0, 1);
    frames(1);
    EXPECT_EQ(sling->pullbackpad, 1);
    EXPECT_EQ(flyer->hit, 0);
    EXPECT_EQ(flyer->inOrbit, 1) << "it stays in flight";
    EXPECT_EQ(sling->slingY, py()) << "no cat in the pouch: the stick does not aim";
    // Back at rest with the pouch on the pivot: no shot, the stick pull goes on past the reload.
    platform.stick(0, 0);
    // The pouch is 0 from the pivot, within the 50 that do not shoot, so the resting stick leaves
    // the pull on for all these frames.
    frames(20);
    EXPECT_EQ(sling->pullbackpad, 1);
    ASSERT_EQ(count<objCat>(), 2);
    objCat* next = loadedCat();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->inPult, 1);
    EXPECT_EQ(next->hit, 0);
    // The new cat now follows the stick, and letting it go shoots it.
    platform.stick(1, 0);
    frames(1);
    EXPECT_NEAR(next->x, px() + 180, 1e-3);
    platform.stick(0, 0);
    frames(10);
    EXPECT_EQ(next->inPult, 0);
}

TEST_F(CatapultTest, DrawsSlingWaitingCatsBandsAndPouchInOrder) {
    startSling();
    pull(-100, 100);
    const auto& calls = platform.drawn();
    std::vector<const DrawCall*> mine;
    // The list's size stands for not found. The loop keeps the last match, so the calls examined
    // are those of the latest drawing of the sling.
    size_t slingAt = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].op == "sprite" && calls[i].sprite == "sprFionda") slingAt = i;
    ASSERT_LT(slingAt, calls.size());
    // The catapult draws seven calls in a row: the sling, the cat, four lines for the two bands,
    // and the pouch. The size check after this guards the fixed indexes below.
    for (size_t i = slingAt; i < calls.size() && mine.size() < 7; ++i) mine.push_back(&calls[i]);
    ASSERT_EQ(mine.size(), 7u);
    EXPECT_EQ(mine[0]->x, sling->x);
    EXPECT_EQ(mine[0]->y, sling->y);
    EXPECT_EQ(mine[0]->frame, 0);
    EXPECT_EQ(mine[1]->sprite, "sprCat");
    EXPECT_EQ(mine[1]->frame, 3);
    EXPECT_NEAR(mine[1]->angle, -315, 1e-3);  // drawn counter-clockwise: minus the body rotation
    const double sx = sling->slingX, sy = sling->slingY;
    struct Band {
        double x1, x2, width;
        Color c;
    } bands[] = {{sling->x + 25, sx + 10, 7, kBlack},
                 {sling->x + 25, sx + 10, 4, 0xFFFF00},
                 {sling->x - 27, sx - 10, 7, kBlack},
                 {sling->x - 27, sx - 10, 4, 0xFFFF00}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DrawCall& l = *mine[2 + i];
        EXPECT_EQ(l.op, "line");
        EXPECT_NEAR(l.x, bands[i].x1, 1e-9);
        EXPECT_NEAR(l.y, sling->y - 50, 1e-9);
        EXPECT_NEAR(l.x2, bands[i].x2, 1e-9);
        EXPECT_NEAR(l.y2, sy, 1e-9);
        EXPECT_EQ(l.width, bands[i].width);
        EXPECT_EQ(l.colors, std::vector<Color>{bands[i].c});
    }
    const DrawCall& pouch = *mine[6];
    EXPECT_EQ(pouch.sprite, "sprFiondaL");
    EXPECT_NEAR(pouch.x, sx, 1e-9);
    EXPECT_NEAR(pouch.y, sy + 5, 1e-9);
    // From the pouch the pivot lies at 45 degrees, counted counter-clockwise from the right. The
    // unturned sprite already points up, at 90, so it turns by 45 - 90 = -45.
    EXPECT_NEAR(pouch.angle, 45 - 90, 1e-9);  // its top faces the pivot, up and to the right

    // Straight down shares the pivot's x: upright.
    platform.pointer(px(), py() + 120);
    frames(1);
    for (const DrawCall& c : platform.drawn())
        if (c.sprite == "sprFiondaL") {
            EXPECT_EQ(c.angle, 0);
        }
}

TEST_F(CatapultTest, ACatInFlightIsNotDrawnByTheCatapultButByItself) {
    startSling();
    Ref r = shoot(0, 180);
    frames(2);
    objCat* flyer = world->get<objCat>(r);
    ASSERT_NE(flyer, nullptr);
    ASSERT_EQ(flyer->inOrbit, 1);
    int cats = 0;
    // The first flag is on between the sling's sprite and the pouch's, the stretch in which the
    // catapult draws its own cat. A cat sprite inside it would mean that the catapult drew the
    // flyer too.
    bool afterSling = false, catAfterSling = false;
    for (const DrawCall& c : platform.drawn()) {
        if (c.sprite == "sprFionda") afterSling = true;
        if (c.sprite == "sprFiondaL") afterSling = false;
        if (c.sprite == "sprCat") {
            ++cats;
            EXPECT_NEAR(c.y, flyer->y, 1e-6);
            catAfterSling = catAfterSling || afterSling;
        }
    }
    EXPECT_EQ(cats, 1);
    EXPECT_FALSE(catAfterSling);
}

// One pull is kept on through all the cases, so a NaN stored by one of them would still show in
// those after it. Pointer and stick are fed together, since both can place the pouch.
TEST_F(CatapultTest, OutlandishInputNeverMakesANaN) {
    startSling();
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        double pxv, pyv, h, v;
    } cases[] = {{1e9, -1e9, 0, 0},  {-5000, 7000, 5, -7}, {nan, nan, nan, 2},
                 {inf, -inf, -inf, 0}, {320, 890, 1e12, 1e-12}, {320, 890, 0, nan}};
    platform.pointer(px(), py());
    platform.press();
    frames(1);
    for (const Case& c : cases) {
        platform.pointer(c.pxv, c.pyv);
        platform.stick(c.h, c.v);
        frames(3);
        for (double f : {sling->slingX, sling->slingY, sling->aimDir, sling->pullforce}) EXPECT_TRUE(std::isfinite(f));
        world->each<objCat>([](objCat& cat) {
            EXPECT_TRUE(std::isfinite(cat.x));
            EXPECT_TRUE(std::isfinite(cat.y));
        });
        // The limit must hold for huge input as well. The small allowance covers rounding, and a
        // NaN would fail this comparison too.
        EXPECT_LE(std::hypot(sling->slingX - px(), sling->slingY - py()), 180 + 1e-9);
    }
    letGo();
    platform.stick(0, 0);
    // Sixty frames reach past a spring-back, a launch and the next reload, so whatever the odd
    // input left behind goes through those steps too.
    frames(60);
    EXPECT_TRUE(std::isfinite(sling->slingX));
}

}  // namespace
}  // namespace gv::test
