// tests/windows_test.cpp: the windows' contents: the leaderboard's opening sequence, its reading
// of replies and its table; the profile's controls by player state; the sound switches, the data
// reset and the credits' links.
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "frame/control.hpp"
#include "frame/settings.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_register.hpp"
#include "online/zul_relogin.hpp"
#include "online/zul_login.hpp"
#include "save/savefile.hpp"
#include "tests/home_fixture.hpp"
#include "ui/windows/credits_window.hpp"
#include "ui/windows/leaderboard_window.hpp"
#include "ui/windows/main_menu.hpp"
#include "ui/windows/profile_window.hpp"
#include "ui/windows/settings_window.hpp"
#include <algorithm>

namespace gv::test {
namespace {

// Drives the home screen's windows on a recording platform: a test taps a button, steps frames by
// hand, then compares what was sent, played, saved or opened with what it expects. The order
// matters, because platform.take() hands over the effects since the last take and empties the
// record, so each take marks the start of the next span being checked. Drawn calls are read apart
// from that, through platform.drawn(), which take() leaves in place. Player state is often written
// straight into g() between frames, and a frame is then run so that the windows act on it.
class WindowsTest : public HomeFixture {
protected:
    /// Opens a window with its home button and lets it slide in.
    template <class B> void open() {
        // The tap is followed by 40 frames, fewer than the 60 after which the leaderboard sends
        // its first request, so a leaderboard opened this way has asked for nothing yet. The take
        // drops the opening's own clicks and logs, so a later count starts from zero.
        tapOn<B>();
        frames(40);
        platform.take();
    }
    /// The centre of a window button (256 x 72, origin at its top-left).
    template <class T> void tapButton() { tapOn<T>(128, 36); }
    // Keeps only the first pair of each form body, key included: "method=getscore&x=1" becomes
    // "method=getscore". A body with no '&' is kept whole, since find then gives npos.
    static std::vector<std::string> methods(const Recorded& r) {
        std::vector<std::string> out;
        for (const auto& [url, body] : r.requests) out.push_back(body.substr(0, body.find('&')));
        return out;
    }
    // Matches a whole text at any place, even off the playfield, so it suits texts that one window
    // alone draws. For a caption that must be absent use drawnCaption, or a closed window's copy
    // could count as drawn.
    bool drawnText(const std::string& text) {
        return std::any_of(platform.drawn().begin(), platform.drawn().end(),
                           [&](const DrawCall& c) { return c.op == "text" && c.text == text; });
    }
    /// A text drawn on the playfield's width, where an open window lies (closed ones wait at x = 1360).
    bool drawnCaption(const std::string& text) {
        return std::any_of(platform.drawn().begin(), platform.drawn().end(),
                           [&](const DrawCall& c) { return c.op == "text" && c.text == text && c.x < 640; });
    }
};

// Pins the timing to the frame: after the tap, frame 60 brings getleaderboard and frame 120 brings
// getscore. Stepping 59 and then 1 makes a timer that is one frame early or late fail.
TEST_F(WindowsTest, TheLeaderboardAsksForTheTopTenAfterOneSecondAndTheScoreAfterTwo) {
    begin();
    auto& w = one<Windows_Leaderboard>();
    w.y = 600;  // to see it take its height
    tapOn<objLeaderboard>();
    auto r = platform.take();
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "funge"), r.log.end()) << "scheduled in the first open step";
    EXPECT_TRUE(r.requests.empty());
    frames(59);
    EXPECT_TRUE(platform.take().requests.empty());
    // The window keeps the height it was given until the first timer fires; the same frame that
    // sends the leaderboard request also sets y to 140.
    EXPECT_DOUBLE_EQ(w.y, 600);
    frames(1);
    EXPECT_DOUBLE_EQ(w.y, 140);
    EXPECT_EQ(methods(platform.take()), std::vector<std::string>{"method=getleaderboard"});
    frames(59);
    EXPECT_TRUE(platform.take().requests.empty());
    frames(1);
    r = platform.take();
    EXPECT_EQ(methods(r), std::vector<std::string>{"method=getscore"});
    EXPECT_NE(std::find(r.log.begin(), r.log.end(), "get score"), r.log.end());
    // Far longer than both delays, so a timer that started itself again would show up here as
    // another request.
    frames(300);
    EXPECT_TRUE(platform.take().requests.empty()) << "one of each per opening";
}

