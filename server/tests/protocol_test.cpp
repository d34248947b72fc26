// The protocol over real HTTP on loopback: every method, member and error code.
// Handles login, register, getscore, sendscore, getleaderboard, /healthz and the request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

using Protocol = ServiceTest;

// The list mixes successes, refusals and an unknown method, because a number or a boolean could
// slip into one kind of reply alone. Zeros and flags must come as "0" and "false".
TEST_F(Protocol, EveryReplyIsAnObjectOfStrings) {
    TestAccount acc = makeAccount("stringy");
    // Elements of a braced list are evaluated left to right, so the requests go out in the order
    // written. The second registration of "stringy" therefore meets an existing account and gives
    // a refusal.
    const HttpAnswer answers[] = {
        leaderboard(), getScore("nobody"), getScore("stringy"), sendGuest(guestName(1), 5),
        sendScore("stringy", acc.token, "7"), login("stringy", acc.password), login("stringy", "wrong"),
        registerAs("stringy", "x@example.com", ""), call({{"method", "bogus"}}),
    };
    for (const HttpAnswer& a : answers) {
        SCOPED_TRACE(a.raw);
        EXPECT_TRUE(a.allMembersAreStrings());
    }
}

// A reply holding "score" and nothing else is how the service says it does not know a name. Other
// tests here rely on this: getScore(name).json.size() == 1u is their proof that nothing was stored
// under the name.
TEST_F(Protocol, GetScoreOfUnknownPlayerIsZeroWithoutPosition) {
    HttpAnswer a = getScore(guestName(1));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.member("score"), "0");
    EXPECT_EQ(a.member("position"), "<absent>");
    EXPECT_EQ(a.json.size(), 1u);
}

// A position is one plus the number of players with a strictly higher best. With bests of 300, 100
// and 100 on the board, both hundreds stand at 2, and a 99 has three players above it, so it
// stands at 4.
TEST_F(Protocol, GuestBestOnlyGrowsAndRanksShareTies) {
    // "sent" is what the guest reports; "score" and "position" describe its best after that
    // report. Sending 0 as the fourth step still answers 100, now at position 2 because guest 2
    // has 300.
    struct Step { const char* name; int guest; long long sent; const char* score; const char* position; };
    const Step steps[] = {
        {"first score", 1, 100, "100", "1"},
        {"lower score keeps best", 1, 40, "100", "1"},
        {"second player above", 2, 300, "300", "1"},
        {"first player now second", 1, 0, "100", "2"},
        {"tie shares the rank", 3, 100, "100", "2"},
        {"below the tie counts both", 4, 99, "99", "4"},
        {"improving past all", 4, 301, "301", "1"},
    };
    // The steps build on one board, so reordering or removing one changes the positions expected
    // later. Each result is read twice, from the sendscore reply and from a fresh getscore, to
    // show that the reply matches what was stored.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        HttpAnswer sent = sendGuest(guestName(s.guest), s.sent);
        EXPECT_EQ(sent.status, 200) << sent.raw;
        EXPECT_EQ(sent.member("score"), s.score);
        EXPECT_EQ(sent.member("position"), s.position);
        HttpAnswer got = getScore(guestName(s.guest));
        EXPECT_EQ(got.member("score"), s.score);
        EXPECT_EQ(got.member("position"), s.position);
    }
}

// Ties are settled by the time a score was first reached. Guests 7, 3 and 9 move up from 70, 30
// and 90 to 500, which leaves nine others; the best seven of those fill the ten rows, so guests 2
// (20) and 1 (10) drop off.
TEST_F(Protocol, LeaderboardIsTopTenByScoreThenByWhoReachedItFirst) {
    // An empty board has a size and no rows. Comparing the raw text also fixes the spelling of the
    // reply, with the size as a string.
    EXPECT_EQ(leaderboard().raw, R"({"size":"0"})");
    // Twelve players: scores 10..120; then three ties at 500 reached in the order 7, 3, 9;
    // player 3 re-sending 500 does not lose its place.
    for (int i = 1; i <= 12; ++i) ASSERT_EQ(sendGuest(guestName(i), i * 10).status, 200);
    sendGuest(guestName(7), 500);
    sendGuest(guestName(3), 500);
    sendGuest(guestName(9), 500);
    // This repeat comes after guest 9 reached 500. If an equal score renewed the time, guest 3
    // would fall behind guest 9 in the expected rows.
    sendGuest(guestName(3), 500);
    HttpAnswer a = leaderboard();
    EXPECT_EQ(a.member("size"), "10");
    // Rows are numbered from 0, so a tenth row is number 9 and number 10 would be an eleventh.
    EXPECT_EQ(a.member("nickname10"), "<absent>");
    std::vector<std::pair<std::string, std::string>> expected = {
        {guestName(7), "500"}, {guestName(3), "500"}, {guestName(9), "500"}, {guestName(12), "120"},
        {guestName(11), "110"}, {guestName(10), "100"}, {guestName(8), "80"}, {guestName(6), "60"},
        {guestName(5), "50"}, {guestName(4), "40"},
    };
    EXPECT_EQ(rows(), expected);
}

