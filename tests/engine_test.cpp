// tests/engine_test.cpp: the engine's own rules: timers, creation and removal,
// drawing order, rooms, deactivation, pointer outlines, randomness, files.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/rate.hpp"
#include "engine/units.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "tests/fixture.hpp"
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <vector>

namespace gv {

/// A probe kind that logs what happens to it.
class testProbe : public Entity {
    GV_KIND(testProbe, Entity)
public:
    // The log is one static list shared by testProbe and testProbeChild, so entries from several
    // probes mix in it, in the order the calls came. It outlives a test's world, which is why
    // SetUp clears it.
    static std::vector<std::string>& log() {
        static std::vector<std::string> l;
        return l;
    }
    // Goes up by one in each step the probe gets, so a test can tell how many frames reached it.
    double n = 0;
    std::string tag;
    // Runs inside world().create, before the caller can set tag, so the entry reads "create " with
    // nothing after it even for probes that are given a tag later.
    void onCreate() override { log().push_back("create " + tag); }
    void onStep() override { n += 1; }
    // The frame number goes into the entry, so a test can check when a timer fired and not just
    // that it did. For example, timer 3 firing in frame 12 gives "timer 3 @12".
    void onTimer(int i) override { log().push_back("timer " + std::to_string(i) + " @" + std::to_string(world().frameCount())); }
    void onDestroy() override { log().push_back("destroy"); }
    void onPress() override { log().push_back("press"); }
    void onRelease() override { log().push_back("release"); }
    void onEnter() override { log().push_back("enter"); }
    void onLeave() override { log().push_back("leave"); }
    void onKey(int k) override { log().push_back("key " + std::to_string(k) + " @" + std::to_string(world().frameCount())); }
    void onPadButton(int b) override { log().push_back("pad " + std::to_string(b) + " @" + std::to_string(world().frameCount())); }
    // The probe's depth is drawn as the line's x. The drawing-order test reads the depths back
    // from x, and picks out these lines by their width.
    void onDraw(Canvas& c) override { c.line(depth, 0, depth, 0, kProbeLineWidth, kBlack); }
    static constexpr double kProbeLineWidth = 1234;  ///< marks the probe's own draw calls
    void fields(FieldVisitor& v) override { v("n", n); v("tag", tag); }
};
GV_REGISTER_KIND(testProbe);

class testProbeChild final : public testProbe {
    GV_KIND(testProbeChild, testProbe)
};
GV_REGISTER_KIND(testProbeChild);

/// A base kind that is never made itself (not registered), with one registered kind below it.
class testAbstractBase : public Entity {
    // GV_KIND alone places the class in the kind tree. Without GV_REGISTER_KIND it has no factory,
    // so creating it by name gives null.
    GV_KIND(testAbstractBase, Entity)
};
class testConcreteLeaf final : public testAbstractBase {
    GV_KIND(testConcreteLeaf, testAbstractBase)
};
GV_REGISTER_KIND(testConcreteLeaf);

/// Writes down, frame by frame, the input it sees and the answers it hears.
class testListener final : public Entity {
    GV_KIND(testListener, Entity)
public:
    std::vector<std::string> seen;
    // Writes one line a step, such as "f12: +65 tx press held": keys down, keys up, typed text,
    // then the pointer's state. A part is left out when nothing of it happened, so a quiet frame
    // leaves just "f12:".
    void onStep() override {
        const InputState& in = world().input();
        std::string s = "f" + std::to_string(world().frameCount()) + ":";
        for (int k : in.keysPressed) s += " +" + std::to_string(k);
        for (int k : in.keysReleased) s += " -" + std::to_string(k);
        if (!in.typedThisFrame.empty()) s += " t" + in.typedThisFrame;
        if (in.pressed) s += " press";
        if (in.held) s += " held";
        if (in.released) s += " release";
        seen.push_back(s);
    }
    // Replies and answers get entries of their own, apart from the step's line, so their place in
    // seen shows whether they came before or after the step of the same frame.
    void onHttp(const HttpReply& r) override {
        seen.push_back("http " + std::to_string(r.status) + " " + r.body + " @" + std::to_string(world().frameCount()));
    }
    void onDialog(const DialogAnswer& a) override {
        seen.push_back("dialog " + std::to_string(a.id) + (a.ok ? " ok " : " no ") + a.username + "/" + a.password +
                       " @" + std::to_string(world().frameCount()));
    }
};
GV_REGISTER_KIND(testListener);

/// Two of these touch and count their contact frames; one may remove itself on contact.
class testBall final : public Entity {
    GV_KIND(testBall, Entity)
public:
    int contacts = 0;
    bool fragile = false;
    void onContact(Entity&) override {
        // Counted before the removal, so a ball that destroys itself has still recorded the
        // contact that caused it.
        ++contacts;
        if (fragile) world().destroy(*this);
    }
};
GV_REGISTER_KIND(testBall);

/// Timer 0 starts timer 5, timer 5 starts timer 2: each must run its full length.
class testChain final : public Entity {
    GV_KIND(testChain, Entity)
public:
    std::vector<long> fired;
    // The chain goes from index 0 up to 5 and then down to 2. If a newly set timer were also
    // counted down in the frame that set it, one of these two directions would show it, whichever
    // way the timers are walked.
    void onTimer(int i) override {
        fired.push_back(world().frameCount());
        if (i == 0) timers[5] = 10;
        if (i == 5) timers[2] = 10;
    }
};
GV_REGISTER_KIND(testChain);

/// Restarts the room when its timer 0 fires or when any dialog answer arrives.
class testRoomSwitcher final : public Entity {
    GV_KIND(testRoomSwitcher, Entity)
public:
    // The timer's index is ignored: any timer set on this entity restarts the room.
    void onTimer(int) override { world().restartRoom(); }
    void onDialog(const DialogAnswer&) override { world().restartRoom(); }
    void onKey(int k) override {
        // A key that changes the room hands the frame's other keys to the new room.
        if (k == 'R') world().restartRoom();
    }
};
GV_REGISTER_KIND(testRoomSwitcher);

namespace test {
namespace {

class EngineTest : public GameFixture {
protected:
    void SetUp() override {
        // Entries left by an earlier test would upset the checks on the log's size and on exact
        // positions in it, so it is emptied before the world starts.
        testProbe::log().clear();
        start();
    }
};

TEST_F(EngineTest, TimerFiresAfterItsFramesOnce) {
    auto& p = world->create<testProbe>(0, 0);
    p.timers[3] = 5;
    long at = world->frameCount();
    // Ten frames for a timer of five: if it fired again after another five, a third entry would
    // appear. The two expected entries are the creation and the single firing.
    frames(10);
    ASSERT_EQ(testProbe::log().size(), 2u);
    EXPECT_EQ(testProbe::log()[1], "timer 3 @" + std::to_string(at + 5));
    // A timer that has fired rests below zero, which is how a stopped timer reads.
    EXPECT_LT(p.timers[3], 0);
}

using EngineTimers = GameFixture;

// This fixture is plain GameFixture, without EngineTest's SetUp, so nothing has started when the
// body begins. The tests here call start themselves, once for each rate.
TEST_F(EngineTimers, RateWordsAtEachRate) {
    struct Case { double fps, frames15, perFrame30, timesHalf; };
    // At 30 frames a second, 1.5 seconds is 45 frames, 30 a second is 1 a frame, and half of R is
    // 15. The other rows scale the same way.
    for (Case c : {Case{30, 45, 1, 15}, Case{60, 90, 0.5, 30}, Case{120, 180, 0.25, 60}}) {
        SCOPED_TRACE(c.fps);
        start("roomArcade", c.fps);
        EXPECT_DOUBLE_EQ(framesFor(1.5), c.frames15);
        EXPECT_DOUBLE_EQ(perFrame(30), c.perFrame30);
        EXPECT_DOUBLE_EQ(timesR(0.5), c.timesHalf);
        EXPECT_DOUBLE_EQ(measuredFps(), c.fps) << "R until the platform has measured a rate";
        // With a measured rate of 50, 1.5 seconds become 75 frames and 30 a second becomes 0.6 a
        // frame. The conversions use the measured rate only when it is handed to them.
        platform.measuredFps = 50;
        EXPECT_DOUBLE_EQ(measuredFps(), 50);
        EXPECT_DOUBLE_EQ(framesFor(1.5, measuredFps()), 75);
        EXPECT_DOUBLE_EQ(perFrame(30, measuredFps()), 0.6);
        // Zero stands for no measurement, so measuredFps() falls back to R again, as the next pass
        // expects.
        platform.measuredFps = 0;
        // Ends this pass's world so that the next start begins anew. The test framework calls
        // TearDown once more after the body, so it has to bear being called twice.
        TearDown();
    }
}

TEST_F(EngineTimers, OnePushForOneStepIsTheSameImpulseAtEveryPhysicsSpeed) {
    // The force for one step of 1 / (steps a second) seconds, times that step, is the impulse.
    struct Case { double fps, physics, stepsPerSecond, stepsPerFrame; };
    // In the row {60, 120, 120, 2} the physics runs at twice the frame rate, so a frame holds two
    // steps of 1/120 second. In the frozen row the step rate falls back to the frame rate, which
    // keeps the conversions from dividing by zero.
    const Case cases[] = {{30, 30, 30, 1}, {60, 60, 60, 1}, {120, 120, 120, 1},
                          {60, 120, 120, 2}, {60, 0, 60, 1}};  // twice as fast; frozen
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, physics " + std::to_string(c.physics));
        start("roomArcade", c.fps);
        world->setPhysicsSpeed(c.physics);
        EXPECT_EQ(physicsFrozen(), c.physics == 0);
        EXPECT_DOUBLE_EQ(stepsPerSecond(), c.stepsPerSecond);
        EXPECT_DOUBLE_EQ(stepsPerFrame(), c.stepsPerFrame);
        // At 120 steps a second stepForce(3) is 360 N, and 360 N over 1/120 second is 3
        // newton-seconds again.
        EXPECT_DOUBLE_EQ(stepForce(3) / c.stepsPerSecond, 3) << "3 newton-seconds";
        // 600 N for 1/60 second is 10 newton-seconds. At 30 steps a second that takes 300 N, since
        // the one step lasts twice as long as the time asked for.
        EXPECT_DOUBLE_EQ(stepForce(600, 60) / c.stepsPerSecond, 10) << "600 N for a sixtieth of a second";
        // At 60 frames and 120 steps a second the force is 180 N for a single step: 180 / 120 is
        // 1.5, the same as 90 N held for a whole frame of 1/60 second.
        EXPECT_DOUBLE_EQ(frameForce(90) / c.stepsPerSecond, 90 / c.fps) << "90 N for one frame";
        EXPECT_DOUBLE_EQ(steadyForce(7), 7 * c.stepsPerFrame) << "every step of the frame, in its first";
        physicsEveryFrame();
        EXPECT_DOUBLE_EQ(world->physicsSpeed(), c.fps);
        TearDown();
    }
}

TEST_F(EngineTimers, AOneStepPushMovesABodyTheSameAtEveryFrameRate) {
    // 1 newton-second on a 1 kg body with no drag: 1 m/s, whatever R.
    for (double fps : {30.0, 60.0, 120.0}) {
        SCOPED_TRACE(fps);
        start("roomArcade", fps);
        // Comes before the probe is made, so the room's own entities stop while the probe stays
        // active.
        world->deactivateAll();
        auto& e = world->create<testProbe>(100, 100);
        BodyDef d;
        d.type = BodyType::Dynamic;
        d.radius = 10;
        d.mass = 1;
        d.gravityScale = 0;
        e.makeBody(d);
        // The force is applied at the body's own position, so it pushes without turning it. On 1
        // kg the impulse of 1 newton-second leaves 1 m/s, which is 32 units after one second.
        e.body()->applyForce(e.x, e.y, stepForce(1), 0);
        frames(static_cast<int>(fps));  // one second
        EXPECT_NEAR(e.x - 100, toUnits(1.0), 0.01 * toUnits(1.0)) << "one metre in one second";
        TearDown();
    }
}

TEST_F(EngineTimers, SecondsCountInFramesAtEachRate) {
    for (double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        // Both rates run in one test, so the log is emptied in each pass. Otherwise the second
        // pass would not find its creation entry alone at the first check.
        testProbe::log().clear();
        start("roomArcade", fps);
        auto& p = world->create<testProbe>(0, 0);
        // Timers count frames, so seconds are multiplied by the rate: 90 at 60 frames a second, 45
        // at 30. The check runs one frame short first and then on the frame itself, so firing a
        // frame early or late fails.
        p.timers[0] = 1.5 * world->fps();
        long at = world->frameCount();
        frames(static_cast<int>(1.5 * fps) - 1);
        EXPECT_EQ(testProbe::log().size(), 1u) << "not yet";
        frames(1);
        ASSERT_EQ(testProbe::log().size(), 2u);
        EXPECT_EQ(testProbe::log()[1], "timer 0 @" + std::to_string(at + static_cast<long>(1.5 * fps)));
        TearDown();
    }
}

TEST_F(EngineTest, ContactsRepeatEveryFrameWhileTouchingAndStopApart) {
    BodyDef def;
    def.type = BodyType::Dynamic;
    def.radius = 20;
    def.gravityScale = 0;
    // The centres are 30 apart and the radii add up to 40, so the balls overlap from the start.
    auto& a = world->create<testBall>(100, 100);
    auto& b = world->create<testBall>(130, 100);
    a.makeBody(def);
    // The one definition is changed between the two makeBody calls, so a is dynamic and b static.
    // Both sides are still told of the contact.
    def.type = BodyType::Static;
    b.makeBody(def);
    frames(5);
    EXPECT_EQ(a.contacts, 5);
    EXPECT_EQ(b.contacts, 5);
    a.moveTo(400, 400);
    frames(3);
    // One more call is allowed after the move, for a contact still pending when the body was
    // placed elsewhere. The count taken next must then stay as it is.
    EXPECT_LE(a.contacts, 6);
    int after = a.contacts;
    frames(3);
    EXPECT_EQ(a.contacts, after);

    // a pair the masks exclude never meets
    auto& c = world->create<testBall>(600, 600);
    def.type = BodyType::Dynamic;
    def.category = 2;
    // A mask of 0 accepts no category. That one side is enough to keep the pair apart, although
    // d's mask of 0xFFFF accepts c's category 2.
    def.mask = 0;
    c.makeBody(def);
    auto& d = world->create<testBall>(610, 600);
    def.category = 1;
    def.mask = 0xFFFF;
    d.makeBody(def);
    frames(3);
    EXPECT_EQ(c.contacts, 0);
}

TEST_F(EngineTest, BothContactRulesRunWhenOneSideRemovesItself) {
    BodyDef def;
    def.radius = 20;
    def.gravityScale = 0;
    // Both orders are tried because the two rules run one after the other: the removal must not
    // cancel the other side's call, whether it happens in the first call or in the second.
    for (bool firstIsFragile : {true, false}) {
        SCOPED_TRACE(firstIsFragile);
        auto& a = world->create<testBall>(100, 100);
        auto& b = world->create<testBall>(130, 100);
        a.makeBody(def);
        b.makeBody(def);
        (firstIsFragile ? a : b).fragile = true;
        // The handles are taken before the frame, as one ball removes itself during it. After that
        // the survivor is reached through its handle and not through a or b.
        Ref ra = a.ref(), rb = b.ref();
        frames(1);
        testBall* survivor = world->get<testBall>(firstIsFragile ? rb : ra);
        ASSERT_NE(survivor, nullptr);
        EXPECT_EQ(survivor->contacts, 1) << "the survivor's rule still ran";
        EXPECT_EQ(world->get(firstIsFragile ? ra : rb), nullptr);
        // Takes the survivor away so that the next pass, which puts its pair at the same places,
        // does not touch a leftover ball.
        world->destroy(*survivor);
        frames(1);
    }
}

TEST_F(EngineTest, ATimerSetByAnotherTimerRunsItsFullLength) {
    auto& c = world->create<testChain>(0, 0);
    c.timers[0] = 10;
    long t0 = world->frameCount();
    frames(40);
    // Timer 0 fires at t0 + 10, timer 5 at t0 + 20 and timer 2 at t0 + 30. A timer that lost a
    // frame to the pass that set it would come early, for example at t0 + 19.
    EXPECT_EQ(c.fired, (std::vector<long>{t0 + 10, t0 + 20, t0 + 30}));
}

TEST_F(EngineTest, FrozenPhysicsKeepsBodiesAndSpeeds) {
    BodyDef def;
    def.gravityScale = 0;
    auto& a = world->create<testBall>(100, 100);
    a.makeBody(def).setSpeed(2, 3);
    frames(1);
    // Taken after one frame of movement, so the body is already under way when the physics
    // freezes.
    double x = a.x, y = a.y;
    world->setPhysicsSpeed(0);
    frames(10);
    EXPECT_EQ(a.x, x);
    EXPECT_EQ(a.y, y);
    world->setPhysicsSpeed(world->fps());
    frames(1);
    // The speed of 2 and 3 units a frame outlasted the freeze, so the first frame after it moves
    // the body by just that much.
    EXPECT_NEAR(a.x - x, 2, 1e-3);
    EXPECT_NEAR(a.y - y, 3, 1e-3);
}

TEST_F(EngineTest, DeactivatedEntityKeepsFieldsAndGetsNothing) {
    auto& p = world->create<testProbe>(0, 0);
    p.timers[0] = 2;
    world->deactivate(p);
    frames(5);
    EXPECT_EQ(p.n, 0);
    // The timer stands still while its entity is deactivated: five frames pass and it still has
    // its two to go, which it then counts down after activate.
    EXPECT_EQ(p.timers[0], 2);
    world->activate(p);
    frames(2);
    EXPECT_EQ(p.n, 2);
    // rfind with start 0 only matches at the front, so this asks whether the entry begins with
    // "timer 0", whatever frame number follows.
    EXPECT_EQ(testProbe::log().back().rfind("timer 0", 0), 0u);
}

TEST_F(EngineTest, KindsListBaseKindsAndEachVisitsSubKinds) {
    auto& c = world->create<testProbeChild>(0, 0);
    world->create<testProbe>(0, 0);
    // The list runs from the entity's own kind up to its bases and stops before Entity, the root.
    EXPECT_EQ(c.kinds(), (std::vector<std::string>{"testProbeChild", "testProbe"}));
    EXPECT_EQ(world->count<testProbe>(), 2);
    EXPECT_EQ(world->count<testProbeChild>(), 1);
}

TEST_F(EngineTest, IsAKindFollowsTheKindTreeNamedKindsIncluded) {
    auto& child = world->create<testProbeChild>(0, 0);
    auto& probe = world->create<testProbe>(0, 0);
    // Made by name and held as a plain Entity pointer, so is<> has to answer from the object's own
    // kind and not from the pointer's type.
    Entity* leaf = world->create("testConcreteLeaf", 0, 0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(child.is<testProbeChild>());
    EXPECT_TRUE(child.is<testProbe>()) << "a kind is of its base kind";
    EXPECT_FALSE(probe.is<testProbeChild>()) << "never of a kind below it";
    EXPECT_TRUE(leaf->is<testAbstractBase>()) << "a base that is never made counts too";
    EXPECT_FALSE(leaf->is<testProbe>());
}

/// Draws a text in four colours, centred, or a sprite, as told.
class testPainter final : public Entity {
    GV_KIND(testPainter, Entity)
public:
    bool text = true;
    void onDraw(Canvas& c) override {
        if (text) {
            c.setFont("fntTest");
            c.setAlign(HAlign::Center, VAlign::Middle);
            c.text4(1, 2, "four", 1, 2, 3, 4, 0.5);
            // Puts the alignment back, so that what is drawn after this text is not centred by it.
            c.setAlign(HAlign::Left, VAlign::Top);
        } else {
            // The 3, 30, 7 and 1 come back in the recorded call as frame, angle, colour and alpha.
            // They differ from what a text call holds, so a value left over from one in the other
            // shows up.
            c.sprite("sprRect", 3, 5, 6, 2, 2, 30, 7, 1);
        }
    }
};
GV_REGISTER_KIND(testPainter);

// The backend reuses the storage of older frames' calls: what a frame shows is that frame's
// calls alone, each with only what it was drawn with.
TEST_F(EngineTest, AFramesDrawnCallsHoldNothingOfEarlierFrames) {
    auto& painter = world->create<testPainter>(0, 0);
    // Other entities draw too, so the painter's calls are picked out by marks of their own: the
    // text "four" or the angle 30. The calls are copied, because drawn() may be overwritten by the
    // next frame while the copies are still being checked.
    auto mine = [&](std::string_view op) {
        std::vector<DrawCall> out;
        for (const DrawCall& c : platform.drawn())
            if (c.op == op && (c.text == "four" || c.angle == 30)) out.push_back(c);
        return out;
    };
    // The backend keeps two frames' calls: a frame reuses what the frame before last drew.
    painter.text = false;
    frames(2);
    painter.text = true;
    // Two frames, so that both kept frames, which held sprite calls until now, are filled again
    // with text calls. An angle of 30 or a sprite name found below would be a leftover.
    frames(2);
    const auto texts = mine("text");
    ASSERT_EQ(texts.size(), 1u);
    const DrawCall& c = texts[0];
    EXPECT_EQ(c.font, "fntTest");
    EXPECT_EQ(c.sprite, "");
    EXPECT_EQ(c.frame, 0);
    EXPECT_EQ(c.angle, 0);
    EXPECT_EQ(c.colors, (std::vector<Color>{1, 2, 3, 4}));
    EXPECT_EQ(c.halign, "center");
    EXPECT_EQ(c.valign, "middle");
    EXPECT_TRUE(mine("sprite").empty());
    painter.text = false;
    frames(1);
    EXPECT_TRUE(mine("text").empty());
    for (const DrawCall& d : platform.drawn()) EXPECT_NE(d.text, "four") << "a call of an earlier frame";
    const auto sprites = mine("sprite");
    ASSERT_EQ(sprites.size(), 1u);
    const DrawCall& d = sprites[0];
    EXPECT_EQ(d.sprite, "sprRect");
    EXPECT_EQ(d.text, "");
    EXPECT_EQ(d.font, "");
    EXPECT_EQ(d.frame, 3);
    // Exactly one colour: storage that last held the text's four must shrink and not just have its
    // first entry replaced.
    EXPECT_EQ(d.colors, std::vector<Color>{7});
    EXPECT_EQ(d.halign, "left");
    EXPECT_EQ(d.valign, "top");
    EXPECT_EQ(d.alpha, 1);
}

// The typed queries remember each entity's answer per type asked; asked about more types than
// it remembers, in turns, every answer must still be the cast's.
TEST_F(EngineTest, TypedQueriesAnswerAsTheCastDoesAcrossManyTypes) {
    // The room has entities of its own, so they are counted first and the total is compared with
    // that number plus the four made here.
    const int others = world->count<Entity>();
    auto& child = world->create<testProbeChild>(0, 0);
    auto& probe = world->create<testProbe>(0, 0);
    Entity& leaf = *world->create("testConcreteLeaf", 0, 0);
    Entity& listener = world->create<testListener>(0, 0);
    // The first round asks with nothing remembered for the new entities. The later rounds ask the
    // same questions again, when an answer may be remembered or may have been pushed out by
    // another type's.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(world->count<testProbe>(), 2);
        EXPECT_EQ(world->count<testProbeChild>(), 1);
        EXPECT_EQ(world->count<testAbstractBase>(), 1);
        EXPECT_EQ(world->count<testConcreteLeaf>(), 1);
        EXPECT_EQ(world->count<testListener>(), 1);
        EXPECT_EQ(world->count<Entity>(), others + 4);
        EXPECT_EQ(world->first<testProbeChild>(), &child);
        EXPECT_EQ(world->first<testAbstractBase>(), &leaf);
        EXPECT_EQ(world->get<testProbe>(child.ref()), &child);
        // The handle is live, but its entity is not of the kind asked for. get gives null for that
        // as well as for a removed entity.
        EXPECT_EQ(world->get<testProbeChild>(probe.ref()), nullptr);
        EXPECT_EQ(world->get<testProbe>(listener.ref()), nullptr);
        EXPECT_EQ(world->get<testListener>(listener.ref()), &listener);
    }
}

// A sprite's record is remembered per entity; replacing or removing the sprite under the same
// name must reach the next hit test.
TEST_F(EngineTest, AReplacedOrRemovedSpriteReachesTheNextHitTest) {
    // Builds a one-frame square sprite under a fixed name, so that adding it again replaces the
    // record. It is not precise, so the square itself decides a hit, and its mask can stay empty.
    auto sized = [](int side) {
        SpriteInfo s;
        s.name = "tstResized";
        s.width = side;
        s.height = side;
        s.precise = false;
        s.files.push_back("");
        s.masks.emplace_back();
        return s;
    };
    assets().addSprite(sized(10));
    auto& p = world->create<testProbe>(100, 100);
    p.sprite = "tstResized";
    // These first tests also make the entity remember the 10-unit record. Without them nothing
    // would be remembered yet, and the replacement below would prove nothing.
    EXPECT_TRUE(world->hitTest(p, 105, 105));
    EXPECT_FALSE(world->hitTest(p, 115, 115));
    assets().addSprite(sized(20));
    EXPECT_TRUE(world->hitTest(p, 115, 115)) << "the new record, not the one remembered";
    assets().removeSprite("tstResized");
    EXPECT_FALSE(world->hitTest(p, 105, 105)) << "no sprite, no outline";
}

TEST_F(EngineTest, ABaseKindThatIsNeverMadeIsStillAKindByName) {
    EXPECT_TRUE(kindExists("testAbstractBase"));
    EXPECT_EQ(kindFactory("testAbstractBase"), nullptr);
    // Creating a kind that has no factory returns null, so a caller that creates by name has to
    // check the result.
    EXPECT_EQ(world->create("testAbstractBase", 0, 0), nullptr);
    ASSERT_NE(kindFactory("testConcreteLeaf"), nullptr);
    Entity* leaf = world->create("testConcreteLeaf", 0, 0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->kinds(), (std::vector<std::string>{"testConcreteLeaf", "testAbstractBase"}));
    EXPECT_TRUE(leaf->isKind("testAbstractBase"));
    EXPECT_FALSE(kindExists("Entity")) << "the root is no kind of the game";
}

TEST_F(EngineTest, ScriptedInputAndAnswersArriveInTheirFrames) {
    auto& a = world->create<testListener>(0, 0);
    auto& b = world->create<testListener>(0, 0);
    // The frame count goes up before handlers run, so input queued now is seen in frame
    // frameCount() + 1.
    const std::string f1 = "f" + std::to_string(world->frameCount() + 1), f2 = "f" + std::to_string(world->frameCount() + 2),
                      f3 = "f" + std::to_string(world->frameCount() + 3), f4 = "f" + std::to_string(world->frameCount() + 4);
    platform.key('A');
    platform.type("xy");
    platform.press();
    platform.reply(200, "{}");
    DialogAnswer ans;
    ans.id = 3;
    ans.ok = true;
    ans.username = "u";
    ans.password = "p q";
    platform.answer(ans);
    frames(2);
    platform.release();
    frames(2);
    EXPECT_EQ(a.seen, b.seen) << "every listener hears every answer";
    // The reply and the answer come before the step of their frame. Key 65 goes down in the first
    // frame and up in the second without being told to, the typed text arrives one character a
    // frame, and the pointer stays held until release. substr(1) drops the "f" to leave the bare
    // number.
    EXPECT_EQ(a.seen, (std::vector<std::string>{"http 200 {} @" + f1.substr(1), "dialog 3 ok u/p q @" + f1.substr(1),
                                                f1 + ": +65 tx press held", f2 + ": -65 ty held", f3 + ": release",
                                                f4 + ":"}));
    EXPECT_EQ(world->input().lastChar, "y") << "the last character stays";
}

TEST_F(EngineTest, ADeactivatedListenerStillHearsRepliesAndAnswers) {
    auto& awake = world->create<testListener>(0, 0);
    auto& paused = world->create<testListener>(0, 0);
    auto& gone = world->create<testListener>(0, 0);
    world->deactivate(paused);
    world->destroy(gone);
    const std::string f = std::to_string(world->frameCount() + 1);
    platform.reply(-1, "x");
    DialogAnswer ans;
    ans.id = 7;
    platform.answer(ans);
    frames(1);
    const std::vector<std::string> heard{"http -1 x @" + f, "dialog 7 no / @" + f};
    EXPECT_EQ(paused.seen, heard) << "a deactivated entity gets no step, but replies and answers still reach it";
    // The awake listener has a third entry, the line from its step, so only its first two are
    // compared with what the paused one heard.
    ASSERT_EQ(awake.seen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(awake.seen.begin(), awake.seen.begin() + 2), heard);
    // Of the three listeners only the awake one counts: count passes over deactivated entities as
    // well as destroyed ones.
    EXPECT_EQ(world->count<testListener>(), 1) ;
}

TEST_F(EngineTest, RemovalRunsAtOnceAndHandlesGoNull) {
    auto& p = world->create<testProbe>(0, 0);
    Ref r = p.ref();
    world->destroy(p);
    // The reference is used again after the removal, so destroy must leave the object in memory
    // for now, even though its handle already gives null.
    world->destroy(p);  // a second removal is ignored
    EXPECT_EQ(std::count(testProbe::log().begin(), testProbe::log().end(), "destroy"), 1);
    EXPECT_EQ(world->get(r), nullptr);
    frames(1);
    EXPECT_EQ(world->get(r), nullptr);
}

TEST_F(EngineTest, DrawsByDecreasingDepthStableByCreation) {
    for (double d : {5.0, 50.0, -3.0, 50.0}) world->create<testProbe>(0, 0).depth = d;
    frames(1);
    std::vector<double> order;
    for (const auto& c : platform.drawn())
        if (c.op == "line" && c.width == testProbe::kProbeLineWidth) order.push_back(c.x);
    EXPECT_EQ(order, (std::vector<double>{50, 50, 5, -3}));
}

TEST_F(EngineTest, RestartKeepsPersistentEntitiesAndGlobals) {
    auto& keep = world->create<testProbe>(0, 0);
    keep.persistent = true;
    auto& gone = world->create<testProbe>(0, 0);
    Ref k = keep.ref(), g2 = gone.ref();
    global().score = 42;
    // From here the entities are reached through their handles only, since the restart drops the
    // one that is not persistent and its reference may no longer be used.
    world->restartRoom();
    frames(1);
    EXPECT_NE(world->get(k), nullptr);
    EXPECT_EQ(world->get(g2), nullptr);
    EXPECT_EQ(global().score, 42);
    // no removal handler runs when a room ends
    EXPECT_EQ(std::count(testProbe::log().begin(), testProbe::log().end(), "destroy"), 0);
}

TEST_F(EngineTest, PointerEventsFollowTheExactOutline) {
    auto& p = world->create<testProbe>(300, 300);
    p.sprite = "sprRect";
    const SpriteInfo* s = assets().sprite("sprRect");
    ASSERT_NE(s, nullptr);
    // The sprite's left edge lies originX to the left of the entity's x, so 300 - originX + width
    // / 2 is the middle of the picture. The same holds for y.
    platform.pointer(300 - s->originX + s->width / 2.0, 300 - s->originY + s->height / 2.0);
    frames(1);
    platform.press();
    frames(1);
    platform.release();
    frames(1);
    platform.pointer(-500, -500);
    frames(1);
    // The release comes before the leave because the pointer was still on the probe when the
    // button went up. It moves away only in the last frame.
    EXPECT_EQ(testProbe::log(), (std::vector<std::string>{"create ", "enter", "press", "release", "leave"}));
}

TEST_F(EngineTest, PointerEventsReachCoveredEntitiesAndThePointQueryFindsTheTopOne) {
    const SpriteInfo* s = assets().sprite("sprRect");
    ASSERT_NE(s, nullptr);
    auto make = [&](double x, double depth, const char* tag) -> testProbe& {
        auto& p = world->create<testProbe>(x, 300);
        p.sprite = "sprRect";
        p.depth = depth;
        p.tag = tag;
        return p;
    };
    // Two overlapping probes, the front one offset so each has a bare part.
    testProbe& back = make(300, 10, "back");
    testProbe& front = make(300 + s->width / 2.0, -10, "front");
    const double midY = 300 - s->originY + s->height / 2.0;
    // Counted in widths from the rear sprite's left edge, the rear one covers 0 to 1 and the front
    // one 0.5 to 1.5. So 0.75 lies on both and 0.25 on the rear one alone.
    const double overlapX = 300 - s->originX + s->width * 0.75;
    const double backOnlyX = 300 - s->originX + s->width * 0.25;
    testProbe::log().clear();
    platform.pointer(overlapX, midY);
    platform.press();
    frames(1);
    platform.release();
    frames(1);
    EXPECT_EQ(std::count(testProbe::log().begin(), testProbe::log().end(), "press"), 2) << "the covered one is pressed too";
    EXPECT_EQ(std::count(testProbe::log().begin(), testProbe::log().end(), "release"), 2);

    struct Case { const char* name; double x, y; Entity* want; };
    const Case cases[] = {
        {"overlap: smallest depth", overlapX, midY, &front},
        {"bare part of the rear one", backOnlyX, midY, &back},
        {"nothing there", -5000, -5000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(world->entityAt(c.x, c.y), c.want);
    }
    front.visible = false;
    EXPECT_EQ(world->entityAt(overlapX, midY), &front) << "a hidden entity still answers the query";
    // The changes add up: the front probe is still hidden here. It was created second, so at equal
    // depth it is drawn last and wins the query.
    front.depth = back.depth;
    EXPECT_EQ(world->entityAt(overlapX, midY), &front) << "of equal depths the one drawn last";
    world->deactivate(front);
    EXPECT_EQ(world->entityAt(overlapX, midY), &back) << "a deactivated entity is not there";
}

TEST_F(EngineTest, GamepadButtonsArriveInTheirFrameAndBIsBack) {
    world->create<testProbe>(0, 0);
    setGameMode("ingame");  // so that the controller does not end the program on Back
    testProbe::log().clear();
    const long f = world->frameCount();
    platform.button(pad::a);
    frames(1);
    EXPECT_TRUE(world->input().padDown.count(pad::a));
    platform.button(pad::b);
    frames(1);
    EXPECT_FALSE(world->input().padDown.count(pad::a)) << "up in the frame after";
    EXPECT_TRUE(world->input().padReleased.count(pad::a));
    frames(1);
    // A button given once is down for one frame: a was up in the second frame and b is up in the
    // third, so nothing is left.
    EXPECT_TRUE(world->input().padDown.empty());
    // Button b gives two events in its frame, the Back key first and then the pad button itself.
    // Button a gives only its pad event.
    const std::vector<std::string> want = {
        "pad " + std::to_string(pad::a) + " @" + std::to_string(f + 1),
        "key " + std::to_string(vk::back) + " @" + std::to_string(f + 2),
        "pad " + std::to_string(pad::b) + " @" + std::to_string(f + 2),
    };
    EXPECT_EQ(testProbe::log(), want);
}

TEST_F(EngineTest, EscapeIsBackOnceAndTheArrowsAndTabArriveAsKeys) {
    world->create<testProbe>(0, 0);
    setGameMode("ingame");  // so that the controller does not end the program on Back
    // Presses the given keys together, plays one frame and returns the key codes in the order the
    // probe heard them. substr(4) cuts off "key ", and stoi stops at the space before the frame
    // number.
    const auto keysOf = [&](std::initializer_list<int> pressed) {
        testProbe::log().clear();
        for (int k : pressed) platform.key(k);
        frames(1);
        std::vector<int> got;
        for (const std::string& line : testProbe::log()) got.push_back(std::stoi(line.substr(4)));
        // Played after the codes are collected, so that the keys are up again and the next call's
        // presses count as new ones.
        frames(1);
        return got;
    };
    EXPECT_EQ(keysOf({vk::escape}), (std::vector<int>{vk::escape, vk::back}));
    EXPECT_EQ(keysOf({vk::escape, vk::back}), (std::vector<int>{vk::back, vk::escape})) << "Back once";
    // The keys do not arrive in the order they were pressed: up was pressed before left, yet left
    // is heard first.
    EXPECT_EQ(keysOf({vk::tab, vk::up, vk::down, vk::left, vk::right}),
              (std::vector<int>{vk::tab, vk::left, vk::up, vk::right, vk::down}));
}

TEST_F(EngineTest, AKeyInTheFrameThatChangesTheRoomReachesTheNewRoom) {
    struct Case {
        const char* name;
        std::function<void(testRoomSwitcher&)> arm;  ///< makes the room change in the next frame
    };
    const Case cases[] = {
        {"a timer", [](testRoomSwitcher& s) { s.timers[0] = 1; }},
        {"a dialog answer", [&](testRoomSwitcher&) { platform.answer(DialogAnswer{}); }},
        {"an earlier key", [&](testRoomSwitcher&) { platform.key('R'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& keep = world->create<testProbe>(0, 0);
        // The probe must outlast the room change, since it is the one that hears the key in the
        // new room. The switcher is not persistent and is made again in each pass.
        keep.persistent = true;
        auto& sw = world->create<testRoomSwitcher>(0, 0);
        setGameMode("ingame");
        testProbe::log().clear();
        const long entered = world->frameCount() + 1;
        c.arm(sw);
        platform.key('S');
        frames(1);
        const auto& log = testProbe::log();
        // 83 is the code of 'S'. The count has to be exactly one in the very frame of the change:
        // zero would mean the key was lost with the old room, two that it was handed out twice.
        EXPECT_EQ(std::count(log.begin(), log.end(), "key 83 @" + std::to_string(entered)), 1);
        // Being persistent, the probe would stay for the next pass and log the key a second time
        // beside the new one.
        world->destroy(keep);
        frames(1);
    }
}

TEST_F(EngineTest, TheFrameRateIsHeldFromOneToAThousand) {
    // A positive rate is held between 1 and 1000, and a fraction such as 59.94 is kept. Zero, a
    // negative rate and NaN are no rates at all and give 60, not the lower limit of 1.
    const struct { double asked, held; } cases[] = {
        {1e-9, 1}, {0.05, 1}, {1e-300, 1}, {1, 1}, {30, 30}, {59.94, 59.94}, {1000, 1000}, {1e6, 1000},
        {INFINITY, 1000}, {0, 60}, {-5, 60}, {NAN, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        world->setFps(c.asked);
        EXPECT_EQ(world->fps(), c.held);
    }
}

TEST_F(EngineTest, SameSeedSameDraws) {
    Random a, b;
    a.seed(7);
    b.seed(7);
    // Reseeding after the same seed must leave both generators alike, so the new seed has to
    // follow from the generator's own state.
    a.reseed();
    b.reseed();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.integer(-100, 760), b.integer(-100, 760));
    Random c;
    c.seed(7);
    bool sawLow = false, sawHigh = false;
    // Both ends of the range can be drawn. With four values and 2000 draws, missing one of them by
    // chance is as good as impossible.
    for (int i = 0; i < 2000; ++i) {
        auto v = c.integer(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        sawLow |= v == 0;
        sawHigh |= v == 3;
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

// A replay plays again on another build only if every draw comes out the same there: the draws
// from one seed are pinned here, worked out by hand from the generator's words (words taken modulo
// the range's size, reals as a word's top 53 bits over 2^53), so that a mapping that depends on the
// standard library, or on the width of long, shows at once.
TEST_F(EngineTest, DrawsAreTheSameOnEveryBuild) {
    Random r;
    r.seed(7);
    std::vector<std::int64_t> ints;
    // The range -100 to 760 has 861 values. The first draw, 83, is -100 + 183, so the first word
    // leaves 183 when divided by 861.
    for (int i = 0; i < 4; ++i) ints.push_back(r.integer(-100, 760));
    EXPECT_EQ(ints, (std::vector<std::int64_t>{83, 233, 755, 749}));
    std::vector<double> reals;
    // The same generator runs on through the integers, reals and picks, so adding or moving a draw
    // changes the pinned values after it.
    for (int i = 0; i < 4; ++i) reals.push_back(r.real(0, 1));
    EXPECT_EQ(reals, (std::vector<double>{0x1.2152fc3e853ecp-3, 0x1.c352ba403fbbp-5, 0x1.aa4073bd1a1d4p-1,
                                          0x1.cd29ec6f1e388p-1}));
    std::vector<int> picks;
    for (int i = 0; i < 4; ++i) picks.push_back(r.choose({1, 2, 3}));
    EXPECT_EQ(picks, (std::vector<int>{1, 3, 2, 1}));

    // The ends of the ranges: a single value, the whole 64-bit range, a range reversed, and a real
    // range of two representable values, where a + (b - a) * u rounds up to b about half the time.
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    bool sawNegative = false, sawPositive = false;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(r.integer(-5, -5), -5);
        // This range has 2^64 values, a size that wraps to 0 in 64 bits, so it cannot be used as a
        // divisor like the size of a smaller range.
        const auto any = r.integer(lo, hi);
        sawNegative |= any < 0;
        sawPositive |= any > 0;
        // A range given the wrong way round is read as 2 to 9.
        const auto back = r.integer(9, 2);
        ASSERT_TRUE(back >= 2 && back <= 9) << back;
        ASSERT_EQ(r.real(3, 3), 3.0);
        // Near 1e16 neighbouring doubles are 2 apart, so no double lies between a and b, and a is
        // the only value that may be drawn.
        const double a = 1e16, b = 1e16 + 2;
        ASSERT_LT(r.real(a, b), b) << "the upper end is never drawn";
    }
    EXPECT_TRUE(sawNegative && sawPositive) << "the whole 64-bit range is drawn from";
}

TEST_F(EngineTest, ProtectedFilesRoundTripAndRejectDamage) {
    // One value is a number and the other a text that looks like one. The comparison after loading
    // expects "12" to come back as text.
    KVMap m{{"hiscore", 120.0}, {"position", std::string("12")}};
    platform.take();
    ASSERT_TRUE(world->files().save("t.dat", m));
    auto back = world->files().load("t.dat");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, m);
    EXPECT_EQ(platform.recorded().files, (std::vector<std::string>{"t.dat"}));
    auto perms = std::filesystem::status(dataDir + "/.gravanta.key").permissions();
    EXPECT_EQ(perms & std::filesystem::perms::group_all, std::filesystem::perms::none);
    {
        // The inner block closes the stream, so the changed byte is on disk before the file is
        // loaded again.
        std::fstream f(dataDir + "/t.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(20);
        f.put('X');
    }
    EXPECT_FALSE(world->files().load("t.dat"));
    // truncated, and of an unknown version
    ASSERT_TRUE(world->files().save("t.dat", m));
    std::filesystem::resize_file(dataDir + "/t.dat", 30);
    EXPECT_FALSE(world->files().load("t.dat"));
    ASSERT_TRUE(world->files().save("t.dat", m));
    {
        std::fstream f(dataDir + "/t.dat", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.put('9');
    }
    EXPECT_FALSE(world->files().load("t.dat"));
    std::ofstream(dataDir + "/junk.dat") << "plain text";
    EXPECT_FALSE(world->files().load("junk.dat"));
    EXPECT_FALSE(world->files().load("missing.dat"));
}

TEST_F(EngineTest, AWriteThatDiesBeforeTheRenameLeavesTheOldFile) {
    KVMap old{{"hiscore", 5.0}};
    ASSERT_TRUE(world->files().save("s.dat", old));
    // a save that died after writing its temporary file
    std::ofstream(dataDir + "/s.dat.tmp") << "half a file";
    // The load reads only the file's own name, so a leftover temporary file beside it does no
    // harm.
    EXPECT_EQ(*world->files().load("s.dat"), old);
    // a save that cannot write at all keeps the old file too: here the name cannot be renamed
    // over (a directory holds it), so nothing replaces it
    std::filesystem::create_directory(dataDir + "/blocked.dat");
    // The file inside keeps the directory from being empty, so a rename cannot put a file in its
    // place. save must report that as false.
    std::ofstream(dataDir + "/blocked.dat/inside") << "x";
    EXPECT_FALSE(world->files().save("blocked.dat", KVMap{{"hiscore", 9.0}}));
    EXPECT_TRUE(std::filesystem::is_directory(dataDir + "/blocked.dat"));
}

TEST_F(EngineTest, ABodyIsNeverGivenAValueThatIsNotFinite) {
    auto& p = world->create<testProbe>(100, 200);
    Body& b = p.makeBody(BodyDef{});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    b.setSpeed(1, 2);
    size_t lines = platform.recorded().log.size();
    b.setPosition(nan, 5);
    b.setSpeed(inf, 0);
    b.applyForce(0, 0, nan, 0);
    b.applyImpulse(inf, 0, 1, 1);
    b.setRotation(nan);
    b.setAngularSpeed(-inf);
    // A call with one bad value is dropped whole: setPosition(nan, 5) leaves y at 200 too, and
    // setSpeed(inf, 0) leaves the speed at 1.
    EXPECT_EQ(platform.recorded().log.size(), lines + 6) << "a debug line each";
    EXPECT_NEAR(b.x(), 100, 1e-3);
    EXPECT_NEAR(b.y(), 200, 1e-3);
    EXPECT_NEAR(b.speedX(), 1, 1e-3);
    // far beyond the playfield: clamped, so a step keeps every value finite
    b.setPosition(1e308, -1e300);
    // These values are finite as doubles but far too large for the floats Box2D works with, where
    // they would become infinite. A test for finiteness alone would let them through.
    b.setSpeed(-1e300, 1e300);
    b.applyForce(1e300, 0, 1e300, -1e300);
    frames(3);
    EXPECT_TRUE(std::isfinite(b.x()) && std::isfinite(b.y()));
    EXPECT_TRUE(std::isfinite(b.speedX()) && std::isfinite(b.speedY()));
    EXPECT_LE(std::fabs(b.x()), 1.01e7);
    // a body made at a position that is not finite starts at the origin instead
    auto& q = world->create<testProbe>(0, 0);
    // makeBody takes the position from the entity's own x and y, so a bad value can get in this
    // way without any call on the body.
    q.x = nan;
    Body& c = q.makeBody(BodyDef{});
    EXPECT_EQ(c.x(), 0);
}

using EnginePhysics = GameFixture;

TEST_F(EnginePhysics, BelowThirtyFramesASecondFastBodiesAreNotHeldBackAndAPushIsTheSameImpulse) {
    struct Case { double fps; };
    for (const Case c : {Case{10}, Case{20}, Case{25}}) {
        SCOPED_TRACE(c.fps);
        start("roomArcade", c.fps);
        auto& p = world->create<testProbe>(0, 0);
        BodyDef def;
        def.mass = 2;
        Body& b = p.makeBody(def);
        // 1800 units a second: at these rates more than the 64 units (2 m) Box2D moves a body in one step
        const double perFrame = 1800 / c.fps;
        // The speeds come to 180, 90 and 72 units a frame. At 10 frames a second that takes at
        // least three steps a frame, since one step covers no more than 64 units.
        ASSERT_GT(perFrame, 64);
        b.setSpeed(perFrame, 0);
        frames(1);
        EXPECT_NEAR(b.x(), perFrame, 0.01);
        EXPECT_NEAR(b.speedX(), perFrame, 0.01);
        // a force for one frame: F / m over 1 / R seconds, however the frame is cut
        b.setSpeed(0, 0);
        b.applyForce(b.x(), b.y(), 0, 40);
        frames(1);
        // At 10 frames a second, 40 N on 2 kg for a tenth of a second gives 2 m/s, which is 6.4
        // units a frame.
        const double wantMps = 40 / b.mass() / c.fps;
        EXPECT_NEAR(b.speedY(), toUnitsPerFrame(wantMps, c.fps), 1e-4);
        frames(1);
        EXPECT_NEAR(b.speedY(), toUnitsPerFrame(wantMps, c.fps), 1e-4) << "and spent in that frame";
        TearDown();
    }
}

TEST(HighScoreTable, KeepsTenDescending) {
    HighScores t;
    // Twelve scores for ten places: 1 and 0.5 drop out, and 2 is left in last place.
    for (double v : {5.0, 50.0, 1.0, 7.0, 9.0, 2.0, 3.0, 4.0, 6.0, 8.0, 100.0, 0.5}) t.add("p", v);
    EXPECT_EQ(t.size(), 10u);
    EXPECT_EQ(t.value(1), 100);
    EXPECT_EQ(t.value(10), 2);
    t.clear();
    // Places count from 1, and a place with no entry has the value 0.
    EXPECT_EQ(t.value(1), 0);
}

TEST(Units, ConversionsWorkedValues) {
    // 32 units a metre: a speed in units a frame is metres a second times R / 32, and back.
    struct Case { double upf, fps, mps; };
    // 10 units a frame at 60 frames a second are 600 units a second, and 600 / 32 is 18.75 metres
    // a second.
    for (Case c : {Case{10, 60, 18.75}, Case{-3.5, 30, -3.28125}, Case{16, 120, 60}, Case{0, 60, 0}}) {
        SCOPED_TRACE(c.upf);
        EXPECT_DOUBLE_EQ(toMetresPerSecond(c.upf, c.fps), c.mps);
        EXPECT_DOUBLE_EQ(toUnitsPerFrame(c.mps, c.fps), c.upf);
    }
    EXPECT_DOUBLE_EQ(toMetres(64), 2);
    EXPECT_DOUBLE_EQ(toUnits(0.5), 16);
    // y grows downwards, so a point at y = -10 lies above and its direction is 90 degrees. Two
    // equal points have no direction, and 0 is returned for them.
    EXPECT_DOUBLE_EQ(pointDirection(0, 0, 0, -10), 90);
    EXPECT_DOUBLE_EQ(pointDirection(0, 0, -10, 0), 180);
    EXPECT_DOUBLE_EQ(pointDirection(0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace test
}  // namespace gv
