// Guests against flooders and thieves: report limits (accounts' too), the score ceiling, the address binding.
// Handles sendscore and register from several client addresses, forwarded by a trusted proxy.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>

#include "service_fixture.hpp"

namespace gv::test {
namespace {

// Small limits, so that a flood shows within a test.
class GuestLimits : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        return {"--trust-proxy", "127.0.0.1", "--auth-burst", "1000", "--guest-new-per-hour", "3",
                "--guest-reports-burst", "5", "--guest-reports-per-second", "1",
                "--account-reports-burst", "3", "--account-reports-per-second", "1"};
    }
};

// The cases share one server and run in order, so each expected status depends on the allowance
// the rows before it have spent. Moving, adding or dropping a row changes the answers further
// down.
TEST_F(GuestLimits, NewGuestsPerAddressAreLimitedAndAnIpv6NetworkCountsOnce) {
    struct Case { const char* name; const char* client; int guest; int status; };
    // An IPv6 client is judged by its first four groups. Guests 10, 11 and 12 fill 2001:db8:7:1,
    // guest 13 is refused there, and guest 14 passes because its fourth group is 2. The mapped
    // address in the last row meets the allowance that guests 1 to 3 used up.
    const Case cases[] = {
        {"first new guest", "198.51.100.1", 1, 200},
        {"second", "198.51.100.1", 2, 200},
        {"third", "198.51.100.1", 3, 200},
        {"fourth is one too many", "198.51.100.1", 4, 429},
        {"an old guest still reports", "198.51.100.1", 1, 200},
        {"another address has its own allowance", "198.51.100.2", 5, 200},
        {"v6 first", "2001:db8:7:1::1", 10, 200},
        {"v6 same /64", "2001:db8:7:1::2", 11, 200},
        {"v6 same /64 again", "2001:db8:7:1:ffff::9", 12, 200},
        {"v6 same /64 is full", "2001:db8:7:1:abcd::1", 13, 429},
        {"v6 next /64 is another client", "2001:db8:7:2::1", 14, 200},
        {"v4-mapped is the v4 address", "::ffff:198.51.100.1", 15, 429},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The score follows from the guest number, so guest 1 sends 11 both times and its second
        // report tests only admission, not a better score.
        HttpAnswer a = sendGuestFrom(c.client, guestName(c.guest), 10 + c.guest);
        EXPECT_EQ(a.status, c.status) << a.raw;
        if (c.status == 429) {
            EXPECT_EQ(a.raw, R"({"error":"connection_problem"})");
            // An unknown name is answered with a score member alone, so a reply of one member
            // shows that the refused report left nothing behind.
            EXPECT_EQ(getScore(guestName(c.guest)).json.size(), 1u) << "no row for a refused guest";
        }
    }
    // Eight names were admitted: guests 1, 2, 3, 5, 10, 11, 12 and 14. The second report of guest
    // 1 adds no row, and the refused 4, 13 and 15 have none.
    EXPECT_EQ(rows().size(), 8u);
}

