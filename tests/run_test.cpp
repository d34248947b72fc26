// tests/run_test.cpp: startGame, the lives display (slide, cap, frames, clearing zombies), the
// game over and its order, the barricade's breach rule, and the end-of-run bookkeeping.
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "gameplay/catapult.hpp"
#include "gameplay/collision.hpp"
#include "gameplay/dito.hpp"
#include "gameplay/spawner.hpp"
#include "run/barricade.hpp"
#include "run/gameover.hpp"
#include "run/life.hpp"
#include "run/savescore.hpp"
#include "run/startgame.hpp"
#include "tests/fixture.hpp"
#include <algorithm>

namespace gv {

/// Stand-ins of other issues' kinds, registered below the kind names the run acts on, so that
/// isKind(name) holds for them. Each notes the state of the run at its removal, which shows
/// the order of the steps around it.
class testWitness : public Entity {
    GV_KIND(testWitness, Entity)
public:
    // onDestroy() fills this by position, so the order of the fields here must match the order of
    // the values there. Most of the counts are of the same type, so a swap would compile and put a
    // count under the wrong name.
    struct Note {
        std::string kind;
        double score, combo;
        std::string mode;
        int panels, lives, spawners, zombies, scores, pauses, crates, fingers, slingshotGameover;
        size_t bursts;
    };
    // One list shared by all witness kinds. SetUp() empties it before a test, and a test that
    // cares about a single step clears it again just before that step.
    static std::vector<Note>& notes() {
        static std::vector<Note> n;
        return n;
    }
    static int live(const char* kind) {
        int n = 0;
        for (const auto& e : World::current().entities())
            if (!e->dead() && e->isKind(kind)) ++n;
        return n;
    }
    /// Set by the test: the bursts recorded so far are read from here.
    static HeadlessPlatform*& platform() {
        static HeadlessPlatform* p = nullptr;
        return p;
    }
    // Runs while the removal is under way, so the values are those between two steps of the code
    // under test. Without a slingshot in the world the note holds -1, which differs from both 0
    // (playing) and 1 (stopped); without a platform the burst count is 0.
    void onDestroy() override {
        objCatapult* c = world().first<objCatapult>();
        notes().push_back({kind(), global().score, global().combo, gameMode(), live("objGameOver"), live("objLife"),
                           live("spawner_zombie"), live("objZombie1") + live("objZombie2") + live("objZombie3"),
                           live("objScore"), live("objPause"), live("objCassa"), live("objDito"),
                           c ? c->gameover : -1, platform() ? platform()->recorded().particles.size() : 0});
    }
};

#define GV_TEST_WITNESS(Name, Base)                                                             \
    class Name final : public testWitness {                                                    \
        GV_KIND(Name, testWitness)                                                             \
    };                                                                                         \
    static const bool gv_witness_##Name = registerKind(#Name, Base, [] { return std::make_unique<Name>(); })

GV_TEST_WITNESS(testZombie1, "objZombie1");
GV_TEST_WITNESS(testZombie3, "objZombie3");
GV_TEST_WITNESS(testScore, "objScore");
GV_TEST_WITNESS(testPause, "objPause");
GV_TEST_WITNESS(testCrate, "objCassa");
GV_TEST_WITNESS(testSpawner, "spawner_zombie");
GV_TEST_WITNESS(testMenu, "objMainMenu");

namespace test {
namespace {

class RunTest : public GameFixture {
protected:
    void SetUp() override {
        testWitness::notes().clear();
        testWitness::platform() = &platform;
    }
    // Several tests also call this themselves to end one case before start() sets up the next. The
    // pointer is cleared ahead of the base teardown, so a witness destroyed from then on notes 0
    // bursts; only SetUp() sets the pointer again.
    void TearDown() override {
        testWitness::platform() = nullptr;
        GameFixture::TearDown();
    }
    objCatapult& slingshot() { return one<objCatapult>(); }
    /// A zombie stand-in with a body that meets the barricade.
    Entity& zombieWithBody(double x, double y) {
        Entity* z = world->create("testZombie1", x, y);
        BodyDef d;
        d.type = BodyType::Dynamic;
        d.radius = 20;
        // Without gravity the body stays at the height it was created at, so the contact comes
        // from the placement alone and not from a fall.
        d.gravityScale = 0;
        d.category = collide::kZombie;
        d.mask = collide::kZombieMask;
        z->makeBody(d);
        return *z;
    }
    // Keeps the cue names in playing order and drops position and priority, for tests that compare
    // just the sequence.
    std::vector<std::string> cues(const Recorded& r) {
        std::vector<std::string> out;
        for (const auto& s : r.sounds) out.push_back(s.cue);
        return out;
    }
};

TEST_F(RunTest, StartGameResetsCreatesAndTakesTheHomeScreenAway) {
    start();
    ASSERT_EQ(count<objDito>(), 1);
    // Score, combo and the slingshot's flag get values other than 0 first, so the zeros checked
    // after startGame() prove a reset and not an untouched default.
    g().score = 420;
    g().combo = 33;
    slingshot().gameover = 1;
    world->create("testZombie1", 100, 200);
    world->create("testZombie3", 300, 400);
    world->create("testMenu", 50, 50);
    world->create("testMenu", 60, 60);
    // Throws away what the setup recorded, so the exact particle count further down covers
    // startGame() alone.
    platform.take();

    startGame();

    EXPECT_EQ(g().score, 0);
    EXPECT_EQ(g().combo, 0);
    objLife& lives = one<objLife>();
    EXPECT_EQ(lives.life, 0) << "no spare life at the start";
    EXPECT_EQ(lives.x, 1000) << "the lives display starts at x 1000";
    EXPECT_EQ(slingshot().gameover, 0);
    EXPECT_EQ(gameMode(), "ingame");
    EXPECT_EQ(count<objDito>(), 0);
    EXPECT_EQ(testWitness::live("objMainMenu"), 0);
    EXPECT_EQ(testWitness::live("objZombie1") + testWitness::live("objZombie3"), 0) << "a run starts with no zombies";

    // The zombies went inside the lives display's creation: after the counters were reset and
    // before the slingshot, the mode and the home screen were touched.
    const auto& notes = testWitness::notes();
    ASSERT_EQ(notes.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(notes[i].kind);
        EXPECT_EQ(notes[i].score, 0);
        EXPECT_EQ(notes[i].combo, 0);
        EXPECT_EQ(notes[i].lives, 1);
        // Still the 1 set above, which shows that the slingshot had not been reset when the
        // zombies went.
        EXPECT_EQ(notes[i].slingshotGameover, 1);
        EXPECT_EQ(notes[i].mode, "home");
        EXPECT_EQ(notes[i].fingers, 1);
    }
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(notes[i].kind, "testMenu");
        EXPECT_EQ(notes[i].mode, "ingame");
        EXPECT_EQ(notes[i].slingshotGameover, 0);
        EXPECT_EQ(notes[i].fingers, 0) << "fingers go before the home-screen buttons";
    }
    Recorded r = platform.take();
    // The two zombies' puffs of 5, then the eight home-screen buttons' own puffs of 2 (the
    // witnesses give none: removeEvery adds no puff of its own to the home screen).
    ASSERT_EQ(r.particles.size(), 10u);
    EXPECT_EQ(r.particles[0].type, "smokePuffParticle");
    EXPECT_EQ(r.particles[0].n, 5);
    EXPECT_EQ(r.particles[0].x, 100);
    EXPECT_EQ(r.particles[1].y, 400);
    for (size_t i = 2; i < r.particles.size(); ++i) {
        EXPECT_EQ(r.particles[i].type, "smokePuffParticle");
        EXPECT_EQ(r.particles[i].n, 2);
    }

