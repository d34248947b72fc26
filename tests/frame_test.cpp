// tests/frame_test.cpp: game start, the arcade room's start, the screen fit,
// the clouds, and the controller's keys.
#include "engine/world.hpp"
#include "frame/focus.hpp"
#include "frame/cloud.hpp"
#include "engine/assets.hpp"
#include "engine/kvfile.hpp"
#include "frame/asset_names.hpp"
#include "frame/control.hpp"
#include "frame/sound.hpp"
#include "save/savefile.hpp"
#include "tests/fixture.hpp"
#include <set>

namespace gv::test {
namespace {

using FrameTest = GameFixture;

TEST_F(FrameTest, GameStartSetsSettingsParticlesAndOverlay) {
    // The settings start off, so only game start can turn them on.
    char tmpl[] = "/tmp/gravanta-test-XXXXXX";
    // The steps of start() are written out here because it builds the world and starts it in one
    // call, leaving no moment in between to turn the settings off. Setting dataDir keeps the
    // clean-up in TearDown working.
    dataDir = mkdtemp(tmpl);
    platform.disk.setDir(dataDir);
    world = std::make_unique<World>(platform);
    g().music = 0;
    g().audio = 0;
    world->start("roomArcade");
    EXPECT_EQ(g().music, 1);
    EXPECT_EQ(g().audio, 1);
    EXPECT_EQ(platform.backdrop, 0x070B24u) << "the night sky, not black, beyond the sky image";
    for (const char* t : {"woodShard", "stoneShard", "smokePuffParticle"})
        EXPECT_NE(world->particles().type(t), nullptr) << t;
    EXPECT_EQ(world->overlayWidth(), 320);
    EXPECT_EQ(world->overlayHeight(), 578);
}

TEST_F(FrameTest, ParticlesFlyOnAcrossARoomRestart) {
    start();
    // The room restarts one frame after the burst, so these five must still be alive two frames
    // on: a shorter life would fail the last count just as a cleared system would.
    burst("woodShard", 320, 500, 5);
    frames(1);
    ASSERT_EQ(world->particles().count(), 5u);
    world->restartRoom();
    frames(1);
    EXPECT_EQ(world->particles().count(), 5u) << "the particle system belongs to the whole program";
}

TEST_F(FrameTest, ASmokePuffIsNeverDrawnMirrored) {
    start();
    // Forty bursts of five give 200 puffs, a sample large enough to show a scale that went
    // negative for some of them.
    for (int i = 0; i < 40; ++i) burst("smokePuffParticle", 320, 500, 5);
    int drawn = 0;
    for (int f = 0; f < 25; ++f) {
        frames(1);
        for (const DrawCall& c : platform.drawn())
            if (c.op == "sprite" && c.sprite == world->particles().type("smokePuffParticle")->sprite) {
                ++drawn;
                ASSERT_GT(c.xscale, 0) << "frame " << f;
                ASSERT_GT(c.yscale, 0) << "frame " << f;
            }
    }
    // Guards against a pass with nothing examined: more than 400 draws from 200 puffs means that
    // they were seen for over two frames each on average.
    EXPECT_GT(drawn, 400);
}

TEST_F(FrameTest, RoomStartFitsLoadsAndPlaysMusicInHome) {
    start();
    Recorded r = platform.take();
    EXPECT_EQ(r.rooms, (std::vector<std::string>{"roomArcade"}));
    ASSERT_FALSE(r.sounds.empty());
    // The music has to be the first sound of the start, not merely one among them; the assertion
    // before this makes front() valid.
    const SoundEvent& music = r.sounds.front();
    EXPECT_EQ(music.cue, "sndBackground");
    EXPECT_FALSE(music.positioned);
    EXPECT_TRUE(music.loop);
    EXPECT_EQ(music.priority, 10);
    ASSERT_TRUE(music.gain.has_value());
    EXPECT_DOUBLE_EQ(*music.gain, 0.5);
    EXPECT_EQ(gameMode(), "home");
    EXPECT_EQ(count<objCloud>(), 6);  // three front clouds, each with its back cloud
    EXPECT_EQ(count<objCloudBack>(), 3);
    EXPECT_EQ(r.files, (std::vector<std::string>{"zul.dat"})) << "a first launch writes only the new identity";
    EXPECT_EQ(world->physicsSpeed(), 60);
}

TEST_F(FrameTest, NoMusicWhenTheSaveFileSaysOff) {
    start();
    // The file is written with music off and the setting in memory is then turned on again, so the
    // 0 read after the restart can have come only from the file.
    g().music = 0;
    saveData();
    g().music = 1;
    // Discards what the first start recorded, its music included, which would otherwise fail the
    // loop below.
    platform.take();
    world->restartRoom();
    Recorded r = platform.take();
    EXPECT_EQ(g().music, 0);
    for (const auto& s : r.sounds) EXPECT_NE(s.cue, "sndBackground");
}

// The view is at least 640 wide and 1024 high and keeps the display's shape. At 1080 by 1920, a
// width of 640 gives 640 * 1920 / 1080 = 1137.78, which is high enough. At 768 by 1024 it would
// give 853.33, so the height becomes 1024 and the width 768, and x is (640 - 768) / 2 = -64 to
// stay centred.
TEST_F(FrameTest, ScreenFitWorkedValues) {
    struct Case {
        const char* name;
        int w, h, platform;
        double viewW, viewH, viewX;
        int portW, portH;
    };
    const Case cases[] = {
        {"tall phone", 1080, 1920, 6, 640, 1137.78, 0, 1080, 1920},
        {"taller phone", 1440, 2960, 4, 640, 1315.56, 0, 1440, 2960},
        {"4:3 portrait", 768, 1024, 6, 768, 1024, -64, 768, 1024},
        {"exactly 2:3", 640, 960, 6, 682.67, 1024, -21.33, 640, 960},
        {"landscape", 1920, 1080, 6, 1820.44, 1024, -590.22, 1920, 1080},
        {"windows desktop ignores the display", 1920, 1080, 0, 768, 1024, -64, 768, 1024},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.displayW = c.w;
        platform.displayH = c.h;
        platform.platform = c.platform;
        // One world serves every case: the fit is worked out again from the display's present size
        // and platform, with no room restart and no frame between.
        adaptive_screen();
        const View& v = world->view();
        EXPECT_NEAR(v.w, c.viewW, 0.01);
        EXPECT_NEAR(v.h, c.viewH, 0.01);
        EXPECT_NEAR(v.x, c.viewX, 0.01);
        // The view is centred on a height of 1136: one 1024 high starts at 56, while one 1315.56
        // high starts above the room, at -89.78.
        EXPECT_NEAR(v.y, (1136 - c.viewH) / 2, 0.01);
        EXPECT_EQ(v.portW, c.portW);
        EXPECT_EQ(v.portH, c.portH);
    }
}

TEST_F(FrameTest, CloudsDriftAndWrap) {
    start();
    auto& c = world->create<objCloud>(-511.9, 200);
    // One step is s / 5 = 0.18, so -511.9 becomes -512.08, just past the left limit, and the cloud
    // reappears at exactly 1000, with no step added in that same frame.
    c.dir = -1;
    c.s = 0.9;
    frames(1);
    EXPECT_EQ(c.x, 1000);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.y, 1000);
    c.dir = 1;
    // Starts on the right limit itself, so the next step of 0.18 crosses it and brings the cloud
    // back at -512.
    c.x = 1152;
    frames(1);
    EXPECT_EQ(c.x, -512);
    double before = c.x;
    frames(1);
    EXPECT_NEAR(c.x - before, 0.9 / 5, 1e-9) << "the drift is per frame";
}

TEST_F(FrameTest, CloudRangesHold) {
    start("roomArcade", 60, 99);
    // The walk over objCloud takes in objCloudBack too, as a derived kind, so the cast tells which
    // range applies. The two speed ranges meet at 0.8 without overlapping: a back cloud stays
    // below it and a front one starts from it.
    world->each<objCloud>([](objCloud& c) {
        bool back = dynamic_cast<objCloudBack*>(&c) != nullptr;
        EXPECT_GE(c.frame, 1);
        EXPECT_LE(c.frame, 8);
        EXPECT_GE(c.s, back ? 0.4 : 0.8);
        EXPECT_LT(c.s, back ? 0.8 : 1.0);
        EXPECT_EQ(c.opacity, back ? 0.5 : 1);
        // The tilt is opposite in sign to the direction, or zero, so a cloud drifting right may
        // not have a positive one.
        if (c.dir > 0) {
            EXPECT_LE(c.tilt, 0);
        } else {
            EXPECT_GE(c.tilt, 0);
        }
    });
}

TEST_F(FrameTest, SkyIsDrawnFirstAndTheOverlayResetsTheFont) {
    start();
    frames(1);
    const auto& calls = platform.drawn();
    ASSERT_FALSE(calls.empty());
    // What is drawn first lies beneath the rest, so a sky drawn any later would cover whatever
    // came before it.
    EXPECT_EQ(calls.front().op, "background");
    EXPECT_EQ(calls.front().sprite, "bgsky");
    EXPECT_EQ(calls.front().x, -300);
    EXPECT_EQ(calls.front().xscale, 200);
    EXPECT_EQ(calls.front().yscale, 3);
    EXPECT_EQ(platform.font(), "fnt_Standard");
}

// Back depends on the mode: it ends the game from home, restarts the room from gameover, and does
// neither in ingame or option. F1 ends the game in both modes tried here.
TEST_F(FrameTest, KeysByMode) {
    struct Case {
        const char* mode;
        int key;
        bool ends;
        bool restarts;
    };
    const Case cases[] = {
        {"home", vk::back, true, false},     {"home", vk::f1, true, false},
        {"gameover", vk::back, false, true}, {"ingame", vk::back, false, false},
        {"ingame", vk::f1, true, false},     {"option", vk::back, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " key " + std::to_string(c.key));
        // Each case needs a new world, since one that has ended runs no more frames and a restart
        // changes the mode.
        start();
        setGameMode(c.mode);
        // Drops the room entry that start() itself recorded, so that r.rooms below counts restarts
        // alone.
        platform.take();
        platform.key(c.key);
        frames(1);
        Recorded r = platform.take();
        EXPECT_EQ(world->ended(), c.ends);
        EXPECT_EQ(r.rooms.size(), c.restarts ? 1u : 0u);
        EXPECT_EQ(r.stoppedAll, c.restarts ? 1 : 0);
        if (c.restarts) {
            EXPECT_EQ(gameMode(), "home");
        }
        // Ends this case's world before the next start() makes another directory; otherwise
        // dataDir would be overwritten and the old directory left behind.
        TearDown();
    }
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

// Needs no world: the cue table and the assets that main loaded before the tests are enough.
TEST(CueTable, EveryCueHasASoundAndTheGameValues) {
    struct Case { const char* name; int number, priority; bool loop; double gain; Gate gate; };
    const Case cases[] = {
        {"sndAlarm", 20, 5, true, 0.3, Gate::Audio},
        {"sndBackground", 0, 10, true, 0.5, Gate::Music},
        {"sound19", 0, 10, false, 1, Gate::None},
        {"sndButton", 0, 1, false, -1, Gate::None},
        {"sndCrateBreak", 5, 4, false, -1, Gate::Audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueInfo* info = cueInfo(c.name);
        // Stops the test here on a missing cue, because the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->number, c.number);
        EXPECT_EQ(info->priority, c.priority);
        EXPECT_EQ(info->loop, c.loop);
        EXPECT_EQ(info->gain, c.gain);
        EXPECT_EQ(info->gate, c.gate);
    }
    // The table and the list of names the asset test checks against the manifest are one set:
    // a cue added to one and not the other would play silence or never be built.
    std::set<std::string> rows, names(kSoundNames.begin(), kSoundNames.end());
    for (const CueInfo& c : cueTable()) {
        // insert reports false for a name already in the set, which catches a repeated row that
        // the comparison of sets below could not show.
        EXPECT_TRUE(rows.insert(c.name).second) << "one row per cue: " << c.name;
        EXPECT_FALSE(assets().sound(c.name).empty()) << c.name;
    }
    // Equality works in both directions: a row without a listed name fails, and so does a listed
    // name without a row.
    EXPECT_EQ(rows, names);
}

}  // namespace
}  // namespace gv::test

namespace gv::test {
namespace {

// Next and Previous follow the list and wrap: from 3 to 0 and from 0 to 3. The arrows go by
// position, with y growing downward: from place 1, centred at (250, 25), Down picks place 2 at
// (50, 125) over place 3 at (650, 425). An index of -1 means that nothing has the focus.
TEST(Focus, MovesRoundTheOrderAndTowardTheNearestPlaceThatWay) {
    // A row of two, a place below the first, and one far off to the lower right.
    const std::vector<FocusBox> places = {{0, 0, 100, 50}, {200, 0, 300, 50}, {0, 100, 100, 150}, {600, 400, 700, 450}};
    struct Case { const char* name; int from; FocusStep step; int to; };
    const Case cases[] = {
        {"from none, any step is the first place", -1, FocusStep::Down, 0},
        {"from none, a press too (it does not press)", -1, FocusStep::Press, 0},
        {"Tab goes on", 1, FocusStep::Next, 2},
        {"and round", 3, FocusStep::Next, 0},
        {"Shift+Tab back round", 0, FocusStep::Previous, 3},
        {"right along the row", 0, FocusStep::Right, 1},
        {"down straight below, not the far one", 0, FocusStep::Down, 2},
        {"down from the row's end: the nearer below", 1, FocusStep::Down, 2},
        {"nothing that way: it stays", 0, FocusStep::Up, 0},
        {"a press stays", 2, FocusStep::Press, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveFocus(places, c.from, c.step), c.to);
    }
    EXPECT_EQ(moveFocus({}, -1, FocusStep::Next), -1) << "no places, no focus";
}

// Each row pairs a key with a pad button that must give the same step. Enter and space share one
// button, so it appears twice. Back, escape and their partners give None: they do not move the
// focus or press.
TEST(Focus, KeysAndButtonsAskTheSameSteps) {
    struct Case { int key; bool shift; int button; FocusStep step; };
    const Case cases[] = {
        {vk::up, false, pad::dpadUp, FocusStep::Up},       {vk::down, false, pad::dpadDown, FocusStep::Down},
        {vk::left, false, pad::dpadLeft, FocusStep::Left}, {vk::right, false, pad::dpadRight, FocusStep::Right},
        {vk::enter, false, pad::a, FocusStep::Press},      {vk::space, false, pad::a, FocusStep::Press},
        {vk::back, false, pad::b, FocusStep::None},        {vk::escape, false, pad::start, FocusStep::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(focusStepOfKey(c.key, c.shift), c.step);
        EXPECT_EQ(focusStepOfPad(c.button), c.step);
    }
    // Tab stands apart from the table because no button there gives Next or Previous, and because
    // shift changes its step.
    EXPECT_EQ(focusStepOfKey(vk::tab, false), FocusStep::Next);
    EXPECT_EQ(focusStepOfKey(vk::tab, true), FocusStep::Previous);
}

}  // namespace
}  // namespace gv::test