// Each case drains one address, proves that a second address is unaffected, then waits for the
// first to earn a report back. The account case uses the same account at both addresses, which
// shows that its allowance belongs to the address and not to the account.
TEST_F(GuestLimits, ReportsPerSecondAreLimitedPerAddressForGuestsAndAccountsAlike) {
    const TestAccount account = makeAccount("Reporter");
    struct Case {
        const char* name;
        std::string player, elsewherePlayer, token;
        const char* client;
        const char* elsewhere;
        int reports;
        // The guest burst is 5 and may earn two more while twelve requests run, hence 5 to 7; the
        // account burst is 3 with room for one more, hence 3 to 4. A change to the flags above
        // needs new bounds here.
        int least, most;  ///< the burst at once, and perhaps what it earned back while the reports went out
        // Both scores are read as new bests. The account reports 100 to 109 in the loop, so 500
        // from elsewhere must exceed those to be visible in getScore, and 600 follows it.
        long long elsewhereScore, laterScore;
    };
    // The guest case needs a second name for the other address, because a guest name is bound to
    // the address that first reported it and would be refused there for that reason instead. An
    // account proves itself by its token and can keep its name.
    const Case cases[] = {
        {"a guest", guestName(1), guestName(2), "nomad", "203.0.113.50", "203.0.113.51", 12, 5, 7, 5, 500},
        {"an account", account.name, account.name, account.token, "198.51.100.60", "198.51.100.61", 10, 3, 4, 500, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One sender serves both cases: the token is the fixed word nomad for a guest and the
        // account's own token otherwise, so the limiter is the only thing that differs between the
        // runs.
        auto report = [&](const char* from, const std::string& player, long long score) {
            return callFrom(from, {{"method", "sendscore"}, {"game_id", "1"}, {"username", player}, {"token", c.token},
                                   {"score", std::to_string(score)}, {"os", "6"}});
        };
        int accepted = 0;
        int refused = 0;
        for (int i = 0; i < c.reports; ++i) {
            const int status = report(c.client, c.player, 100 + i).status;
            // Each comparison adds 0 or 1. Statuses other than 200 and 429 are counted in neither
            // total, and the sum check after the loop then fails.
            accepted += status == 200;
            refused += status == 429;
        }
        EXPECT_GE(accepted, c.least);
        EXPECT_LE(accepted, c.most);
        EXPECT_EQ(accepted + refused, c.reports);
        EXPECT_EQ(report(c.elsewhere, c.elsewherePlayer, c.elsewhereScore).status, 200)
            << "another address has its own allowance";
        EXPECT_EQ(getScore(c.elsewherePlayer).member("score"), std::to_string(c.elsewhereScore));
        // At one report per second, 1100 ms earns at least one back, with 100 ms to spare. A
        // shorter wait could find the allowance still empty.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        EXPECT_EQ(report(c.client, c.player, c.laterScore).status, 200) << "a second later there is room again";
    }
}

// Login and registration share one allowance per client, and an IPv6 client is its /64 there
// too, on either store: fresh addresses inside one /64 earn no fresh allowance.
class AuthLimits : public ServiceTest {
protected:
    // Three attempts at once and one more per minute: the seven requests of the test finish long
    // before a refill could matter, so the count of accepted attempts is exact.
    std::vector<std::string> serverFlags() const override {
        return {"--trust-proxy", "127.0.0.1", "--auth-burst", "3", "--auth-per-minute", "1"};
    }
    // No account named nobody is made in these tests, so a 403 means the attempt passed the
    // limiter and failed on its credentials, while a 429 means the limiter stopped it first.
    HttpAnswer loginFrom(const std::string& client) const {
        return callFrom(client, {{"method", "login"}, {"username", "nobody"}, {"password", "x"}});
    }
};

TEST_F(AuthLimits, AnIpv6NetworkCountsAsOneClient) {
    struct Case { const char* name; const char* client; int status; };
    // The first three rows spend the burst of 2001:db8:9:1, whatever their last four groups are.
    // The fourth login and the registration then both get 429, which shows that one counter serves
    // both methods. The order of the rows is part of the test.
    const Case cases[] = {
        {"first", "2001:db8:9:1::1", 403},
        {"same /64, another address", "2001:db8:9:1::2", 403},
        {"same /64, a third", "2001:db8:9:1:ffff:ffff:ffff:ffff", 403},
        {"the /64 has spent its burst", "2001:db8:9:1::4", 429},
        {"registering draws from it too", "2001:db8:9:1:1234::9", 429},
        {"the next /64 is another client", "2001:db8:9:2::1", 403},
        {"an IPv4 client is its own", "198.51.100.30", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name selects the request: one that starts with "registering" sends a
        // registration, the others a login. Rewording that name would silently turn the row into
        // another login.
        HttpAnswer a = std::string(c.name).starts_with("registering")
                           ? registerFrom(c.client, "flooder", "")
                           : loginFrom(c.client);
        EXPECT_EQ(a.status, c.status) << a.raw;
    }
}

// The refusals have to come from the ceiling alone, so the guest cases use names in the proper
// form and the account case uses a valid token.
TEST_F(ServiceTest, ReportsAboveTheCeilingAreRefusedAndStoreNothing) {
    // This server lifts the ceiling to the stored maximum; a second one keeps the default.
    std::string dir = makeTempDir();
    // No score flag is passed, so the default ceiling applies. The raised report burst keeps the
    // several sends below from meeting a 429 before their score is looked at.
    ServerProcess strict(dir, {"--guest-reports-burst", "100"});
    ASSERT_TRUE(strict.started()) << strict.log();
    // Posts straight to the second server, and takes the score as text so that values of any
    // length can be sent.
    auto send = [&](const std::string& name, const std::string& token, const std::string& score) {
        return strict.post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", name}, {"token", token},
                                     {"score", score}, {"os", "6"}}));
    };
    EXPECT_EQ(send(guestName(1), "nomad", "99999999").status, 200) << "eight digits is the most the game shows";
    // 100000000 is exactly one above the accepted 99999999, so this pair pins the boundary from
    // both sides.
    HttpAnswer over = send(guestName(2), "nomad", "100000000");
    EXPECT_EQ(over.status, 400);
    EXPECT_EQ(over.raw, R"({"error":"connection_problem"})");
    // This guest already holds 99999999. A score above the ceiling is refused outright, not cut
    // down to the ceiling, as the board below confirms.
    EXPECT_EQ(send(guestName(1), "nomad", "999999999999").status, 400) << "not even over an existing best";
    HttpAnswer reg = strict.post(formBody({{"method", "register"}, {"username", "ceil"}, {"email", "c@example.com"}, {"guest", ""}}));
    ASSERT_EQ(reg.member("register"), "true");
    EXPECT_EQ(send("ceil", reg.member("token"), "100000000").status, 400) << "accounts too";
    HttpAnswer board = strict.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}}));
    // Comparing the whole reply checks three things at once: guest 1 keeps its first score, guest
    // 2 has no entry, and the new account, whose only report was refused, is not listed either.
    EXPECT_EQ(board.raw, R"({"nickname0":")" + guestName(1) + R"(","score0":"99999999","size":"1"})");
    // The server has to end before its directory is removed, since its database lies there.
    strict.stop(SIGTERM);
    std::filesystem::remove_all(dir);
}

