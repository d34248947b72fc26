// Storage across stops: SIGKILL in the middle of a stream of reports, SIGTERM, restarts.
// Handles the server's start-up, its exit codes and what the database holds afterwards.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "stores/cluster/pg_store.hpp"
#include "stores/embedded/store.hpp"
#include "service_fixture.hpp"

namespace gv::test {
namespace {

// Runs a real server process, stops it by signal, starts another on the same folder and compares
// what the second one answers with what the first had acknowledged. Load comes from client threads
// that record a score only after a 200 answer, so the record is a lower bound on what must be
// stored. Tests that start a successor on dir_ or read the database directly stop the fixture's
// server first. Client threads are joined before a fatal assertion can leave the test and before
// their results are compared.
constexpr int kStreams = 4;
constexpr int kPlayersPerStream = 5;

// Reports rising scores for its players over one keep-alive connection until the server
// goes away; remembers the best score acknowledged per player.
void reportUntilGone(int port, int stream, std::map<std::string, long long>& acked, std::mutex& m,
                     std::atomic<int>& ackCount) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // Bounds the wait for an answer that never comes, so that joining this thread after the server
    // is gone can't hang.
    client.set_read_timeout(5, 0);
    for (long long score = 1;; ++score) {
        // Stream and score pick the player, so the ranges of two streams never overlap: stream 2
        // with score 7 reports for guest 2 * 5 + 2 = 12, and four streams cover 0 to 19. A player
        // therefore gets rising scores from one thread only.
        std::string name = guestName(stream * kPlayersPerStream + static_cast<int>(score % kPlayersPerStream));
        auto res = client.Post("/zul.php", formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", name},
                                                     {"token", "nomad"}, {"score", std::to_string(score)}, {"os", "6"}}),
                               "application/x-www-form-urlencoded");
        // A lost connection gives an empty result; that or any status but 200 ends the stream
        // before the score is recorded, since only a 200 counts as a promise to keep it.
        if (!res || res->status != 200) return;
        std::lock_guard lock(m);
        acked[name] = std::max(acked[name], score);
        ++ackCount;
    }
}

// Waits until `n` reports were acknowledged; false after a generous time-out.
bool waitForAcks(const std::atomic<int>& ackCount, int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ackCount.load() < n) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using Durability = ServiceTest;

TEST_F(Durability, SigkillMidStreamKeepsEveryAcknowledgedScore) {
    std::map<std::string, long long> acked;
    std::mutex m;
    std::atomic<int> ackCount{0};
    std::vector<std::thread> streams;
    for (int s = 0; s < kStreams; ++s) {
        streams.emplace_back(reportUntilGone, server_->port(), s, std::ref(acked), std::ref(m), std::ref(ackCount));
    }
    // Only noted here: a fatal assertion at this point would leave the test with joinable threads,
    // and destroying one calls std::terminate.
    bool enough = waitForAcks(ackCount, 1000);
    // A process killed by a signal is reported as 128 plus the signal's number, here 128 + 9 =
    // 137.
    EXPECT_EQ(server_->stop(SIGKILL), 128 + SIGKILL);
    for (std::thread& t : streams) t.join();
    ASSERT_TRUE(enough) << server_->log();

    ServerProcess again(dir_);
    ASSERT_TRUE(again.started()) << again.log();
    // Needs at least five acknowledged reports from each stream; otherwise a player would be
    // missing from the map and go unchecked.
    ASSERT_EQ(acked.size(), static_cast<std::size_t>(kStreams * kPlayersPerStream));
    for (const auto& [name, best] : acked) {
        SCOPED_TRACE(name);
        HttpAnswer a = again.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", name}}));
        ASSERT_NE(a.member("score"), "<absent>");
        // The stored score may be higher: the last report can be in the database while its answer
        // was lost with the process. A lower one would mean that an acknowledged score is gone.
        EXPECT_GE(std::stoll(a.member("score")), best);
    }
}

