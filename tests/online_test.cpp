// tests/online_test.cpp: the online client on the headless backend: request
// bodies, the reply window, reply members in their order, the leaderboard
// rows, the generators, the account file, logout and the account dialogs.
#include "engine/kvfile.hpp"
#include "engine/world.hpp"
#include "online/zul_identity.hpp"
#include "online/zul_login.hpp"
#include "online/zul_register.hpp"
#include "online/zul_relogin.hpp"
#include "online/zul_requests.hpp"
#include "online/zul_response.hpp"
#include "online/zul_runtime.hpp"
#include "run/savescore.hpp"
#include "save/savefile.hpp"
#include "tests/fixture.hpp"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

namespace gv::test {
namespace {

// Stands for "no rank yet" and is a number on purpose: a rank taken from a reply is stored as
// text, so isText(position) tells the two apart, and a logout puts this number back.
constexpr double kNoRank = 999999;
// A name in the shape the generator makes: "guest", the date part 140523, then four pairs of a
// letter and a digit, 19 characters in all.
const std::string kGuest = "guest140523a1g2m3s4";

/// A game launched (and relaunched) on one working directory of its own.
class OnlineTest : public GameFixture {
public:
    using GameFixture::g;
    // Compares against the state the member table sets before each reply (best 100, no rank, guest
    // markers, login 0), so it fits cases of that loop alone. Change the reset there and these
    // expectations must follow.
    void expectNothingTaken(const Recorded& r);
    /// Launches the game on this test's working directory; `before` runs once the
    /// directory is set and before game start (to place files), `network` is what
    /// the platform reports from the start.
    void launch(const std::function<void()>& before = {}, bool network = true, double fps = 60) {
        // The old game has to be gone before the next one is built. Plain assignment from
        // make_unique would construct the new World while the old one still lived on the same
        // platform and directory.
        if (world) world.reset();
        // A directory already chosen is kept, which makes a second launch a relaunch on the same
        // files. A test that wants a fresh install clears dataDir first.
        if (dataDir.empty()) {
            // mkdtemp overwrites the six X's in place, so the template must be a writable array
            // and not a pointer to a literal.
            char tmpl[] = "/tmp/gravanta-online-XXXXXX";
            dataDir = mkdtemp(tmpl);
        }
        // Comes ahead of `before`, whose saves go through platform.disk and would otherwise land
        // in the directory of the previous launch.
        platform.disk.setDir(dataDir);
        if (before) before();
        platform.network = network;
        // Drops what the previous game and `before` recorded, so the caller's next take() starts
        // with this start-up. The checks that the account file was not written depend on it,
        // because launchWithAccount saves that very file.
        platform.take();
        world = std::make_unique<World>(platform);
        // The same seed on each launch keeps the random parts of names and device ids repeatable
        // from run to run.
        world->random().seed(1);
        world->setFps(fps);
        world->start("roomArcade");
    }
    /// Launches with an account file holding `map`.
    void launchWithAccount(const KVMap& map, bool network = true, double fps = 60) {
        // ASSERT_TRUE leaves just the lambda: a failed save is recorded as a failure, but the
        // launch still goes on without the file.
        launch([&] { ASSERT_TRUE(platform.disk.save(kAccountFile, map)); }, network, fps);
    }
    // ASSERT macros need a function returning void, so a missing runtime is recorded with EXPECT
    // and the test is then ended by the exception, before a null pointer is dereferenced.
    obj_zulRuntime& runtime() {
        obj_zulRuntime* r = zulRuntime();
        EXPECT_NE(r, nullptr);
        if (!r) throw std::runtime_error("no runtime");
        return *r;
    }
    // Keeps the order of sending, which several tests compare, and leaves out the URLs.
    std::vector<std::string> bodies(const Recorded& r) const {
        std::vector<std::string> out;
        for (const auto& [url, body] : r.requests) out.push_back(body);
        return out;
    }
    /// Delivers one reply to the runtime now, inside its window unless told otherwise.
    void reply(int status, const std::string& body) { world->deliverHttp(HttpReply{0, status, body}); }
    std::optional<KVMap> accountFile() { return platform.disk.load(kAccountFile); }
    // A missing file and a missing key both give the "<absent>" text, so a comparison fails with a
    // readable value where at() would throw.
    std::string accountText(const char* key) {
        auto m = accountFile();
        if (!m || !m->count(key)) return "<absent>";
        return asText(m->at(key));
    }
    // Looks at one recording, so it answers "written since the take() before this one", not
    // "present on disk".
    bool wrote(const Recorded& r, const char* file) const {
        return std::find(r.files.begin(), r.files.end(), file) != r.files.end();
    }
    /// Makes the identity an account with a token (as after a login).
    void becomeAccount(const std::string& name = "alice", const std::string& pass = "pw") {
        // Changes the globals alone and leaves the disk as it was. A test that wants the account
        // in the file calls zulRegisterData() afterwards.
        g().username = name;
        g().password = pass;
        g().token = "tok123";
    }
};

// ------------------------------------------------------------------ requests --

TEST_F(OnlineTest, EveryRequestBodyExactlyAndTheWindowItSets) {
    // The state and the call are kept as functions because they must run inside the loop, after
    // the launch, when the globals exist.
    struct Case {
        const char* name;
        std::function<void(Globals&)> state;
        std::function<void()> call;
        std::vector<std::string> bodies;
        int timer;   ///< runtime timer after the call in frames, -1: unchanged
        int os = 6;  ///< the platform's code
    };
    // The bodies pin the form encoding: a blank becomes +, reserved characters become percent
    // codes, and UTF-8 goes byte by byte. So "p w&d=1" is sent as p+w%26d%3D1 and the two bytes of
    // é as %C3%A9, while the dot in new.user stays. The globals are not reset between cases, so
    // each state function sets what its body depends on.
    const Case cases[] = {
        {"start-up login of an account", [](Globals& g) { g.username = "alice"; g.password = "p w&d=1"; g.token = "t"; },
         [] { zulLogin_get(); }, {"method=login&username=alice&password=p+w%26d%3D1"}, -1},
        {"start-up login of a guest sends nothing", [](Globals& g) { g.token = kGuestMarker; },
         [] { zulLogin_get(); }, {}, -1},
        {"dialog login", [](Globals& g) { g.username = kGuest; },
         [] { zulDoLogin_get("Bob Smith", "s3cr=t%"); },
         {"method=login&username=Bob+Smith&password=s3cr%3Dt%25&guest=" + kGuest}, -1},
        {"registration", [](Globals& g) { g.username = kGuest; g.registerusername = "new.user"; g.registeremail = "a+b@c.it"; g.guestkey = "k3y"; },
         [] { zulRegister_get(); },
         {"method=register&username=new.user&email=a%2Bb%40c.it&guest=" + kGuest + "&guestkey=k3y"}, -1},
        {"score lookup", [](Globals& g) { g.username = "\xC3\xA9t\xC3\xA9"; },
         [] { zulScore_get(); }, {"method=getscore&game_id=1&username=%C3%A9t%C3%A9"}, 180},
        {"score report of a guest", [](Globals& g) { g.username = kGuest; g.token = kGuestMarker; g.guestkey = "k3y"; },
         [] { zulSendScore(1234); },
         {"method=sendscore&game_id=1&username=" + kGuest + "&token=nomad&score=1234&os=6&guestkey=k3y"}, 60},
        {"score report of an account on a platform with a negative code: its token and no guest key",
         [](Globals& g) { g.username = "alice"; g.password = "pw"; g.token = "tok123"; g.guestkey = "k3y"; },
         [] { zulSendScore(250); },
         {"method=sendscore&game_id=1&username=alice&token=tok123&score=250&os=-1"}, 60, -1},
        {"leaderboard", [](Globals&) {}, [] { zulLeaderboard_get(); }, {"method=getleaderboard&game_id=1"}, 180},
    };
    // Runs at the default 60 frames a second, which the expected timers are written for: 180 is
    // the 3-second window and 60 the 1-second one.
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is neither 60 nor 180, so a timer the call left alone can be told from one it set.
        runtime().timer = 7;
        // Set before the call because the score report sends this code as its os member: 6 in most
        // cases, -1 in the account report.
        platform.platform = c.os;
        c.state(g());
        // Empties the recording so that r holds the requests of this one call.
        platform.take();
        c.call();
        Recorded r = platform.take();
        EXPECT_EQ(bodies(r), c.bodies);
        for (const auto& [url, body] : r.requests) EXPECT_EQ(url, zulEndpoint());
        EXPECT_EQ(runtime().timer, c.timer < 0 ? 7 : c.timer);

        // Offline nothing goes out and nothing changes, the dialog login's u and p aside.
        platform.network = false;
        // The online call may have left 60 or 180 here; back at 7, an offline call that wrongly
        // opened a window would show.
        runtime().timer = 7;
        c.call();
        EXPECT_TRUE(platform.take().requests.empty());
        EXPECT_EQ(runtime().timer, 7);
        // The next case starts with its online half, so the network has to be back.
        platform.network = true;
    }
    // No case after the dialog login touches u and p, so they still hold its typed texts here.
    // They are kept as typed; the encoding is applied to the request body.
    EXPECT_EQ(g().u, "Bob Smith");
    EXPECT_EQ(g().p, "s3cr=t%");
}

// Follows the key through its life on one directory: made at the first launch, read back at the
// second, added to an older guest file, left out for an older account, and made anew by a logout.
TEST_F(OnlineTest, AGuestKeyIsMadeOncePerGuestIdentityKeptInTheAccountFileAndNeverShown) {
    launch();
    const std::string key = g().guestkey;
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}"))) << key;
    EXPECT_EQ(accountText("guestkey"), key);
    Recorded first = platform.take();
    // The recording covers the whole start-up in which the key was made, since launch() empties it
    // just before the game starts.
    for (const auto& line : first.log) EXPECT_EQ(line.find(key), std::string::npos) << line;