// Guests bound to the address of their first report.
class GuestBinding : public ServiceTest {
protected:
    // Starts from the lifted limits so that a refusal here comes from the binding and not from a
    // rate. A bound name becomes free after two silent seconds, which is why the tests that wait
    // for this sleep 2100 ms.
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--trust-proxy", "127.0.0.1", "--guest-rebind-after", "2"});
        return flags;
    }
    const std::string home = "198.51.100.20";
    const std::string elsewhere = "203.0.113.99";
};

// Naming a guest in a registration normally hands over its best. From a foreign address the
// account is still created, but it starts at 0 and the guest's row stays whole.
TEST_F(GuestBinding, ARegistrationFromAnotherAddressMovesNoScore) {
    const std::string victim = guestName(1);
    ASSERT_EQ(sendGuestFrom(home, victim, 500).status, 200);
    HttpAnswer thief = registerFrom(elsewhere, "thief", victim);
    EXPECT_EQ(thief.member("register"), "true") << "the account is made";
    EXPECT_EQ(getScore("thief").member("score"), "0");
    EXPECT_EQ(getScore(victim).member("score"), "500");
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{victim, "500"}}));
    // The victim itself may still register and take its best along.
    ASSERT_EQ(registerFrom(home, "owner", victim).member("register"), "true");
    EXPECT_EQ(getScore("owner").member("score"), "500");
    // The best moves instead of being copied: the row now stands under owner, and the guest name
    // has none. Had it been copied, the same 500 would appear twice on the board.
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{{"owner", "500"}}));
}

