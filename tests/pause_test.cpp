// tests/pause_test.cpp: the pause button and menu: toggle sources, snapshot, freeze and exact
// resume, Retry, Home.
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "gameplay/cat.hpp"
#include "gameplay/catapult.hpp"
#include "gameplay/crate.hpp"
#include "gameplay/spawner.hpp"
#include "gameplay/zombie.hpp"
#include "run/life.hpp"
#include "run/pause.hpp"
#include "run/pause_buttons.hpp"
#include "run/startgame.hpp"
#include "save/savefile.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <iomanip>
#include <filesystem>
#include <functional>
#include <sstream>

namespace gv::test {
namespace {

/// A plain picture at a chosen depth, to see what goes into the snapshot.
class pauseProbe final : public Entity {
    GV_KIND(pauseProbe, Entity)
public:
    // imageSpeed 0 keeps the picture from animating. Tests find a probe among the recorded draw
    // calls by this sprite name together with its place.
    void onCreate() override {
        sprite = "sprRect";
        imageSpeed = 0;
    }
};

/// Writes every named field as "name=value" with full precision.
class FieldText final : public FieldVisitor {
public:
    // stateOf() writes its own text into this same stream before and after the fields, so an
    // entity ends up as one line.
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so equal text means equal
    // numbers. With the default 6 digits, 0.1 + 0.2 and 0.3 would both print as 0.3; here they
    // give 0.30000000000000004 and 0.29999999999999999.
    FieldText() { out << std::setprecision(17); }
    void operator()(const char* n, double& v) override { out << n << '=' << v << ' '; }
    void operator()(const char* n, int& v) override { out << n << '=' << v << ' '; }
    void operator()(const char* n, std::string& v) override { out << n << "='" << v << "' "; }
    void operator()(const char* n, Value& v) override {
        out << n << '=';
        // Quotes keep a text '7' apart from the number 7, so a value that changes its type shows
        // up as a difference.
        if (isText(v)) out << '\'' << asText(v) << "' ";
        else out << asNumber(v) << ' ';
    }
    // A reference is written as its bare id. Two worlds therefore compare equal only if they gave
    // out the same ids, that is, made their entities in the same order.
    void operator()(const char* n, Ref& v) override { out << n << "=#" << v.id << ' '; }
    void operator()(const char* n, std::vector<double>& v) override {
        out << n << "=[";
        for (double d : v) out << d << ',';
        out << "] ";
    }
    void operator()(const char* n, std::vector<Value>& v) override {
        out << n << "=[";
        for (const Value& e : v) {
            if (isText(e)) out << '\'' << asText(e) << "',";
            else out << asNumber(e) << ',';
        }
        out << "] ";
    }
};

/// One line per live entity (pause-menu buttons and the entities that outlive the room, which a
/// pause leaves awake, left out): place, look, timers, fields, body.
/// `withTimers` false leaves out the timers, the active flag and the frame-start position, which
/// the frame that pauses still updates.
std::vector<std::string> stateOf(World& w, bool withTimers = true) {
    // The lines follow the order of w.entities(), so comparing two results also compares that
    // order, and equal indices belong to the same entity as long as none comes or goes.
    std::vector<std::string> lines;
    for (const auto& p : w.entities()) {
        Entity& e = *p;
        if (e.dead() || e.isKind("objPauseP") || e.persistent) continue;
        FieldText t;
        // The kind comes first and is followed by a space. Callers search for prefixes such as
        // "objPause " and rely on that space to keep longer kind names from matching.
        t.out << e.kind() << " x=" << e.x << " y=" << e.y;
        if (withTimers) t.out << " xp=" << e.xprevious << " yp=" << e.yprevious;
        t.out << " depth=" << e.depth << " vis=" << e.visible << " img=" << e.imageIndex << " sx=" << e.xscale
              << " sy=" << e.yscale << " ang=" << e.angle << " a=" << e.alpha << ' ';
        if (withTimers) {
            t.out << "active=" << e.active() << " timers=";
            for (double tm : e.timers) t.out << tm << ',';
            t.out << ' ';
        }
        e.fields(t);
        // An entity without a body simply ends its line after the fields. The previous position is
        // written too, so a physics step that moved nothing visible would still be noticed.
        if (Body* b = e.body())
            t.out << "body x=" << b->x() << " y=" << b->y() << " px=" << b->xPrevious() << " py=" << b->yPrevious()
                  << " rot=" << b->rotation() << " vx=" << b->speedX() << " vy=" << b->speedY()
                  << " w=" << b->angularSpeed();
        lines.push_back(t.out.str());
    }
    // The globals go last, in a line of their own, so a changed score or setting fails the
    // comparison just as a moved entity does.
    FieldText g;
    w.globals().fields(g);
    lines.push_back("globals " + g.out.str());
    return lines;
}

// Shared by startRun() and the twin world of the resume test. With different seeds their random
// draws would part and the two states could not be compared.
constexpr unsigned kSeed = 7;

/// A run well under way: the pause button in place, a falling zombie, a crate and an armed cat in
/// flight. Run on a world that has just started the arcade room.
void setUpRun(World& w) {
    // It steps the world through w.frame() and not through the fixture, so that it can drive the
    // twin world as well. The run is 5 + 100 + 20 = 125 frames long in both.
    for (int i = 0; i < 5; ++i) w.frame();
    startGame();
    for (int i = 0; i < 100; ++i) w.frame();
    w.create("objZombie2", 200, 100);
    w.create<objCassa>(420, 60);
    objCat& cat = w.create<objCat>(320, 800);
    // The hit mark is what arms the cat. The speed set next points up and to the right, since y
    // grows downwards.
    cat.hit = 1;
    cat.body()->setSpeed(3, -12);
    // These frames let the zombie, crate and cat get moving, so that a pause has real speeds and
    // changing fields to preserve.
    for (int i = 0; i < 20; ++i) w.frame();
}

// Adds no SetUp of its own: a test begins with startRun(), or with start() when it needs another
// frame rate. The helpers below work on that world.
class PauseTest : public GameFixture {
protected:
    // Looked up anew on each call because Retry replaces the button. Don't keep the returned
    // reference across a Retry or a room restart.
    objPause& button() { return one<objPause>(); }
    // The x is absolute, so this hits the button only once it has slid to 0. That takes 1000 / 700
    // = 1.43 seconds, or 86 frames at 60 per second; setUpRun() runs 120 after startGame().
    void clickPause() { tapAt(40, button().y + 40); }
    // Needs an open menu, whose buttons lie 200 below the pause button: x is 150 for Resume, 320
    // for Retry and 490 for Home.
    void clickMenu(double x) { tapAt(x, button().y + 200); }
    // The pointers lead into the platform's list of drawn calls, which changes with the next
    // frame, so call this again after stepping.
    std::vector<const DrawCall*> calls(Layer layer) {
        std::vector<const DrawCall*> out;
        for (const auto& c : platform.drawn())
            if (c.layer == layer) out.push_back(&c);
        return out;
    }
    bool drewSprite(Layer layer, const std::string& name) {
        for (const DrawCall* c : calls(layer))
            if (c->sprite == name) return true;
        return false;
    }
    /// Entities that are awake apart from the pause button and its menu.
    std::vector<std::string> othersAwake() {
        // Used both ways: the list must be empty during a pause and well filled after a resume.
        // Persistent entities are left out because a pause does not put them to sleep.
        std::vector<std::string> out;
        for (const auto& e : world->entities())
            if (!e->dead() && e->active() && !e->isKind("objPause") && !e->isKind("objPauseP") && !e->persistent)
                out.push_back(e->kind());
        return out;
    }
    void startRun() {
        start("roomArcade", 60, kSeed);
        setUpRun(*world);
        // Empties the recording, so that the sounds, log lines and particles a test reads later
        // come from its own actions and not from the set-up.
        platform.take();
    }
};

TEST_F(PauseTest, ButtonSlidesInFromTheLeftBelowTheViewTop) {
    // Two frame rates show that the slide is measured in time and not in frames: the first step is
    // 700 / 60 = 11.67 units in one pass and 700 / 30 = 23.33 in the other.
    for (double fps : {60.0, 30.0}) {
        SCOPED_TRACE(fps);
        TearDown();
        start("roomArcade", fps);
        startGame();
        objPause& p = button();
        EXPECT_DOUBLE_EQ(p.x, -1000);
        EXPECT_DOUBLE_EQ(p.y, world->view().y + 82);
        EXPECT_EQ(p.pause, 0);
        frames(1);
        EXPECT_NEAR(p.x, -1000 + 700 / fps, 1e-9);
        // Two seconds would carry the button 1400 units, well past the 1000 it has to go.
        // Unclamped, at 60 frames per second it would stand at 3.33 after 86 frames, so an exact 0
        // shows that it is held there.
        frames(static_cast<int>(2 * fps));
        EXPECT_EQ(p.x, 0) << "stops exactly at 0";
        auto room = calls(Layer::Room);
        auto it = std::find_if(room.begin(), room.end(), [](auto* c) { return c->sprite == "sprPause"; });
        ASSERT_NE(it, room.end());
        EXPECT_EQ((*it)->frame, 0);
        EXPECT_EQ((*it)->x, 0);
        EXPECT_DOUBLE_EQ((*it)->y, p.y);
    }
}

TEST_F(PauseTest, ToggleSources) {
    startRun();
    struct Case {
        // The closure also steps the frames its source needs, so the button is already paused when
        // it returns.
        const char* name;
        std::function<void()> pause;
    };
    const Case cases[] = {
        {"pointer pressed on the button", [&] { clickPause(); }},
        {"Back key", [&] { platform.key(vk::back); frames(2); }},
        {"sent to the background", [&] { platform.setBackground(true); frames(1); }},
        {"to the background and back between two frames",
         [&] { platform.setBackground(true); platform.setBackground(false); frames(1); }},
    };
    // The cases share one world, so each has to leave it resumed and in the foreground for the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.take();
        c.pause();
        EXPECT_EQ(button().pause, 1);
        // Long enough to expose a source that fires again. In the third case the background flag
        // stays set through all 30 frames and must still count as one pause.
        frames(30);
        Recorded r = platform.take();
        EXPECT_EQ(r.paused, 1) << "one pause, no toggling back while the flag stays";
        EXPECT_EQ(r.resumed, 0);
        EXPECT_EQ(button().pause, 1);
        // Only the third case still has the flag set at this point. It is cleared before Resume is
        // clicked, so that the next case starts in the foreground.
        platform.setBackground(false);
        clickMenu(150);  // Resume
        EXPECT_EQ(button().pause, 0);
        EXPECT_EQ(platform.take().resumed, 1);
        // The button's own flag says nothing about the rest of the world; this shows that the
        // sleeping entities were woken too.
        EXPECT_TRUE(othersAwake().size() > 5);
    }
    // The pause button and the Back key resume as well.
    clickPause();
    // The same click as before, now on the button of a paused game, closes the menu again.
    clickPause();
    EXPECT_EQ(button().pause, 0);
    platform.key(vk::back);
    frames(2);
    EXPECT_EQ(button().pause, 1);
    platform.key(vk::back);
    frames(2);
    EXPECT_EQ(button().pause, 0);
}

TEST_F(PauseTest, F1EndsTheProgramWhilePausedToo) {
    startRun();
    platform.key(vk::back);
    frames(2);
    ASSERT_EQ(button().pause, 1);
    // The rest of the room is asleep by now, so the key has to be noticed by something that a
    // pause leaves running.
    platform.key(vk::f1);
    frames(2);
    EXPECT_TRUE(world->ended());
}

TEST_F(PauseTest, BackgroundWhilePausedDoesNotToggle) {
    startRun();
    platform.key(vk::back);
    frames(2);
    ASSERT_EQ(button().pause, 1);
    platform.take();
    // Both edges are covered: 20 frames in the background, then 5 back in the foreground.
    platform.setBackground(true);
    frames(20);
    platform.setBackground(false);
    frames(5);
    Recorded r = platform.take();
    EXPECT_EQ(button().pause, 1);
    // The counts catch what the flag alone would miss: a resume followed by a second pause would
    // also end with pause at 1.
    EXPECT_EQ(r.paused, 0);
    EXPECT_EQ(r.resumed, 0);
}

TEST_F(PauseTest, PausingFreezesEverythingButTheMenu) {
    for (int audio : {1, 0}) {
        SCOPED_TRACE(audio);
        // Each pass starts from a fresh world, so the warning and the audio setting of the first
        // pass don't reach the second.
        TearDown();
        startRun();
        g().audio = audio;
        world->create<objAttention>(100, world->view().y);
        // Drops what creating the warning recorded, so that sounds[0] below is the first sound of
        // the pause itself.
        platform.take();
        platform.key(vk::back);
        frames(1);
        Recorded r = platform.take();
        objPause& p = button();
        ASSERT_EQ(p.pause, 1);
        // Has to stop the test here, as the next lines index the first sound.
        ASSERT_FALSE(r.sounds.empty());
        EXPECT_EQ(r.sounds[0].cue, "sndButton") << "played whatever `audio` is";
        EXPECT_FALSE(r.sounds[0].positioned);
        EXPECT_EQ(r.sounds[0].priority, 1);
        EXPECT_FALSE(r.sounds[0].loop);
        EXPECT_EQ(r.paused, 1);
        EXPECT_EQ(world->physicsSpeed(), 0);
        // front() on an empty list would be undefined, but GoogleTest evaluates the message only
        // when the check fails, and then there is a first entry.
        EXPECT_TRUE(othersAwake().empty()) << othersAwake().front();
        EXPECT_TRUE(p.active());
        struct Btn {
            const char* kind;
            double x;
            const char* sprite;
        };
        for (const Btn& b : {Btn{"objResume", 150, "sprButtonResume"}, Btn{"objRestart", 320, "sprButtonRetry"},
                             Btn{"objHome", 490, "sprButtonHome"}}) {
            SCOPED_TRACE(b.kind);
            int n = 0;
            for (const auto& e : world->entities()) {
                // Compares the exact kind, because isKind() also accepts a base kind: the three
                // buttons all answer to objPauseP.
                if (e->dead() || std::string(e->kind()) != b.kind) continue;
                ++n;
                EXPECT_TRUE(e->active());
                EXPECT_TRUE(e->isKind("objPauseP"));
                EXPECT_DOUBLE_EQ(e->x, b.x);
                EXPECT_DOUBLE_EQ(e->y, p.y + 200);
                EXPECT_EQ(e->sprite, b.sprite);
            }
            EXPECT_EQ(n, 1);
        }
        // Five seconds paused: the warning's 3-second timer does not run.
        frames(5 * 60);
        // count() passes over sleeping entities, so a 0 here does not mean that the warning is
        // gone. The loop over entities() below settles that.
        EXPECT_EQ(world->count<objAttention>(), 0) << "deactivated entities are not counted";
        bool markerKept = false;
        for (const auto& e : world->entities())
            if (!e->dead() && e->isKind("objAttention")) markerKept = true;
        EXPECT_TRUE(markerKept);
        EXPECT_TRUE(platform.take().stopped.empty()) << "the alarm was not stopped";

        platform.key(vk::back);
        frames(1);
        r = platform.take();
        EXPECT_EQ(r.resumed, 1);
        // Back from 0 to the 60 frames per second that startRun() asked for.
        EXPECT_EQ(world->physicsSpeed(), 60);
        EXPECT_EQ(world->count<objPauseP>(), 0);
        EXPECT_EQ(assets().sprite(kSnapshotSprite), nullptr) << "the snapshot is deleted";
        for (const auto& e : world->entities())
            if (!e->dead()) EXPECT_TRUE(e->active()) << e->kind();
        // The pause lasted 300 frames and the warning lives for 180, so it can still be here only
        // if its timer stood still.
        EXPECT_EQ(world->count<objAttention>(), 1);
    }
}

TEST_F(PauseTest, SnapshotHoldsTheVisibleEntitiesAboveDepth1000) {
    startRun();
    auto& shallow = world->create<pauseProbe>(111, 222);
    // 999 and 1000 lie on either side of the limit; the hidden probe at depth 0 shows that being
    // shallow is not enough.
    shallow.depth = 999;
    auto& deep = world->create<pauseProbe>(333, 444);
    deep.depth = 1000;
    auto& hidden = world->create<pauseProbe>(555, 666);
    hidden.depth = 0;
    hidden.visible = false;
    frames(1);
    // Noted before the pause, since the picture and the menu are both checked against the place
    // where the button stood.
    const double px = button().x, py = button().y;

    platform.key(vk::back);
    frames(1);
    auto surface = calls(Layer::Surface);
    // The three probes share one sprite, so the place tells them apart. The veil uses that sprite
    // as well, but it is drawn to the room layer and not to the surface.
    auto hasProbeAt = [&](double x, double y) {
        return std::any_of(surface.begin(), surface.end(),
                           [&](auto* c) { return c->sprite == "sprRect" && c->x == x && c->y == y; });
    };
    EXPECT_TRUE(hasProbeAt(111, 222)) << "depth 999 is in";
    EXPECT_FALSE(hasProbeAt(333, 444)) << "depth 1000 is out";
    EXPECT_FALSE(hasProbeAt(555, 666)) << "invisible is out";
    EXPECT_TRUE(std::any_of(surface.begin(), surface.end(), [](auto* c) { return c->sprite == "sprFionda"; }))
        << "the slingshot is pictured";
    EXPECT_TRUE(std::none_of(surface.begin(), surface.end(),
                             [](auto* c) { return c->sprite == "bgsky" || c->sprite == "sprCloudSwf"; }))
        << "the sky and the clouds lie deeper than 1000";
    auto self = std::find_if(surface.begin(), surface.end(), [](auto* c) { return c->sprite == "sprPause"; });
    ASSERT_NE(self, surface.end()) << "the pause button draws itself too";
    // The picture shows the button as it looked before the pause, while the live one drawn over it
    // shows frame 1, checked further down.
    EXPECT_EQ((*self)->frame, 0) << "unpaused";
    EXPECT_EQ((*self)->x, px);
    EXPECT_EQ((*self)->y, py);
    EXPECT_TRUE(std::none_of(surface.begin(), surface.end(), [](auto* c) { return c->sprite == "sprButtonResume"; }))
        << "the menu is made after the picture";
    const SpriteInfo* shot = assets().sprite(kSnapshotSprite);
    // Stops the test if the snapshot is missing, as the lines below read through the pointer.
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width, 640);
    EXPECT_EQ(shot->height, 1136);
    EXPECT_EQ(shot->originX, 0);
    EXPECT_EQ(shot->originY, 0);
    EXPECT_FALSE(platform.surfaceExists(1)) << "the off-screen image is released";