    // the run's other entities, in the order of creation, once their kinds exist
    std::vector<std::string> made;
    // The outer loop walks the entities, so the names come out in the world's order and a kind
    // created twice would appear twice. The expected list is filtered by kindExists(), so an
    // unregistered kind is left out there instead of failing the test.
    for (const auto& e : world->entities())
        for (const char* k : {"spawner_zombie", "objLife", "objPause", "objScore"})
            if (!e->dead() && e->isKind(k)) made.push_back(k);
    std::vector<std::string> expected;
    for (const char* k : {"spawner_zombie", "objLife", "objPause", "objScore"})
        if (kindExists(k)) expected.push_back(k);
    EXPECT_EQ(made, expected);
}

TEST_F(RunTest, LivesDisplaySlidesInAndRestsByFrameRate) {
    struct Case {
        const char* name;
        double fps;
        int displayW, displayH;
        double restX, viewY;
    };
    // The resting x depends on the frame rate: 575 at 60 but about 566.67 at 30. The y follows the
    // display's shape: 640 * 1920 / 1080 = 1137.78, and (1136 - 1137.78) / 2 is about -0.89, while
    // the 4:3 case gives (1136 - 1024) / 2 = 56.
    const Case cases[] = {
        {"R 60, tall phone", 60, 1080, 1920, 575, (1136 - 1137.7777777777778) / 2},
        {"R 30, tall phone", 30, 1080, 1920, 566.6666666666667, (1136 - 1137.7777777777778) / 2},
        {"R 60, 4:3", 60, 768, 1024, 575, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world of the previous case has to go before the display size changes, since start()
        // builds the next one with the new size and frame rate.
        TearDown();
        platform.displayW = c.displayW;
        platform.displayH = c.displayH;
        start("roomArcade", c.fps);
        startGame();
        objLife& lives = one<objLife>();
        EXPECT_NEAR(lives.y, c.viewY, 1e-9);
        // Three seconds of play whatever the rate: 180 frames at 60, 90 frames at 30. By then the
        // slide is over and x must hold its resting value.
        frames(static_cast<int>(3 * c.fps));
        EXPECT_NEAR(lives.x, c.restX, 1e-9);
        EXPECT_NEAR(lives.y, c.viewY, 1e-9);
    }
    // Puts back the size of the first two cases, so that nothing running later on this platform
    // sees the 4:3 display.
    platform.displayW = 1080;
    platform.displayH = 1920;
}

TEST_F(RunTest, LivesCappedAtFiveAndShownAsTheirFrame) {
    start();
    startGame();
    objLife& lives = one<objLife>();
    struct Case {
        int set, kept;
    };
    // 5 is the highest value kept, so 6 and 9 both become 5. Negative values are absent because
    // they end the run and remove the display that the loop holds a reference to.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 5}, {9, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        lives.life = c.set;
        // The test writes the field directly, so the cap takes effect during this frame; the same
        // frame also draws the capped number.
        frames(1);
        EXPECT_EQ(lives.life, c.kept);
        auto it = std::find_if(platform.drawn().begin(), platform.drawn().end(),
                               [](const DrawCall& d) { return d.sprite == "sprLife"; });
        // Must be an ASSERT: the lines below dereference the iterator, which would be undefined
        // behaviour at end().
        ASSERT_NE(it, platform.drawn().end());
        EXPECT_EQ(it->frame, c.kept);
        EXPECT_EQ(it->x, lives.x);
        EXPECT_EQ(it->y, lives.y);
        EXPECT_EQ(it->alpha, 1);
    }
}

TEST_F(RunTest, GameOverInItsNineSteps) {
    start();
    startGame();
    world->create("testSpawner", 320, 300);
    world->create("testZombie1", 101, 201);
    world->create("testZombie3", 102, 202);
    world->create("testScore", 103, 203);
    world->create("testPause", 104, 204);
    world->create("testCrate", 105, 205);
    frames(5);
    objLife& lives = one<objLife>();
    // Where the smoke puffs are due, in the order of the steps: the lives display, then every
    // zombie, score display, pause button and crate (the run's own ones among them).
    struct Puff {
        double x, y;
    };
    // Positions are read before the deciding frame, as the entities are gone afterwards. Looping
    // over kinds outside and entities inside gives the order of the steps first and the world's
    // order within a step.
    std::vector<Puff> puffs{{lives.x, lives.y}};
    for (const char* kind : {"objZombie", "objScore", "objPause", "objCassa"})
        for (const auto& e : world->entities()) {
            // "objZombie" serves here as a marker for the whole zombie group, which isZombie()
            // decides; the other three names are matched with isKind().
            const bool zombie = std::string(kind) == "objZombie";
            if (e->dead()) continue;
            if (zombie ? isZombie(*e) : e->isKind(kind)) puffs.push_back({e->x, e->y});
        }
    const int pauses = testWitness::live("objPause");
    g().score = 777;
    g().bestscore = 100;
    slingshot().pullback = 1;
    // A value below zero is the signal for the end of the run. The lives display acts on it in its
    // own step, so one frame carries out the whole sequence.
    lives.life = -1;
    platform.take();
    testWitness::notes().clear();
    frames(1);

    EXPECT_EQ(count<objLife>(), 0);
    objGameOver& panel = one<objGameOver>();
    EXPECT_EQ(panel.localscore, 777) << "the saved score is the run's final one";
    // 777 beats the 100 set above, so the best score has to move; with a higher best this check
    // could not tell whether the bookkeeping ran.
    EXPECT_EQ(g().bestscore, 777);
    EXPECT_EQ(slingshot().gameover, 1);
    EXPECT_EQ(slingshot().pullback, 0);
    EXPECT_EQ(gameMode(), "gameover");

    const auto& n = testWitness::notes();
    std::vector<std::string> order;
    for (const auto& note : n) order.push_back(note.kind);
    EXPECT_EQ(order, (std::vector<std::string>{"testSpawner", "testZombie1", "testZombie3", "testScore", "testPause",
                                               "testCrate"}));
    ASSERT_EQ(n.size(), 6u);
    EXPECT_EQ(n[0].panels, 0) << "the spawner goes before the panel comes";
    EXPECT_EQ(n[0].slingshotGameover, 0) << "and before the slingshot stops";
    for (size_t i = 1; i < n.size(); ++i) {
        SCOPED_TRACE(n[i].kind);
        EXPECT_EQ(n[i].panels, 1) << "the panel and its bookkeeping come before the removals";
        EXPECT_EQ(n[i].mode, "gameover");
        EXPECT_EQ(n[i].spawners, 0);
        EXPECT_EQ(n[i].slingshotGameover, 1);
        EXPECT_EQ(n[i].lives, 1) << "the lives display goes last";
    }
    EXPECT_EQ(n[3].zombies, 0);
    EXPECT_EQ(n[3].pauses, pauses);
    EXPECT_EQ(n[4].scores, 0);
    EXPECT_EQ(n[4].crates, 1);
    EXPECT_EQ(n[5].pauses, 0);

    Recorded r = platform.take();
    std::vector<Recorded::Burst> smoke;
    // The burst size of 5 picks out the removal puffs; other particle bursts in the same frame are
    // left out of the comparison.
    for (const auto& b : r.particles)
        if (b.type == "smokePuffParticle" && b.n == 5) smoke.push_back(b);
    ASSERT_EQ(smoke.size(), puffs.size()) << "the spawner goes without a puff";
    for (size_t i = 0; i < puffs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(smoke[i].x, puffs[i].x);
        EXPECT_EQ(smoke[i].y, puffs[i].y);
    }
    ASSERT_FALSE(r.sounds.empty());
    EXPECT_EQ(r.sounds.front().cue, "sound19");
    // Exactly one entry means that the score was saved once, although the game over runs through
    // several steps.
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "savingScore"), 1);
}