// Here the wanted account name is the guest name itself, so a success would take the name away
// from its holder. That is why this is refused with a conflict, whereas a thief asking for a
// different name simply gets an empty account.
TEST_F(GuestBinding, AGuestNameIsRegisteredOnlyFromItsAddress) {
    const std::string g = guestName(2);
    ASSERT_EQ(sendGuestFrom(home, g, 70).status, 200);
    HttpAnswer takeover = registerFrom(elsewhere, g, g);
    EXPECT_EQ(takeover.status, 409);
    EXPECT_EQ(takeover.member("error"), "unique_username");
    EXPECT_EQ(takeover.member("register"), "false");
    // A guest report under this name still works after the refused takeover, and the better score
    // of 80 is stored, so the attempt left no account behind that would demand a token.
    EXPECT_EQ(sendGuestFrom(home, g, 80).member("score"), "80") << "the real guest is not locked out";
    // A name no guest holds yet is free to whoever registers it with its own guest field.
    EXPECT_EQ(registerFrom(elsewhere, guestName(3), guestName(3)).member("register"), "true");
    // From its own address the guest keeps its name as an account, with its best.
    HttpAnswer own = registerFrom(home, g, g);
    ASSERT_EQ(own.member("register"), "true") << own.raw;
    EXPECT_EQ(getScore(g).member("score"), "80");
}

// The binding is tested in three stages: a foreign report is refused, an address in the same IPv6
// /64 is accepted, and after the silence the name changes hands.
TEST_F(GuestBinding, AReportFromAnotherAddressIsRefusedUntilTheGuestFallsSilent) {
    const std::string g = guestName(4);
    ASSERT_EQ(sendGuestFrom(home, g, 100).status, 200);
    HttpAnswer stolen = sendGuestFrom(elsewhere, g, 999);
    EXPECT_EQ(stolen.status, 403);
    EXPECT_EQ(stolen.member("error"), "<absent>") << "nothing for the game to show: the log has it";
    EXPECT_EQ(getScore(g).member("score"), "100");
    // Same /64 is the same client.
    EXPECT_EQ(sendGuestFrom("2001:db8:5:5::1", guestName(5), 10).status, 200);
    EXPECT_EQ(sendGuestFrom("2001:db8:5:5::2", guestName(5), 20).member("score"), "20");
    // The fourth group is 6 instead of 5, so this is another /64 and therefore another client.
    EXPECT_EQ(sendGuestFrom("2001:db8:5:6::1", guestName(5), 30).status, 403);
    // After the silence the name binds to the next address that reports, and leaves the old one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(sendGuestFrom(elsewhere, g, 150).member("score"), "150");
    // The name has one holder at a time. Once the other address has reported, the first one is a
    // stranger, even with a higher score.
    EXPECT_EQ(sendGuestFrom(home, g, 200).status, 403);
}

// Inherits the two-second rebind rule, so the tests can show that a key overrides it.
class GuestKeys : public GuestBinding {
protected:
    // A well-formed key is 64 hex digits, that is 32 bytes. Repeating one letter makes both the
    // text and its bytes (0xaa) easy to search for in the stored files.
    const std::string key = std::string(64, 'a');
    const std::string otherKey = std::string(64, 'b');
    // Has the fields of a plain guest report plus guestkey. The key is a parameter so that one
    // name can be tried with the right, a wrong or a malformed one.
    HttpAnswer sendKeyed(const std::string& client, const std::string& name, long long score, const std::string& k) const {
        return callFrom(client, {{"method", "sendscore"}, {"game_id", "1"}, {"username", name}, {"token", "nomad"},
                                 {"score", std::to_string(score)}, {"os", "6"}, {"guestkey", k}});
    }
    HttpAnswer registerKeyed(const std::string& client, const std::string& name, const std::string& guest,
                             const std::string& k) const {
        return callFrom(client, {{"method", "register"}, {"username", name}, {"email", name + "@example.com"},
                                 {"guest", guest}, {"guestkey", k}});
    }
};