    // The next launch reads it back and makes none.
    launch();
    EXPECT_EQ(g().guestkey, key);
    // An untouched file shows that the key was read back; a newly made key would have had to be
    // saved.
    EXPECT_FALSE(wrote(platform.take(), kAccountFile));

    // A guest from before keys gets one at once, on disk; an account from before them gets none.
    const KVMap oldGuest = {{"username", kGuest}, {"password", std::string(kGuestMarker)},
                            {"deviceid", std::string("linux140523a1g2m3s4")}, {"token", std::string(kGuestMarker)}};
    launchWithAccount(oldGuest);
    EXPECT_EQ(g().username, kGuest);
    EXPECT_EQ(g().guestkey.size(), 64u);
    EXPECT_NE(g().guestkey, key);
    EXPECT_EQ(accountText("guestkey"), g().guestkey);
    // Name and token turn the guest into an account; the password and device id stay as they were,
    // as the key rule does not need them changed.
    KVMap oldAccount = oldGuest;
    oldAccount["username"] = std::string("alice");
    oldAccount["token"] = std::string("tok123");
    launchWithAccount(oldAccount);
    EXPECT_TRUE(g().guestkey.empty());
    EXPECT_EQ(accountText("guestkey"), "<absent>");

    // A logout is a new guest identity, with a key of its own.
    launch();
    const std::string before = g().guestkey;
    zulLogout();
    EXPECT_EQ(g().guestkey.size(), 64u);
    EXPECT_NE(g().guestkey, before);
    EXPECT_EQ(accountText("guestkey"), g().guestkey);
}

// Two platforms with the default seed must give the same keys in the same order, and one with
// another seed a different first key. That keeps headless runs repeatable while keys within a run
// still differ.
TEST(GuestKeys, AHeadlessStreamRepeatsForItsSeedAndDiffersAcrossSeeds) {
    HeadlessPlatform a, b, c;
    // The seed is set before the first key is drawn, so the whole stream of c follows it.
    c.keySeed = 2;
    const std::string a1 = a.guestKey(), a2 = a.guestKey();
    EXPECT_NE(a1, a2) << "each key is new";
    EXPECT_EQ(b.guestKey(), a1) << "the same seed makes the same keys";
    EXPECT_EQ(b.guestKey(), a2);
    EXPECT_NE(c.guestKey(), a1);
    EXPECT_TRUE(std::regex_match(a1, std::regex("[0-9a-f]{64}"))) << a1;
}

// Pins both sides of the comparison in saveScore(): 100 against a best of 100 sends nothing, 150
// against 100 sends the report, the lookup and the leaderboard request, in that order and without
// a frame between them.
TEST_F(OnlineTest, ANewBestSendsThreeRequestsInOneFrameAndAnEqualScoreNone) {
    launch();
    frames(1);
    g().bestscore = 100;
    g().score = 100;
    platform.take();
    saveScore();
    EXPECT_TRUE(platform.take().requests.empty()) << "equal to the best is no new best";
    g().score = 150;
    saveScore();
    auto b = bodies(platform.take());
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].rfind("method=sendscore&", 0), 0u);
    // The ampersand on both sides makes the match exact: a score of 1500 would not pass.
    EXPECT_NE(b[0].find("&score=150&"), std::string::npos);
    EXPECT_EQ(b[1].rfind("method=getscore&", 0), 0u);
    EXPECT_EQ(b[2], "method=getleaderboard&game_id=1");
    EXPECT_EQ(runtime().timer, 180) << "the last of 1, 3 and 3 seconds";
}

// ---------------------------------------------------------- start-up, window --