// The timers outlive the close, and a reopening restarts them rather than adding a second pair.
// Were a second pair added, the last list would hold four requests instead of two.
TEST_F(WindowsTest, AClosedLeaderboardStillSendsAndAReopeningSendsOnceMore) {
    begin();
    tapOn<objLeaderboard>();
    frames(28);
    close<Windows_Leaderboard>();  // half a second after the opening
    frames(150);
    EXPECT_EQ(methods(platform.take()), (std::vector<std::string>{"method=getleaderboard", "method=getscore"}));
    // A reopening before the timers run out starts them again: each request goes once.
    tapOn<objLeaderboard>();
    // From this tap to the next, 3 + 1 + 43 = 47 frames are stepped, short of the 60 the first
    // request needs. The first opening's timers are therefore still pending when the window is
    // opened again.
    frames(3);
    platform.key(vk::back);  // closes it while it still slides in
    frames(1);
    frames(43);  // the home screen is back, 49 frames after the opening
    ASSERT_EQ(gameMode(), "home");
    EXPECT_TRUE(platform.take().requests.empty());
    tapOn<objLeaderboard>();
    // 200 frames cover both delays, 60 and 120, counted from the second opening, with room for
    // leftovers of the first to appear if they had not been replaced.
    frames(200);
    EXPECT_EQ(methods(platform.take()), (std::vector<std::string>{"method=getleaderboard", "method=getscore"}));
}

// Rows are overwritten one by one and never cleared by a reply: each reply writes rows 0 to size -
// 1 and leaves the others as they were, whether that is the "Unknow" default or an earlier reply's
// row.
TEST_F(WindowsTest, TheTableShowsUnknownRowsUntilALeaderboardReplyFillsThem) {
    begin();
    open<objLeaderboard>();
    auto& w = one<Windows_Leaderboard>();
    EXPECT_TRUE(drawnText("Your Rank is 999999"));
    EXPECT_TRUE(drawnText("Your Hi-Score is 0"));
    EXPECT_TRUE(drawnText("This is an On-line Leaderboard"));
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(drawnText(std::to_string(i))) << i;
    // The stored defaults differ in type: a name is a text, a score the number 0.0. Comparing
    // Values rather than shown texts keeps that difference in the check.
    EXPECT_EQ(std::count(w.username.begin(), w.username.end(), Value{std::string("Unknow")}), 10);
    EXPECT_EQ(std::count(w.scores.begin(), w.scores.end(), Value{0.0}), 10);

    // A short reply fills its rows only; the score is shown without fraction digits.
    platform.reply(200, R"({"size": 2, "nickname0": "ada", "score0": 120.0, "nickname1": "bob", "score1": "77"})");
    frames(1);
    EXPECT_EQ(asText(w.username[0]), "ada");
    EXPECT_EQ(asText(w.username[1]), "bob");
    EXPECT_EQ(asText(w.username[2]), "Unknow");
    EXPECT_EQ(asText(w.scores[1]), "77");
    EXPECT_EQ(w.scores[2], Value{0.0}) << "a row the reply does not reach keeps its number";
    // The reply carried the number 120.0, and the table shows "120". A score that arrives as a
    // text, such as "77", takes the other path and is not reformatted.
    EXPECT_TRUE(drawnText("120"));
    // A reply that is no leaderboard changes nothing, and later ones are still read.
    platform.reply(200, R"({"position": 4, "score": 10})");
    frames(1);
    EXPECT_EQ(asText(w.username[0]), "ada");
    platform.reply(200, R"({"size": 1, "nickname0": "cy", "score0": 9})");
    frames(1);
    EXPECT_EQ(asText(w.username[0]), "cy");
    // The second leaderboard reply had size 1, so row 1 still holds "bob" from the reply before
    // it.
    EXPECT_EQ(asText(w.username[1]), "bob");
    // Texts and table go at once with the close; a reply while closed is not read.
    close<Windows_Leaderboard>();
    EXPECT_FALSE(drawnText("Your Rank is 999999"));
    EXPECT_FALSE(drawnText("cy"));
    platform.reply(200, R"({"size": 1, "nickname0": "dee", "score0": 1})");
    frames(1);
    EXPECT_EQ(asText(w.username[0]), "cy");
}