// The first keyed report ties the name to the key. From then on the address counts for nothing, in
// either direction: the right key passes from elsewhere, and the first address without it fails.
TEST_F(GuestKeys, AGuestWithItsKeyReportsFromAnyAddressAndNobodyElseDoes) {
    const std::string g = guestName(20);
    ASSERT_EQ(sendKeyed(home, g, 100, key).status, 200);
    // The player's phone moves to another network: its key is enough.
    HttpAnswer moved = sendKeyed(elsewhere, g, 200, key);
    EXPECT_EQ(moved.status, 200) << moved.raw;
    EXPECT_EQ(moved.member("score"), "200");
    struct Case {
        const char* name;
        std::string client;
        std::optional<std::string> key;
    };
    const Case refused[] = {
        {"a wrong key", elsewhere, otherKey},
        {"no key, from elsewhere", elsewhere, std::nullopt},
        {"no key, even from the first address", home, std::nullopt},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // An empty optional sends the report with no guestkey field at all, which is a different
        // request from one with an empty or wrong key.
        HttpAnswer a = c.key ? sendKeyed(c.client, g, 999, *c.key) : sendGuestFrom(c.client, g, 999);
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.member("error"), "<absent>") << a.raw;
    }
    // A keyed guest never rebinds, however long it is silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    // The wait is longer than the two-second rebind limit, after which a guest without a key would
    // have passed to this address.
    EXPECT_EQ(sendGuestFrom(elsewhere, g, 999).status, 403);
    EXPECT_EQ(getScore(g).member("score"), "200");
    // A key that is not one the game makes is a bad request.
    EXPECT_EQ(sendKeyed(home, guestName(21), 5, "short").status, 400);
}

// A guest without a key may gain one later, but the first key has to come from the address the
// name is bound to. Otherwise whoever sent a key first would own the name.
TEST_F(GuestKeys, AGuestFromBeforeKeysAdoptsOneOnlyWhereItsAddressRuleAcceptsIt) {
    const std::string g = guestName(22);
    ASSERT_EQ(sendGuestFrom(home, g, 100).status, 200) << "a peer that sends no key works as before";
    EXPECT_EQ(sendKeyed(elsewhere, g, 500, otherKey).status, 403) << "sending the first key takes over nothing";
    // This also shows that the refused report before it stored nothing: had otherKey been kept,
    // this one would now fail.
    ASSERT_EQ(sendKeyed(home, g, 150, key).status, 200);
    EXPECT_EQ(sendKeyed(elsewhere, g, 300, key).member("score"), "300") << "the key adopted at home binds it now";
    EXPECT_EQ(sendGuestFrom(home, g, 999).status, 403) << "and its address no longer does";
}

TEST_F(GuestKeys, ARegistrationWithTheKeyTakesTheBestFromAnyAddressAndARetryGetsTheSameAccount) {
    const std::string g = guestName(23);
    ASSERT_EQ(sendKeyed(home, g, 700, key).status, 200);
    // Sent from the guest's own address but with the wrong key. The account is made, as for other
    // thieves, yet it gets no score.
    HttpAnswer thief = registerKeyed(home, "thief23", g, otherKey);
    EXPECT_EQ(thief.member("register"), "true");
    EXPECT_EQ(getScore("thief23").member("score"), "0") << "the address alone no longer proves a keyed guest";

    HttpAnswer first = registerKeyed(elsewhere, "owner23", g, key);
    ASSERT_EQ(first.member("register"), "true") << first.raw;
    EXPECT_EQ(getScore("owner23").member("score"), "700");
    // The reply was lost on the way; the game asks again with the same key and name.
    HttpAnswer again = registerKeyed(elsewhere, "owner23", g, key);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.member("register"), "true");
    EXPECT_EQ(again.member("password"), first.member("password"));
    EXPECT_EQ(again.member("token"), first.member("token"));
    // Another key asking for that name is refused as before.
    HttpAnswer other = registerKeyed(elsewhere, "owner23", g, otherKey);
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(other.member("error"), "unique_username");
    // Logging in with the first password proves that neither the retry nor the refused request
    // changed it.
    EXPECT_EQ(call({{"method", "login"}, {"username", "owner23"}, {"password", first.member("password")}}).member("login"),
              "true");
}

