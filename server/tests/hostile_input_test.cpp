// Hostile input in every field: SQL metacharacters, encoding tricks, long and empty values.
// Handles the five protocol methods with bodies written by hand, not by the form encoder.
#include <gtest/gtest.h>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

using HostileInput = ServiceTest;

// The texts close a string with a single quote, a double quote, a bracket, a wildcard or an
// escaped quote, so each would break a different way of pasting values into a query. The second is
// also used alone further down, so keep its position.
const std::string kSqlTexts[] = {
    "x' OR '1'='1",
    "'; DROP TABLE scores; --",
    "\" OR 1=1 --",
    "a'); DELETE FROM accounts; --",
    "%' OR username LIKE '%",
    "\\'; SELECT sqlite_version(); --",
};

// An account with 900 and a guest with 400 are stored first. Each text is then put into one field
// at a time, with the other fields valid where possible, and at the end both rows must be
// unchanged.
TEST_F(HostileInput, SqlMetacharactersInEveryFieldChangeNothing) {
    TestAccount acc = makeAccount("victim");
    sendScore("victim", acc.token, "900");
    sendGuest(guestName(1), 400);
    for (const std::string& evil : kSqlTexts) {
        SCOPED_TRACE(evil);
        // A name is only looked up here, not checked for form, so the answer is the one for an
        // unknown player.
        EXPECT_EQ(getScore(evil).raw, R"({"score":"0"})");
        EXPECT_EQ(login(evil, evil).member("error"), "user_pass_incorrect");
        EXPECT_EQ(login("victim", evil).member("error"), "user_pass_incorrect");
        // The two 403 answers differ in cause: the text is not in guest form here, and on the next
        // line it is a wrong token for a real account.
        EXPECT_EQ(sendScore(evil, "nomad", "5").status, 403);
        EXPECT_EQ(sendScore("victim", evil, "5").status, 403);
        EXPECT_EQ(sendScore(guestName(2), "nomad", evil).status, 400);
        EXPECT_EQ(call({{"method", "sendscore"}, {"game_id", evil}, {"username", guestName(2)}, {"token", "nomad"}, {"score", "1"}, {"os", "6"}}).status, 400);
        EXPECT_EQ(call({{"method", "sendscore"}, {"game_id", "1"}, {"username", guestName(2)}, {"token", "nomad"}, {"score", "1"}, {"os", evil}}).status, 400);
        // Name and e-mail are attacked separately, each beside a valid partner, so the error tells
        // which check refused.
        EXPECT_EQ(registerAs(evil, "new@example.com", "").member("error"), "invalid_name");
        EXPECT_EQ(registerAs("newbie", evil, "").member("error"), "invalid_email");
        EXPECT_EQ(call({{"method", evil}}).status, 400);
        EXPECT_EQ(call({{"method", "getleaderboard"}, {"game_id", evil}}).status, 400);
    }
    // A guest field full of SQL just moves nothing.
    EXPECT_EQ(registerAs("newbie", "newbie@example.com", kSqlTexts[1]).member("register"), "true");
    // An e-mail address may legally hold a quote; it is stored as data and stays unique.
    EXPECT_EQ(registerAs("quoted", "o'neil@example.com", "").member("register"), "true");
    // Differs from the stored address only in the case of two letters, so uniqueness ignores case.
    EXPECT_EQ(registerAs("quoted2", "O'Neil@example.com", "").member("error"), "unique_email");
    // Only scores make rows: newbie and quoted were registered above but do not appear.
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"victim", "900"}, {guestName(1), "400"}}));
    EXPECT_EQ(login("victim", acc.password).member("login"), "true");
}