TEST_F(Durability, AccountsAndOrderSurviveARestart) {
    TestAccount acc = makeAccount("olga");
    // Three equal scores, so only the order in which they were reached can rank them; the board
    // after the restart must still show guest 1, olga, guest 2.
    sendGuest(guestName(1), 50);
    sendScore("olga", acc.token, "50");
    sendGuest(guestName(2), 50);
    EXPECT_EQ(server_->stop(SIGKILL), 128 + SIGKILL);

    ServerProcess again(dir_);
    ASSERT_TRUE(again.started()) << again.log();
    auto post = [&](std::initializer_list<std::pair<std::string, std::string>> p) { return again.post(formBody(p)); };
    EXPECT_EQ(post({{"method", "login"}, {"username", "olga"}, {"password", acc.password}}).member("login"), "true");
    // The token issued before the kill still works, and a lower score of 10 is answered with the
    // stored best of 50.
    EXPECT_EQ(post({{"method", "sendscore"}, {"game_id", "1"}, {"username", "olga"}, {"token", acc.token}, {"score", "10"}, {"os", "6"}}).member("score"), "50");
    EXPECT_EQ(post({{"method", "register"}, {"username", "OLGA"}, {"email", "x@example.com"}, {"guest", ""}}).member("error"), "unique_username");
    HttpAnswer board = post({{"method", "getleaderboard"}, {"game_id", "1"}});
    EXPECT_EQ(board.member("nickname0"), guestName(1));
    EXPECT_EQ(board.member("nickname1"), "olga");
    EXPECT_EQ(board.member("nickname2"), guestName(2));
    // A new best after the restart ranks after the ones stored before it.
    post({{"method", "sendscore"}, {"game_id", "1"}, {"username", guestName(3)}, {"token", "nomad"}, {"score", "50"}, {"os", "6"}});
    EXPECT_EQ(post({{"method", "getleaderboard"}, {"game_id", "1"}}).member("nickname3"), guestName(3));
}

TEST_F(Durability, SigtermUnderLoadExitsZeroAndKeepsTheData) {
    std::map<std::string, long long> acked;
    std::mutex m;
    std::atomic<int> ackCount{0};
    std::vector<std::thread> streams;
    for (int s = 0; s < 2; ++s) {
        streams.emplace_back(reportUntilGone, server_->port(), s, std::ref(acked), std::ref(m), std::ref(ackCount));
    }
    bool enough = waitForAcks(ackCount, 100);
    // Unlike SIGKILL, SIGTERM lets the server finish by itself, so the code is its own exit status
    // of 0.
    EXPECT_EQ(server_->stop(SIGTERM), 0);
    for (std::thread& t : streams) t.join();
    ASSERT_TRUE(enough) << server_->log();
    EXPECT_NE(server_->log().find("stopped"), std::string::npos);

    if (clusterStore()) {
        EXPECT_EQ(clusterQuery(dir_, "SELECT version FROM schema_version"),
                  std::vector<std::string>{std::to_string(PgWriter::currentSchemaVersion())});
    } else {
    // The file is a WAL database at the current schema version.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(server_->dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), Store::currentSchemaVersion());
    sqlite3_finalize(s);
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Copies the text while the statement lives: SQLite frees the column's memory on finalize.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), "wal");
    sqlite3_finalize(s);
    sqlite3_close(db);
    }

    ServerProcess again(dir_);
    ASSERT_TRUE(again.started()) << again.log();
    for (const auto& [name, best] : acked) {
        HttpAnswer a = again.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", name}}));
        EXPECT_GE(std::stoll(a.member("score")), best) << name;
    }
}

// One hash at a time makes simultaneous registrations wait for one another, which gives the
// SIGTERM test requests that are still open when the signal arrives.
class SlowHashing : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override { return {"--auth-burst", "1000", "--hash-parallel", "1"}; }
};

TEST_F(SlowHashing, SigtermAnswersTheRequestsUnderWay) {
    // Four registrations hash one after another (about 80 ms each); SIGTERM comes as soon as the
    // first is answered, while the other three are still being served.
    constexpr int kRegistrations = 4;
    HttpAnswer answers[kRegistrations];
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kRegistrations; ++i) {
        clients.emplace_back([&, i] {
            std::string name = "late" + std::to_string(i);
            // Each thread writes only its own slot, so the array needs no lock; it is read after
            // the joins.
            answers[i] = registerAs(name, name + "@example.com", "");
            ++answered;
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Must come before the joins: they wait for the answers, and the signal would then meet an
    // idle server.
    int code = server_->stop(SIGTERM);
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(code, 0);
    for (int i = 0; i < kRegistrations; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i].status, 200) << answers[i].raw;
        EXPECT_EQ(answers[i].member("register"), "true");
    }
    ServerProcess again(dir_);
    ASSERT_TRUE(again.started()) << again.log();
    for (int i = 0; i < kRegistrations; ++i) {
        SCOPED_TRACE(i);
        // The password comes from the registration's answer, so this login proves that what the
        // client was told is also what was stored.
        HttpAnswer login = again.post(formBody({{"method", "login"}, {"username", "late" + std::to_string(i)},
                                                {"password", answers[i].member("password")}}));
        EXPECT_EQ(login.member("login"), "true");
    }
}