// Checks shownNumber by itself, with no window open. Default stream formatting would not do: it
// keeps six significant digits, turning 1234567.5 into 1.23457e+06, and it writes negative zero as
// "-0".
TEST_F(WindowsTest, TheRankAndBestScoreShowAsNumbersOrAsTheServiceText) {
    struct Case { Value value; const char* shown; };
    const Case cases[] = {
        {Value{999999.0}, "999999"},
        {Value{0.0}, "0"},
        {Value{-0.0}, "0"},
        {Value{1e15}, "1000000000000000"},  // whole: plain decimal, however large
        {Value{12.5}, "12.5"},
        {Value{1234567.5}, "1234567.5"},    // not rounded to six digits
        {Value{std::string("n/a")}, "n/a"},
        {Value{std::string("007")}, "007"},  // a text is shown as it is
        {Value{std::string("12.0")}, "12.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(shownNumber(c.value), c.shown);
    }
}

// Checks exact positions, so the window has to be at rest first. Opening steps 40 frames and the
// test 40 more, which passes the 60th, where y becomes 140; the offsets are then added to the
// fixed corner (16, 140).
TEST_F(WindowsTest, TheTableLiesAtItsPlacesAndShowsTheServiceScoreTextsUnchanged) {
    begin();
    open<objLeaderboard>();
    frames(40);  // y = 140 now
    // Here size is the text "4", while other replies give it as a number; both have to fill their
    // rows.
    platform.reply(200, R"({"size": "4", "nickname0": "ada", "score0": "007", "nickname1": "bob", "score1": "1e3",)"
                        R"( "nickname2": "cy", "score2": "12.0", "nickname3": "dee", "score3": " 5"})");
    frames(1);
    const auto& w = one<Windows_Leaderboard>();
    ASSERT_DOUBLE_EQ(w.x, 16);
    ASSERT_DOUBLE_EQ(w.y, 140);
    // What is drawn at a point, in a font and alignment, or "" when nothing is.
    auto textAt = [&](double x, double y, const char* font, const char* halign) {
        for (const DrawCall& c : platform.drawn())
            if (c.op == "text" && c.x == x && c.y == y && c.font == font && c.halign == halign) return c.text;
        return std::string();
    };
    // Coordinates are compared with == because they are sums of whole numbers, which doubles hold
    // exactly. The end points count in the order drawn, so a line drawn from its other end would
    // not match.
    auto lineAt = [&](double x, double y, double x2, double y2) {
        return std::any_of(platform.drawn().begin(), platform.drawn().end(), [&](const DrawCall& c) {
            return c.op == "line" && c.x == x && c.y == y && c.x2 == x2 && c.y2 == y2;
        });
    };
    EXPECT_EQ(textAt(w.x + 40, w.y + 180, "bryant_m", "left"), "This is an On-line Leaderboard");
    EXPECT_EQ(textAt(w.x + 40, w.y + 212, "bryant_m", "left"), "Your Hi-Score is 0");
    EXPECT_EQ(textAt(w.x + 40, w.y + 244, "bryant_m", "left"), "Your Rank is 999999");
    EXPECT_TRUE(lineAt(w.x + 90, w.y + 300, w.x + 90, w.y + 750));
    // The service's score texts stand as they came: not read as numbers and written again.
    const char* names[] = {"ada", "bob", "cy", "dee", "Unknow"};
    const char* points[] = {"007", "1e3", "12.0", " 5", "0"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Rows are 50 apart: with y = 140, row 0 starts at 440 and row 9 at 890, which is also
        // where the vertical line ends (140 + 750).
        const double top = w.y + 300 + 50 * i;
        // min(i, 4) lets rows 4 to 9 share the last array entry, the default row, since the reply
        // fills only rows 0 to 3.
        EXPECT_EQ(textAt(w.x + 100, top, "bryant_m", "left"), names[std::min(i, 4)]);
        EXPECT_TRUE(lineAt(w.x + 40, top, w.x + 568, top));
        EXPECT_EQ(textAt(w.x + 568, top + 20, "bryant_m", "right"), points[std::min(i, 4)]);
        EXPECT_EQ(textAt(w.x + 80, top, "bryant_32", "right"), std::to_string(i + 1));
    }
}

// For a guest the login value makes no difference, as the first two cases show. For an account,
// login decides the buttons, and internet only changes the status line between offline and no
// network.
TEST_F(WindowsTest, TheProfileShowsWhatEachPlayerStateAllows) {
    struct Case {
        const char* name;
        bool guest;
        double login;
        int internet;
        const char* loginCaption;  ///< nullptr: hidden
        bool registerShown;
        // This button is drawn in every case and only its caption changes: "Manage" for an account
        // that is logged in, "Recover" otherwise.
        const char* recoverCaption;
        bool privacyShown;
        const char* status;
    };
    const Case cases[] = {
        {"guest, logged in", true, 1, 1, "Login", true, "Recover", true, label_account::kGuestText},
        {"guest, not logged in", true, 0, 1, "Login", true, "Recover", true, label_account::kGuestText},
        {"account, logged in", false, 1, 1, nullptr, false, "Manage", false, label_account::kOnlineText},
        {"account, offline", false, 0, 1, "Re-Login", false, "Recover", false, label_account::kOfflineText},
        {"account, no network", false, 0, 0, "Re-Login", false, "Recover", false, label_account::kNoNetworkText},
    };
    begin();
    open<objUser>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The token alone is what makes the player a guest or an account here; the user name stays
        // the same through all cases.
        g().token = c.guest ? kGuestMarker : "tok123";
        g().login = c.login;
        one<label_account>().internet = c.internet;
        frames(2);
        // Texts are matched whole, so "Re-Login" does not count as "Login". This line checks only
        // whether the button is shown, and the next one which caption it has.
        EXPECT_EQ(drawnCaption("Login") || drawnCaption("Re-Login"), c.loginCaption != nullptr);
        if (c.loginCaption) EXPECT_TRUE(drawnCaption(c.loginCaption));
        EXPECT_EQ(drawnCaption("Register"), c.registerShown);
        EXPECT_TRUE(drawnCaption(c.recoverCaption));
        EXPECT_TRUE(drawnCaption("Log Out"));
        EXPECT_EQ(drawnCaption("PrivacyPolicy"), c.privacyShown);
        EXPECT_EQ(drawnCaption("Accept Privacy Policy"), c.privacyShown);
        EXPECT_TRUE(drawnText(c.status));
        EXPECT_TRUE(drawnText(settings().brandName + " Account"));
        EXPECT_TRUE(drawnText(g().username));
    }
}