// The generated password is returned in the registration reply, and the same reply carries a
// token, so the player is logged in without a second request.
TEST_F(Protocol, RegisterGivesPasswordTokenAndLogin) {
    HttpAnswer a = registerAs("Alice_1", "alice@example.com", guestName(1));
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_EQ(a.member("register"), "true");
    EXPECT_EQ(a.member("login"), "true");
    // regex_match must cover the whole string, so this fixes the length at 16 as well as the
    // alphabet, which has no digits 0 and 1. The token below is likewise exactly 64 lowercase hex
    // digits.
    EXPECT_TRUE(std::regex_match(a.member("password"), std::regex("[A-Za-z2-9]{16}"))) << a.member("password");
    EXPECT_TRUE(std::regex_match(a.member("token"), std::regex("[0-9a-f]{64}"))) << a.member("token");
    // The four members are register, login, password and token; a further one, such as an echoed
    // email, would fail here.
    EXPECT_EQ(a.json.size(), 4u);
    // A new account stands at score 0 and is known (it has a position).
    HttpAnswer s = getScore("Alice_1");
    EXPECT_EQ(s.member("score"), "0");
    // The account is alone in the store, so even a score of 0 stands first.
    EXPECT_EQ(s.member("position"), "1");
    // Two registrations never give the same password or token.
    HttpAnswer b = registerAs("Bob", "bob@example.com", "");
    EXPECT_NE(a.member("password"), b.member("password"));
    EXPECT_NE(a.member("token"), b.member("token"));
}

// Malformed input gives 422 and a clash with a stored account gives 409. Each row has a single
// fault, with its other fields acceptable, so the expected error does not depend on which check
// runs first.
TEST_F(Protocol, RegisterRefusals) {
    makeAccount("Taken");
    // These are the names that the last rows imitate: "BiII" and "B1ll" read as Bill, "rnary" as
    // Mary, "VVendy" as Wendy and "0LGA" as Olga. Without them those rows would register
    // successfully.
    for (const char* held : {"Bill", "Mary", "Wendy", "Olga"}) makeAccount(held);
    // The guest field is the name the device played under. It matters for names of guest form:
    // guestName(5) is refused when asked for by guestName(6), and accepted after the loop when
    // guest 5 asks for it itself.
    struct Case { const char* name; std::string user; std::string email; std::string guest; int status; const char* error; };
    const Case cases[] = {
        {"empty name", "", "e1@example.com", "", 422, "invalid_name"},
        {"too short", "ab", "e1@example.com", "", 422, "invalid_name"},
        {"too long", std::string(25, 'a'), "e1@example.com", "", 422, "invalid_name"},
        {"space", "two words", "e1@example.com", "", 422, "invalid_name"},
        {"leading dot", ".dot", "e1@example.com", "", 422, "invalid_name"},
        {"markup", "<b>x</b>", "e1@example.com", "", 422, "invalid_name"},
        {"someone else's guest name", guestName(5), "e1@example.com", guestName(6), 422, "invalid_name"},
        {"guest name in capitals", "GUEST261223A0G0M0S5", "e1@example.com", guestName(6), 422, "invalid_name"},
        {"empty email", "fresh", "", "", 422, "invalid_email"},
        {"no at", "fresh", "example.com", "", 422, "invalid_email"},
        {"no domain dot", "fresh", "a@localhost", "", 422, "invalid_email"},
        {"two ats", "fresh", "a@b@example.com", "", 422, "invalid_email"},
        {"space in email", "fresh", "a b@example.com", "", 422, "invalid_email"},
        {"name taken", "Taken", "e2@example.com", "", 409, "unique_username"},
        {"name taken other case", "tAKEN", "e2@example.com", "", 409, "unique_username"},
        {"email taken other case", "fresh", "TAKEN@Example.COM", "", 409, "unique_email"},
        // Names that would read as a stored one on the board.
        {"capital I for l", "BiII", "e3@example.com", "", 409, "unique_username"},
        {"digit 1 for l", "B1ll", "e3@example.com", "", 409, "unique_username"},
        {"rn for m", "rnary", "e3@example.com", "", 409, "unique_username"},
        {"vv for w", "VVendy", "e3@example.com", "", 409, "unique_username"},
        {"zero for O", "0LGA", "e3@example.com", "", 409, "unique_username"},
    };
    // All rows run against one server, so "fresh" and the e1 to e3 addresses can be used again
    // only because a refusal reserves neither the name nor the email.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = registerAs(c.user, c.email, c.guest);
        EXPECT_EQ(a.status, c.status) << a.raw;
        EXPECT_EQ(a.member("error"), c.error);
        EXPECT_EQ(a.member("register"), "false");
        EXPECT_EQ(a.member("token"), "<absent>");
        EXPECT_EQ(a.member("password"), "<absent>");
    }
    // None of the refused names became an account.
    EXPECT_EQ(getScore("fresh").json.size(), 1u);
    // A guest may keep its own name as its account name.
    EXPECT_EQ(registerAs(guestName(5), "g5@example.com", guestName(5)).member("register"), "true");
}