// Puts the database back to schema version 3 with names that already clash, then checks that
// start-up keeps them all while new names are compared with them.
TEST_F(Durability, LookAlikesStoredBeforeLooksWereKeptStayAndNoNewOneJoinsThem) {
    makeAccount("Bill");
    EXPECT_EQ(server_->stop(SIGTERM), 0);
    // The database as the server before looks left it: two accounts and a guest that read as one.
    storeSql(dir_, server_->dbPath(),
             "DROP TABLE name_looks; DROP TABLE replays; DROP TABLE replay_inputs; "
             "ALTER TABLE scores DROP COLUMN verified_score; ALTER TABLE scores DROP COLUMN verified_seq; "
             "ALTER TABLE scores DROP COLUMN verified_replay; UPDATE schema_version SET version = 3; "
             "INSERT INTO accounts (username, email, password_hash, created_at) VALUES "
             "('BiII', 'b2@example.com', 'x', 1), ('Bi1l', 'b3@example.com', 'x', 2); "
             "INSERT INTO scores (game_id, player, score, reached_seq, os, updated_at) VALUES "
             "(1, 'guest261223a0i0m0s1', 5, 1000, 6, 1), (1, 'guest261223a0l0m0s1', 4, 1001, 6, 1);");

    ServerProcess again(dir_);
    ASSERT_TRUE(again.started()) << again.log();
    auto registerAs = [&](const std::string& name) {
        return again.post(formBody({{"method", "register"}, {"username", name}, {"email", name + "@example.com"}, {"guest", ""}}));
    };
    EXPECT_EQ(registerAs("B1LL").member("error"), "unique_username");
    // A guest name known only from the scores table blocks an account too.
    EXPECT_EQ(registerAs("guest261223a0L0m0sl").member("error"), "unique_username");
    EXPECT_EQ(registerAs("Bilbo").member("register"), "true");
    EXPECT_EQ(again.stop(SIGTERM), 0);
    EXPECT_EQ(storeSql(dir_, server_->dbPath(), "SELECT username FROM accounts ORDER BY id"),
              (std::vector<std::string>{"Bill", "BiII", "Bi1l", "Bilbo"}));
    // The oldest of the look-alikes holds their look.
    EXPECT_EQ(storeSql(dir_, server_->dbPath(), "SELECT name FROM name_looks ORDER BY name"),
              (std::vector<std::string>{"Bilbo", "Bill", "guest261223a0i0m0s1"}));
}

TEST_F(Durability, NoTokenOrPasswordIsStoredInTheClear) {
    TestAccount acc = makeAccount("peggy");
    std::string second = login("peggy", acc.password).member("token");
    EXPECT_EQ(server_->stop(SIGTERM), 0);
    std::string bytes = storedBytes(dir_);
    // Guards the absence checks below, which would pass on empty bytes as well: a known name must
    // be found first.
    ASSERT_NE(bytes.find("peggy"), std::string::npos) << "the store was read";
    EXPECT_EQ(bytes.find(acc.password), std::string::npos);
    EXPECT_EQ(bytes.find(acc.token), std::string::npos);
    EXPECT_EQ(bytes.find(second), std::string::npos);
    // The prefix of an encoded Argon2id hash: the password leaves its trace in the store in that
    // form.
    EXPECT_NE(bytes.find("$argon2id$"), std::string::npos);
}

TEST_F(Durability, ASecondServerOnTheSameFileRefusesToStart) {
    if (clusterStore()) GTEST_SKIP() << "instances on the cluster store share their database by design";
    // Port 0 lets the kernel pick a free port, so the refusal with exit code 1 can't come from an
    // address clash and points to the database.
    EXPECT_EQ(runServerToEnd({"--listen", "127.0.0.1:0", "--db", server_->dbPath()}, 20), 1);
    EXPECT_EQ(getScore(guestName(1)).status, 200) << "the first one still serves";
    EXPECT_EQ(runServerToEnd({"--listen", "nonsense"}, 5), 2);
}

TEST(StateFolder, OnAFreshMachineTheServerMakesItsFolderOwnerOnly) {
    if (clusterStore()) GTEST_SKIP() << "the cluster store keeps its data in PostgreSQL";
    const std::string dir = makeTempDir();
    const std::string state = dir + "/home/.local/share/gravanta-server";
    ServerProcess server(dir, {"--db", state + "/gravanta.db"});
    ASSERT_TRUE(server.started()) << server.log();
    EXPECT_EQ(server.post("method=getscore&game_id=1&username=" + guestName(1)).status, 200);
    for (const std::string& made : {dir + "/home", state}) {
        struct stat st{};
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        // The mask drops the file-type bits that st_mode also carries; 0700 leaves nothing to
        // group and others.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_TRUE(std::filesystem::exists(state + "/address.key")) << "the key lies beside the database";
    EXPECT_TRUE(std::filesystem::exists(state + "/gravanta.db"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace gv::test