    // The paused screen: snapshot, veil, the pressed-looking button, the title, then the menu.
    for (int frame = 0; frame < 2; ++frame) {
        // The first pass looks at the frame that paused, the second at the one after it; the
        // screen must be the same in both.
        SCOPED_TRACE(frame);
        auto room = calls(Layer::Room);
        std::vector<std::string> order;
        // The focus ring's lines round Resume are the keys' and the gamepad's, looked at apart.
        std::erase_if(room, [](const DrawCall* c) { return c->op == "line"; });
        for (auto* c : room) order.push_back(c->op == "text" ? c->text : c->sprite);
        // Labels appear twice in a row because a shadow is drawn before the label itself. The
        // order is the drawing order, so a later entry covers an earlier one.
        const std::vector<std::string> expected = {kSnapshotSprite, "sprRect", "sprPause", "Paused",
                                                   "sprButtonResume", "RESUME", "RESUME",
                                                   "sprButtonRetry", "RETRY", "RETRY",
                                                   "sprButtonHome", "HOME", "HOME"};
        EXPECT_EQ(order, expected) << "nothing frozen is drawn";
        // The checks below use fixed positions up to room[6], so a list of another length has to
        // stop the test first.
        ASSERT_EQ(room.size(), expected.size());
        EXPECT_EQ(room[0]->x, 0);
        EXPECT_EQ(room[0]->y, 0);
        const DrawCall& veil = *room[1];
        EXPECT_EQ(veil.x, 320);
        EXPECT_EQ(veil.y, 570);
        // The sprite reaches 16 units to either side at scale 1, so at 21 it spans 320 - 336 = -16
        // to 320 + 336 = 656, past both edges of the 640 wide snapshot.
        EXPECT_EQ(veil.xscale, 21);
        EXPECT_EQ(veil.yscale, 36);
        EXPECT_EQ(veil.colors, std::vector<Color>{kBlack});
        EXPECT_DOUBLE_EQ(veil.alpha, 0.8);
        EXPECT_EQ(room[2]->frame, 1);
        const DrawCall& title = *room[3];
        EXPECT_EQ(title.x, 320);
        EXPECT_DOUBLE_EQ(title.y, py + 10);
        EXPECT_EQ(title.font, "fnt_PauseTitle");
        EXPECT_EQ(title.halign, "center");
        EXPECT_EQ(title.colors, std::vector<Color>{kBlack});
        const DrawCall& shadow = *room[5];
        const DrawCall& label = *room[6];
        EXPECT_EQ(shadow.font, "fnt_PauseButton");
        EXPECT_EQ(shadow.halign, "center");
        EXPECT_EQ(shadow.colors, std::vector<Color>{0x808080});
        EXPECT_EQ(label.colors, std::vector<Color>{kWhite});
        // The grey shadow lies one unit right of and one below the white label: 151 and 81 against
        // 150 and 80.
        EXPECT_EQ(shadow.x, 151);
        EXPECT_DOUBLE_EQ(shadow.y, py + 200 + 81);
        EXPECT_EQ(label.x, 150);
        EXPECT_DOUBLE_EQ(label.y, py + 200 + 80);
        // Steps only after the first pass; by then the pausing frame's surface calls have been
        // checked above and none may follow.
        if (frame == 0) {
            frames(1);
            EXPECT_TRUE(calls(Layer::Surface).empty()) << "the picture is taken once";
        }
    }
}