TEST_F(OnlineTest, StartUpSendsWhatEachIdentityNeedsAtEveryRate) {
    // Windows are given in seconds and counted in frames, so they scale with the rate: 3 seconds
    // are 90, 180 or 360 frames and the 5-second timeout is 150, 300 or 600.
    for (double fps : {30.0, 60.0, 120.0}) {
        SCOPED_TRACE(fps);
        // Each rate needs a new install. With the directory of the last pass still set, the launch
        // would find a stored identity and make no guest.
        dataDir.clear();
        launch({}, true, fps);
        Recorded r = platform.take();
        ASSERT_EQ(r.requests.size(), 1u) << "a guest asks only for its score";
        EXPECT_EQ(r.requests[0].second, "method=getscore&game_id=1&username=" + g().username);
        EXPECT_EQ(asNumber(g().login), 1) << "a guest counts as logged in at once";
        EXPECT_EQ(g().timeout, 5 * fps);
        EXPECT_EQ(runtime().timer, 3 * fps);
        const std::vector<std::string> lines(r.log.begin(), r.log.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Loggato come guest"), lines.end());
        EXPECT_EQ(lines.back(), "Runtime Avviato");

        // The same install as an account: score, then login, in the start-up frame.
        KVMap acct{{"username", std::string("alice")}, {"password", std::string("pw")},
                   {"deviceid", g().deviceid}, {"token", std::string("tok")}};
        // Remembers the directory for the clean-up below, since dataDir is cleared before the
        // offline launch.
        const std::string guestDir = dataDir;
        launchWithAccount(acct, true, fps);
        r = platform.take();
        EXPECT_EQ(bodies(r), (std::vector<std::string>{"method=getscore&game_id=1&username=alice",
                                                       "method=login&username=alice&password=pw"}));
        // Sending the login is not enough: login stays 0 until a reply is delivered, and this test
        // delivers none.
        EXPECT_EQ(asNumber(g().login), 0);
        EXPECT_FALSE(wrote(r, kAccountFile)) << "a stored identity is read, not rewritten";

        // Offline: nothing sent, login stays 0, the window runs out 2 s after creation.
        dataDir.clear();
        launch({}, false, fps);
        r = platform.take();
        EXPECT_TRUE(r.requests.empty());
        EXPECT_EQ(asNumber(g().login), 0);
        EXPECT_TRUE(wrote(r, kAccountFile)) << "offline still makes and writes the guest";
        // At 60 frames a second the window opened at creation lasts 120 steps. It is still open
        // after exactly 120 and closed by step 121, whose check follows.
        frames(static_cast<int>(2 * fps));
        EXPECT_EQ(runtime().timeout, 0);
        frames(1);
        EXPECT_EQ(runtime().timeout, 1);
        // Both directories are removed inside the loop because the next pass overwrites the two
        // paths.
        std::filesystem::remove_all(dataDir);
        std::filesystem::remove_all(guestDir);
    }
}

// The window is a step counter plus a flag. The counter can be set at any time, while the flag
// moves in a step, and the flag decides whether an ordinary reply is handled. The test walks it
// through open, closed and open again.
TEST_F(OnlineTest, TheLatestWindowWinsAndALateReplyChangesNothing) {
    launch();
    frames(1);
    // Replaces the longer window that start-up opened, so the last assignment counts even when it
    // is the shorter one.
    zulSetReplyFrames(3);
    frames(3);
    EXPECT_EQ(runtime().timeout, 0) << "N steps keep it open";
    frames(1);
    EXPECT_EQ(runtime().timeout, 1) << "the step after them closes it";
    platform.take();
    // Carries a token, a rank and a score above the best, each of which would leave a trace if
    // handled: a new token, a score request or a best of 900.
    reply(200, R"({"token":"late","position":"4","score":"900"})");
    EXPECT_NE(g().token, "late");
    EXPECT_TRUE(platform.take().requests.empty());
    EXPECT_EQ(g().bestscore, 0);

    zulSetReplyFrames(5);
    EXPECT_EQ(runtime().timeout, 1) << "an assignment leaves the flag to the next step";
    // This step sees the new count and reopens the window, after which the reply below is taken.
    frames(1);
    EXPECT_EQ(runtime().timeout, 0);
    reply(200, R"({"position":"4"})");
    EXPECT_EQ(asText(g().position), "4");
    // The window is still open here, so the network state alone keeps the second rank out. It is
    // checked when a reply arrives, not just when a request is sent.
    platform.network = false;
    reply(200, R"({"position":"5"})");
    EXPECT_EQ(asText(g().position), "4") << "nothing is handled while the network is down";
}

TEST_F(OnlineTest, TheRuntimeHandlesRepliesWhileEverythingIsDeactivated) {
    launch();
    frames(1);
    // Replies reach the runtime through the world's delivery call. Were that limited to active
    // entities, an answer arriving in this state would be lost.
    world->deactivateAll();
    reply(200, R"({"position":"8"})");
    EXPECT_EQ(asText(g().position), "8");
}

// ------------------------------------------------------------------ members --

/// A reply refused as unusable: nothing of it reached the game, and the log says so.
void OnlineTest::expectNothingTaken(const Recorded& r) {
    EXPECT_EQ(g().token, kGuestMarker);
    EXPECT_EQ(g().password, kGuestMarker);
    EXPECT_EQ(asNumber(g().position), kNoRank);
    EXPECT_EQ(g().bestscore, 100);
    EXPECT_EQ(asNumber(g().login), 0);
    EXPECT_EQ(g().username, kGuest);
    EXPECT_TRUE(r.requests.empty());
    // find(...) == 0 asks for the text at the start of the line, and the count must be exactly
    // one: a refused reply is logged, and logged once.
    EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(), [](const std::string& l) { return l.find("unusable reply") == 0; }), 1);
}

