// tests/splash_test.cpp: the splash sequence: the music setting it reads, the
// jingle, the mark's flight and speed, the fades of the text and the dots, the
// view, Back, and the hand-over to the arcade room after exactly 5 seconds.
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "online/zul_runtime.hpp"
#include "save/savefile.hpp"
#include "splash/logo_center.hpp"
#include "splash/logo_center_text.hpp"
#include "splash/logo_doto_go.hpp"
#include "splash/next.hpp"
#include "splash/room_configurator_logo.hpp"
#include "splash/skip.hpp"
#include "tests/fixture.hpp"
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace gv::test {
namespace {

// Adding the comparison counts a match as 1 and a miss as 0.
int countCue(const Recorded& r, const std::string& cue) {
    int n = 0;
    for (const auto& s : r.sounds) n += s.cue == cue;
    return n;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as no bytes,
// so the case without a save file can be compared like the others.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program from game start through roomLogo on a data folder of its own. A test calls
// startSplash, looks up the splash entities with one or each, steps frames and reads the sounds,
// rooms and files the platform recorded. Those records and the display size belong to the platform
// and outlive a world, so table tests call TearDown after each case, and those that count records
// take() the old ones first.
class SplashTest : public GameFixture {
protected:
    /// Game start and the splash, with a save file holding `save` (none when nullopt), for the
    /// game's definition or `def`.
    void startSplash(double fps = 60, std::optional<KVMap> save = std::nullopt, const GameDef& def = gameDef()) {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/gravanta-test-XXXXXX";
        dataDir = mkdtemp(tmpl);
        platform.disk.setDir(dataDir);
        // The save file must be in place before the world starts, because the mark reads the music
        // setting when it is created.
        if (save) ASSERT_TRUE(platform.disk.save(kSaveFile, *save));
        world = std::make_unique<World>(platform, def);
        world->setFps(fps);
        world->start();  // the game's first room
    }
    /// Frames until the arcade room has started; -1 if it does not within `limit`.
    int framesToArcade(int limit) {
        // n is the number of the frame that ends in the arcade room, so a splash of 300 frames
        // returns 300.
        for (int n = 1; n <= limit; ++n) {
            world->frame();
            if (world->room().name == "roomArcade") return n;
        }
        return -1;
    }
};

TEST_F(SplashTest, TheProgramOpensOnTheSplashAfterGameStart) {
    startSplash();
    EXPECT_EQ(world->room().name, "roomLogo");
    EXPECT_EQ(world->nextRoomName(), "roomArcade");
    EXPECT_EQ(world->overlayWidth(), 320) << "game start ran before the splash";
    EXPECT_EQ(count<obj_zulRuntime>(), 1);
    EXPECT_FALSE(global().deviceid.empty()) << "so did the online runtime's start";
    EXPECT_EQ(platform.recorded().rooms, std::vector<std::string>{"roomLogo"});
    EXPECT_EQ(count<logo_center>(), 1);
    EXPECT_EQ(count<logo_center_text>(), 1);
    EXPECT_EQ(count<room_configurator_logo>(), 1);
    // logo_doto_go is derived from logo_dot, so the first count includes the second.
    EXPECT_GT(count<logo_dot>(), count<logo_doto_go>()) << "dots, and vanishing dots among them";
    EXPECT_GT(count<logo_doto_go>(), 0);
    frames(60);
    int dark = 0;
    // started stays 0 until the mark touches a dot, so this counts the dots still waiting.
    world->each<logo_dot>([&](logo_dot& d) { dark += d.started == 0; });
    EXPECT_EQ(dark, 0) << "the mark's flight passes over every dot of the trail";
    EXPECT_EQ(count<logo_doto_go>(), 0) << "the sparks have vanished";
}

TEST_F(SplashTest, TheMusicSettingComesFromTheSaveFileAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<KVMap> save;
        int music;
    };
    // A missing file and a missing key both mean music on; just a stored 0 turns it off.
    const Case cases[] = {
        {"no save file", std::nullopt, 1},
        {"music 0", KVMap{{"music", 0.0}, {"audio", 1.0}}, 0},
        {"music 1", KVMap{{"music", 1.0}}, 1},
        {"no music key", KVMap{{"hiscore", 50.0}, {"audio", 0.0}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case recorded, so the sounds counted below belong to this case.
        platform.take();
        startSplash(60, c.save);
        const std::string before = fileBytes(dataDir + "/" + kSaveFile);
        // 7 is a value no case expects, so it shows which of the two settings the new mark writes.
        global().music = 7;
        global().audio = 7;
        world->create<logo_center>(200, 170);  // reads the setting again
        EXPECT_EQ(global().music, c.music);
        EXPECT_EQ(global().audio, 7) << "only music is taken";
        EXPECT_EQ(global().bestscore, 0) << "the best score waits for the arcade room";
        Recorded r = platform.take();
        // Two marks have been created, the scene's own and the one above, and each plays the
        // jingle once when music is 1.
        EXPECT_EQ(countCue(r, "snd_logo"), 2 * c.music);
        for (const auto& s : r.sounds)
            if (s.cue == "snd_logo") {
                EXPECT_FALSE(s.positioned);
                EXPECT_EQ(s.priority, 10);
                EXPECT_FALSE(s.loop);
            }
        frames(60);
        // Covers the 60 frames since the last take(). The byte comparison below reaches further
        // back, to the moment before the second mark was created.
        EXPECT_TRUE(platform.take().files.empty()) << "the splash writes no file";
        EXPECT_EQ(fileBytes(dataDir + "/" + kSaveFile), before);
        TearDown();
    }
}

TEST_F(SplashTest, MusicOffSilencesTheJingleAndTheArcadeRoomAfterIt) {
    startSplash(60, KVMap{{"music", 0.0}});
    ASSERT_EQ(framesToArcade(400), 300);
    // The record runs from game start into the arcade room's first frame, so it would hold the
    // background music had it begun.
    Recorded r = platform.take();
    EXPECT_EQ(countCue(r, "snd_logo"), 0);
    EXPECT_EQ(countCue(r, "sndBackground"), 0);
    EXPECT_EQ(global().music, 0);
}

TEST_F(SplashTest, TheArcadeRoomStartsAfterExactlyFiveSecondsWhateverTheDotsDo) {
    struct Case {
        double fps;
        const char* dots;
    };
    const Case cases[] = {{30, "touched"}, {60, "touched"}, {120, "touched"},
                          {60, "all removed"}, {30, "never touched"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.fps)) + " " + c.dots);
        platform.take();
        startSplash(c.fps);
        // Happens before the first frame, so the mark flies over an empty trail.
        if (std::string(c.dots) == "all removed")
            world->each<logo_dot>([&](logo_dot& d) { world->destroy(d); });
        // Ends the mark's path before it has moved, for the case where the flight does not set off
        // the dots.
        if (std::string(c.dots) == "never touched") one<logo_center>().pathEnd();
        // Five seconds in frames: 150 at 30 fps, 300 at 60 and 600 at 120. The limit of 1000
        // leaves room for the longest.
        EXPECT_EQ(framesToArcade(1000), static_cast<int>(5 * c.fps));
        Recorded r = platform.take();
        EXPECT_EQ(r.rooms, (std::vector<std::string>{"roomLogo", "roomArcade"}));
        EXPECT_EQ(countCue(r, "snd_logo"), 1);
        EXPECT_EQ(countCue(r, "sndBackground"), 1);
        EXPECT_EQ(r.stoppedAll, 0) << "the jingle plays on into the arcade room";
        EXPECT_TRUE(r.stopped.empty());
        EXPECT_EQ(gameMode(), "home");
        TearDown();
    }
}

TEST_F(SplashTest, BackEndsTheProgramAtAnyMoment) {
    // At 60 fps these are 0, 120 and 294 frames, the last one just short of the hand-over at 300.
    for (double seconds : {0.0, 2.0, 4.9}) {
        SCOPED_TRACE(seconds);
        startSplash();
        frames(static_cast<int>(seconds * 60));
        ASSERT_EQ(world->room().name, "roomLogo");
        platform.key(vk::back);
        frames(1);
        EXPECT_TRUE(world->ended());
        EXPECT_EQ(world->room().name, "roomLogo") << "ended, not moved on";
        TearDown();
    }
}

TEST_F(SplashTest, TheMarkSpeedsUpByHalfRAFrameBelowTwenty) {
    struct Case {
        double fps;
        std::vector<double> speeds;  ///< at creation, then after each frame
    };
    // A frame adds half the frame rate while the speed is below 20. At 30 fps 4 becomes 19, still
    // below, and then 34, where it stops; at 60 fps the first step already gives 34.
    const Case cases[] = {
        {60, {4, 34, 34, 34}},
        {30, {4, 19, 34, 34}},
        {120, {4, 64, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        startSplash(c.fps);
        logo_center& mark = one<logo_center>();
        // The first entry is written in by hand and checked by the next line; the loop then adds
        // one speed per frame.
        std::vector<double> seen{4};
        EXPECT_DOUBLE_EQ(mark.pathSpeed, 4) << "as created, before any frame";
        while (seen.size() < c.speeds.size()) {
            frames(1);
            seen.push_back(mark.pathSpeed);
        }
        EXPECT_EQ(seen, c.speeds);
        TearDown();
    }
}

TEST_F(SplashTest, TheMarkStartsHighAndComesToRestAtItsPlace) {
    startSplash();
    logo_center& mark = one<logo_center>();
    const double restX = 200, restY = 170;  // where the scene places it
    frames(1);
    // The path starts at 170 - 624 = -454, and the first frame may bring the mark down by less
    // than 40, to above the line at -414.
    EXPECT_LT(mark.y, restY - 624 + 40) << "624 above, then one frame of the path";
    frames(60);
    EXPECT_FALSE(mark.onPath());
    EXPECT_NEAR(mark.x, restX, 1e-6);
    EXPECT_NEAR(mark.y, restY, 1e-6);
    frames(60);
    EXPECT_NEAR(mark.y, restY, 1e-6) << "it stays";
}

TEST_F(SplashTest, TheTextFadesInFromOneAndAHalfSeconds) {
    struct Case {
        double fps;
        int frames;
        double alpha;
        int started;
    };
    // The fade adds 0.0009 times the frame rate per frame, 0.054 at 60 fps, and takes its first
    // step in the frame that completes 1.5 seconds. Frame 108 is therefore step 108 - 90 + 1 = 19.
    // Frame 299 is the last before the arcade room.
    const Case cases[] = {
        {60, 89, 0, 0},   {60, 90, 0.054, 1},      {60, 108, 19 * 0.054, 1},
        {30, 44, 0, 0},   {30, 45, 0.027, 1},      {30, 82, 38 * 0.027, 1},
        {120, 180, 0.108, 1}, {60, 299, 210 * 0.054, 1},  // it keeps growing past 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.fps)) + " fps, " + std::to_string(c.frames) + " frames");
        startSplash(c.fps);
        logo_center_text& text = one<logo_center_text>();
        frames(c.frames);
        EXPECT_EQ(text.started, c.started);
        EXPECT_NEAR(text.alpha, c.alpha, 1e-9);
        TearDown();
    }
}

TEST_F(SplashTest, DotsStartAtTheirFirstTouchOfTheMarkAndFade) {
    for (double fps : {30.0, 60.0}) {
        SCOPED_TRACE(fps);
        startSplash(fps);
        logo_center& mark = one<logo_center>();
        // The mark must be at rest, so that the distances set below stay as they are.
        frames(static_cast<int>(fps));  // the flight is over
        ASSERT_FALSE(mark.onPath());
        // Placed within the mark's reach, while the second dot is far outside it and must stay
        // dark.
        auto& near = world->create<logo_dot>(mark.x + 20, mark.y);
        auto& far = world->create<logo_dot>(mark.x + 300, mark.y);
        int n = 0;
        while (near.started == 0 && n < 5) {
            EXPECT_DOUBLE_EQ(near.alpha, 0);
            frames(1);
            ++n;
        }
        ASSERT_EQ(near.started, 1) << "touched within a few frames";
        // Measuring from here leaves open how much opacity the starting frame itself gives. Ten
        // frames then add 0.6 at 60 fps and 0.3 at 30.
        const double first = near.alpha;
        frames(10);
        EXPECT_NEAR(near.alpha - first, 10 * fps * 0.001, 1e-9);
        EXPECT_EQ(far.started, 0);
        EXPECT_DOUBLE_EQ(far.alpha, 0);
        TearDown();
    }
}

TEST_F(SplashTest, EachDotOfTheTrailStartsInTheFrameTheMarkFirstReachesIt) {
    for (double fps : {30.0, 60.0}) {
        SCOPED_TRACE(fps);
        startSplash(fps);
        logo_center& mark = one<logo_center>();
        struct Dot {
            // A handle and not a pointer, because vanishing dots are removed during the flight.
            // Position and reach are copied for the same reason: they are needed after the dot has
            // gone.
            Ref ref;
            double x, y, reach;
            int reached = -1, started = -1;  ///< frames
            double alphaAt5 = -1;            ///< opacity five frames after it started
        };
        std::vector<Dot> dots;
        world->each<logo_dot>([&](logo_dot& d) {
            const double r = d.is<logo_doto_go>() ? kDotGoRadius : kDotRadius;
            // Two circles touch when their centres are closer than the sum of the radii, and
            // vanishing dots have a radius of their own.
            dots.push_back({d.ref(), d.x, d.y, kLogoTouchRadius + r});
        });
        int clear = 0;  // dots the mark reaches plainly, not by a hair
        for (int n = 1; n <= static_cast<int>(fps); ++n) {
            // Taken before the frame runs, to tell a clear entry into the reach from a graze.
            const double lastX = mark.x, lastY = mark.y;
            frames(1);
            for (Dot& d : dots) {
                const double dist = std::hypot(mark.x - d.x, mark.y - d.y);
                const double before = std::hypot(lastX - d.x, lastY - d.y);
                // Works out the first touch from geometry alone, without asking the dot, so the
                // dot's own started flag can be held against it.
                if (d.reached < 0 && dist < d.reach) {
                    d.reached = n;
                    clear += dist < d.reach - 1 && before > d.reach + 1;
                }
                logo_dot* e = world->get<logo_dot>(d.ref);
                // The dot has vanished. Its reached and started frames were noted while it
                // existed.
                if (!e) continue;
                if (d.started < 0 && e->started == 1) d.started = n;
                // Vanishing dots are left out and keep -1, which skips the opacity check below.
                // For the others the frame of the touch adds no opacity: five frames later it is
                // 0.3 at 60 fps, not 0.36.
                if (d.started >= 0 && n == d.started + 5 && !e->is<logo_doto_go>()) d.alphaAt5 = e->alpha;
            }
        }
        // Keeps the test meaningful: if the flight merely grazed the dots, a rounding difference
        // could decide the frame.
        EXPECT_GT(clear, 5);
        for (const Dot& d : dots) {
            SCOPED_TRACE(std::to_string(d.x) + ", " + std::to_string(d.y));
            ASSERT_GT(d.reached, 0) << "the flight passes over every dot";
            EXPECT_EQ(d.started, d.reached) << "started in the frame the mark reached it";
            if (d.alphaAt5 >= 0) EXPECT_NEAR(d.alphaAt5, 5 * fps * 0.001, 1e-9) << "faded in over the five steps after";
        }
        TearDown();
    }
}

TEST_F(SplashTest, AVanishingDotShrinksAsItBrightensAndGoesBelowATenth) {
    startSplash(60);
    logo_center& mark = one<logo_center>();
    frames(60);
    auto& spark = world->create<logo_doto_go>(mark.x - 10, mark.y);
    // Sets a known size, so the number of steps until it vanishes can be worked out.
    spark.xscale = spark.yscale = 1;
    Ref ref = spark.ref();
    frames(2);
    ASSERT_EQ(spark.started, 1);
    const double a = spark.alpha, s = spark.xscale;
    frames(5);
    EXPECT_NEAR(spark.alpha - a, 5 * 0.06, 1e-9);
    EXPECT_NEAR(s - spark.xscale, 5 * 0.06, 1e-9);
    EXPECT_DOUBLE_EQ(spark.xscale, spark.yscale);
    // At 0.06 a step, size 1 is down to about 0.1 after 15 steps and to 0.04 after 16, so 25
    // frames in all are enough. From here the entity may be gone, and the test asks through the
    // handle.
    frames(20);
    EXPECT_EQ(world->get(ref), nullptr) << "gone once below 0.1";

    // untouched but placed small: removed at its first step all the same
    auto& small = world->create<logo_doto_go>(mark.x + 300, mark.y);
    // The size limit applies without a touch, since this dot lies 300 away from the mark.
    small.xscale = 0.09;
    Ref smallRef = small.ref();
    frames(1);
    EXPECT_EQ(world->get(smallRef), nullptr);
    auto& kept = world->create<logo_doto_go>(mark.x + 300, mark.y);
    // The limit is strict, and an untouched dot does not shrink, so this one must keep its size.
    kept.xscale = 0.1;
    frames(3);
    EXPECT_EQ(kept.started, 0);
    EXPECT_DOUBLE_EQ(kept.xscale, 0.1) << "0.1 itself stays";
}

TEST_F(SplashTest, TheViewFitsTheSplashAndCentresOnTheText) {
    struct Case {
        const char* name;
        int w, h;
        double viewW, viewH;
    };
    // The view takes the shape of the display and still covers 400 by 640. The phone keeps the
    // width, giving 400 * 1920 / 1080 = 711.111 in height; the window keeps the height, giving 640
    // * 768 / 1024 = 480 in width.
    const Case cases[] = {{"tall phone", 1080, 1920, 400, 711.111}, {"desktop window", 768, 1024, 480, 640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.displayW = c.w;
        platform.displayH = c.h;
        startSplash();
        const View& v = world->view();
        const double textX = one<logo_center_text>().x;
        EXPECT_DOUBLE_EQ(world->room().width, 400);
        EXPECT_NEAR(v.w, c.viewW, 1e-3);
        EXPECT_NEAR(v.h, c.viewH, 1e-3);
        // Half of the extra width goes to each side, then the view shifts by the text's distance
        // from 200. Adding half the view width leaves textX, whatever the shape.
        EXPECT_NEAR(v.x, -(c.viewW - 400) / 2 + textX - 200, 1e-3);
        // For the phone this is (640 - 711.111) / 2 - 100 = -135.556, which puts the middle at
        // 220, or 100 above the middle of the scene.
        EXPECT_NEAR(v.y, (640 - c.viewH) / 2 - 100, 1e-3);
        EXPECT_NEAR(v.x + v.w / 2, textX, 1e-3) << "the text stands in the middle";
        EXPECT_EQ(v.portW, c.w);
        // the display changes size during the splash: fitted again, the same way
        platform.displayW = c.h;
        platform.displayH = c.w;
        frames(1);
        EXPECT_EQ(v.portW, c.h);
        EXPECT_NEAR(v.x + v.w / 2, textX, 1e-3);
        EXPECT_NEAR(v.y + v.h / 2, 320 - 100, 1e-3);
        // The platform keeps its display size from one world to the next, so it is put back by
        // hand.
        platform.displayW = 1080;
        platform.displayH = 1920;
        TearDown();
    }
}

TEST_F(SplashTest, NextAndSkipMoveOnThroughTheSceneOrder) {
    startSplash();
    auto& s = world->create<skip>(0, 0);
    (void)s;
    // Creating skip does not change the room at once; the move comes with the next frame.
    EXPECT_EQ(world->room().name, "roomLogo");
    frames(1);
    EXPECT_EQ(world->room().name, "roomArcade") << "skip: one frame after its creation";

    TearDown();
    // next, made at game start before the first room, goes on past the splash
    GameDef def = gameDef();
    def.startKinds.push_back(next::kKindName);
    // Clears the rooms recorded in the first half, or roomLogo would still be in the list checked
    // below.
    platform.take();
    startSplash(60, std::nullopt, def);
    // No frame has been run: the move is complete by the time start() returns.
    EXPECT_EQ(world->room().name, "roomArcade") << "next: at game start";
    EXPECT_EQ(platform.take().rooms, std::vector<std::string>{"roomArcade"}) << "the splash is not entered";
}

}  // namespace
}  // namespace gv::test