// Two rules meet here: an account name may not look like a stored name, while a guest's report is
// accepted whatever its name looks like. The exception is a guest registering a look-alike of its
// own name, as its old entry goes away in the same step.
TEST_F(Protocol, GuestNamesHoldTheirLookAndNoGuestIsRefusedForOne) {
    const std::string guest = "guest261223a0g0m0s1";
    const std::string alike = "guest261223a0g0m0sl";  // an account name: l is no digit
    ASSERT_EQ(sendGuest(guest, 40).status, 200);
    // Another player may not take a name that reads as the guest's on the board.
    EXPECT_EQ(registerAs(alike, "thief@example.com", "").member("error"), "unique_username");
    // The guest itself may: its own name leaves the board as its best moves to the account.
    TestAccount acc = makeAccount(alike, guest);
    EXPECT_EQ(getScore(alike).member("score"), "40");
    // A single row shows that the best was moved and not copied; a copy would leave the guest name
    // beside the account, also with 40.
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{alike, "40"}}));
    // The game draws guest names itself and cannot pick another: a new guest whose name reads
    // as a stored one still reports, and two guests apart only in i and l both stand.
    EXPECT_EQ(sendGuest(guest, 30).status, 200);
    EXPECT_EQ(sendGuest("guest261223a0i0m0s1", 20).status, 200);
    EXPECT_EQ(sendGuest("guest261223a0l0m0s1", 10).status, 200);
    // The four are the account with 40 and the guests with 30, 20 and 10. Merging guests by their
    // look would give fewer rows.
    EXPECT_EQ(rows().size(), 4u);
    // The first of the two holds their look: no account may read as either.
    EXPECT_EQ(registerAs("guest261223a0I0m0sl", "e4@example.com", "").member("error"), "unique_username");
}

// Each login issues a token of its own, different from the one given at registration. Names are
// compared without regard to case, passwords with it.
TEST_F(Protocol, LoginWithTheGeneratedPassword) {
    TestAccount acc = makeAccount("carol");
    // The request is built by hand to include the guest member, which a login accepts along with
    // the name and password.
    HttpAnswer ok = call({{"method", "login"}, {"username", "carol"}, {"password", acc.password}, {"guest", guestName(1)}});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.member("login"), "true");
    EXPECT_TRUE(std::regex_match(ok.member("token"), std::regex("[0-9a-f]{64}")));
    EXPECT_NE(ok.member("token"), acc.token);
    EXPECT_EQ(login("CAROL", acc.password).member("login"), "true") << "names are case-insensitive";

    struct Case { const char* name; std::string user; std::string password; };
    // An unknown name, an empty one and a wrong password must all get the same status and error,
    // so a login reply does not tell which part was wrong. The second row swaps the case of each
    // letter: "aB3" would become "Ab3".
    const Case refused[] = {
        {"wrong password", "carol", acc.password + "x"},
        {"password in other case", "carol", [&] { std::string p = acc.password; for (char& c : p) c = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c)); return p; }()},
        {"empty password", "carol", ""},
        {"unknown user", "nobody", acc.password},
        {"empty user", "", ""},
        {"guest marker for a guest", guestName(1), "nomad"},
        {"token as password", "carol", acc.token},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = login(c.user, c.password);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.member("login"), "false");
        EXPECT_EQ(a.member("error"), "user_pass_incorrect");
        EXPECT_EQ(a.member("token"), "<absent>");
    }
}