TEST_F(RunTest, BarricadeBreachRule) {
    struct Case {
        const char* name;
        bool run;
        int lives, audio;
        int livesAfter;
        bool sounds;
    };
    // The sound depends on the lives before the hit: 1 drops to 0 and is heard, 0 drops to -1 and
    // is silent. With no run under way there is no lives display, so livesAfter is not checked in
    // the last case.
    const Case cases[] = {
        {"a life to spare", true, 2, 1, 1, true},
        {"the last life", true, 1, 1, 0, true},
        {"no life left ends the run silently", true, 0, 1, -1, false},
        {"sound effects off", true, 2, 0, 1, false},
        {"no run under way", false, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start();
        g().audio = c.audio;
        if (c.run) {
            startGame();
            one<objLife>().life = c.lives;
        }
        Entity* zombie = world->create("testZombie3", 200, 1050);
        // The reference is taken while the zombie is alive. After the contact the pointer must not
        // be used, whereas get() on the reference answers null once the zombie is removed.
        const Ref z = zombie->ref();
        platform.take();
        // Calls the contact handler directly, so no physics step runs and the recording holds the
        // effects of this one breach.
        one<objBarricata>().onContact(*zombie);
        Recorded r = platform.take();
        EXPECT_EQ(world->get(z), nullptr) << "the zombie is removed in every case";
        if (c.run) EXPECT_EQ(one<objLife>().life, c.livesAfter);
        if (c.sounds) {
            ASSERT_EQ(r.sounds.size(), 2u);
            EXPECT_EQ(r.sounds[0].cue, "sndBreachA");
            EXPECT_EQ(r.sounds[0].priority, 1);
            EXPECT_EQ(r.sounds[1].cue, "sndBreachB");
            EXPECT_EQ(r.sounds[1].priority, 2);
            for (const auto& s : r.sounds) {
                EXPECT_TRUE(s.positioned);
                EXPECT_EQ(s.x, 200);
                EXPECT_EQ(s.y, 1050);
            }
        } else {
            EXPECT_TRUE(r.sounds.empty());
        }
        // A zombie that breaks through leaves without a smoke puff, unlike those cleared by
        // startGame() or the game over.
        EXPECT_TRUE(r.particles.empty());
    }
}

TEST_F(RunTest, TwoBreachesInOneFrameWithOneLifeLeft) {
    start();
    startGame();
    objLife& lives = one<objLife>();
    lives.life = 1;
    const double bandTop = one<objBarricata>().y;
    // The band is 200 high, so a body of radius 20 placed 50 below its top lies fully inside it.
    // The two are 200 apart and do not touch each other.
    zombieWithBody(200, bandTop + 50);
    zombieWithBody(400, bandTop + 50);
    platform.take();
    frames(1);
    Recorded r = platform.take();
    // Both contacts fall in the same frame: the first takes life from 1 to 0 and plays its two
    // cues, the second takes it from 0 to -1 without sound. Two cues, not four, show that the
    // second contact saw the reduced count.
    EXPECT_EQ(cues(r), (std::vector<std::string>{"sndBreachA", "sndBreachB"})) << "the first plays, the second ends the run";
    EXPECT_EQ(testWitness::live("objZombie1"), 0);
    EXPECT_EQ(count<objGameOver>(), 0) << "the lives display sees it in its next step";
    frames(1);
    EXPECT_EQ(count<objLife>(), 0);
    EXPECT_EQ(count<objGameOver>(), 1);
    EXPECT_EQ(gameMode(), "gameover");
}

TEST_F(RunTest, BarricadeIgnoresOtherKindsAndDrawsItsBand) {
    start();
    startGame();
    objBarricata& b = one<objBarricata>();
    // Placed inside the band so that the kind, not the position, is the reason it is ignored. The
    // life count stays at the 0 that startGame() gave.
    Entity* crate = world->create("testCrate", 300, b.y + 10);
    b.onContact(*crate);
    EXPECT_FALSE(crate->dead());
    EXPECT_EQ(one<objLife>().life, 0);
    frames(1);
    const auto& calls = platform.drawn();
    auto band = std::find_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.op == "rect" && c.colors[0] == 0x808080; });
    auto image = std::find_if(calls.begin(), calls.end(), [](const DrawCall& c) { return c.sprite == "sprBarricata"; });
    ASSERT_NE(band, calls.end());
    ASSERT_NE(image, calls.end());
    // Later draw calls cover earlier ones, so the position in the recorded list stands for the
    // layer order.
    EXPECT_LT(band - calls.begin(), image - calls.begin()) << "the image goes over the band";
    EXPECT_EQ(band->x, 0);
    EXPECT_EQ(band->y, b.y);
    EXPECT_EQ(band->x2, 640);
    EXPECT_EQ(band->y2, b.y + 200);
    EXPECT_EQ(image->x, b.x);
    EXPECT_EQ(image->y, b.y);
}