// A hidden button must ignore a tap on its place, not merely be undrawn. The three taps share one
// take, so a click, link or dialog from any of them fails the test.
TEST_F(WindowsTest, HiddenProfileButtonsDoNothingAndManageActs) {
    begin();
    open<objUser>();
    g().token = "tok123";  // an account, logged in
    g().login = 1.0;
    frames(2);
    platform.take();
    tapButton<Button_Login>();
    tapButton<Button_Register>();
    tapButton<Button_Privacy>();
    auto r = platform.take();
    EXPECT_EQ(clicks(r), 0);
    EXPECT_TRUE(r.urls.empty());
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_EQ(count<obj_zul_login>() + count<obj_zul_relogin>() + count<obj_zul_register>(), 0);
    tapButton<Button_Recover>();
    r = platform.take();
    EXPECT_EQ(clicks(r), 1);
    EXPECT_EQ(r.urls, std::vector<std::string>{settings().accountRecovery});
    // Not logged in, the Login button asks again for the password.
    g().login = 0.0;
    // The buttons follow g().login only when stepped, so a frame has to pass before the Login
    // button can be tapped again.
    frames(1);
    tapButton<Button_Login>();
    EXPECT_EQ(count<obj_zul_relogin>(), 1);
}

// Has the same login value, 0, as the end of the test above, but with a guest's token: the token,
// not the failed login, picks which dialog object is made.
TEST_F(WindowsTest, AGuestRefusedOrNotAlwaysGetsTheFullLoginDialog) {
    // A guest has no password of its own to give again: after a wrong password (login 0) and
    // after a logout it still gets the user-name-and-password dialog.
    begin();
    open<objUser>();
    ASSERT_TRUE(zulIsGuest());
    g().login = 0.0;
    frames(1);
    tapButton<Button_Login>();
    EXPECT_EQ(count<obj_zul_login>(), 1);
    EXPECT_EQ(count<obj_zul_relogin>(), 0);
}

