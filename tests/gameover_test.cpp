// tests/gameover_test.cpp: the game-over panel (creation, tile, jingle, slide, counters, retry
// square, highlight, Back) and its home button (slide, pressed look, home on release).
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "gameplay/logo.hpp"
#include "run/gameover.hpp"
#include "run/life.hpp"
#include "tests/fixture.hpp"
#include <algorithm>

namespace gv::test {
namespace {

// Brings about a game over through the lives display, as play does, then reads the result back
// from the last frame's draw calls. The helpers work on the current world, so start() must have
// run before them.
class GameOverTest : public GameFixture {
protected:
    /// Ends a run of `score` points against a best of `best`, through the lives display.
    objGameOver& endRun(double score, double best) {
        // Empties the score table so that no earlier entry can compete with `best`.
        world->highScores().clear();
        g().bestscore = best;
        world->create<objLife>(objLife::kStartX, 0);
        // Set after the lives display is made, so that nothing its creation does to the score can
        // overwrite the value under test.
        g().score = score;
        // A life count below zero ends the run in the next frame, which creates the panel; if it
        // did not, one() would fail the test and throw. The reference returned is good only while
        // that panel lives: a retry or a room restart removes it.
        one<objLife>().life = -1;
        frames(1);
        return one<objGameOver>();
    }
    /// Lets the panel and its home button slide into place.
    void settle() { frames(120); }
    // Copies the matching calls in drawing order, so they can still be read after later frames.
    std::vector<DrawCall> texts(const std::string& font) {
        std::vector<DrawCall> out;
        for (const DrawCall& c : platform.drawn())
            if (c.op == "text" && c.font == font) out.push_back(c);
        return out;
    }
    // Gives the first match, or null when the sprite was not drawn. The pointer leads into the
    // platform's own record of the frame, so it is to be used before another frame runs.
    const DrawCall* drawnSprite(const std::string& name) {
        for (const DrawCall& c : platform.drawn())
            if (c.op == "sprite" && c.sprite == name) return &c;
        return nullptr;
    }
    /// Presses at (x, y), holds a frame, moves to (x2, y2), holds a frame, releases there.
    void drag(double x, double y, double x2, double y2) {
        platform.pointer(x, y);
        platform.press();
        // Frames pass between press, move and release so that the game sees each as a separate
        // state; without them the release would be met at the new place with no press noticed at
        // the old one.
        frames(2);
        platform.pointer(x2, y2);
        frames(1);
        platform.release();
        frames(1);
    }
};

TEST_F(GameOverTest, CreationSetsTheModeSavesPlaysTheJingleAndMakesTheHomeButton) {
    struct Case {
        const char* name;
        int music, audio;
    };
    const Case cases[] = {{"sound on", 1, 1}, {"music off", 0, 1}, {"effects off", 1, 0}, {"all off", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's world; in the first case there is none, which does no harm.
        // The last case is left to gtest's own call.
        TearDown();
        start();
        // The settings go in after start(), which turns both on, and before the panel is made,
        // since the jingle sounds at its creation.
        g().music = c.music;
        g().audio = c.audio;
        platform.take();
        // Made directly and not through endRun, with no frame run, so the positions below are the
        // starting ones, before any slide.
        world->create<objGameOver>(320, -600);
        Recorded r = platform.take();
        objGameOver& panel = one<objGameOver>();
        EXPECT_EQ(panel.x, 320);
        EXPECT_EQ(panel.y, -600);
        EXPECT_EQ(panel.over, 0);
        EXPECT_EQ(gameMode(), "gameover");
        EXPECT_EQ(r.log, std::vector<std::string>{"savingScore"});
        ASSERT_EQ(r.sounds.size(), 1u);
        // The same single jingle is expected in all four cases: neither the music nor the effects
        // setting silences it, in keeping with its Gate::None in the cue table.
        EXPECT_EQ(r.sounds[0].cue, "sound19");
        EXPECT_FALSE(r.sounds[0].positioned);
        EXPECT_FALSE(r.sounds[0].loop);
        EXPECT_EQ(r.sounds[0].priority, 10);
        ASSERT_TRUE(r.sounds[0].gain.has_value());
        EXPECT_EQ(*r.sounds[0].gain, 1);
        objGameOver_home& home = one<objGameOver_home>();
        EXPECT_EQ(home.x, 60);
        EXPECT_EQ(home.y, 1500);
        EXPECT_EQ(home.frame, 0);
    }
}

TEST_F(GameOverTest, TileTitleOnlyOnWindowsPhone) {
    struct Case {
        int platform;
        std::vector<std::string> tiles;
    };
    const Case cases[] = {{7, {"Best Score:900"}}, {6, {}}, {4, {}}, {0, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        TearDown();
        // The platform object outlives each world, so its number is changed between TearDown and
        // start() and holds from the new world's first moment.
        platform.platform = c.platform;
        start();
        platform.take();
        // With 500 scored against 900, the tile must carry the best and not the score of this run.
        endRun(500, 900);
        EXPECT_EQ(platform.take().tiles, c.tiles);
    }
    platform.platform = 6;
}

TEST_F(GameOverTest, PanelAndHomeButtonSlideToRestsThatDependOnR) {
    struct Case {
        double fps, panelRest, homeRest;
    };
    // The rests fit a fixed speed with whole steps. The panel has 1170 to go from -600: at R 60,
    // 117 steps of 10 end at 570, but at R 30 steps of 20 miss it and the 59th ends at 580. The
    // button likewise rises 740 in 111 steps of 6.67 at R 60, and at R 30 its 56th step of 13.33
    // ends at 753.33.
    const Case cases[] = {{60, 570, 760}, {30, 580, 753.3333333333}, {120, 570, 760}};  // 760 is reached at R = 120, not passed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        TearDown();
        start("roomArcade", c.fps);
        world->create<objGameOver>(320, -600);
        // Four seconds whatever the rate: 240 frames at R 60 and 120 at R 30, enough for both
        // slides to finish.
        frames(static_cast<int>(4 * c.fps));
        EXPECT_NEAR(one<objGameOver>().y, c.panelRest, 1e-6);
        EXPECT_NEAR(one<objGameOver_home>().y, c.homeRest, 1e-6);
    }
}

/// 1e308 as a double, written whole: 309 digits.
const std::string kDigitsOf1e308 =
    "100000000000000001097906362944045541740492309677311846336810682903157585404911491537163328978494688899061249669721172515611590283743140088328307009198146046031271664502933027185697489699588559043338384466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885715430223118336";

// Each counter is two right-aligned texts at one point: eight grey zeros, then the number in white
// over them. A score of 120 thus takes the place of the last three zeros and leaves five grey. The
// best shown is the larger of the score and the earlier best, so 120 over 0 shows 120 twice.
TEST_F(GameOverTest, CountersShowEightDigitsWithGreyLeadingZeros) {
    struct Case {
        const char* name;
        double score, best;
        std::string shownScore, shownBest;
    };
    const Case cases[] = {
        {"first run of 120 over 0", 120, 0, "120", "120"},
        {"500 under a best of 900", 500, 900, "500", "900"},
        {"more than eight digits", 123456789, 5, "123456789", "123456789"},
        {"the largest scores show every digit", 1e308, 5, kDigitsOf1e308, kDigitsOf1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start();
        objGameOver& panel = endRun(c.score, c.best);
        settle();
        std::vector<DrawCall> t = texts("fntScore");
        // Both grey texts must come before both white ones, since the loop compares by position in
        // drawing order; the exact count also keeps its indexing in range.
        ASSERT_EQ(t.size(), 4u);
        const double right = panel.x + 245;
        // Of these records only the text and position are compared; alignment and colour are
        // checked separately in the loop.
        const DrawCall expect[] = {
            {"text", "", "", "00000000", 0, right, panel.y - 52},
            {"text", "", "", "00000000", 0, right, panel.y + 67},
            {"text", "", "", c.shownScore, 0, right, panel.y - 52},
            {"text", "", "", c.shownBest, 0, right, panel.y + 67},
        };
        const Color colour[] = {0x404040, 0x404040, kWhite, kWhite};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t[i].text, expect[i].text);
            EXPECT_EQ(t[i].x, expect[i].x);
            EXPECT_EQ(t[i].y, expect[i].y);
            EXPECT_EQ(t[i].halign, "right");
            EXPECT_EQ(t[i].colors, std::vector<Color>{colour[i]});
        }
        EXPECT_EQ(platform.font(), "fnt_Standard") << "the standard font is selected afterwards";
        // No press has been made, so the highlight must be absent.
        EXPECT_EQ(drawnSprite("sprGameOverB"), nullptr);
    }
}

TEST_F(GameOverTest, RetrySquareIsInclusiveOfItsEdges) {
    start();
    objGameOver& panel = world->create<objGameOver>(320, 570);
    // The square is 208 on a side and moves with the panel. With the panel at (320, 570) it runs
    // from (70, 467) to (278, 675), and points on those edges count as inside while 0.01 beyond
    // them does not.
    const double L = panel.x - 250, T = panel.y - 103;
    struct Case {
        const char* name;
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {"top-left corner", L, T, true},         {"bottom-right corner", L + 208, T + 208, true},
        {"centre", L + 104, T + 104, true},      {"left of it", L - 0.01, T + 100, false},
        {"right of it", L + 208.01, T + 100, false}, {"above", L + 100, T - 0.01, false},
        {"below", L + 100, T + 208.01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panel.insideRetry(c.x, c.y), c.inside);
    }
}

TEST_F(GameOverTest, RetryInsideTheSquareStartsTheNextRunAtOnce) {
    for (int audio : {1, 0}) {
        SCOPED_TRACE(audio);
        TearDown();
        start();
        g().audio = audio;
        objGameOver& panel = endRun(300, 100);
        settle();
        // The middle of the square, half of 208 from its corner: (174, 571) once the panel rests
        // at (320, 570).
        const double cx = panel.x - 250 + 104, cy = panel.y - 103 + 104;
        platform.pointer(cx, cy);
        platform.press();
        frames(1);
        EXPECT_EQ(panel.over, 1);
        // The press has set `over` by now; one more frame makes sure that the picture examined was
        // drawn with it set.
        frames(1);
        ASSERT_NE(drawnSprite("sprGameOverB"), nullptr) << "highlighted while over is 1";
        EXPECT_EQ(drawnSprite("sprGameOverB")->x, panel.x - 250);
        EXPECT_EQ(drawnSprite("sprGameOverB")->y, panel.y - 103);
        platform.take();
        platform.release();
        // The retry happens on the release and removes the panel, so `panel` must not be used from
        // here on.
        frames(1);
        Recorded r = platform.take();
        EXPECT_EQ(count<objGameOver>(), 0);
        EXPECT_EQ(count<objGameOver_home>(), 0);
        EXPECT_EQ(count<objLife>(), 1);
        EXPECT_EQ(gameMode(), "ingame");
        EXPECT_EQ(g().score, 0);
        const bool clicked = std::any_of(r.sounds.begin(), r.sounds.end(), [](const SoundEvent& s) {
            return s.cue == "sndClick" && !s.positioned && s.priority == 0;
        });
        // Checked both ways: the click is heard with effects on and is missing with them off,
        // while the run starts in either case.
        EXPECT_EQ(clicked, audio == 1);
        EXPECT_TRUE(r.rooms.empty()) << "no restart of the room";
    }
}

TEST_F(GameOverTest, APressDraggedOutOfTheSquareStartsNoRunAndAReleaseOffThePanelKeepsTheHighlight) {
    // Where each press starts and ends: a release over the panel sets `over` by the square, one
    // off the panel leaves it as it was, highlight and all.
    enum Place { Square, RightOfTheSquare, FarAboveThePanel };
    struct Drag {
        Place from, to;
    };
    struct Case {
        const char* name;
        std::vector<Drag> drags;
        int over;
    };
    const Case cases[] = {
        {"released over the panel, right of the square", {{Square, RightOfTheSquare}}, 0},
        {"released far above the panel", {{Square, FarAboveThePanel}}, 1},
        {"then pressed and released right of the square",
         {{Square, FarAboveThePanel}, {RightOfTheSquare, RightOfTheSquare}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        start();
        objGameOver& panel = endRun(300, 100);
        settle();
        // With the panel at rest, the places are (174, 571), (470, 570) and (320, 100). The second
        // is past the square's right edge at 278 but still on the panel.
        auto x = [&](Place p) { return p == Square ? panel.x - 250 + 104 : p == RightOfTheSquare ? panel.x + 150 : 320; };
        auto y = [&](Place p) { return p == Square ? panel.y - 103 + 104 : p == RightOfTheSquare ? panel.y : 100; };
        // In the last case the first drag leaves `over` at 1, and the second, released on the
        // panel but outside the square, brings it back to 0.
        for (const Drag& d : c.drags) drag(x(d.from), y(d.from), x(d.to), y(d.to));
        EXPECT_EQ(count<objGameOver>(), 1);
        EXPECT_EQ(panel.over, c.over);
        EXPECT_EQ(drawnSprite("sprGameOverB") != nullptr, c.over == 1);
        EXPECT_EQ(gameMode(), "gameover");
        EXPECT_EQ(count<objLife>(), 0) << "no run started";
    }
}

TEST_F(GameOverTest, HomeButtonPressedLookAndHomeOnRelease) {
    start();
    endRun(300, 100);
    settle();
    objGameOver_home& home = one<objGameOver_home>();
    platform.pointer(home.x, home.y);
    platform.press();
    frames(1);
    EXPECT_EQ(home.frame, 1);
    EXPECT_EQ(drawnSprite("sprGameOverHome")->frame, 1);
    // Moves off the button with the press still held, so the release that follows happens
    // elsewhere.
    platform.pointer(home.x + 300, home.y);
    frames(1);
    EXPECT_EQ(home.frame, 0) << "leaving drops the pressed look";
    platform.release();
    frames(1);
    EXPECT_EQ(count<objGameOver_home>(), 1) << "released elsewhere: nothing";

    // A complete press and release on the button, after the abandoned one, shows that the earlier
    // drag did not leave it unable to answer.
    platform.pointer(home.x, home.y);
    platform.press();
    frames(1);
    platform.take();
    platform.release();
    // The release restarts the room, which removes the button, so `home` is not read after this
    // frame.
    frames(1);
    Recorded r = platform.take();
    EXPECT_EQ(r.rooms, std::vector<std::string>{"roomArcade"});
    EXPECT_GE(r.stoppedAll, 1);
    EXPECT_EQ(gameMode(), "home");
    EXPECT_EQ(count<objGameOver>(), 0);
    EXPECT_EQ(count<objZombieLogo>(), 1) << "the home screen is back";
    const bool music = std::any_of(r.sounds.begin(), r.sounds.end(), [](const SoundEvent& s) { return s.cue == "sndBackground"; });
    EXPECT_TRUE(music);
}

TEST_F(GameOverTest, BackKeyRestartsTheRoomOnceWithEverySoundStopped) {
    start();
    endRun(300, 100);
    // The panel is still sliding in after ten frames: Back is answered without waiting for it to
    // rest.
    frames(10);
    platform.take();
    platform.key(vk::back);
    // The second frame gives a restart asked for twice the chance to show as a second room entry.
    frames(2);
    Recorded r = platform.take();
    EXPECT_EQ(r.rooms, std::vector<std::string>{"roomArcade"}) << "the controller and the panel both answer; one restart";
    EXPECT_GE(r.stoppedAll, 1);
    EXPECT_EQ(gameMode(), "home");
    EXPECT_EQ(count<objGameOver>(), 0);
    ASSERT_FALSE(r.sounds.empty());
    EXPECT_EQ(r.sounds.front().cue, "sndBackground") << "every sound was stopped before the room's music";
}

}  // namespace
}  // namespace gv::test