// A report needs a token issued to the account it names. A later login does not end earlier
// tokens, so both of dave's work, and a report sent as "DAVE" lands on the stored name "dave".
TEST_F(Protocol, SendScoreNeedsALiveTokenOfThatAccount) {
    TestAccount dave = makeAccount("dave");
    TestAccount erin = makeAccount("erin");
    std::string second = login("dave", dave.password).member("token");
    // A null score marks a row that must be refused. The made-up token has the right length and
    // alphabet, so it can fail only because it was never issued; the capitalised one shows that
    // tokens are compared exactly. The word "nomad" stands in for a token only with a name of
    // guest form.
    struct Case { const char* name; std::string user; std::string token; int status; const char* score; };
    const Case cases[] = {
        {"registration token", "dave", dave.token, 200, "10"},
        {"token of a later login, both live", "dave", second, 200, "10"},
        {"name in other case", "DAVE", second, 200, "10"},
        {"another account's token", "dave", erin.token, 403, nullptr},
        {"made-up token", "dave", std::string(64, 'a'), 403, nullptr},
        {"token in capitals", "dave", [&] { std::string t = dave.token; for (char& c : t) c = static_cast<char>(std::toupper(c)); return t; }(), 403, nullptr},
        {"empty token", "dave", "", 403, nullptr},
        {"guest marker on an account", "dave", "nomad", 403, nullptr},
        {"guest marker on a name not of guest form", "frank", "nomad", 403, nullptr},
        {"guest marker in capitals", guestName(1), "NOMAD", 403, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = sendScore(c.user, c.token, "10");
        EXPECT_EQ(a.status, c.status) << a.raw;
        if (c.score) {
            EXPECT_EQ(a.member("score"), c.score);
            EXPECT_EQ(a.member("position"), "1");
        } else {
            EXPECT_EQ(a.member("error"), "user_pass_incorrect");
        }
    }
    // Refused reports stored nothing for erin or frank.
    EXPECT_EQ(getScore("erin").member("score"), "0");
    EXPECT_EQ(getScore("frank").json.size(), 1u);
    // Erin has an account at 0 yet no row: the board leaves out accounts that have not scored,
    // although getscore does give such an account a position.
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"dave", "10"}}));
}

// Once a guest name belongs to an account, the marker alone no longer reports for it. Otherwise
// anyone who read the name on the board could post scores to the account.
TEST_F(Protocol, GuestMarkerOnAGuestNameHeldByAnAccountIsRefused) {
    ASSERT_EQ(sendGuest(guestName(8), 70).status, 200);
    TestAccount kept = makeAccount(guestName(8), guestName(8));
    HttpAnswer a = sendGuest(guestName(8), 90);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.member("error"), "user_pass_incorrect");
    // The best is still the 70 carried over at registration, so the refused 90 was not stored
    // before the refusal.
    EXPECT_EQ(getScore(guestName(8)).member("score"), "70");
    // The account itself may report with its token.
    EXPECT_EQ(sendScore(guestName(8), kept.token, "90").member("score"), "90");
}

// The best moves together with the time it was reached. Heidi registers after guest 2 got to 500
// but takes over guest 1's earlier time, so she stays ahead; a time taken at registration would
// put her second.
TEST_F(Protocol, RegistrationTakesOverTheGuestsBest) {
    // Guest 1 reaches 500 before guest 2 does; guest 3 is below.
    sendGuest(guestName(1), 500);
    sendGuest(guestName(2), 500);
    sendGuest(guestName(3), 20);
    HttpAnswer reg = registerAs("Heidi", "heidi@example.com", guestName(1));
    ASSERT_EQ(reg.member("register"), "true");
    HttpAnswer mine = getScore("Heidi");
    EXPECT_EQ(mine.member("score"), "500");
    EXPECT_EQ(mine.member("position"), "1");
    EXPECT_EQ(getScore(guestName(1)).json.size(), 1u) << "the guest left the board";
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{
                          {"Heidi", "500"}, {guestName(2), "500"}, {guestName(3), "20"}}))
        << "the account keeps the guest's place among equal scores";
    // The old guest name is free again: a device still using it starts over as a guest.
    EXPECT_EQ(sendGuest(guestName(1), 5).member("score"), "5");

    // A "guest" that is an account name gives nothing away.
    TestAccount ivan = makeAccount("ivan");
    sendScore("ivan", ivan.token, "800");
    // Naming an account as the guest does not fail the registration; the name is simply not
    // treated as a guest's. Mallory starts at 0 and ivan keeps 800.
    HttpAnswer thief = registerAs("mallory", "m@example.com", "ivan");
    EXPECT_EQ(thief.member("register"), "true");
    EXPECT_EQ(getScore("ivan").member("score"), "800");
    EXPECT_EQ(getScore("mallory").member("score"), "0");
}

