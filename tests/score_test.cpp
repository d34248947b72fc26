// tests/score_test.cpp: addScore's table and order (points, sound, colour, combo total) and the
// score display's slide and digits.
#include "engine/world.hpp"
#include "gameplay/score.hpp"
#include "tests/fixture.hpp"
#include <limits>

namespace gv::test {
namespace {

// Checks addScore by the globals it raises, the colour it gives the score display and the sound it
// plays, then follows the display itself frame by frame. Each test starts in a running room with
// score and combo at 0 and the start's records dropped. The room has no objScore of its own here,
// so tests that need one call display(), and those that loop destroy it before the next case.
class ScoreTest : public GameFixture {
protected:
    void SetUp() override {
        start();
        g().score = 0;
        g().combo = 0;
        platform.take();
    }
    // The 0, 0 has no effect on where the display appears: it places itself at x -500, two units
    // below the top of the view.
    objScore& display() { return world->create<objScore>(0, 0); }
};

TEST_F(ScoreTest, TableOfCombos) {
    struct Case {
        int combo;
        double points;
        Color color;
        const char* cue;
        bool positioned;
        int priority;
    };
    // From 5 upwards all combos share one result, shown by 5 and 9: 100 points and the cue of
    // combo 4, but played without a position and with priority 0.
    const Case cases[] = {
        {1, 1, 0xFFFFFF, "sndCombo1", true, 5},   {2, 10, 0x00FF00, "sndCombo2", true, 5},
        {3, 25, 0xFF0000, "sndCombo3", true, 5},  {4, 50, 0xFFFF00, "sndCombo4", true, 5},
        {5, 100, 0xC0C0C0, "sndCombo4", false, 0}, {9, 100, 0xC0C0C0, "sndCombo4", false, 0},
    };
    auto& score = display();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        // Starting from 1000 and 7 tells adding from assigning: a combo of 3 must give 1025 and
        // 10.
        g().score = 1000;
        g().combo = 7;
        // A colour that no row expects, so a hit that failed to set one would show.
        score.color = 0x123456;
        addScore(c.combo, 150, 420);
        EXPECT_EQ(g().score, 1000 + c.points);
        EXPECT_EQ(g().combo, 7 + c.combo) << "the count is added, not the points";
        EXPECT_EQ(score.color, c.color);
        const auto sounds = platform.take().sounds;
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].cue, c.cue);
        EXPECT_EQ(sounds[0].positioned, c.positioned);
        EXPECT_EQ(sounds[0].priority, c.priority);
        if (c.positioned) {
            EXPECT_EQ(sounds[0].x, 150);
            EXPECT_EQ(sounds[0].y, 420);
        }
    }
}

TEST_F(ScoreTest, HitsAddTheirPointsAndCombosWithOrWithoutADisplay) {
    struct Case {
        const char* name;
        bool display;
        std::vector<int> combos;
        double x, y;  ///< where the cat hit
        double score;
        double combo;
    };
    // The first row adds up 1 + 10 + 25 + 50 + 100 = 186 points and 1 + 2 + 3 + 4 + 5 = 15 combos.
    // The second shows that points count even with no display to colour.
    const Case cases[] = {
        {"five hits of one colour", true, {1, 2, 3, 4, 5}, 320, 500, 186, 15},
        {"no display", false, {4}, 0, 0, 50, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().score = 0;
        g().combo = 0;
        objScore* shown = c.display ? &display() : nullptr;
        // Also proves that the previous case's display is gone, which the second case relies on.
        ASSERT_EQ(count<objScore>(), c.display ? 1 : 0);
        for (int combo : c.combos) addScore(combo, c.x, c.y);
        EXPECT_EQ(g().score, c.score);
        EXPECT_EQ(g().combo, c.combo);
        if (shown) world->destroy(*shown);
    }
}

TEST_F(ScoreTest, ColourFollowsTheLastHitAndSoundsNeedAudio) {
    auto& score = display();
    addScore(3, 0, 0);
    EXPECT_EQ(score.color, 0xFF0000u);
    addScore(1, 0, 0);
    EXPECT_EQ(score.color, kWhite) << "white again after a combo-1 hit";
    platform.take();
    // Turning audio off must silence the cue only; points and colour still change.
    g().audio = 0;
    addScore(2, 0, 0);
    EXPECT_EQ(g().score, 25 + 1 + 10);
    EXPECT_EQ(score.color, 0x00FF00u);
    EXPECT_TRUE(platform.take().sounds.empty());
}

TEST_F(ScoreTest, DisplaySlidesInAndStopsAtTheFirstStepPastEight) {
    struct Case {
        double fps;
        int framesToRest;
        double rest;
    };
    // 508 units at 700 per second: 44 steps of 11.67 at 60, 22 steps of 23.33 at 30
    for (const Case& c : {Case{60, 44, -500 + 44 * 700.0 / 60}, Case{30, 22, -500 + 22 * 700.0 / 30}}) {
        SCOPED_TRACE(c.fps);
        world->setFps(c.fps);
        auto& score = display();
        EXPECT_EQ(score.x, -500);
        EXPECT_EQ(score.y, world->view().y + 2);
        EXPECT_EQ(score.color, kWhite);
        frames(c.framesToRest - 1);
        EXPECT_LT(score.x, 8);
        frames(1);
        EXPECT_NEAR(score.x, c.rest, 1e-9);
        EXPECT_GE(score.x, 8);
        frames(10);
        EXPECT_NEAR(score.x, c.rest, 1e-9) << "stays put";
        world->destroy(score);
    }
}

TEST_F(ScoreTest, DisplayDrawsTheScoreInItsFontAndColour) {
    // Must come before display(), which takes its y from the view when it is created: 40 + 2 = 42.
    world->view().y = 40;
    auto& score = display();
    EXPECT_EQ(score.y, 42);
    frames(1);
    // The result points into the list of drawn calls, so it has to be fetched again after each
    // frame.
    auto digits = [&]() -> const DrawCall* {
        for (const auto& c : platform.drawn())
            if (c.op == "text" && c.font == "fntScore") return &c;
        return nullptr;
    };
    const DrawCall* d = digits();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text, "0") << "a new run shows 0 in white";
    ASSERT_FALSE(d->colors.empty());
    EXPECT_EQ(d->colors[0], kWhite);
    EXPECT_EQ(d->halign, "left");
    EXPECT_EQ(d->valign, "top");
    EXPECT_EQ(d->y, 42);
    addScore(5, 0, 0);
    // Overwrites the points just added, so only the colour from the combo of 5 is left to check.
    g().score = 1234567;
    frames(1);
    d = digits();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->text, "1234567") << "whole number, no separators";
    EXPECT_EQ(d->colors[0], 0xC0C0C0u);
    struct Case { const char* name; double score; std::string shown; };
    // 1e308 has 309 digits and all must be drawn, so the text may not be cut to a fixed short
    // length or pass through an integer type.
    const Case cases[] = {
        {"every digit of the largest scores", 1e308, "100000000000000001097906362944045541740492309677311846336810682903157585404911491537163328978494688899061249669721172515611590283743140088328307009198146046031271664502933027185697489699588559043338384466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885715430223118336"},
        {"not a number shows 0", std::numeric_limits<double>::quiet_NaN(), "0"},
        {"nor does an infinite one", std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().score = c.score;
        frames(1);
        d = digits();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->text, c.shown);
    }
}

}  // namespace
}  // namespace gv::test