TEST_F(PauseTest, MenuButtonsShowThePressAndActOnlyOnRelease) {
    startRun();
    platform.key(vk::back);
    frames(2);
    auto* resume = world->first<objResume>();
    ASSERT_NE(resume, nullptr);
    const double y = resume->y;
    platform.pointer(150, y);
    platform.press();
    frames(1);
    EXPECT_EQ(resume->frame, 1);
    auto room = calls(Layer::Room);
    auto it = std::find_if(room.begin(), room.end(), [](auto* c) { return c->sprite == "sprButtonResume"; });
    ASSERT_NE(it, room.end());
    EXPECT_EQ((*it)->frame, 1);
    // The pointer is still held down while it moves, so this tests the drag and not the release.
    platform.pointer(150, y + 400);  // dragged off: it pops back up
    frames(1);
    EXPECT_EQ(resume->frame, 0);
    platform.release();
    frames(1);
    EXPECT_EQ(button().pause, 1) << "a release elsewhere does nothing";
    // All three buttons are still there, so the stray release neither resumed nor rebuilt the
    // menu.
    EXPECT_EQ(world->count<objPauseP>(), 3);
}

TEST_F(PauseTest, PauseAndResumeLeaveEveryFieldTimerAndBodyAsItWas) {
    // What one frame of an unpaused run does from here, on a twin world.
    std::vector<std::string> reference;
    {
        HeadlessPlatform twin;
        // mkdtemp() writes the real name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/gravanta-twin-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        // A directory of its own keeps the twin's save file apart from the fixture's. It is set
        // before the start because entering the room reads that file.
        twin.disk.setDir(dir);
        World w(twin);
        // Seeded before the start, so that random draws made while the room is set up already
        // follow the shared sequence.
        w.random().seed(kSeed);
        w.setFps(60);
        w.start("roomArcade");
        setUpRun(w);
        w.frame();
        reference = stateOf(w);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    startRun();
    // Taken without timers, because the frame that pauses still runs them and a full comparison
    // would differ.
    const std::vector<std::string> before = stateOf(*world, false);
    const std::string zombieBefore = *std::find_if(before.begin(), before.end(),
                                                   [](auto& l) { return l.rfind("objZombie2 ", 0) == 0; });

    platform.key(vk::back);  // frame P: timers run, then the pause
    frames(1);
    ASSERT_EQ(button().pause, 1);
    // Taken with timers and after the pausing frame, as nothing at all may change from here until
    // the resume.
    const std::vector<std::string> paused = stateOf(*world);
    EXPECT_NE(stateOf(*world, false), std::vector<std::string>{});
    for (int i = 0; i < 120; ++i) {
        frames(1);
        ASSERT_EQ(stateOf(*world), paused) << "paused frame " << i;
    }
    // Place, speed, turn and fields of every entity as they stood before the pause.
    std::vector<std::string> during = stateOf(*world, false);
    // Lines are paired by index, which works because stateOf() leaves out the menu buttons that
    // the pause adds. The pause button's own line is passed over, since its pause field has
    // changed.
    for (size_t i = 0; i < during.size(); ++i)
        if (during[i].rfind("objPause ", 0) != 0) EXPECT_EQ(during[i], before[i]);
    EXPECT_NE(std::find(during.begin(), during.end(), zombieBefore), during.end())
        << "the falling zombie keeps its place and speed";

    platform.key(vk::back);  // frame Q: the resume, then the rest of an ordinary frame
    frames(1);
    ASSERT_EQ(button().pause, 0);
    // The pausing frame ran the timers and the resuming frame does the rest, so together they
    // amount to one ordinary frame: the twin's 126th.
    EXPECT_EQ(stateOf(*world), reference) << "the pause cut out of the run leaves no trace";
}

TEST_F(PauseTest, RetryCountsTheRunAndStartsANewOne) {
    startRun();
    g().deviceid = "dev-A";
    g().score = 500;
    // The score has to beat the old best, or the checks for 500 below would not show that the run
    // was counted.
    g().bestscore = 100;
    world->create<objAttention>(100, world->view().y);
    objCassa& box = world->create<objCassa>(300, 300);
    // Kept as references by id, because get() answers null once an entity is gone, where a C++
    // reference would dangle.
    const Ref boxRef = box.ref();
    const Ref oldPause = button().ref();
    // Retry removes this button, so its place is noted now for finding the puff left there.
    const double oldPauseX = button().x, oldPauseY = button().y;
    const Ref oldLife = livesDisplay()->ref();
    // Counted before the pause, since count() would not see sleeping zombies. At least one is
    // required, so that the number of puffs below says something about them.
    const int zombiesBefore = world->count<objZombie>();
    ASSERT_GT(zombiesBefore, 0);
    clickPause();
    platform.take();

    clickMenu(320);  // Retry
    Recorded r = platform.take();
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "savingScore"), r.log.end());
    EXPECT_EQ(g().bestscore, 500) << "a new best";
    auto file = platform.disk.load(kSaveFile);
    ASSERT_TRUE(file.has_value());
    // Saving has to come before the reset: the other way round, the run would be counted with a
    // score of 0 and the file would not hold 500.
    EXPECT_EQ(asNumber(file->at("hiscore")), 500) << "stored before the new run reset the score";
    EXPECT_EQ(g().score, 0);
    EXPECT_EQ(world->highScores().value(1), 500);
    EXPECT_EQ(r.resumed, 1);
    EXPECT_EQ(world->physicsSpeed(), 60);
    EXPECT_EQ(assets().sprite(kSnapshotSprite), nullptr);
    EXPECT_EQ(world->count<objPauseP>(), 0);
    // If the kind is not registered, the condition is false at once and the check passes without a
    // search.
    EXPECT_FALSE(kindExists("objGameOver") && world->first<Entity>() &&
                 std::any_of(world->entities().begin(), world->entities().end(),
                             [](auto& e) { return !e->dead() && e->isKind("objGameOver"); }))
        << "no game-over panel";
    for (const auto& s : r.sounds) EXPECT_NE(s.cue, "sound19") << "no game-over jingle";
    EXPECT_EQ(world->get(oldPause), nullptr);
    EXPECT_EQ(world->get(oldLife), nullptr);
    ASSERT_NE(livesDisplay(), nullptr);
    EXPECT_EQ(livesDisplay()->life, 0);
    objPause& fresh = button();
    EXPECT_EQ(fresh.pause, 0);
    // One step of 700 / 60 = 11.67 from -1000, so about -988.33: the new button already moved in
    // the frame that made it.
    EXPECT_EQ(fresh.x, -1000 + 700.0 / 60) << "a new button, sliding in";
    EXPECT_EQ(fresh.timers[objPause::kClearTimer], 60) << "set in the release frame, after its timers ran";
    EXPECT_EQ(world->count<objZombie>(), 0);
    EXPECT_EQ(world->count<spawner_zombie>(), 1);
    EXPECT_EQ(gameMode(), "ingame");
    EXPECT_EQ(one<objCatapult>().gameover, 0);
    EXPECT_EQ(one<objCatapult>().pullback, 0);
    EXPECT_NE(world->get(boxRef), nullptr) << "crates of the old run stay";
    EXPECT_EQ(world->count<objAttention>(), 1) << "and so do warnings";
    int puffsAtOldPause = 0, puffs = 0;
    for (const auto& b : r.particles) {
        if (b.type != std::string("smokePuffParticle")) continue;
        puffs += 1;
        // Matches the exact place and particle count, so that a zombie's puff elsewhere is not
        // taken for the button's.
        if (b.x == oldPauseX && b.y == oldPauseY && b.n == 5) ++puffsAtOldPause;
    }
    EXPECT_EQ(puffsAtOldPause, 1);
    EXPECT_GE(puffs, 2 + zombiesBefore) << "score display, pause button and each zombie";
    for (const auto& e : world->entities())
        if (!e->dead()) EXPECT_TRUE(e->active()) << e->kind();
}