TEST_F(RunTest, SaveScoreSteps) {
    struct Case {
        const char* name;
        double best;
        std::vector<double> table;
        double score;
        double bestAfter, hiscore;
        std::vector<double> tableAfter;
    };
    // The returned high score is the top of the table after saving. A best of 900 joins the empty
    // table beside the 500, but a best of 200 stays out when 1000 is already there. A run equal to
    // the best leaves one entry, not two, and in the full table 11 enters at the top while 1 drops
    // out.
    const Case cases[] = {
        {"first run of 120 over 0", 0, {}, 120, 120, 120, {120}},
        {"500 under a best of 900", 900, {}, 500, 900, 900, {900, 500}},
        {"a run equal to the best", 300, {}, 300, 300, 300, {300}},
        {"the table already holds more", 200, {1000}, 100, 200, 1000, {1000, 100}},
        {"a full table drops its lowest", 0, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 11, 11, 11, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HighScores& table = world->highScores();
        table.clear();
        for (double v : c.table) table.add("highscore", v);
        g().bestscore = c.best;
        g().score = c.score;
        platform.take();
        // Preset to -1, which no case expects, so a result that saveScore() failed to write would
        // show.
        double localscore = -1, hiscore = -1;
        saveScore(localscore, hiscore);
        Recorded r = platform.take();
        EXPECT_EQ(r.log, std::vector<std::string>{"savingScore"});
        EXPECT_EQ(localscore, c.score);
        EXPECT_EQ(hiscore, c.hiscore);
        EXPECT_EQ(g().bestscore, c.bestAfter);
        std::vector<double> values;
        // Ranks count from 1, with the highest value first, hence the loop up to and including
        // size().
        for (size_t i = 1; i <= table.size(); ++i) values.push_back(table.value(i));
        EXPECT_EQ(values, c.tableAfter);
        for (size_t i = 1; i <= table.size(); ++i) EXPECT_EQ(table.name(i), "highscore");
        EXPECT_EQ(r.files, std::vector<std::string>{"gravsave.dat"}) << "written after the table";
    }
}

TEST_F(RunTest, SaveScoreWithoutResultsStillDoesTheBookkeeping) {
    start();
    g().bestscore = 10;
    g().score = 50;
    platform.take();
    saveScore();
    EXPECT_EQ(g().bestscore, 50);
    EXPECT_EQ(world->highScores().value(1), 50);
    EXPECT_EQ(platform.take().files.size(), 1u);
    // Restarting the room brings the best score back from what was saved, so this checks the
    // stored value and not just the variable in memory.
    world->restartRoom();
    EXPECT_EQ(g().bestscore, 50) << "the saved best comes back with the room";
}


/// A whole run through the real kinds: shoot the logo from the home screen, let zombies through,
/// see the game over with the score and the best, retry, then go home.
TEST_F(RunTest, AWholeRunFromTheLogoToRetryAndHome) {
    start();
    frames(120);  // the logo has sunk in
    ASSERT_EQ(gameMode(), "home");
    objCatapult& sling = slingshot();
    const double px = sling.slingXpivot, py = sling.slingYpivot;
    // pull straight down and let go: the cat flies straight up at the logo
    platform.pointer(px, py);
    platform.press();
    frames(2);
    platform.pointer(px, py + 150);
    frames(5);
    platform.release();
    // Stops at the first frame in the new mode, or after 240 frames if the cat misses, in which
    // case the assertion below reports it.
    for (int i = 0; i < 240 && gameMode() != "ingame"; ++i) frames(1);
    ASSERT_EQ(gameMode(), "ingame") << "the cat hit the logo";
    EXPECT_EQ(count<objLife>(), 1);
    EXPECT_EQ(one<objLife>().life, 0);

    // zombies come and fall; the first to reach the barricade ends the run (no spare life)
    g().bestscore = 5;
    platform.take();
    int n = 0;
    // The limit of 7200 frames is two minutes at 60 frames a second, so the test fails instead of
    // hanging if no zombie gets through.
    while (gameMode() == "ingame" && n < 60 * 120) {
        if (objLife* l = world->first<objLife>(); l && n == 60) g().score = 42;
        frames(1);
        ++n;
    }
    ASSERT_EQ(gameMode(), "gameover") << "a zombie got through within two minutes";
    objGameOver& panel = one<objGameOver>();
    EXPECT_EQ(panel.localscore, 42);
    EXPECT_EQ(panel.hiscore, 42);
    EXPECT_EQ(g().bestscore, 42);
    EXPECT_EQ(count<spawner_zombie>(), 0);

    // retry starts the next run at once
    frames(120);
    platform.pointer(panel.x - 150, panel.y);
    platform.press();
    // A frame runs between press and release so that the game sees the button held before it sees
    // it let go.
    frames(1);
    platform.release();
    frames(1);
    EXPECT_EQ(gameMode(), "ingame");
    EXPECT_EQ(count<objLife>(), 1);
    EXPECT_EQ(g().score, 0);
    // This is the slingshot reference taken at the start of the test. Retry begins the new run in
    // the same room, so the object is still the same one.
    EXPECT_EQ(sling.gameover, 0);

    // the second run ends; home restarts the arcade room with its music
    one<objLife>().life = -1;
    frames(150);
    objGameOver_home& home = one<objGameOver_home>();
    platform.pointer(home.x, home.y);
    platform.press();
    frames(1);
    // Emptied between press and release, so the room change and the music found below must come
    // from letting go of the button.
    platform.take();
    platform.release();
    frames(1);
    Recorded r = platform.take();
    EXPECT_EQ(r.rooms, std::vector<std::string>{"roomArcade"});
    EXPECT_EQ(gameMode(), "home");
    EXPECT_TRUE(std::any_of(r.sounds.begin(), r.sounds.end(), [](const SoundEvent& s) { return s.cue == "sndBackground"; }));
    EXPECT_EQ(g().bestscore, 42) << "the best score survives the restart through the save file";
}

}  // namespace
}  // namespace test
}  // namespace gv