// The refusal comes before the click sound and before the dialog object, so a refused press leaves
// only the message behind.
TEST_F(WindowsTest, RegisteringNeedsThePrivacyPolicyAccepted) {
    begin();
    open<objUser>();
    ASSERT_TRUE(zulIsGuest());
    tapButton<Button_Register>();
    auto r = platform.take();
    EXPECT_EQ(r.messages, std::vector<std::string>{"You need to accept our Privacy Policy"});
    EXPECT_EQ(clicks(r), 0);
    EXPECT_EQ(count<obj_zul_register>(), 0);
    tapOn<chk_privacy>(19, 19);
    ASSERT_EQ(one<chk_privacy>().checked, 1);
    tapButton<Button_Register>();
    r = platform.take();
    // This take covers the tap on the check box as well as the one on Register, so the single
    // click also shows that the box makes none.
    EXPECT_EQ(clicks(r), 1);
    EXPECT_EQ(count<obj_zul_register>(), 1);
    tapButton<Button_Privacy>();
    EXPECT_EQ(platform.take().urls, std::vector<std::string>{settings().privacyPolicy});
}

TEST_F(WindowsTest, LoggingOutGivesANewGuestWithNoScore) {
    begin();
    open<objUser>();
    g().token = "tok123";
    g().username = "ada";
    g().login = 1.0;
    g().bestscore = 500;
    g().position = 3.0;
    // The account's name, score and rank must all be replaced by the logout itself; 999999 is the
    // same rank the leaderboard shows before any reply.
    tapButton<Button_Logout>();
    EXPECT_TRUE(zulIsGuest());
    EXPECT_NE(g().username, "ada");
    EXPECT_EQ(g().bestscore, 0);
    EXPECT_EQ(asNumber(g().position), 999999);
    frames(1);
    EXPECT_TRUE(drawnText(label_account::kGuestText));
    EXPECT_TRUE(drawnText(g().username));
}