// Table test for a single reply: the loop restores a known state, delivers the body and hands the
// recording to the case's check. What is tested is mostly the interplay of members, so the outcome
// depends on which names, passwords and tokens were already in place.
TEST_F(OnlineTest, MembersAreHandledInTheirFixedOrder) {
    struct Case {
        const char* name;
        std::string status;  ///< global status before the reply
        std::string body;
        // The fixture is passed in because these lambdas capture nothing. That is also why the
        // fixture's helpers and g are public.
        std::function<void(OnlineTest&, const Recorded&)> check;
        bool registering = false;  ///< a registration waits for its answer
    };
    // Values are chosen to show where they came from: "newname" is the registration's, "bob" and
    // "typed" the dialog's, "fromservice" and "Gen3rated" the reply's.
    const Case cases[] = {
        {"login with error: login set, message shown, typed name not adopted", "login",
         R"({"error":"user_pass_incorrect","login":"false"})",
         [](OnlineTest& t, const Recorded& r) {
             // Both members are handled: login sets 0, and error shows its text and leaves "error"
             // as the reply kind. With that kind the typed "bob" is not adopted, so a failed login
             // keeps the guest.
             EXPECT_EQ(asNumber(t.g().login), 0);
             EXPECT_EQ(r.messages, std::vector<std::string>{"TALVIRA Account#Username/Password wrong"});
             EXPECT_EQ(t.g().username, kGuest);
             EXPECT_EQ(t.runtime().replyKind, "error");
             EXPECT_TRUE(t.wrote(r, kAccountFile)) << "every reply under status login writes the file";
         }},
        {"dialog login: typed name and password replace the reply's", "login",
         R"({"password":"fromservice","login":"true","token":"T1"})",
         [](OnlineTest& t, const Recorded& r) {
             // The name and password come from the dialog and the token from the reply: "typed"
             // wins over "fromservice". The file is checked too, so these values must be in place
             // before it is written.
             EXPECT_EQ(asNumber(t.g().login), 1);
             EXPECT_EQ(t.g().username, "bob");
             EXPECT_EQ(t.g().password, "typed");
             EXPECT_EQ(t.g().token, "T1");
             EXPECT_EQ(t.bodies(r), std::vector<std::string>{"method=getscore&game_id=1&username=bob"})
                 << "the token's score request asks for the account that logged in, not the guest it was";
             EXPECT_EQ(t.accountText("username"), "bob");
             EXPECT_EQ(t.accountText("password"), "typed");
             EXPECT_EQ(t.accountText("token"), "T1");
         }},
        {"login text 1 means logged in", "", R"({"login":"1"})",
         [](OnlineTest& t, const Recorded& r) {
             // The texts "1" and "true" set login to 1, while "false" and, in the next case, "yes"
             // set it to 0.
             EXPECT_EQ(asNumber(t.g().login), 1);
             EXPECT_NE(std::find(r.log.begin(), r.log.end(), "login = 1"), r.log.end());
             EXPECT_FALSE(t.wrote(r, kAccountFile)) << "outside a dialog login nothing is written";
         }},
        {"any other login text means logged out", "", R"({"login":"yes"})",
         [](OnlineTest& t, const Recorded&) { EXPECT_EQ(asNumber(t.g().login), 0); }},
        {"token with register: score asked for the old name, then the name changes", "",
         R"({"register":"true","token":"T2","password":"Gen3rated","login":"true"})",
         [](OnlineTest& t, const Recorded& r) {
             // The token is handled before register, so its score request still names the guest;
             // "newname" takes over afterwards. A dialog login differs: there the request already
             // names bob.
             EXPECT_EQ(t.bodies(r), std::vector<std::string>{"method=getscore&game_id=1&username=" + kGuest});
             EXPECT_EQ(t.g().username, "newname");
             EXPECT_EQ(t.g().status, "register");
             EXPECT_EQ(t.g().token, "T2");
             EXPECT_EQ(t.accountText("username"), "newname");
             EXPECT_EQ(t.accountText("password"), "Gen3rated");
             ASSERT_EQ(r.messages.size(), 1u) << "the service's password is shown once";
             EXPECT_NE(r.messages[0].find("Gen3rated"), std::string::npos);
             for (const auto& line : r.log) EXPECT_EQ(line.find("Gen3rated"), std::string::npos) << line;
         }, true},
        {"a registration answer that no registration waits for changes nothing", "",
         R"({"register":"true"})",
         [](OnlineTest& t, const Recorded& r) {
             // Here registerusername is "newname" as well, but no registration is outstanding, so
             // it must not be adopted.
             EXPECT_EQ(t.g().username, kGuest) << "no empty or stray name is taken";
             EXPECT_EQ(t.g().status, "");
             EXPECT_EQ(asNumber(t.g().login), 0);
             EXPECT_FALSE(t.wrote(r, kAccountFile));
         }},
        {"registration without token: still a guest by its token", "", R"({"register":"true"})",
         [](OnlineTest& t, const Recorded& r) {
             // The name alone does not make an account: zulIsGuest() still holds with the guest
             // marker as token. Without a password in the reply there is nothing to show either.
             EXPECT_EQ(t.g().username, "newname");
             EXPECT_EQ(t.g().token, kGuestMarker);
             EXPECT_TRUE(zulIsGuest());
             EXPECT_TRUE(r.messages.empty());
             EXPECT_TRUE(r.requests.empty());
         }, true},
        {"register with another text changes nothing", "", R"({"register":"True"})",
         [](OnlineTest& t, const Recorded& r) {
             // The text is compared exactly, so "True" does not count as "true" even while the
             // other conditions could be met.
             EXPECT_EQ(t.g().username, kGuest);
             EXPECT_EQ(t.g().status, "");
             EXPECT_FALSE(t.wrote(r, kAccountFile));
         }},
        {"score equal to the best: taken, nothing sent", "", R"({"score":"100"})",
         [](OnlineTest& t, const Recorded& r) {
             // Equality takes the syncing path without a report: 100 against 100 leaves the best
             // as it is and logs the sync.
             EXPECT_EQ(t.g().bestscore, 100);
             EXPECT_TRUE(r.requests.empty());
             EXPECT_NE(std::find(r.log.begin(), r.log.end(), "sync score"), r.log.end());
         }},
        {"score above the best: taken", "", R"({"score":"250","position":"3"})",
         [](OnlineTest& t, const Recorded& r) {
             EXPECT_EQ(t.g().bestscore, 250);
             EXPECT_EQ(asText(t.g().position), "3");
             EXPECT_TRUE(r.requests.empty());
         }},
        {"score below the best: the local best is reported, then the leaderboard", "", R"({"score":"40"})",
         [](OnlineTest& t, const Recorded& r) {
             // 40 is below 100, so the service is told the local best. The timer ends at 180
             // because the leaderboard's 3 seconds are set after the report's 1 second. The loop
             // does not clear this report, so a second case expecting 100 to be sent would see
             // nothing while it is still on its way.
             EXPECT_EQ(t.g().bestscore, 100);
             EXPECT_EQ(t.bodies(r), (std::vector<std::string>{
                                        "method=sendscore&game_id=1&username=" + kGuest + "&token=nomad&score=100&os=6&guestkey=" + t.g().guestkey,
                                        "method=getleaderboard&game_id=1"}));
             EXPECT_EQ(t.runtime().timer, 180);
         }},
        {"an error code outside the table is not shown as it came", "", R"({"error":"<b>boom</b>"})",
         [](OnlineTest&, const Recorded& r) {
             // The player gets some text, but none of the reply's own.
             ASSERT_EQ(r.messages.size(), 1u);
             EXPECT_EQ(r.messages[0].find("boom"), std::string::npos);
             EXPECT_FALSE(r.messages[0].empty());
         }},
        {"an HTML page with status 200 is dropped after the parse line", "login", "  <html>oops</html>",
         [](OnlineTest& t, const Recorded& r) {
             // The position counts from one: two blanks come first, so the "<" that stops the
             // parser is the third character.
             EXPECT_NE(std::find(r.log.begin(), r.log.end(), "Cannot parse map at position 3"), r.log.end());
             EXPECT_EQ(t.g().username, kGuest) << "reply kind stays empty: the typed name is not adopted";
             EXPECT_TRUE(t.wrote(r, kAccountFile)) << "a failed reply under status login still writes the file";
             EXPECT_TRUE(r.messages.empty());
         }},
        {"a broken object is dropped without a word", "", R"({"score":"5",)",
         [](OnlineTest& t, const Recorded& r) {
             // The score stands before the break in the text and is still not used: a body that
             // does not parse as a whole gives no members at all.
             EXPECT_EQ(t.g().bestscore, 100);
             EXPECT_TRUE(r.log.empty());
         }},
        // texts the service cannot send: kept, they would go to disk with the save or the account
        {"a rank of 300,000 digits: the reply is unusable, nothing of it taken", "",
         R"({"position":")" + std::string(300000, '7') + R"(","token":"T9","score":"250"})",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"a token of 300,000 characters", "", R"({"token":")" + std::string(300000, 'a') + R"(","login":"true"})",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"a password over 128 characters", "", R"({"password":")" + std::string(129, 'p') + R"(","register":"true"})",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"a rank that is not digits", "", R"({"position":"3rd","score":"250"})",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"a token with a blank or a control character", "", "{\"token\":\"ab cd\",\"position\":\"2\"}",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"an empty token", "", R"({"token":"","position":"2"})",
         [](OnlineTest& t, const Recorded& r) { t.expectNothingTaken(r); }},
        {"the longest texts the service may send are taken", "",
         R"({"position":"1234567890","token":")" + std::string(128, 'f') + R"(","password":")" + std::string(128, 'Z') + R"("})",
         [](OnlineTest& t, const Recorded&) {
             // These are the upper limits: ten digits for a rank, 128 characters for a token or a
             // password. The 129-character password above is one past its limit.
             EXPECT_EQ(asText(t.g().position), "1234567890");
             EXPECT_EQ(t.g().token, std::string(128, 'f'));
             EXPECT_EQ(t.g().password, std::string(128, 'Z'));
         }},
        {"members that are not texts: numbers read as their text, others left out", "",
         R"({"score":300,"position":{"x":1},"token":null})",
         [](OnlineTest& t, const Recorded&) {
             // The number 300 is read as the text "300" and becomes the best. The object and the
             // null are skipped without spoiling the rest of the reply, unlike a text that breaks
             // its limits.
             EXPECT_EQ(t.g().bestscore, 300);
             EXPECT_FALSE(isText(t.g().position));
             EXPECT_EQ(t.g().token, kGuestMarker);
         }},
    };
    // One launch serves the whole table, so a field that a case changes and the loop does not
    // restore carries over into the next one.
    launch();
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g().username = kGuest;
        g().password = kGuestMarker;
        g().token = kGuestMarker;
        g().login = 0.0;
        // The bar for the score cases: 40 lies below it, 100 on it and 250 above it.
        g().bestscore = 100;
        g().position = kNoRank;
        g().status = c.status;
        // Set for all cases, including those where no registration waits, so that a name wrongly
        // adopted would be visible.
        g().registerusername = "newname";
        g().u = "bob";
        g().p = "typed";
        // Gives each case the same timer, since some replies send requests that change it. No
        // frame runs in the loop, so the window opened at start-up stays open throughout.
        zulSetReplyFrames(100);
        // An id other than 0 marks a registration as waiting, and the default value means none is.
        // reply() delivers id 0, not 77, so the registering cases also show that the answer is
        // accepted without a matching id.
        runtime().registration = c.registering ? obj_zulRuntime::Outstanding{77, 1000} : obj_zulRuntime::Outstanding{};
        platform.take();
        reply(200, c.body);
        c.check(*this, platform.take());
    }
}