// A missing member and an empty one are different things. Registration without "guest" is a 400,
// while the other tests register with an empty guest and succeed; likewise an empty login name
// gets 403, not 400. An empty game_id, however, is refused as unusable.
TEST_F(Protocol, UnusableRequestsAre400AndStoreNothing) {
    std::string g = guestName(1);
    // The bodies are written as raw text so that they can leave members out or repeat them. Most
    // rows differ from a usable request in one point, such as game_id=2, a method in capitals or a
    // missing os.
    const std::string bodies[] = {
        "",
        "username=" + g,
        "method=",
        "method=dance",
        "method=GETSCORE&game_id=1&username=" + g,
        "method=getscore&username=" + g,
        "method=getscore&game_id=1",
        "method=getscore&game_id=2&username=" + g,
        "method=getleaderboard",
        "method=getleaderboard&game_id=",
        "method=sendscore&game_id=1&username=" + g + "&token=nomad&score=5",
        "method=sendscore&game_id=1&username=" + g + "&token=nomad&os=6",
        "method=sendscore&game_id=1&username=" + g + "&score=5&os=6",
        "method=sendscore&game_id=1&token=nomad&score=5&os=6",
        "method=sendscore&username=" + g + "&token=nomad&score=5&os=6",
        "method=sendscore&game_id=1&username=" + g + "&token=nomad&score=5&os=linux",
        "method=login&username=x",
        "method=login&password=x",
        "method=register&username=fresh&email=f@example.com",
        "method=register&username=fresh&guest=",
        "method=register&email=f@example.com&guest=",
        // a key given twice, whether the values differ or not: the whole request is refused
        "method=getleaderboard&method=getleaderboard&game_id=1",
        "method=sendscore&game_id=1&username=" + g + "&token=nomad&score=5&score=999&os=6",
        "method=sendscore&game_id=1&username=" + g + "&username=" + guestName(2) + "&token=nomad&score=5&os=6",
        "method=sendscore&game_id=1&username=" + g + "&token=nomad&score=5&os=6&token=nomad",
        "method=register&username=rex&email=rex%40example.com&guest=&email=other%40example.com",
        "method=login&username=rex&password=a&password=b",
        "method=getscore&game_id=1&game_id=1&username=" + g,
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        HttpAnswer a = server_->post(body);
        EXPECT_EQ(a.status, 400);
        // The body is the same for each row, so the client learns that the request was unusable
        // but not which member caused it.
        EXPECT_EQ(a.raw, R"({"error":"connection_problem"})");
    }
    // A repeated score of 5 and 999 must store neither value. An empty board covers the sendscore
    // rows, and the two lookups below cover the names in the registration rows.
    EXPECT_EQ(leaderboard().member("size"), "0");
    EXPECT_EQ(getScore("fresh").json.size(), 1u);
    EXPECT_EQ(getScore("rex").json.size(), 1u);
}

// Only plain decimal digits pass, and both ends of the range are included. Signs are refused even
// where the value would fit, as in "-0" and "+5". The 23-digit row is too long for a 64-bit
// integer and must be refused, not wrapped or clamped.
TEST_F(Protocol, ScoreMustBeAWholeNumberFromZeroToATrillion) {
    struct Case { const char* score; int status; };
    const Case cases[] = {
        {"0", 200}, {"1000000000000", 200}, {"1000000000001", 400}, {"-1", 400}, {"-0", 400},
        {"+5", 400}, {"5.0", 400}, {"1e3", 400}, {"0x10", 400}, {" 5", 400}, {"5 ", 400},
        {"", 400}, {"five", 400}, {"99999999999999999999999", 400}, {"12abc", 400},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // Each row gets a new guest, from number 100 up, so a score accepted in one row cannot
        // hide or fake the "nothing stored" check of another.
        std::string g = guestName(100 + i++);
        HttpAnswer a = sendScore(g, "nomad", c.score);
        EXPECT_EQ(a.status, c.status) << a.raw;
        if (c.status == 200) {
            EXPECT_EQ(a.member("score"), c.score);
        } else {
            EXPECT_EQ(a.member("error"), "connection_problem");
            EXPECT_EQ(getScore(g).json.size(), 1u) << "nothing stored";
        }
    }
}