// A press does two separate things: it toggles `on` if nothing covers the switch, and then it
// applies `on` and saves. The covered press at the end separates the two.
TEST_F(WindowsTest, TheMusicSwitchStopsOrStartsTheLoopAndSavesEveryPress) {
    begin();
    open<objOption>();
    auto& s = one<swi_music>();
    ASSERT_EQ(s.on, 1);
    // Taken once, since the switch stays in place and the cover below has to lie on the very same
    // point.
    const double px = s.x + 60, py = s.y + 30;  // on the switch's pill
    tapAt(px, py);
    auto r = platform.take();
    EXPECT_EQ(s.on, 0);
    EXPECT_EQ(g().music, 0);
    EXPECT_EQ(r.stopped, std::vector<std::string>{"sndBackground"});
    EXPECT_EQ(std::count(r.files.begin(), r.files.end(), kSaveFile), 1);
    tapAt(px, py);
    r = platform.take();
    EXPECT_EQ(g().music, 1);
    ASSERT_EQ(r.sounds.size(), 2u) << "the click and the music";
    auto music = std::find_if(r.sounds.begin(), r.sounds.end(), [](auto& x) { return x.cue == "sndBackground"; });
    ASSERT_NE(music, r.sounds.end());
    EXPECT_TRUE(music->loop);
    EXPECT_EQ(music->priority, 10);
    EXPECT_EQ(music->gain, 0.5);
    // Covered, a press does not toggle but still applies `on`: another loop, saved.
    auto& cover = world->create<objUser>(px, py);
    cover.x = px;
    cover.depth = -100000;
    platform.take();
    // Only a press, without the release a tap would add, so what follows is the effect of the
    // press alone.
    platform.pointer(px, py);
    platform.press();
    frames(1);
    r = platform.take();
    EXPECT_EQ(s.on, 1);
    EXPECT_EQ(std::count_if(r.sounds.begin(), r.sounds.end(), [](auto& x) { return x.cue == "sndBackground"; }), 1);
    EXPECT_EQ(std::count(r.files.begin(), r.files.end(), kSaveFile), 1);
}

// The opposite of what one might expect: the click is heard on the press that leaves audio at 0
// and is missing on the one that sets it to 1. Each press has its own take, so the two counts
// cannot mix.
TEST_F(WindowsTest, TheSoundSwitchClicksWhenTurnedOffButNotWhenTurnedOn) {
    begin();
    open<objOption>();
    auto& s = one<swi_audio>();
    tapAt(s.x + 60, s.y + 30);
    auto r = platform.take();
    EXPECT_EQ(g().audio, 0);
    EXPECT_EQ(clicks(r), 1);
    tapAt(s.x + 60, s.y + 30);
    r = platform.take();
    EXPECT_EQ(g().audio, 1);
    EXPECT_EQ(clicks(r), 0);
    EXPECT_EQ(std::count(r.files.begin(), r.files.end(), kSaveFile), 1);
}

TEST_F(WindowsTest, TheSoundSettingsSurviveARestartOfTheProgram) {
    begin();
    open<objOption>();
    tapAt(one<swi_music>().x + 60, one<swi_music>().y + 30);
    tapAt(one<swi_audio>().x + 60, one<swi_audio>().y + 30);
    ASSERT_EQ(g().music, 0);
    ASSERT_EQ(g().audio, 0);
    // A new program on the same data directory.
    world.reset();
    // Drops whatever the old world left in the record, so that the sounds checked at the end
    // belong to the new one.
    platform.take();
    // The old world is already gone at this point. Assigning alone would build the new world first
    // and destroy the old one after it, so both would be alive for a while. The platform is kept,
    // and with it the saved data.
    world = std::make_unique<World>(platform);
    world->start("roomArcade");
    frames(1);
    EXPECT_EQ(g().music, 0);
    EXPECT_EQ(g().audio, 0);
    EXPECT_EQ(one<swi_music>().on, 0);
    EXPECT_EQ(one<swi_audio>().on, 0);
    auto r = platform.take();
    EXPECT_TRUE(std::none_of(r.sounds.begin(), r.sounds.end(), [](auto& x) { return x.cue == "sndBackground"; }));
}