// Two ways to have no answer: a failed request, status -1, whose body is ignored although it would
// parse, and a success with an empty body. Neither logs the parse line that an HTML page causes.
TEST_F(OnlineTest, AFailedReplyChangesNothingAndShowsNothing) {
    launch();
    frames(1);
    zulSetReplyFrames(100);
    // Under status "login" even a failed reply writes the account file, so the empty status keeps
    // that path out of this test.
    g().status = "";
    platform.take();
    reply(-1, R"({"position":"1","error":"connection_problem"})");
    reply(200, "");
    Recorded r = platform.take();
    EXPECT_FALSE(isText(g().position));
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.log.empty());
}

// Calls the row reader directly with lists that it updates in place, so what one reply leaves
// behind is the starting point of the next check.
TEST_F(OnlineTest, LeaderboardRowsComeFromTheReplyUpToItsSize) {
    launch();
    std::vector<std::string> names(10, "old"), scores(10, "0");
    // Builds a full reply in which row i is "p" plus i with the score 1000 - i, so row 9 must read
    // p9 and 991.
    auto ten = [] {
        std::string b = "{\"size\":\"10\"";
        for (int i = 0; i < 10; ++i)
            b += ",\"nickname" + std::to_string(i) + "\":\"p" + std::to_string(i) + "\",\"score" + std::to_string(i) +
                 "\":\"" + std::to_string(1000 - i) + "\"";
        return b + "}";
    };
    zulHTTP_leaderboard(HttpReply{0, 200, ten()}, names, scores);
    EXPECT_EQ(names[9], "p9");
    EXPECT_EQ(scores[10 - 1], "991");
    zulHTTP_leaderboard(HttpReply{0, 200, R"({"size":"3","nickname0":"a","score0":"30","nickname1":"b","score1":"20","nickname2":"c","score2":"10"})"},
                        names, scores);
    // Size 3 replaces rows 0 to 2, and the other seven keep the previous reply. The score 997 in
    // row 3 is 1000 - 3 from that one.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
    EXPECT_EQ(scores[2], "10");
    EXPECT_EQ(scores[3], "997");
    auto before = names;
    // A size of 0, no size and a body that does not parse all leave the lists alone, so a bad
    // reply does not blank rows already there.
    zulHTTP_leaderboard(HttpReply{0, 200, R"({"size":"0"})"}, names, scores);
    zulHTTP_leaderboard(HttpReply{0, 200, R"({"position":"2"})"}, names, scores);
    zulHTTP_leaderboard(HttpReply{0, 200, "<html>"}, names, scores);
    EXPECT_EQ(names, before);
    // One empty list is passed as both names and scores, so the limit of 2 leaves room for one
    // name and one score.
    std::vector<std::string> few;
    zulHTTP_leaderboard(HttpReply{0, 200, R"({"size":"999999999","nickname0":"z"})"}, few, few);
    EXPECT_LE(few.size(), 2u) << "a huge size makes no huge lists";
    platform.network = false;
    zulHTTP_leaderboard(HttpReply{0, 200, ten()}, names, scores);
    EXPECT_EQ(names, before);
    // The runtime's window plays no part: it has run out here.
    platform.network = true;
    // Zero steps keep the window open, so the two frames that follow are enough to close it.
    zulSetReplyFrames(0);
    frames(2);
    zulHTTP_leaderboard(HttpReply{0, 200, ten()}, names, scores);
    EXPECT_EQ(names[0], "p0");
}

// Pins the shown texts letter by letter, spelling included. Correcting a word in the table of the
// client alone, or here alone, makes this fail.
TEST_F(OnlineTest, ErrorTable) {
    launch();
    const std::pair<const char*, const char*> table[] = {
        {"user_pass_incorrect", "TALVIRA Account#Username/Password wrong"},
        {"unique_username", "Username alredy regitred"},
        {"unique_email", "E-mail alredy registred"},
        {"no_connection", "No Connection Avaible - You are off-line"},
        {"connection_problem", "Connection or Server Problem, Try Later!"},
        {"invalid_name", "Invalid Username"},
        {"invalid_email", "Invalid E-mail"},
    };
    std::set<std::string> texts;
    for (auto [code, text] : table) {
        EXPECT_EQ(zulErrorEncode(code), text);
        texts.insert(text);
    }
    // Differs from "invalid_name" just in its capitals, and must give none of the seven texts
    // collected above.
    EXPECT_EQ(texts.count(zulErrorEncode("Invalid_Name")), 0u) << "exact comparison; outside the table a text of its own";
}

// ------------------------------------------------------- identity and files --

TEST_F(OnlineTest, GuestNamesAndDeviceIds) {
    launch();
    struct Case { Date date; const char* part; };
    // Two digits each for year, month and day, padded with zeros: 5 January 2014 gives 140105.
    const Case dates[] = {{{2014, 1, 5}, "140105"}, {{2014, 12, 31}, "141231"}, {{2026, 5, 23}, "260523"}};
    for (const Case& c : dates) EXPECT_EQ(zulDatePart(c.date), c.part);
    // Set after the launch, so the names and ids generated from here on carry 140105 rather than
    // the start-up date.
    platform.today = {2014, 1, 5};
    const std::regex guest("guest140105[a-f][0-9][g-l][0-9][m-r][0-9][stuvwz][0-9]");
    std::set<char> lastLetters;
    // With six possible letters, 300 draws leave practically no chance of missing one, and the
    // seeded stream makes the result the same on each run.
    for (int i = 0; i < 300; ++i) {
        std::string n = zulGenerateGuest();
        ASSERT_EQ(n.size(), 19u);
        ASSERT_TRUE(std::regex_match(n, guest)) << n;
        // Index 17 is the fourth random letter: 5 characters of "guest" and 6 of the date come
        // first, then the letters sit at 11, 13, 15 and 17 with a digit after each.
        lastLetters.insert(n[17]);
    }
    EXPECT_EQ(lastLetters, (std::set<char>{'s', 't', 'u', 'v', 'w', 'z'})) << "each letter of its set, never x or y";

    struct Platform { int code; const char* prefix; };
    // -1 has a prefix of its own, while a code outside the list, such as 42, gives none, and its
    // id starts directly with the date.
    const Platform platforms[] = {{0, "windows"}, {1, "macosx"}, {3, "ios"},       {4, "android"}, {6, "linux"},
                                  {7, "winphone"}, {8, "tizen"}, {9, "win8native"}, {-1, "unknow"}, {42, ""}};
    for (const Platform& p : platforms) {
        SCOPED_TRACE(p.code);
        platform.platform = p.code;
        const std::string id = zulGenerateDeviceId();
        EXPECT_TRUE(std::regex_match(id, std::regex(std::string(p.prefix) + "140105[a-f][0-9][g-l][0-9][m-r][0-9][stuvwz][0-9]"))) << id;
    }
    platform.platform = 4;
    zulCreateGuest();
    // The offsets follow the prefixes: "guest" has 5 letters and "android" 7, so the dates start
    // at 5 and 7 and the random parts at 11 and 13. Another platform code would shift the second
    // pair.
    EXPECT_EQ(g().username.substr(5, 6), g().deviceid.substr(7, 6)) << "one date part for both";
    EXPECT_NE(g().username.substr(11), g().deviceid.substr(13)) << "the random parts are drawn afresh";
    EXPECT_EQ(g().password, kGuestMarker);
    EXPECT_EQ(g().token, kGuestMarker);
}