TEST_F(PauseTest, RetryClearsTheZombiesOneSecondIn) {
    startRun();
    clickPause();
    clickMenu(320);  // Retry, in the release frame
    platform.take();
    frames(30);
    Entity* z = world->create("objZombie3", 300, 100);
    ASSERT_NE(z, nullptr);
    const Ref early = z->ref();
    // 30 + 29 = 59 frames after the release, one short of the 60 set on the clearing timer. The
    // single frame further down is the one that clears.
    frames(60 - 30 - 1);
    ASSERT_NE(world->get(early), nullptr) << "still there just before the second is up";
    // Drops earlier puffs, so that the one found below comes from the clearing frame.
    platform.take();
    frames(1);
    EXPECT_EQ(world->get(early), nullptr) << "removed one second after Retry";
    bool puff = false;
    for (const auto& b : platform.take().particles)
        if (b.type == std::string("smokePuffParticle") && b.n == 5) puff = true;
    EXPECT_TRUE(puff);
    // Made after the clearing, this zombie would vanish too if the timer started itself again.
    Entity* later = world->create("objZombie3", 300, 100);
    frames(5);
    EXPECT_FALSE(later->dead()) << "the clearing happens once";
}

TEST_F(PauseTest, HomeCountsTheRunStopsTheSoundsAndRestartsTheRoom) {
    startRun();
    g().deviceid = "dev-A";
    g().score = 900;
    g().bestscore = 300;
    clickPause();
    platform.take();
    clickMenu(490);  // Home
    Recorded r = platform.take();
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "savingScore"), r.log.end());
    EXPECT_GE(r.stoppedAll, 1);
    // Exactly one room entry, and the same room: Home restarts it and does not move on to another.
    EXPECT_EQ(r.rooms, std::vector<std::string>{"roomArcade"});
    EXPECT_EQ(gameMode(), "home");
    EXPECT_EQ(world->count<objPause>(), 0);
    EXPECT_EQ(world->count<objPauseP>(), 0);
    EXPECT_EQ(world->physicsSpeed(), 60);
    EXPECT_EQ(assets().sprite(kSnapshotSprite), nullptr) << "the snapshot ends with the pause";
    // The restarted room loads the save file again, so 900 lasts only because it was written
    // before the restart.
    EXPECT_EQ(g().bestscore, 900) << "kept through the room's reload of the save file";
    auto file = platform.disk.load(kSaveFile);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(asNumber(file->at("hiscore")), 900);
    for (const auto& e : world->entities())
        if (!e->dead()) EXPECT_TRUE(e->active()) << e->kind();
}

