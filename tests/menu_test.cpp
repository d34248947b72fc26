// tests/menu_test.cpp: the home-screen buttons, the sliding windows, their close buttons, the
// Back key and the gamepad on the home screen.
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/settings.hpp"
#include "gameplay/catapult.hpp"
#include "run/startgame.hpp"
#include "tests/home_fixture.hpp"
#include "ui/windows/game_window.hpp"
#include "ui/windows/leaderboard_window.hpp"
#include "ui/windows/main_menu.hpp"
#include "ui/windows/menu_pad.hpp"
#include "ui/windows/title_icon.hpp"
#include <algorithm>

namespace gv::test {
namespace {

// These tests work the home screen through pointer, key and gamepad input, then read back window
// status, game mode, recorded clicks and opened pages. Tapping a button opens its window, sets the
// mode to that window's name and switches the catapult off. Closing restores the status and the
// catapult at once, but the mode returns to "home" only after 0.7 seconds, and several tests probe
// that gap. Frame counts assume 60 frames a second unless a test sets its own rate, so the gap is
// 42 frames.
class MenuTest : public HomeFixture {
protected:
    // Gives 1 while shooting is off and 0 while it is on.
    int catapultOff() { return one<objCatapult>().gameover; }
    /// Opens window W with home button B, checks the open state, closes it and checks the closed one.
    template <class B, class W> void openAndClose(const char* mode) {
        SCOPED_TRACE(mode);
        W& w = one<W>();
        tapOn<B>();
        EXPECT_EQ(w.status, "open");
        EXPECT_EQ(gameMode(), mode);
        EXPECT_EQ(catapultOff(), 1);
        // Taking the recording also empties it, so the check after closing counts the closing
        // click alone.
        EXPECT_EQ(clicks(platform.take()), 1);
        // The slide needs 27 frames; the rest would reveal a window that runs past its place.
        frames(40);
        EXPECT_DOUBLE_EQ(w.x, 16) << "slid in, not past";
        close<W>();
        EXPECT_EQ(w.status, "closed");
        EXPECT_EQ(catapultOff(), 0) << "shooting on at once";
        EXPECT_EQ(gameMode(), mode) << "the home screen waits 0.7 seconds";
        EXPECT_EQ(clicks(platform.take()), 1);
        frames(41);
        EXPECT_EQ(gameMode(), mode);
        frames(1);  // 42 frames: 0.7 seconds at R = 60
        EXPECT_EQ(gameMode(), "home");
        // Sliding out takes 27 frames as well, so the window is back at its start before the 42
        // are over.
        EXPECT_DOUBLE_EQ(w.x, 1360);
    }
};

TEST_F(MenuTest, ButtonsSettleOneStepFromTheirTargetsByFrameRate) {
    struct Case { double fps, left, right; };
    // A button moves in whole steps from its start and stops on the step that passes its limit, so
    // the resting place depends on the rate. Steps of 2.5 at R = 60 take it from -100 to 65 in 66
    // frames; at 120 it already stops at 63.75. The right side mirrors this about 320: 640 - 65 =
    // 575.
    const Case cases[] = {{30, 65, 575}, {60, 65, 575}, {120, 63.75, 576.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE("R = " + std::to_string(c.fps));
        begin(c.fps);
        world->each<objMainMenu>([&](objMainMenu& b) {
            SCOPED_TRACE(b.kind());
            EXPECT_DOUBLE_EQ(b.x, b.x < 320 ? c.left : c.right);
        });
        // Nothing may drift once settled, so the same places are expected 100 frames later.
        frames(100);
        world->each<objMainMenu>([&](objMainMenu& b) { EXPECT_DOUBLE_EQ(b.x, b.x < 320 ? c.left : c.right); });
        // Ends this pass's world, so the next begin can build one at another rate.
        TearDown();
    }
}

TEST_F(MenuTest, ButtonsStartAtTheirOwnStartXAndArriveOneAfterAnother) {
    // Uses start because after begin the buttons have already settled, as the test above shows.
    start("roomArcade");
    frames(1);
    // Buttons placed 10 units further out arrive 4 frames later at 2.5 a frame. Left buttons start
    // at negative x and move right, the others move left, which is why the sign of x0 picks the
    // direction below.
    const std::pair<const char*, double> starts[] = {
        {"objUser", -100}, {"objLeaderboard", -110}, {"objOption", -120}, {"objCredits", -130},
        {"objConfig", -120}, {"objFacebook", 750}, {"objTwitter", 760}, {"objRate", 770}};
    for (auto [kind, x0] : starts) {
        SCOPED_TRACE(kind);
        int n = 0;
        world->each<objMainMenu>([&](objMainMenu& b) {
            if (b.isKind(kind)) {
                ++n;
                EXPECT_DOUBLE_EQ(b.x, x0 + (x0 < 0 ? 2.5 : -2.5)) << "one step after the first frame";
            }
        });
        EXPECT_EQ(n, 1);
    }
}

TEST_F(MenuTest, EveryHomeButtonOpensItsWindowAndItsCloseButtonClosesIt) {
    // One world serves all four windows; each call ends with the mode back at "home", without
    // which the next button would not respond.
    begin();
    openAndClose<objUser, Windows_User>("user");
    openAndClose<objLeaderboard, Windows_Leaderboard>("leaderboard");
    openAndClose<objOption, Windows_Option>("option");
    openAndClose<objCredits, Windows_Zul>("credits");
}

TEST_F(MenuTest, AWindowSlidesAtThreeThousandUnitsASecondAndStopsOnItsTarget) {
    begin();
    auto& w = one<Windows_Option>();
    tapOn<objOption>();
    // The release frame already took one 50-unit step.
    std::vector<double> xs{w.x};
    for (int i = 0; i < 30; ++i) {
        frames(1);
        xs.push_back(w.x);
    }
    EXPECT_DOUBLE_EQ(xs[0], 1360 - 50);
    // After 26 steps the window is at 60. One more would take it to 10, beyond the target, so it
    // is clamped to 16.
    EXPECT_DOUBLE_EQ(xs[25], 1360 - 50 * 26);
    EXPECT_DOUBLE_EQ(xs[26], 16) << "1344 units take 27 frames at R = 60, the last one clamped";
    EXPECT_DOUBLE_EQ(xs[30], 16);
}

TEST_F(MenuTest, APressThatSlidesOffAButtonOrBeganElsewhereDoesNothing) {
    begin();
    auto& b = one<objOption>();
    // press on it, leave, release elsewhere
    platform.pointer(b.x, b.y);
    platform.press();
    frames(1);
    // subI is 1 while the button counts as pressed.
    EXPECT_EQ(b.subI, 1);
    platform.pointer(b.x + 300, b.y);
    frames(1);
    EXPECT_EQ(b.subI, 0) << "leaving clears it";
    // Coming back with the pointer still held must not arm the button again, so the release does
    // nothing.
    platform.pointer(b.x, b.y);
    frames(1);
    platform.release();
    frames(1);
    // press elsewhere, release on it
    platform.pointer(b.x + 300, b.y);
    platform.press();
    frames(1);
    platform.pointer(b.x, b.y);
    frames(1);
    platform.release();
    frames(1);
    EXPECT_EQ(one<Windows_Option>().status, "closed");
    EXPECT_EQ(gameMode(), "home");
    // Covers both gestures, as nothing was taken from the recording between them.
    EXPECT_EQ(clicks(platform.take()), 0);
}

TEST_F(MenuTest, NoHomeButtonActsWhileAWindowIsOpenOrInTheSevenTenthsAfter) {
    begin();
    tapOn<objCredits>();
    // Drops the click that opened the window, so the zero below concerns only the two taps that
    // follow.
    platform.take();
    // The windows cover the left buttons while open: a press there reaches the button anyway.
    tapOn<objOption>();
    tapOn<objFacebook>();
    EXPECT_EQ(one<Windows_Option>().status, "closed");
    auto r = platform.take();
    EXPECT_EQ(clicks(r), 0);
    EXPECT_TRUE(r.urls.empty());
    // Longer than the 27 frames of the slide, so the window is fully in when it closes.
    frames(30);
    close<Windows_Zul>();
    platform.take();
    frames(30);  // 0.5 seconds after the close
    tapOn<objOption>();
    EXPECT_EQ(one<Windows_Option>().status, "closed");
    EXPECT_EQ(clicks(platform.take()), 0);
    // 30 + 12 makes the 42 frames, and the refused tap in between used some of its own.
    frames(12);  // past 0.7 seconds
    EXPECT_EQ(gameMode(), "home");
    EXPECT_DOUBLE_EQ(one<Windows_Zul>().x, 1360) << "slid out before the home screen came back";
    tapOn<objOption>();
    EXPECT_EQ(one<Windows_Option>().status, "open");
}

TEST_F(MenuTest, BackClosesTheOpenWindowAndLeavesARunToThePauseButton) {
    begin();
    tapOn<objUser>();
    frames(30);
    platform.key(vk::back);
    frames(1);
    EXPECT_EQ(one<Windows_User>().status, "closed");
    EXPECT_EQ(catapultOff(), 0);
    EXPECT_FALSE(world->ended()) << "Back with a window open does not end the program";
    frames(42);
    EXPECT_EQ(gameMode(), "home");
    // During a run the close buttons leave Back alone.
    startGame();
    platform.key(vk::back);  // pauses the run, which deactivates the controller among others
    frames(60);
    // Goes through the world's entities to read the controller's field itself, since the pause has
    // deactivated it.
    for (const auto& e : world->entities())
        if (auto* c = dynamic_cast<objControl*>(e.get())) EXPECT_EQ(c->game, "ingame");
}

TEST_F(MenuTest, ARunStartedWithinTheSevenTenthsAfterACloseStaysInGame) {
    begin();
    tapOn<objOption>();
    frames(30);
    close<Windows_Option>();
    ASSERT_EQ(catapultOff(), 0) << "shooting is on again at once";
    // 20 frames are less than 42, so the return to "home" is still pending when the run starts.
    frames(20);
    startGame();  // a cat hit the logo
    // 60 frames after the close the pending return has come due, and it must not overwrite
    // "ingame".
    frames(40);
    EXPECT_EQ(gameMode(), "ingame");
}

TEST_F(MenuTest, TheSocialAndStoreButtonsClickAndOpenTheirPagesByPlatform) {
    begin();
    tapOn<objFacebook>();
    auto r = platform.take();
    EXPECT_EQ(clicks(r), 1);
    EXPECT_EQ(r.urls, std::vector<std::string>{settings().facebook});
    tapOn<objTwitter>();
    EXPECT_EQ(platform.take().urls, std::vector<std::string>{settings().twitter});
    struct Case { int platform; std::string url; };
    // An empty url stands for a platform on which the button opens no page; the check below turns
    // it into an empty list, not a list holding an empty string.
    const Case cases[] = {{6, ""}, {0, ""}, {4, settings().storeAndroid}, {3, settings().storeIos},
                          {7, settings().storeWindowsPhone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platform);
        // Changed between taps in the same world, so the button has to look at the platform when
        // it is tapped.
        platform.platform = c.platform;
        tapOn<objRate>();
        auto rr = platform.take();
        EXPECT_EQ(clicks(rr), 1) << "it clicks on every platform";
        EXPECT_EQ(rr.urls, c.url.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.url});
    }
    // The button without an action keeps its pressed look until the pointer leaves it.
    auto& cfg = one<objConfig>();
    tapAt(cfg.x, cfg.y);
    EXPECT_EQ(cfg.subI, 1);
    EXPECT_EQ(clicks(platform.take()), 0);
    platform.pointer(cfg.x + 300, cfg.y);
    frames(1);
    EXPECT_EQ(cfg.subI, 0);
}

TEST_F(MenuTest, ARunTakesTheHomeButtonsAwayInPuffsOfTwo) {
    begin();
    startGame();
    // No frame has run since startGame, so the buttons go at once and not in the next step.
    EXPECT_EQ(count<objMainMenu>(), 0);
    auto r = platform.take();
    // Counts bursts of exactly two, one for each of the eight buttons, and so leaves out bursts of
    // other sizes.
    const int puffsOfTwo = static_cast<int>(std::count_if(r.particles.begin(), r.particles.end(), [](auto& p) {
        return p.type == "smokePuffParticle" && p.n == 2;
    }));
    EXPECT_EQ(puffsOfTwo, 8);
    // Counts by the base class, which takes in all four windows.
    EXPECT_EQ(count<Windows_Base>(), 4) << "the windows stay, closed";
}

TEST_F(MenuTest, TheLeaderboardTakesItsHeightOneSecondAfterEachOpening) {
    begin();
    auto& w = one<Windows_Leaderboard>();
    EXPECT_EQ(w.controller, 0) << "closed";
    // A height the window would not take by itself, so the change to 140 shows the exact frame.
    w.y = 500;
    tapOn<objLeaderboard>();
    EXPECT_EQ(w.controller, 1) << "scheduled in the release frame's step";
    // 59 frames and then one more make the second at 60 frames a second, counted from the release
    // frame.
    frames(59);
    EXPECT_DOUBLE_EQ(w.y, 500);
    frames(1);
    EXPECT_DOUBLE_EQ(w.y, 140);
    // Closed half a second after a reopening, it still takes it.
    frames(30);
    close<Windows_Leaderboard>();
    // Waits out the 42 frames; before that the leaderboard button would ignore the tap.
    frames(60);
    w.y = 500;
    ASSERT_EQ(gameMode(), "home");
    tapOn<objLeaderboard>();
    ASSERT_EQ(w.status, "open");
    frames(30);
    close<Windows_Leaderboard>();
    EXPECT_DOUBLE_EQ(w.y, 500);
    // 30 frames open and 40 after closing pass the 60-frame mark, so closing does not cancel the
    // scheduled change.
    frames(40);
    EXPECT_DOUBLE_EQ(w.y, 140);
}

TEST_F(MenuTest, TheGamepadMovesAHighlightAmongTheButtonsAndPressesIt) {
    begin();
    auto& padCursor = one<objMenuPad>();
    // Presses one pad button and runs two frames, so its effect is visible when the call returns.
    auto tapButton = [&](int b) {
        platform.button(b);
        frames(2);
    };
    tapButton(pad::dpadDown);
    // The lookup gives null if the highlight refers to another kind of button, so asking for a
    // type tests which one is highlighted.
    ASSERT_NE(world->get<objUser>(padCursor.highlight), nullptr) << "the first press highlights the first button";
    tapButton(pad::dpadDown);
    EXPECT_NE(world->get<objLeaderboard>(padCursor.highlight), nullptr);
    auto& lb = one<objLeaderboard>();
    EXPECT_TRUE(std::any_of(platform.drawn().begin(), platform.drawn().end(), [&](const DrawCall& c) {
        return c.sprite == "sprMenuHighlight" && c.x == lb.x && c.y == lb.y;
    })) << "the highlight ring stands round it";
    tapButton(pad::dpadRight);
    EXPECT_NE(world->get<objTwitter>(padCursor.highlight), nullptr) << "across to the button level with it";
    // Back across to objLeaderboard and down one, which is objOption.
    tapButton(pad::dpadLeft);
    tapButton(pad::dpadDown);
    EXPECT_NE(world->get<objOption>(padCursor.highlight), nullptr);
    tapButton(pad::a);
    EXPECT_EQ(one<Windows_Option>().status, "open");
    EXPECT_EQ(gameMode(), "option");
    tapButton(pad::b);
    EXPECT_EQ(one<Windows_Option>().status, "closed") << "B is Back";
    EXPECT_FALSE(world->ended());
    // The button without an action looks pressed after A until the highlight leaves it, as it
    // does until the pointer leaves it.
    frames(60);
    ASSERT_EQ(gameMode(), "home");
    auto& cfg = one<objConfig>();
    // The highlight stayed on objOption while its window was open: two steps down pass objCredits
    // and reach objConfig. Had it been reset, the first press would have landed on objUser.
    tapButton(pad::dpadDown);
    tapButton(pad::dpadDown);
    ASSERT_NE(world->get<objConfig>(padCursor.highlight), nullptr);
    tapButton(pad::a);
    EXPECT_EQ(cfg.subI, 1);
    tapButton(pad::dpadUp);
    EXPECT_NE(world->get<objCredits>(padCursor.highlight), nullptr);
    EXPECT_EQ(cfg.subI, 0) << "the highlight left it";
}

TEST_F(MenuTest, EachTitleIconDrawsItsCaptionWithItsTopCentredOnItsPoint) {
    begin();
    struct Case { const char* kind; const char* caption; };
    const Case cases[] = {{"icon_user", "Profile"}, {"icon_leaderboard", "Leaderboard"},
                          {"icon_option", "Settings"}, {"icon_Credits", "Credits"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Entity* icon = nullptr;
        for (const auto& e : world->entities())
            if (e->isKind(c.kind)) icon = e.get();
        ASSERT_NE(icon, nullptr);
        // Points into the platform's list of draw calls, so no frame may run before the checks
        // below are done.
        const DrawCall* d = nullptr;
        for (const auto& call : platform.drawn())
            if (call.op == "text" && call.text == c.caption && call.font == "bryant_48") d = &call;
        ASSERT_NE(d, nullptr);
        // The caption's point lies 272 right of and 64 below the icon's own position.
        EXPECT_DOUBLE_EQ(d->x, icon->x + 272);
        EXPECT_DOUBLE_EQ(d->y, icon->y + 64);
        EXPECT_EQ(d->halign, "center");
        EXPECT_EQ(d->valign, "top") << "the point is the caption's top, as for every text of the menus";
        EXPECT_EQ(d->colors.at(0), 0xFFFFFFu);
    }
}

}  // namespace
}  // namespace gv::test