// Checks the file from outside, by its permissions and raw bytes, and then by a relaunch that must
// find the saved account.
TEST_F(OnlineTest, TheAccountFileIsSealedOwnerOnlyAndReadBackOnTheNextLaunch) {
    launch();
    const std::string name = g().username, dev = g().deviceid;
    EXPECT_EQ(accountText("username"), name);
    EXPECT_EQ(accountText("password"), kGuestMarker);
    EXPECT_EQ(accountText("deviceid"), dev);
    EXPECT_EQ(accountText("token"), kGuestMarker);
    const auto path = std::filesystem::path(dataDir) / kAccountFile;
    // Masks out the owner's bits and expects nothing left: neither the group nor others may read,
    // write or execute.
    EXPECT_EQ(std::filesystem::status(path).permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(name), std::string::npos) << "never plain text";

    // The account exists in the globals alone until zulRegisterData() writes it. Without that call
    // the next launch would find the guest again.
    becomeAccount("alice", "secretpw");
    zulRegisterData();
    launch();
    Recorded r = platform.take();
    EXPECT_EQ(g().username, "alice");
    EXPECT_EQ(g().deviceid, dev);
    EXPECT_FALSE(wrote(r, kAccountFile));
    // The score request comes first. The login that follows it does carry the password, which is
    // why the check below looks at the log and not at the bodies.
    EXPECT_EQ(bodies(r).front(), "method=getscore&game_id=1&username=alice");
    for (const auto& line : r.log) EXPECT_EQ(line.find("secretpw"), std::string::npos) << line;
}

// Damaged or incomplete files, each on a directory of its own. Missing a name or a device id costs
// the identity, while a missing token does not. Each case must also leave exactly one log line
// about the file.
TEST_F(OnlineTest, AnAccountFileThatCannotBeReadOrLacksKeys) {
    struct Case {
        const char* name;
        std::function<void(KvDisk& disk, const std::string& dir)> place;
        bool newGuest;
        const char* password;  ///< kept password when no new guest
    };
    const Case cases[] = {
        {"garbage bytes", [](KvDisk&, const std::string& dir) { std::ofstream(dir + "/zul.dat") << "not a sealed file"; }, true, ""},
        {"an unreadable key", [](KvDisk& disk, const std::string& dir) {
             // The save comes first so that a sealed account file and its key exist, then the key
             // is replaced by a text too short to be one. Setting the directory again makes the
             // disk meet the changed key, as a new process would.
             disk.save(kAccountFile, {{"username", std::string("alice")}, {"deviceid", std::string("dev")}});
             std::filesystem::remove(dir + "/.gravanta.key");
             std::ofstream(dir + "/.gravanta.key") << "short";
             disk.setDir(dir);
         }, true, ""},
        {"no user name", [](KvDisk& disk, const std::string&) { disk.save(kAccountFile, {{"deviceid", std::string("d")}, {"password", std::string("x")}}); }, true, ""},
        {"no device id", [](KvDisk& disk, const std::string&) { disk.save(kAccountFile, {{"username", std::string("alice")}}); }, true, ""},
        {"no token: the rest is kept", [](KvDisk& disk, const std::string&) {
             disk.save(kAccountFile, {{"username", std::string("alice")}, {"deviceid", std::string("dev")}, {"password", std::string("pw")}});
         }, false, "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataDir.clear();
        // dataDir is read when the lambda runs, by which time launch() has filled it in; at the
        // call itself it is still empty.
        launch([&] { c.place(platform.disk, dataDir); });
        Recorded r = platform.take();
        const bool keyReadable = platform.disk.writable();
        if (c.newGuest) {
            EXPECT_EQ(g().username.rfind("guest", 0), 0u);
            EXPECT_EQ(g().token, kGuestMarker);
            // The expectation follows the disk: a readable key means the new guest is written, an
            // unreadable one means it is not, so the sealed account file is not replaced.
            EXPECT_EQ(wrote(r, kAccountFile), keyReadable) << "with an unreadable key nothing is written";
            if (!keyReadable) {
                EXPECT_TRUE(r.requests.size() == 1 && r.requests[0].second.find(g().username) != std::string::npos)
                    << "the launch plays on as a guest";
                EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDir) / kAccountFile))
                    << "the account file stays where it is, untouched, for a launch with the key back";
            }
        } else {
            EXPECT_EQ(g().username, "alice");
            EXPECT_EQ(g().password, c.password);
            EXPECT_EQ(g().deviceid, "dev");
            EXPECT_FALSE(wrote(r, kAccountFile));
        }
        // Picks the case by its name text, so renaming it in the table would silently skip this
        // check.
        if (std::string(c.name) == "garbage bytes") {
            // The suffix is the headless platform's default day, the same one that guest names
            // carry as 140523.
            std::ifstream aside(std::filesystem::path(dataDir) / "zul.dat.unreadable-2014-05-23");
            std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
            EXPECT_EQ(kept, "not a sealed file") << "moved aside, never overwritten";
        }
        // Counts lines that start with the file's name. The case that keeps its account needs one
        // as well, for the token it lacks.
        const int zulLines = static_cast<int>(std::count_if(r.log.begin(), r.log.end(), [](const std::string& l) {
            return l.rfind("zul.dat", 0) == 0;
        }));
        EXPECT_EQ(zulLines, 1) << "one line says what was done";
        std::filesystem::remove_all(dataDir);
    }
}

// Fills the globals and the high score table with an account's data, then checks all places a
// logout has to clear, the save file among them, and the two values it leaves alone.
TEST_F(OnlineTest, LogoutMakesANewGuestAndZeroesTheScoreEverywhere) {
    launch();
    frames(1);
    becomeAccount();
    const std::string oldDev = g().deviceid;
    g().login = 1.0;
    g().status = "register";
    g().bestscore = 500;
    g().position = std::string("2");
    world->highScores().add("highscore", 500);
    // Clears the recording, so the empty request list below speaks for the logout and not for
    // start-up.
    platform.take();
    zulLogout();
    Recorded r = platform.take();
    EXPECT_TRUE(zulIsGuest());
    EXPECT_EQ(g().username.rfind("guest", 0), 0u);
    EXPECT_NE(g().deviceid, oldDev);
    EXPECT_EQ(g().bestscore, 0);
    // Back to the number: the text "2" of the old account would otherwise read as a known rank.
    EXPECT_EQ(asNumber(g().position), kNoRank);
    EXPECT_EQ(world->highScores().size(), 0u);
    EXPECT_EQ(asNumber(g().login), 1) << "logout leaves login";
    EXPECT_EQ(g().status, "register") << "and status";
    EXPECT_TRUE(r.requests.empty());
    EXPECT_EQ(accountText("deviceid"), g().deviceid);
    auto save = platform.disk.load(kSaveFile);
    ASSERT_TRUE(save);
    EXPECT_EQ(asNumber(save->at("hiscore")), 0);
    EXPECT_EQ(asNumber(save->at("position")), kNoRank);
    // The save and the account file must carry the same new device id, since the load at room
    // start compares them. A save still holding the old id would not match.
    EXPECT_EQ(asText(save->at("deviceid")), g().deviceid);
    // The next room start finds matching ids and keeps the zero score.
    loadData();
    EXPECT_EQ(g().bestscore, 0);
}