// The bodies are posted as written, since a form encoder would escape the very bytes under test.
TEST_F(HostileInput, PercentEncodingTricks) {
    const std::string g = guestName(1);
    struct Case { const char* name; std::string body; int status; const char* member; const char* value; };
    // Decoding happens once and after the split into fields. So %31 becomes 1, %2531 becomes the
    // text %31 and is no valid game, and %26 puts an ampersand into the name without starting a
    // new field. A broken escape or a NUL spoils the whole request, even in a field nobody reads.
    const Case cases[] = {
        {"escapes decode once", "method=getscore&game_id=%31&username=" + g, 200, "score", "0"},
        {"plus is a space in a name", "method=register&username=two+words&email=a%40example.com&guest=", 422, "error", "invalid_name"},
        {"encoded ampersand stays in the value", "method=register&username=a%26method%3Dlogin&email=a%40example.com&guest=", 422, "error", "invalid_name"},
        {"double encoding is not undone", "method=getscore&game_id=%2531&username=" + g, 400, "error", "connection_problem"},
        {"encoded key", "%6Dethod=getleaderboard&game_id=1", 200, "size", "0"},
        {"NUL byte", "method=getscore&game_id=1&username=" + g + "%00x", 400, "error", "connection_problem"},
        {"NUL in a key", "method=getleaderboard&game_id=1&a%00=1", 400, "error", "connection_problem"},
        {"bad hex", "method=getscore&game_id=1&username=%zz", 400, "error", "connection_problem"},
        {"cut escape", "method=getscore&game_id=1&username=abc%4", 400, "error", "connection_problem"},
        {"lone percent", "method=getleaderboard&game_id=1%", 400, "error", "connection_problem"},
        {"overlong UTF-8 dot-dot", "method=getscore&game_id=1&username=%C0%AE%C0%AE%2F", 200, "score", "0"},
        {"newline in a name", "method=register&username=ab%0Acd&email=a%40example.com&guest=", 422, "error", "invalid_name"},
        {"score with an encoded minus", "method=sendscore&game_id=1&username=" + g + "&token=nomad&score=%2D5&os=6", 400, "error", "connection_problem"},
        {"empty segments are skipped", "&&method=getleaderboard&&game_id=1&", 200, "size", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = server_->post(c.body);
        EXPECT_EQ(a.status, c.status) << a.raw;
        EXPECT_EQ(a.member(c.member), c.value) << a.raw;
    }
    // Repeats the check on the board after all cases: the encoded score of -5 was not stored.
    EXPECT_EQ(leaderboard().member("size"), "0");
}

TEST_F(HostileInput, LongAndEmptyValues) {
    // 7000 bytes stay under the 8192-byte body limit, so the answers below come from the checks on
    // each field and not from the size of the request.
    const std::string big(7000, 'a');
    EXPECT_EQ(getScore(big).raw, R"({"score":"0"})");
    EXPECT_EQ(registerAs(big, "a@example.com", "").member("error"), "invalid_name");
    EXPECT_EQ(registerAs("longmail", big + "@example.com", "").member("error"), "invalid_email");
    EXPECT_EQ(login("someone", big).member("error"), "user_pass_incorrect");
    EXPECT_EQ(sendScore(guestName(1), big, "5").status, 403);
    // 5000 nines fit no integer type. The value is refused, not wrapped or cut to something valid.
    EXPECT_EQ(sendScore(guestName(1), "nomad", std::string(5000, '9')).status, 400);
    // The body limit is 8 KiB: just under is read, just over is refused unread.
    std::string head = "method=getleaderboard&game_id=1&pad=";
    // The head is 36 bytes, so 8156 letters bring the body to exactly 8192. The next request adds
    // one more. The letter x needs no escaping, so the length sent is the length counted.
    EXPECT_EQ(server_->post(head + std::string(8192 - head.size(), 'x')).status, 200);
    HttpAnswer over = server_->post(head + std::string(8193 - head.size(), 'x'));
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(over.member("error"), "connection_problem");
    EXPECT_EQ(server_->post(std::string(100000, 'x')).status, 400);
    // Empty values in every field.
    EXPECT_EQ(getScore("").raw, R"({"score":"0"})");
    EXPECT_EQ(login("", "").status, 403);
    // With every field empty, the error names the name, so it is checked before the e-mail.
    EXPECT_EQ(registerAs("", "", "").member("error"), "invalid_name");
    EXPECT_EQ(sendScore("", "nomad", "5").status, 403);
    EXPECT_EQ(sendScore(guestName(1), "", "5").status, 403);
    EXPECT_EQ(sendScore(guestName(1), "nomad", "").status, 400);
    EXPECT_EQ(server_->post("method=sendscore&game_id=1&username=" + guestName(1) + "&token=nomad&score=5&os=").status, 400);
    // A field without an equals sign is treated like one with an empty value: both are refused.
    EXPECT_EQ(server_->post("method=sendscore&game_id=1&username=" + guestName(1) + "&token=nomad&score=5&os").status, 400);
    EXPECT_EQ(leaderboard().member("size"), "0");
}

// An accepted name has 19 characters: the word guest, six digits, then four pairs of a letter and
// a digit. Each refused row breaks one rule, such as a wrong letter, the length, the case, or a
// trailing space.
TEST_F(HostileInput, GuestFormIsExact) {
    struct Case { std::string name; int status; };
    const Case cases[] = {
        {"guest140523b3h0q9t1", 200},
        {"guest140523b3h0q9z1", 200},
        {"guest140523b3h0q9x1", 403},  // x and y never occur
        {"guest140523b3h0q9y1", 403},
        {"guest140523g3h0q9t1", 403},  // letters from their own sets, in order
        {"guest14052b3h0q9t1", 403},   // 18 characters
        {"guest140523b3h0q9t12", 403},
        {"Guest140523b3h0q9t1", 403},
        {"guest140523b3h0q9t1 ", 403},
        {"guestABCDEFb3h0q9t1", 403},
    };
    // The score is valid throughout, so the status depends on the name alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sendGuest(c.name, 5).status, c.status);
    }
}

}  // namespace
}  // namespace gv::test
