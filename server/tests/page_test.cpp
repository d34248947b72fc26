// The public leaderboard over real HTTP: the page, /api/top and /api/around, on either store.
// Handles ranks and ties, the search, bounds and bad input, caching across changes, limits.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

// Seeds a running server with guest scores, fetches the board over HTTP and compares ranks, names
// and order with values worked out from the seed. Answers pass through a small fetch helper into
// parsed rows, so a test reads as a seed, a request and the expected table. Several tests change a
// score after the first read and fetch again, which shows whether an answer kept from before is
// still being served. The last fixture starts the server with a tight page limit and counts
// requests against it.
struct Row {
    long long rank;
    std::string name;
    long long score;
};

// A missing field becomes -1 or an empty name, and a missing list becomes no rows, so a wrong
// answer shows up as a failed comparison and not as an exception here.
std::vector<Row> rowsOf(const nlohmann::json& list) {
    std::vector<Row> out;
    if (!list.is_array()) return out;
    for (const auto& r : list) out.push_back({r.value("rank", -1LL), r.value("name", ""), r.value("score", -1LL)});
    return out;
}

// What a GET answers, headers included.
struct Fetched {
    // Stays -1 when no HTTP answer came at all, so a failed connection cannot pass for a real
    // status.
    int status = -1;
    std::string body;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        // The marker keeps a header that was not sent apart from one sent empty.
        return it == headers.end() ? "<absent>" : it->second;
    }
    // Exceptions are turned off: a body that is not JSON gives a discarded value, for which
    // is_object() is false.
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class BoardPage : public ServiceTest {
protected:
    Fetched fetch(const std::string& target, const char* method = "GET") const {
        // A new client for each call, so no connection is carried from one request to the next.
        // Any method other than POST is sent as a GET.
        httplib::Client client("127.0.0.1", server_->port());
        client.set_read_timeout(10, 0);
        httplib::Result r = std::string(method) == "POST" ? client.Post(target.c_str(), "", "text/plain")
                                                          : client.Get(target.c_str());
        Fetched f;
        if (!r) return f;
        f.status = r->status;
        f.body = r->body;
        f.headers = r->headers;
        return f;
    }
    std::vector<Row> top(int n) const { return rowsOf(fetch("/api/top?n=" + std::to_string(n)).json()["rows"]); }
    /// Guests 0..count-1 with the given scores, each reported in order.
    void seed(const std::vector<long long>& scores) const {
        // The index serves as guest number and as time order, since each report is answered before
        // the next is sent. Among equal scores the lower guest number therefore reached it first.
        for (std::size_t i = 0; i < scores.size(); ++i) {
            ASSERT_EQ(sendGuest(guestName(static_cast<int>(i)), scores[i]).status, 200);
        }
    }
};

TEST_F(BoardPage, TopRanksShareTiesOrderByWhoReachedFirstAndHonourN) {
    seed({50, 80, 80, 20, 80, 10});
    std::vector<Row> rows = top(100);
    // Guests 1, 2 and 4 tie at 80 and share rank 1 in the order they reported. Three players stand
    // above the 50, so its rank is 4, not 2.
    const Row want[] = {
        {1, guestName(1), 80}, {1, guestName(2), 80}, {1, guestName(4), 80},
        {4, guestName(0), 50}, {5, guestName(3), 20}, {6, guestName(5), 10},
    };
    ASSERT_EQ(rows.size(), std::size(want));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].rank, want[i].rank);
        EXPECT_EQ(rows[i].name, want[i].name);
        EXPECT_EQ(rows[i].score, want[i].score);
    }
    EXPECT_EQ(top(2).size(), 2u);
    EXPECT_EQ(top(1).front().name, guestName(1));
    Fetched all = fetch("/api/top");
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(rowsOf(all.json()["rows"]).size(), 6u) << "no n: the whole table";
    EXPECT_EQ(all.header("Content-Type"), "application/json");
}