// Accepts one to eight digits and nothing else, so 99999999 passes and 100000000, one digit
// longer, does not. Signs, blanks, fractions, exponents and hexadecimal are refused, whether sent
// as a text or as a JSON number.
TEST_F(OnlineTest, AScoreIsAWholeNumberOfAtMostEightDigitsAndAnythingElseIsNotUsed) {
    struct Case { const char* body; bool used; double best; };
    const Case cases[] = {
        {R"({"score":"250"})", true, 250},
        {R"({"score":"99999999"})", true, 99999999},
        {R"({"score":"0x1A"})", false, 100},
        {R"({"score":"50.7"})", false, 100},
        {R"({"score":50.7})", false, 100},
        {R"({"score":"1e308"})", false, 100},
        {R"({"score":1e308})", false, 100},
        {R"({"score":"100000000"})", false, 100},
        {R"({"score":"-5"})", false, 100},
        {R"({"score":"+5"})", false, 100},
        {R"({"score":" 5"})", false, 100},
        {R"({"score":""})", false, 100},
    };
    launch();
    frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The accepted scores raise the best, to 99999999 in the second case, so it must be put
        // back for the next body.
        g().bestscore = 100;
        zulSetReplyFrames(100);
        // Without this an earlier report of the same best could be the reason that nothing is
        // sent; cleared, the refusal of the score is the one thing left to explain it.
        runtime().reportedBest.clear();
        platform.take();
        reply(200, c.body);
        Recorded r = platform.take();
        EXPECT_EQ(g().bestscore, c.best);
        EXPECT_TRUE(r.requests.empty()) << "an unusable score is no reason to report the best";
        if (!c.used)
            EXPECT_NE(std::find(r.log.begin(), r.log.end(), "sync score: not a score, the reply is not used"), r.log.end());
    }
}

// Follows reports by request id. The sync wants to send when the service's score is below the
// best, and holds back while an equally high report is under way or has been answered. Only a
// report that got no answer may be repeated.
TEST_F(OnlineTest, TheScoreSyncSendsABestOnceAndNotWhileAReportAsHighIsOnItsWay) {
    launch();
    frames(1);
    g().bestscore = 100;
    g().score = 150;
    platform.take();
    saveScore();  // sendscore 150, getscore, getleaderboard in one frame
    // Counts score reports alone, because the sync also asks for the leaderboard.
    auto sent = [&](const Recorded& r) {
        return std::count_if(r.requests.begin(), r.requests.end(),
                             [](const auto& q) { return q.second.rfind("method=sendscore&", 0) == 0; });
    };
    ASSERT_EQ(sent(platform.take()), 1);
    ASSERT_EQ(runtime().reportsOut.size(), 1u);
    // The key is the request's id, needed to deliver an answer to this report and not to the
    // lookup sent with it.
    const long report = runtime().reportsOut.begin()->first;
    // The getscore is answered before the report is committed: the old best comes back.
    reply(200, R"({"score":"100","position":"2"})");
    EXPECT_EQ(sent(platform.take()), 0) << "the report of 150 is on its way";
    // The report's answer says lower (refused, say): the sync does not ask again this launch.
    world->deliverHttp(HttpReply{report, 403, "{}"});
    // A refusal with 403 still counts as an answer: the report is no longer under way, but its
    // best is remembered as sent.
    EXPECT_TRUE(runtime().reportsOut.empty());
    zulSetReplyFrames(100);
    reply(200, R"({"score":"100"})");
    reply(200, R"({"score":"100"})");
    EXPECT_EQ(sent(platform.take()), 0) << "a best already answered is not sent again";
    // A higher best is new: sent once.
    g().bestscore = 180;
    reply(200, R"({"score":"100"})");
    // 180 is above the 150 already answered, so it goes out; the same reply again then finds it
    // under way and sends nothing.
    EXPECT_EQ(sent(platform.take()), 1);
    reply(200, R"({"score":"100"})");
    EXPECT_EQ(sent(platform.take()), 0);
    // A report that failed on the way was never answered: the sync may send it again.
    const long lost = runtime().reportsOut.begin()->first;
    // Status -1 means that no answer came, which frees 180 for another try, unlike the 403 above.
    world->deliverHttp(HttpReply{lost, -1, ""});
    zulSetReplyFrames(100);
    reply(200, R"({"score":"100"})");
    EXPECT_EQ(sent(platform.take()), 1);
}

// A registration is tracked apart from the reply window, with a limit of 30 seconds of its own.
// The test covers an answer after the window closed, no answer at all, and a request that fails.
TEST_F(OnlineTest, ARegistrationWaitsForItsReplyWheneverItComesAndSaysWhenNoneCame) {
    launch();
    frames(1);
    const std::string guest = g().username;
    // Looks for the waiting text among what was drawn, so a frame has to run after a change before
    // the answer is up to date.
    auto waitingShown = [&] {
        for (const DrawCall& d : platform.drawn())
            if (d.op == "text" && d.text == kWaitingText) return true;
        return false;
    };
    g().registerusername = "carla";
    g().registeremail = "c@x.org";
    // Does by hand what the dialogs do: names in the globals, then the 5-second window, then the
    // request.
    zulSetReplyFrames(g().timeout);
    zulRegister_get();
    frames(1);
    EXPECT_TRUE(waitingShown());
    // Six seconds on, far past the 5-second window, the reply comes: it is the registration's.
    frames(6 * 60);
    // 6 seconds are 360 steps against a window of 300, so an ordinary reply would be dropped from
    // here on.
    ASSERT_EQ(runtime().timeout, 1);
    EXPECT_TRUE(waitingShown());
    platform.take();
    // Taken although the window is closed, because the registration is still waiting; the password
    // would otherwise be lost to the player.
    reply(200, R"({"register":"true","password":"Gen3rated","token":"T9","login":"true"})");
    Recorded r = platform.take();
    EXPECT_EQ(g().username, "carla");
    EXPECT_EQ(g().token, "T9");
    EXPECT_EQ(g().status, "register");
    ASSERT_EQ(r.messages.size(), 1u) << "the password is shown";
    EXPECT_NE(r.messages[0].find("Gen3rated"), std::string::npos);
    EXPECT_EQ(accountText("username"), "carla");
    frames(1);
    EXPECT_FALSE(waitingShown());

    // One that gets no answer in its own 30 seconds says so on the screen, and a late
    // registration reply then changes nothing.
    zulLogout();
    // The logout made a new guest, and the e-mail of the first registration is still in the
    // globals, so the name is all that is needed.
    g().registerusername = "dora";
    zulRegister_get();
    // 31 seconds are 1860 steps, just past the registration's limit of 1800.
    frames(31 * 60);
    EXPECT_FALSE(waitingShown());
    EXPECT_EQ(runtime().notice, kNoAnswerText);
    bool noticeShown = false;
    for (const DrawCall& d : platform.drawn()) noticeShown = noticeShown || (d.op == "text" && d.text == kNoAnswerText);
    EXPECT_TRUE(noticeShown);
    // Nothing is waiting any more, so the name "dora" must not be adopted, even though the reply
    // itself is complete.
    reply(200, R"({"register":"true","password":"x","token":"T10","login":"true"})");
    EXPECT_NE(g().username, "dora");
    EXPECT_NE(guest, g().username);
    frames(5 * 60);
    EXPECT_TRUE(runtime().notice.empty()) << "the notice goes after a few seconds";

    // A failed request says so at once.
    zulRegister_get();
    // Read before the delivery, which sets it back to 0.
    const long id = runtime().registration.id;
    world->deliverHttp(HttpReply{id, -1, ""});
    EXPECT_EQ(runtime().registration.id, 0);
    EXPECT_EQ(runtime().notice, kNoAnswerText);
}