// Guest 24 is refused over its key and guest 25 over its address, so that both log messages can be
// told apart.
TEST_F(GuestKeys, TheDatabaseHoldsOnlyAKeyedHashOfAGuestKeyAndTheLogTheRefusals) {
    ASSERT_EQ(sendKeyed(home, guestName(24), 5, key).status, 200);
    ASSERT_EQ(sendKeyed(elsewhere, guestName(24), 6, otherKey).status, 403);
    ASSERT_EQ(sendGuestFrom(home, guestName(25), 5).status, 200);
    ASSERT_EQ(sendGuestFrom(elsewhere, guestName(25), 6).status, 403);
    // Stopped first, so that the log is complete and the stored files no longer change while they
    // are read.
    server_->stop(SIGTERM);
    EXPECT_NE(server_->log().find("guest report refused for " + guestName(24) + ": a wrong or missing guest key"),
              std::string::npos) << server_->log();
    EXPECT_NE(server_->log().find("guest report refused for " + guestName(25) + ": bound to another address"),
              std::string::npos);
    const std::string bytes = storedBytes(dir_);
    // A control: without it, the searches for absent text below would also pass on an empty or
    // wrong file.
    ASSERT_NE(bytes.find(guestName(24)), std::string::npos) << "the store was read";
    EXPECT_EQ(bytes.find(key), std::string::npos);
    // The key text decodes to 32 bytes of 0xaa, so a raw copy in binary form would be found as
    // well as the hex text.
    EXPECT_EQ(bytes.find(std::string(32, '\xaa')), std::string::npos) << "nor the key's bytes";
    EXPECT_EQ(server_->log().find(key), std::string::npos);
}

TEST_F(GuestBinding, TheDatabaseHoldsNoAddressInTheClear) {
    ASSERT_EQ(sendGuestFrom("198.51.100.77", guestName(6), 5).status, 200);
    ASSERT_EQ(sendGuestFrom("2001:db8:abcd:12::1", guestName(7), 5).status, 200);
    server_->stop(SIGTERM);
    std::string bytes = storedBytes(dir_);
    ASSERT_NE(bytes.find(guestName(6)), std::string::npos) << "the store was read";
    std::string log = server_->log();
    // The log has to contain the request under the address's tag, otherwise the absence of the
    // address further down would prove nothing.
    ASSERT_NE(log.find(logTagOf("198.51.100.77") + " sendscore 200"), std::string::npos) << log;
    // The last entry is a prefix of the first and catches an address stored or logged with its
    // final part cut off.
    for (const char* text : {"198.51.100.77", "2001:db8:abcd:12", "198.51.100"}) {
        EXPECT_EQ(bytes.find(text), std::string::npos) << text;
        EXPECT_EQ(log.find(text), std::string::npos) << "in the log: " << text;
    }
    std::vector<int> lengths;
    // Both stores are asked for the same lengths: the cluster returns them as text to convert,
    // SQLite as integers. The file is opened read-only so that the check cannot alter it.
    if (clusterStore()) {
        for (const std::string& n : clusterQuery(dir_, "SELECT length(address_hash) FROM guests")) lengths.push_back(std::stoi(n));
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(server_->dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(address_hash) FROM guests", -1, &s, nullptr), SQLITE_OK);
        while (sqlite3_step(s) == SQLITE_ROW) lengths.push_back(sqlite3_column_int(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    // One entry for each of the two guests, both 32 bytes long, so IPv4 and IPv6 addresses cannot
    // be told apart by length.
    EXPECT_EQ(lengths, (std::vector<int>{32, 32}));
    struct stat st{};
    ASSERT_EQ(stat((dir_ + "/address.key").c_str(), &st), 0) << "the key is made beside the database";
    // The mask leaves only the permission bits. 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace gv::test