TEST_F(BoardPage, BadQueriesAreRefusedClearly) {
    seed({5});
    struct Case { std::string target; int status; };
    // The bounds of n are tried on both sides: 1 and 100 pass, 0 and 101 do not. Leading zeros are
    // accepted, but a sign is not: %2B5 decodes to +5. Doubled parameters and broken percent
    // escapes are refused, while a well-formed name that nobody holds gives 404.
    const Case cases[] = {
        {"/api/top?n=", 400}, {"/api/top?n=0", 400}, {"/api/top?n=101", 400}, {"/api/top?n=1000", 400},
        {"/api/top?n=-1", 400}, {"/api/top?n=abc", 400}, {"/api/top?n=1e2", 400}, {"/api/top?n=%2B5", 400},
        {"/api/top?n=5&n=6", 400}, {"/api/top?n=%zz", 400}, {"/api/top?n=1%00", 400},
        {"/api/around", 400}, {"/api/around?name=", 400}, {"/api/around?name=%20%20", 400},
        {"/api/around?name=" + std::string(65, 'a'), 400}, {"/api/around?name=a&name=b", 400},
        {"/api/around?name=%G1", 400}, {"/api/around?name=nobody", 404},
        {"/api/top?n=1", 200}, {"/api/top?n=100", 200}, {"/api/top?n=007", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Fetched f = fetch(c.target);
        EXPECT_EQ(f.status, c.status) << f.body;
        nlohmann::json j = f.json();
        // Refusals must be JSON objects too, so this runs for every case, before the error fields
        // are read.
        ASSERT_TRUE(j.is_object()) << f.body;
        if (c.status == 400) {
            EXPECT_EQ(j.value("error", ""), "bad_request");
            EXPECT_FALSE(j.value("message", "").empty());
        }
        if (c.status == 404) {
            EXPECT_EQ(j.value("error", ""), "not_found");
        }
    }
    EXPECT_EQ(top(7).size(), 1u) << "fewer players than n";
    struct Method { const char* target; const char* method; };
    for (const Method& m : {Method{"/", "POST"}, Method{"/api/top", "POST"}, Method{"/leaderboard", "POST"}}) {
        SCOPED_TRACE(m.target);
        EXPECT_EQ(fetch(m.target, m.method).status, 405);
    }
}

TEST_F(BoardPage, TheTopStopsAtAHundredAndFollowsChangesBelowTheTopTen) {
    std::vector<long long> scores;
    // The scores fall from 10,000 to 8,960 in steps of 10 without ties, so guest i stands at rank
    // i + 1 and guests 100 to 104 fall outside the hundred.
    for (int i = 0; i < 105; ++i) scores.push_back(10'000 - i * 10);
    seed(scores);
    std::vector<Row> rows = top(100);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.back().rank, 100);
    EXPECT_EQ(rows.back().name, guestName(99));
    // Rank 60 passes rank 40: the top ten stay as they are, the cached hundred must not.
    ASSERT_EQ(sendGuest(guestName(59), 10'000 - 39 * 10 + 5).status, 200);
    rows = top(100);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[39].name, guestName(59));
    EXPECT_EQ(rows[39].rank, 40);
    EXPECT_EQ(rows[40].name, guestName(39));
    EXPECT_EQ(rows[40].rank, 41);
    // A newcomer at the hundredth place pushes the last one out.
    ASSERT_EQ(sendGuest(guestName(500), 10'000 - 98 * 10 - 1).status, 200);
    rows = top(100);
    EXPECT_EQ(rows[99].name, guestName(500));
    Fetched page = fetch("/");
    EXPECT_EQ(page.status, 200);
    std::size_t trs = 0;
    // Rows are counted by their rank cell; searching again from at + 1 keeps the same cell from
    // being found twice.
    for (std::size_t at = page.body.find("<td class=\"rank\">"); at != std::string::npos;
         at = page.body.find("<td class=\"rank\">", at + 1)) {
        ++trs;
    }
    EXPECT_EQ(trs, 100u) << "the page shows the hundred";
}

TEST_F(BoardPage, AroundFindsAPlayerInAnyCaseWithFiveRowsEachSide) {
    std::vector<long long> scores;
    for (int i = 0; i < 20; ++i) scores.push_back(1000 - i * 10);  // guest i at rank i + 1
    seed(scores);
    struct Case { const char* name; int player; std::size_t rows; long long index; };
    // The row count is up to five above, the player, and up to five below; the index is the number
    // above. Player 1 has 1 + 1 + 5 = 7 rows at index 1, and player 17 of 0 to 19 has 5 + 1 + 2 =
    // 8 at index 5.
    const Case cases[] = {
        {"middle, upper case", 10, 11, 5},
        {"second: one above", 1, 7, 1},
        {"first: none above", 0, 6, 0},
        {"last: none below", 19, 6, 5},
        {"next to last", 17, 8, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = guestName(c.player);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        Fetched f = fetch("/api/around?name=" + name);
        ASSERT_EQ(f.status, 200) << f.body;
        nlohmann::json j = f.json();
        std::vector<Row> rows = rowsOf(j["rows"]);
        ASSERT_EQ(rows.size(), c.rows);
        ASSERT_EQ(j.value("index", -1LL), c.index);
        EXPECT_EQ(j["player"].value("name", ""), guestName(c.player)) << "the name as stored";
        EXPECT_EQ(j["player"].value("rank", -1LL), c.player + 1);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The first row belongs to the player c.index places higher. For player 17 at index 5
            // that is guest 12, whose rank is 13.
            long long at = c.player - c.index + static_cast<long long>(i);
            EXPECT_EQ(rows[i].name, guestName(static_cast<int>(at)));
            EXPECT_EQ(rows[i].rank, at + 1);
        }
    }
}

TEST_F(BoardPage, AroundSharesRanksAndFollowsEveryChange) {
    // Guests 1 to 3 tie at 200 below one higher score, so they share rank 2, and guest 3 comes
    // last among them. Guest 4 has four players above it and gets rank 5.
    seed({300, 200, 200, 200, 100});
    Fetched f = fetch("/api/around?name=" + guestName(3));
    std::vector<Row> rows = rowsOf(f.json()["rows"]);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(f.json()["player"].value("rank", -1LL), 2) << "equal scores share the rank";
    EXPECT_EQ(rows[4].rank, 5);
    // A player below passes it: its rank moves though nothing of its own changed.
    ASSERT_EQ(sendGuest(guestName(4), 250).status, 200);
    f = fetch("/api/around?name=" + guestName(3));
    EXPECT_EQ(f.json()["player"].value("rank", -1LL), 3);
    EXPECT_EQ(f.json().value("index", -1LL), 4);
    // A newcomer is found at once.
    EXPECT_EQ(fetch("/api/around?name=" + guestName(9)).status, 404);
    ASSERT_EQ(sendGuest(guestName(9), 1).status, 200);
    f = fetch("/api/around?name=" + guestName(9));
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.json()["player"].value("rank", -1LL), 6);
}

TEST_F(BoardPage, ARegistrationMovesTheGuestsRowToTheAccount) {
    // By score the order is guest 1, guest 2, guest 0. The account that takes over guest 2's 20
    // points must therefore appear at rank 2, with the guest's own name gone.
    seed({10, 30, 20});
    makeAccount("Movedhere", guestName(2));
    EXPECT_EQ(fetch("/api/around?name=" + guestName(2)).status, 404);
    Fetched f = fetch("/api/around?name=movedHERE");
    ASSERT_EQ(f.status, 200) << f.body;
    EXPECT_EQ(f.json()["player"].value("name", ""), "Movedhere");
    EXPECT_EQ(f.json()["player"].value("rank", -1LL), 2);
    std::vector<Row> rows = top(100);
    ASSERT_EQ(rows.size(), 3u) << "moved, not copied";
    EXPECT_EQ(rows[1].name, "Movedhere");
    EXPECT_EQ(fetch("/api/around?name=nobody-at-all").status, 404) << "an account without a score is not on the board";
    // No guest is named here, so the account starts without a score to bring to the board.
    makeAccount("noscore");
    EXPECT_EQ(fetch("/api/around?name=noscore").status, 404);
}

TEST_F(BoardPage, ThePageShowsTheBoardAndTheSearchAsEscapedText) {
    seed({40, 90, 70});
    for (const char* path : {"/", "/leaderboard"}) {
        SCOPED_TRACE(path);
        Fetched f = fetch(path);
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.header("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(f.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        EXPECT_NE(f.body.find("<h2 id=\"top-title\">Top 100</h2>"), std::string::npos);
        EXPECT_NE(f.body.find("<td class=\"rank\">1</td><td class=\"name\">" + guestName(1) + "</td><td class=\"score\">90</td>"),
                  std::string::npos);
        EXPECT_EQ(f.body.find("<script"), std::string::npos);
        EXPECT_EQ(f.body.find("Not found"), std::string::npos);
    }
    Fetched css = fetch("/leaderboard.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");

    // Guest 0 has 40 points, below 90 and 70, so the marked row must carry rank 3.
    Fetched found = fetch("/leaderboard?name=" + guestName(0));
    EXPECT_NE(found.body.find("<tr class=\"you\" aria-current=\"true\"><td class=\"rank\">3</td>"), std::string::npos)
        << found.body;

    // At 57 characters this stays below the 65 that are refused further down, so it is looked up
    // and reported as not found, which puts its text on the page.
    const std::string hostile = "<script>alert('x')</script>\"&<img src=x onerror=alert(1)>";
    // Encoding is required: a raw & would end the name parameter and cut the text short.
    Fetched missing = fetch("/leaderboard?name=" + httplib::detail::encode_query_param(hostile));
    // For an unknown name the page answers 200 and says so in its text, where /api/around answers
    // 404.
    EXPECT_EQ(missing.status, 200);
    EXPECT_NE(missing.body.find("Not found"), std::string::npos);
    EXPECT_EQ(missing.body.find("<script>"), std::string::npos);
    EXPECT_EQ(missing.body.find("<img"), std::string::npos);
    // The whole escaped text is looked for as well, since the absence of tags alone would also
    // hold if the name had been dropped.
    EXPECT_NE(missing.body.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&quot;&amp;&lt;img src=x onerror=alert(1)&gt;"),
              std::string::npos)
        << missing.body;
    EXPECT_EQ(fetch("/leaderboard?name=%zz").status, 400);
    EXPECT_EQ(fetch("/leaderboard?name=" + std::string(65, 'b')).status, 400);
}

TEST_F(BoardPage, AWipedRedisIsRebuiltWithTheBoardsOrder) {
    if (!clusterStore()) GTEST_SKIP() << "the cluster store only";
    seed({5, 9, 9, 1});
    // Deletes this test's Redis keys whose name (after the prefix) is in `only`, or all of them.
    auto wipe = [&](std::vector<std::string> only) {
        redisContext* r = redisConnect(clusterStore()->redisHost.c_str(), clusterStore()->redisPort);
        if (r && !r->err && !clusterStore()->redisPassword.empty()) {
            // Where a password is set, Redis refuses other commands on a connection until AUTH has
            // succeeded, so this comes before KEYS.
            freeReplyObject(redisCommand(r, "AUTH %s", clusterStore()->redisPassword.c_str()));
        }
        ASSERT_TRUE(r && !r->err);
        // Keys start with the name of this test's database, which keeps the deletion away from
        // other keys on the same Redis.
        std::string prefix = clusterDatabaseOf(dir_) + ":";
        auto* keys = static_cast<redisReply*>(redisCommand(r, "KEYS %s*", prefix.c_str()));
        for (std::size_t i = 0; keys && i < keys->elements; ++i) {
            std::string key(keys->element[i]->str, keys->element[i]->len);
            // An empty list skips nothing, so wipe({}) deletes every key under the prefix.
            if (!only.empty() && std::find(only.begin(), only.end(), key.substr(prefix.size())) == only.end()) continue;
            // %b takes a pointer and a length, so the key is sent byte for byte, even with spaces
            // or zero bytes in it.
            freeReplyObject(redisCommand(r, "DEL %b", key.data(), key.size()));
        }
        if (keys) freeReplyObject(keys);
        redisFree(r);
    };
    auto check = [&] {
        std::vector<Row> rows = top(100);
        ASSERT_EQ(rows.size(), 4u);
        // With scores 5, 9, 9 and 1, guests 1 and 2 share rank 1, guest 0 is third and guest 3
        // fourth. The tie shows whether a rebuild brought back the order of arrival, which scores
        // alone cannot give.
        EXPECT_EQ(rows[0].name, guestName(1));
        EXPECT_EQ(rows[1].name, guestName(2)) << "ties keep who reached the score first";
        EXPECT_EQ(rows[1].rank, 1);
        Fetched f = fetch("/api/around?name=" + guestName(3));
        EXPECT_EQ(f.status, 200);
        EXPECT_EQ(f.json()["player"].value("rank", -1LL), 4);
    };
    // The server keeps running through this wipe, so the check that follows has to get its answers
    // without a restart.
    wipe({});
    {
        SCOPED_TRACE("after a wipe");
        check();
    }
    // Ranks kept by a version without the order set: a start builds them again with it.
    server_.reset();
    wipe({"order"});
    server_ = std::make_unique<ServerProcess>(dir_, serverFlags());
    ASSERT_TRUE(server_->started()) << server_->log();
    SCOPED_TRACE("after a start on ranks without the order");
    check();
}

class PageLimits : public BoardPage {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        // With a refill of 0 per second no allowance comes back, so the count of three is exact
        // however slowly the test runs.
        flags.insert(flags.end(), {"--page-burst", "3", "--page-per-second", "0"});
        return flags;
    }
};

TEST_F(PageLimits, PageAndApiRequestsArePerAddressLimited) {
    EXPECT_EQ(fetch("/").status, 200);
    EXPECT_EQ(fetch("/api/top?n=5").status, 200);
    // A request that ends in 404 uses up the allowance as well: this is the third, and the next
    // one is refused.
    EXPECT_EQ(fetch("/api/around?name=x").status, 404);
    Fetched over = fetch("/api/top?n=5");
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.json().value("error", ""), "too_many_requests");
    EXPECT_EQ(over.header("Retry-After"), "1");
    EXPECT_EQ(fetch("/leaderboard").status, 429);
    EXPECT_EQ(fetch("/leaderboard.css").status, 200) << "the style sheet is not metered";
    EXPECT_EQ(leaderboard().status, 200) << "the game's own requests have their own limits";
}

}  // namespace
}  // namespace gv::test