// The message belongs to the launch that found the bad file. That launch also writes a new guest,
// so the second one, on the same directory, has a readable file and stays silent.
TEST_F(OnlineTest, AnUnusableAccountFileIsSaidOnceInAMessageBox) {
    launch([&] { std::ofstream(dataDir + "/zul.dat") << "not a sealed file"; });
    Recorded r = platform.take();
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("could not be read"), std::string::npos) << r.messages[0];
    launch();
    EXPECT_TRUE(platform.take().messages.empty()) << "the next launch reads the new guest's file";
}

TEST_F(OnlineTest, AnInvalidNameIsAnsweredWithTheRules) {
    launch();
    frames(1);
    zulSetReplyFrames(100);
    platform.take();
    // Status 422 is not a success, yet the body is read for its error code; a request that failed
    // outright, with status -1, is not.
    reply(422, R"({"error":"invalid_name","register":"false"})");
    EXPECT_EQ(platform.take().messages,
              std::vector<std::string>{"Invalid Username#3-24 characters: letters, digits, _ . -#starting with a letter or digit"});
}

// ------------------------------------------------------------------ dialogs --

TEST_F(OnlineTest, LoginDialogSendsTheTypedLoginAndGoesOnAnyAnswer) {
    launch();
    frames(1);
    g().username = kGuest;
    platform.take();
    auto& d = world->create<obj_zul_login>(0, 0);
    Recorded r = platform.take();
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].type, "login");
    // The entity keeps the id of the dialog it opened, and answers are matched against it.
    EXPECT_EQ(d.login, r.dialogs[0].id);
    EXPECT_EQ(g().status, "login");
    // Start-up left a window running, so the timer is zeroed to show that the 300 below comes from
    // the dialog.
    runtime().timer = 0;
    DialogAnswer a;
    a.id = d.login;
    a.ok = true;
    a.username = "bob";
    a.password = "typed pw";
    // The answer ends the entity, so d must not be used after this line.
    world->deliverDialog(a);
    r = platform.take();
    EXPECT_EQ(bodies(r), std::vector<std::string>{"method=login&username=bob&password=typed+pw&guest=" + kGuest});
    EXPECT_EQ(runtime().timer, 300) << "the global timeout, 5 s";
    EXPECT_EQ(world->count<obj_zul_login>(), 0);

    // Cancel sends nothing (an empty login would only come back "wrong") and ends the entity.
    auto& cancelled = world->create<obj_zul_login>(0, 0);
    // The id is copied into the answer before delivery, while the entity still exists.
    world->deliverDialog(DialogAnswer{cancelled.login, false, "", "bob", "typed pw"});
    EXPECT_TRUE(platform.take().requests.empty());
    EXPECT_EQ(world->count<obj_zul_login>(), 0);

    // Another dialog's answer removes it; its own answer later finds no one.
    auto& d2 = world->create<obj_zul_login>(0, 0);
    // Copied out because the foreign answer below removes the entity, and the reference would then
    // point at nothing.
    const int own = d2.login;
    world->deliverDialog(DialogAnswer{own + 100, true, "", "", ""});
    EXPECT_EQ(world->count<obj_zul_login>(), 0);
    world->deliverDialog(DialogAnswer{own, true, "", "bob", "pw"});
    EXPECT_TRUE(platform.take().requests.empty());
}

// The name comes from the current identity and is shown in the prompt. The first dialog is
// cancelled and ends its entity, so the second half creates a new one.
TEST_F(OnlineTest, ReLoginAsksOnlyThePassword) {
    launch();
    becomeAccount("alice");
    platform.take();
    auto& d = world->create<obj_zul_relogin>(0, 0);
    Recorded r = platform.take();
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0].type, "text");
    EXPECT_EQ(r.dialogs[0].text, "Password for alice");
    EXPECT_EQ(r.dialogs[0].def, "");
    world->deliverDialog(DialogAnswer{d.relogin, false, "", "", ""});
    EXPECT_TRUE(platform.take().requests.empty()) << "a cancelled dialog sends nothing";
    EXPECT_EQ(world->count<obj_zul_relogin>(), 0);
    auto& again = world->create<obj_zul_relogin>(0, 0);
    world->deliverDialog(DialogAnswer{again.relogin, true, "s3cret", "", ""});
    // The guest member carries the current user name as it stands, so here it repeats the
    // account's own name.
    EXPECT_EQ(bodies(platform.take()), std::vector<std::string>{"method=login&username=alice&password=s3cret&guest=alice"});
}

TEST_F(OnlineTest, LoginDialogsOfflineShowTheNoConnectionMessageOnly) {
    launch();
    // Switched off after a normal start, so it is the dialogs' own check at creation that is
    // tested, not an offline launch.
    platform.network = false;
    platform.take();
    world->create<obj_zul_login>(0, 0);
    world->create<obj_zul_relogin>(0, 0);
    Recorded r = platform.take();
    EXPECT_EQ(r.messages, (std::vector<std::string>(2, "No Connection Avaible - You are off-line")));
    EXPECT_EQ(r.dialogs.size(), 2u) << "the two message boxes, nothing else";
    // The status must stay empty: with "login" set, a later reply would be handled as the answer
    // to a dialog login.
    EXPECT_EQ(g().status, "");
    EXPECT_EQ(world->count<obj_zul_login>() + world->count<obj_zul_relogin>(), 0);
}

// Round 0 registers online from empty fields. Round 1 finds the texts of round 0 offered again and
// goes offline before the last answer. One entity carries both dialogs, the name first and the
// e-mail after it.
TEST_F(OnlineTest, RegistrationAsksNameThenEmailAndOffersThemAgain) {
    launch();
    frames(1);
    g().username = kGuest;
    platform.take();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto& d = world->create<obj_zul_register>(0, 0);
        Recorded r = platform.take();
        ASSERT_EQ(r.dialogs.size(), 1u);
        EXPECT_EQ(r.dialogs[0].text, "Select your Username");
        EXPECT_EQ(r.dialogs[0].def, round ? "carla" : "");
        // The e-mail dialog is opened by the answer to the first one, so its id is still 0 here.
        EXPECT_EQ(d.registere, 0);
        // Unlike the login dialog, which goes on any answer, this entity must survive a foreign
        // one and keep waiting for its own.
        world->deliverDialog(DialogAnswer{d.registeru + 50, true, "other", "", ""});
        EXPECT_EQ(world->count<obj_zul_register>(), 1) << "another dialog's answer is ignored";
        world->deliverDialog(DialogAnswer{d.registeru, true, "carla", "", ""});
        r = platform.take();
        ASSERT_EQ(r.dialogs.size(), 1u);
        EXPECT_EQ(r.dialogs[0].text, "!!Enter your E-mail to recover your Account!!");
        EXPECT_EQ(r.dialogs[0].def, round ? "c@x.org" : "");
        EXPECT_EQ(g().registerusername, "carla");
        // Cut between the two dialogs, so the entity is created online and meets the missing
        // network when it sends.
        if (round == 1) platform.network = false;
        runtime().timer = 0;
        world->deliverDialog(DialogAnswer{d.registere, true, "c@x.org", "", ""});
        r = platform.take();
        EXPECT_EQ(g().registeremail, "c@x.org");
        // Expected in both rounds: the 5-second window is set even when the network is down and no
        // request goes out.
        EXPECT_EQ(runtime().timer, 300);
        if (round == 0)
            EXPECT_EQ(bodies(r), std::vector<std::string>{"method=register&username=carla&email=c%40x.org&guest=" + kGuest +
                                                          "&guestkey=" + g().guestkey});
        else
            EXPECT_TRUE(r.requests.empty() && r.messages.empty()) << "offline: nothing sent, nothing shown";
        EXPECT_EQ(world->count<obj_zul_register>(), 0);
    }
    EXPECT_EQ(g().status, "") << "registration dialogs leave status alone";
}

}  // namespace
}  // namespace gv::test