// Button_Reset holds `check` at 1 while its question is open, and an answer counts only then and
// only with the question's id. The best score of 300 is the marker: it survives a foreign answer,
// a late yes and a no, and falls to 0 on the right yes.
TEST_F(WindowsTest, TheResetAsksAndOnlyItsOwnYesStartsAfresh) {
    begin();
    open<objOption>();
    g().bestscore = 300;
    const std::string before = g().username;
    tapButton<Button_Reset>();
    auto r = platform.take();
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].type, "question");
    EXPECT_EQ(r.dialogs[0].text,
              "Attention!#Do you wanna reset your Data?#You will lose all your settings and score!");
    EXPECT_EQ(clicks(r), 1);
    auto& b = one<Button_Reset>();
    EXPECT_EQ(b.check, 1);
    // Another dialog's answer ends the wait; a later yes to the question is ignored.
    DialogAnswer other;
    // Any id other than the question's would do. Its ok is true, so the button must tell answers
    // apart by id and not by ok alone.
    other.id = r.dialogs[0].id + 7;
    other.ok = true;
    platform.answer(other);
    frames(1);
    EXPECT_EQ(b.check, 0);
    DialogAnswer yes;
    yes.id = r.dialogs[0].id;
    yes.ok = true;
    platform.answer(yes);
    frames(1);
    EXPECT_EQ(g().bestscore, 300);
    // A no changes nothing.
    tapButton<Button_Reset>();
    r = platform.take();
    DialogAnswer no;
    // at(0) throws when no dialog was asked, so the test fails there instead of reading past an
    // empty vector.
    no.id = r.dialogs.at(0).id;
    no.ok = false;
    platform.answer(no);
    frames(1);
    EXPECT_EQ(g().bestscore, 300);
    EXPECT_EQ(one<Button_Reset>().check, 0);
    // Its own yes: a new guest, every sound stopped, the room afresh.
    tapButton<Button_Reset>();
    r = platform.take();
    // Each press asks a new question with its own id, so the old answer gets the new id; its ok is
    // still true from before.
    yes.id = r.dialogs.at(0).id;
    platform.answer(yes);
    frames(2);
    r = platform.take();
    EXPECT_EQ(g().bestscore, 0);
    EXPECT_EQ(asNumber(g().position), 999999);
    EXPECT_NE(g().username, before);
    EXPECT_TRUE(zulIsGuest());
    EXPECT_GE(r.stoppedAll, 1);
    EXPECT_EQ(r.rooms, std::vector<std::string>{"roomArcade"});
    EXPECT_EQ(gameMode(), "home");
    // The objects are looked up again after the restart instead of reusing earlier references,
    // because the room has been started afresh. The settings window was open when the question was
    // asked and is closed now.
    EXPECT_EQ(one<Windows_Option>().status, "closed");
    EXPECT_TRUE(std::any_of(r.sounds.begin(), r.sounds.end(), [](auto& x) { return x.cue == "sndBackground"; }))
        << "the music starts again with the room";
}

TEST_F(WindowsTest, TheCreditsLinksActOnEveryReleaseWithoutAClick) {
    begin();
    open<objCredits>();
    // The version may be a text of its own or the tail of a longer one after "##", so either form
    // is accepted.
    EXPECT_TRUE(drawnText("Version v1.0.3") || std::any_of(platform.drawn().begin(), platform.drawn().end(), [](const DrawCall& c) {
                    return c.op == "text" && c.text.find("##Version v1.0.3") != std::string::npos;
                }));
    EXPECT_TRUE(drawnText("Game Designer - Programmer"));
    EXPECT_TRUE(drawnText(settings().designerName));
    tapButton<Button_Visit>();
    tapButton<Button_Privacy_Info>();
    // The second visit shows that a link is not used up by its first tap: three taps give three
    // addresses, in the order tapped.
    tapButton<Button_Visit>();
    auto r = platform.take();
    EXPECT_EQ(r.urls, (std::vector<std::string>{settings().website, settings().privacyPolicy, settings().website}));
    EXPECT_EQ(clicks(r), 0);
    for (const auto& c : platform.drawn())
        if (c.op == "text" && c.text == "2D Artist") EXPECT_EQ(c.colors.at(0), 0x00FFFFu);
}

}  // namespace
}  // namespace gv::test