TEST_F(Protocol, HealthAndOtherPaths) {
    EXPECT_EQ(server_->get("/healthz").status, 200);
    HttpAnswer get = server_->get("/zul.php");
    // Any error status will do for a GET here, as long as the body still carries the protocol's
    // error member; an unknown path must give exactly 404.
    EXPECT_GE(get.status, 400);
    EXPECT_EQ(get.member("error"), "connection_problem");
    EXPECT_EQ(server_->get("/nothing").status, 404);
}

// The seven requests must leave exactly seven matching lines. The last one has a method the
// service does not know, and it is logged as "unknown" and not by the text the client sent.
TEST_F(Protocol, LogHasOneLinePerRequestAndNoSecret) {
    HttpAnswer reg = registerAs("judy", "judy.secret@example.com", guestName(1));
    std::string password = reg.member("password");
    std::string token = reg.member("token");
    std::string second = login("judy", password).member("token");
    sendScore("judy", token, "12");
    login("judy", "typed-wrong-password");
    getScore("judy");
    leaderboard();
    server_->post("method=nope");
    // A line is written once its reply is out, so lines may trail their replies a little and
    // two requests on different workers may log in either order: wait for all, compare as a set.
    // The client is named by its keyed tag, never by its address.
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )" + logTagOf("127.0.0.1") +
                          R"( (\w+) (\d{3}) \d+\.\d\dms)");
    std::vector<std::string> expected = {"register 200", "login 200", "sendscore 200", "login 403",
                                         "getscore 200", "getleaderboard 200", "unknown 400"};
    std::string log;
    std::vector<std::string> seen;
    // Up to 300 tries with 10 ms between them wait about three seconds. The whole log is read
    // again each time, so the list is cleared first, or earlier lines would be counted twice.
    for (int i = 0; i < 300; ++i) {
        log = server_->log();
        seen.clear();
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
            seen.push_back((*it)[1].str() + " " + (*it)[2].str());
        }
        if (seen.size() >= expected.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This runs after the wait, so the log searched is the one that holds the awaited lines. The
    // last entry looks for the plain address directly after a timestamp, where a request line
    // names its client; the address elsewhere in the log does not count.
    for (const std::string& secret : {password, token, second, std::string("judy.secret"), std::string("typed-wrong-password"),
                                      std::string("Z 127.0.0.1 ")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // Sorting removes the order but keeps duplicates, so a request logged twice still fails the
    // comparison.
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << log;
}

// Three attempts are allowed at once and one more returns each minute. Trusting the loopback
// address as a proxy lets a test appear as another client through a forwarded header.
class RateLimited : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        return {"--auth-burst", "3", "--auth-per-minute", "1", "--trust-proxy", "127.0.0.1"};
    }
};

// Login and register draw on one shared allowance, and failures count as well as successes: the
// 403, 200 and 403 use up all three. The next calls get 429 provided they come before the first
// attempt is returned, about a minute later.
TEST_F(RateLimited, LoginAndRegisterPerAddress) {
    EXPECT_EQ(login("nobody", "x").status, 403);
    EXPECT_EQ(registerAs("kate", "kate@example.com", "").status, 200);
    EXPECT_EQ(login("kate", "x").status, 403);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The middle call is a registration, to show that both methods are blocked once the
        // allowance is gone; its name is new, so a 429 can only come from the limit.
        HttpAnswer over = i == 1 ? registerAs("leo", "leo@example.com", "") : login("kate", "x");
        EXPECT_EQ(over.status, 429);
        EXPECT_EQ(over.raw, R"({"error":"connection_problem"})");
    }
    EXPECT_EQ(getScore("leo").json.size(), 1u) << "a refused registration stored nothing";
    // Other methods are not limited.
    EXPECT_EQ(getScore("kate").status, 200);
    EXPECT_EQ(sendGuest(guestName(1), 3).status, 200);
    // Behind a trusted local proxy each forwarded client has its own allowance.
    HttpAnswer other = server_->post(formBody({{"method", "login"}, {"username", "kate"}, {"password", "x"}}),
                                     {{"X-Real-IP", "203.0.113.7"}});
    // A 403 means the password was actually checked. Had this client shared the used-up allowance,
    // the answer would be 429.
    EXPECT_EQ(other.status, 403);
}

}  // namespace
}  // namespace gv::test