TEST_F(PauseTest, EntitiesThatOutliveTheRoomStayAwake) {
    startRun();
    auto& keeper = world->create<pauseProbe>(10, 10);
    // Has to be set before the pause, which decides by it whom to leave awake.
    keeper.persistent = true;
    clickPause();
    EXPECT_TRUE(keeper.active());
    clickMenu(490);  // Home: the room restarts while paused
    // The reference is still valid after the restart because a persistent entity is carried over.
    EXPECT_TRUE(keeper.active()) << "would otherwise sleep for good, missing every reply";
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

TEST_F(PauseTest, AWindowResizedWhilePausedIsFittedAndTheVeilCoversIt) {
    startRun();
    platform.key(vk::back);
    frames(1);
    ASSERT_EQ(button().pause, 1);
    platform.displayW = 1200;
    platform.displayH = 700;
    // Changing the sizes alone tells the game nothing; the test has to report the change itself.
    gameDef().onDisplayChanged();
    frames(1);
    const View& v = world->view();
    EXPECT_NEAR(v.h, 1024, 1e-6);
    // 1024 * 1200 / 700 is about 1755.4, far wider than the 672 units that the veil covers at its
    // usual scale of 21.
    EXPECT_NEAR(v.w, 1024.0 * 1200 / 700, 1e-6) << "fitted to the new shape while the controller sleeps";
    const DrawCall* veil = nullptr;
    // Runs through to the end, so the last matching call is the one kept.
    for (const DrawCall& c : platform.drawn())
        if (c.sprite == "sprRect") veil = &c;
    ASSERT_NE(veil, nullptr);
    // With 16 units to a side at scale 1, a veil centred on this view needs a scale of about 54.9
    // to reach both edges.
    EXPECT_LE(veil->x - 16 * veil->xscale, v.x + 1e-6);
    EXPECT_GE(veil->x + 16 * veil->xscale, v.x + v.w - 1e-6);
}

}  // namespace
}  // namespace gv::test
