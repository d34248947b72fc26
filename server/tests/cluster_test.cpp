// The cluster store's own promises: interchangeable instances (tokens, limits and guest bindings
// shared), ranks rebuilt from PostgreSQL after a Redis wipe, and no acknowledged best lost when
// an instance is killed and Redis restarts under load behind the proxy.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "stores/cluster/pg_store.hpp"
#include "stores/cluster/redis_store.hpp"
#include "service_fixture.hpp"
#include "test_process.hpp"

namespace gv::test {
namespace {

class ClusterInstances : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        return {"--trust-proxy", "127.0.0.1", "--auth-burst", "3", "--auth-per-minute", "1", "--guest-new-per-hour", "2",
                "--guest-reports-burst", "1000"};
    }
    void SetUp() override {
        if (!clusterStore()) GTEST_SKIP() << "the cluster store only";
        ServiceTest::SetUp();
    }
    using Rows = std::vector<std::pair<std::string, std::string>>;
    /// This instance's board once its copy has heard of a change made through another instance
    /// or straight in Redis, which reaches it a moment after the change.
    Rows rowsOnceHeard(const Rows& want) const {
        Rows got = rows();
        for (int i = 0; i < 250 && got != want; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            got = rows();
        }
        return got;
    }
};

TEST_F(ClusterInstances, ShareTokensLimitsAndBindings) {
    ServerProcess other(dir_, serverFlags());
    ASSERT_TRUE(other.started()) << other.log();
    auto onOther = [&](std::initializer_list<std::pair<std::string, std::string>> pairs, const std::string& client) {
        return other.post(formBody(pairs), {{"X-Real-IP", client}});
    };
    const std::string x = "198.51.100.8";
    // A token from one instance is good on the other.
    HttpAnswer reg = callFrom(x, {{"method", "register"}, {"username", "nina"}, {"email", "n@example.com"}, {"guest", ""}});
    ASSERT_EQ(reg.member("register"), "true") << reg.raw;
    HttpAnswer sent = onOther({{"method", "sendscore"}, {"game_id", "1"}, {"username", "nina"}, {"token", reg.member("token")},
                               {"score", "70"}, {"os", "6"}}, x);
    EXPECT_EQ(sent.member("score"), "70") << sent.raw;
    // One allowance of three login/register requests between both instances, not three each.
    EXPECT_EQ(onOther({{"method", "login"}, {"username", "nina"}, {"password", "wrong"}}, x).status, 403);
    EXPECT_EQ(callFrom(x, {{"method", "login"}, {"username", "nina"}, {"password", "wrong"}}).status, 403);
    EXPECT_EQ(onOther({{"method", "login"}, {"username", "nina"}, {"password", reg.member("password")}}, x).status, 429);
    // Two new guests per hour from one address, wherever they report.
    EXPECT_EQ(sendGuestFrom(x, guestName(1), 10).status, 200);
    EXPECT_EQ(onOther({{"method", "sendscore"}, {"game_id", "1"}, {"username", guestName(2)}, {"token", "nomad"},
                       {"score", "20"}, {"os", "6"}}, x).status, 200);
    EXPECT_EQ(sendGuestFrom(x, guestName(3), 30).status, 429);
    // A guest bound through one instance is bound on the other.
    EXPECT_EQ(onOther({{"method", "sendscore"}, {"game_id", "1"}, {"username", guestName(1)}, {"token", "nomad"},
                       {"score", "99"}, {"os", "6"}}, "203.0.113.4").status, 403);
    // Both show the same board.
    const Rows want = {{"nina", "70"}, {guestName(2), "20"}, {guestName(1), "10"}};
    EXPECT_EQ(rowsOnceHeard(want), want);
    EXPECT_EQ(leaderboard().raw, other.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}})).raw);
}

TEST_F(ClusterInstances, ARedisWipeRebuildsTheRanksFromPostgres) {
    // Ties in reach order, an account, a guest's best moved to an account.
    const std::string x = "198.51.100.9";
    for (int i = 1; i <= 2; ++i) ASSERT_EQ(sendGuestFrom(x, guestName(i), 500).status, 200);
    ASSERT_EQ(sendGuestFrom("198.51.100.10", guestName(3), 20).status, 200);
    ASSERT_EQ(sendGuestFrom("198.51.100.11", guestName(4), 500).status, 200);
    ASSERT_EQ(registerFrom(x, "olive", guestName(1)).member("register"), "true");
    ASSERT_EQ(registerFrom("198.51.100.12", "pat", "").member("register"), "true");
    std::string before = leaderboard().raw;
    std::vector<std::string> names = {"olive", "pat", guestName(1), guestName(2), guestName(3), guestName(4), "nobody"};
    std::vector<std::string> scores;
    for (const std::string& n : names) scores.push_back(getScore(n).raw);

    redisContext* r = redisConnect(clusterStore()->redisHost.c_str(), clusterStore()->redisPort);
    if (r && !r->err && !clusterStore()->redisPassword.empty()) {
        freeReplyObject(redisCommand(r, "AUTH %s", clusterStore()->redisPassword.c_str()));
    }
    ASSERT_TRUE(r && !r->err);
    std::string pattern = clusterDatabaseOf(dir_) + ":*";
    auto* keys = static_cast<redisReply*>(redisCommand(r, "KEYS %s", pattern.c_str()));
    ASSERT_TRUE(keys);
    EXPECT_GT(keys->elements, 3u);
    for (std::size_t i = 0; i < keys->elements; ++i) freeReplyObject(redisCommand(r, "DEL %s", keys->element[i]->str));
    freeReplyObject(keys);
    redisFree(r);

    EXPECT_EQ(leaderboard().raw, before) << "rebuilt with the same order, ties by who reached them first";
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(getScore(names[i]).raw, scores[i]);
    }
    // New bests after the rebuild rank after the equal ones stored before it.
    ASSERT_EQ(sendGuestFrom("198.51.100.13", guestName(5), 500).member("position"), "1");
    EXPECT_EQ(rows()[3], (std::pair<std::string, std::string>{guestName(5), "500"}));
}

TEST_F(ClusterInstances, ARemovalThatReachesRedisLateLeavesTheLaterBest) {
    // A registration moves a guest's best (500) while another writer commits the guest's next
    // report (700) after it; their rank changes may reach Redis in either order. Here the
    // later best arrives first, then the registration's removal of the older one.
    const std::string g = guestName(1);
    ASSERT_EQ(sendGuestFrom("198.51.100.40", g, 500).member("score"), "500");
    std::vector<std::string> seq = clusterQuery(dir_, "SELECT reached_seq FROM scores WHERE player = '" + g + "'");
    ASSERT_EQ(seq.size(), 1u);
    std::string error;
    auto pg = PgWriter::open(clusterConninfoOf(dir_), 1, nullptr, error);
    ASSERT_TRUE(pg) << error;
    RedisPool redis(clusterStore()->redisHost, clusterStore()->redisPort, clusterStore()->redisPassword,
                    clusterDatabaseOf(dir_) + ":");
    RedisRanking ranks(redis, *pg, nullptr);
    ranks.setScore(g, 700, std::stoll(seq[0]) + 1000);
    ranks.removeScore(g, 500, std::stoll(seq[0]));
    auto standing = ranks.lookup(g);
    ASSERT_TRUE(standing) << "the later best was taken off the board";
    EXPECT_EQ(standing->score, 700);
    EXPECT_EQ(rowsOnceHeard({{g, "700"}}), (Rows{{g, "700"}}));
    // The removal of the best that stands takes it off.
    ranks.removeScore(g, 700, std::stoll(seq[0]) + 1000);
    EXPECT_FALSE(ranks.lookup(g));
    EXPECT_TRUE(rowsOnceHeard({}).empty());
    pg->stop();
}

// A Redis of the case's own that keeps its data in a snapshot file, as a packaged Redis does.
class SnapshotRedis {
public:
    explicit SnapshotRedis(std::string dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            port_ = ntohs(a.sin_port);
        }
        ::close(probe);
    }
    ~SnapshotRedis() { stop(); }
    int port() const { return port_; }
    // Starts it on its port and directory (loading the snapshot there) and waits until it answers.
    bool start() {
        const std::string redis = findProgram("redis-server");
        if (redis.empty()) {
            ADD_FAILURE() << missingProgram("redis-server", "redis-server");
            return false;
        }
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            endWithTest(test, SIGKILL);
            std::string port = std::to_string(port_);
            execl(redis.c_str(), "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
                   "--appendonly", "no", "--dir", dir_.c_str(), "--dbfilename", "dump.rdb", "--logfile",
                   (dir_ + "/redis.log").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200; ++i) {
            if (command("PING") == "PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // Writes the snapshot now.
    bool save() { return command("SAVE") == "OK"; }
    // Holds every write for `ms` (reads go on): a writer that gives up on it sent nothing that counts.
    bool pauseWrites(int ms) { return command(("CLIENT PAUSE " + std::to_string(ms) + " WRITE").c_str()) == "OK"; }
    bool resumeWrites() { return command("CLIENT UNPAUSE") == "OK"; }
    // Holds every command for `ms`, reads too.
    bool pauseAll(int ms) { return command(("CLIENT PAUSE " + std::to_string(ms) + " ALL").c_str()) == "OK"; }
    // Ends it without writing: what it held since the snapshot is gone.
    void crash() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void stop() { crash(); }

private:
    std::string command(const char* text) {
        timeval tv{1, 0};
        redisContext* r = redisConnectWithTimeout("127.0.0.1", port_, tv);
        std::string out;
        if (r && !r->err) {
            auto* reply = static_cast<redisReply*>(redisCommand(r, text));
            if (reply && (reply->type == REDIS_REPLY_STATUS || reply->type == REDIS_REPLY_STRING)) out.assign(reply->str, reply->len);
            if (reply) freeReplyObject(reply);
        }
        if (r) redisFree(r);
        return out;
    }
    std::string dir_;
    int port_ = 0;
    int pid_ = -1;
};

// An instance whose Redis comes back from an older snapshot: the snapshot still says the ranks
// are built, but it lacks the bests committed after it, which PostgreSQL holds.
class ClusterSnapshot : public ServiceTest {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = liftedLimits();
        flags.insert(flags.end(), {"--redis", "127.0.0.1:" + std::to_string(redis_->port())});
        return flags;
    }
    void SetUp() override {
        if (!clusterStore()) GTEST_SKIP() << "the cluster store only";
        redisDir_ = makeTempDir();
        redis_ = std::make_unique<SnapshotRedis>(redisDir_);
        ASSERT_TRUE(redis_->start()) << "redis-server did not start in " << redisDir_;
        ServiceTest::SetUp();
    }
    void TearDown() override {
        ServiceTest::TearDown();
        redis_.reset();
        if (!HasFailure()) std::filesystem::remove_all(redisDir_);
    }
    std::string redisDir_;
    std::unique_ptr<SnapshotRedis> redis_;
};

TEST_F(ClusterSnapshot, ARedisBackFromAnOlderSnapshotIsRebuiltWithEveryAcknowledgedBest) {
    ASSERT_EQ(sendGuest(guestName(1), 100).member("score"), "100");
    ASSERT_EQ(sendGuest(guestName(2), 200).member("score"), "200");
    ASSERT_TRUE(redis_->save());
    // Acknowledged after the snapshot: a new best, a new player, an account.
    ASSERT_EQ(sendGuest(guestName(1), 300).member("position"), "1");
    ASSERT_EQ(sendGuest(guestName(3), 150).member("position"), "3");
    TestAccount acc = makeAccount("quinn");
    ASSERT_EQ(sendScore("quinn", acc.token, "250").member("position"), "2");
    redis_->crash();
    ASSERT_TRUE(redis_->start());

    struct Case { std::string name; const char* score; const char* position; };
    const Case cases[] = {
        {guestName(1), "300", "1"}, {"quinn", "250", "2"}, {guestName(2), "200", "3"}, {guestName(3), "150", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpAnswer a = getScore(c.name);
        EXPECT_EQ(a.member("score"), c.score) << a.raw;
        EXPECT_EQ(a.member("position"), c.position) << a.raw;
    }
    EXPECT_EQ(rows(), (std::vector<std::pair<std::string, std::string>>{
                          {guestName(1), "300"}, {"quinn", "250"}, {guestName(2), "200"}, {guestName(3), "150"}}));
}

TEST_F(ClusterSnapshot, ARankChangeThatNeverReachedRedisOutlivesItsInstance) {
    TestAccount rita = makeAccount("rita");
    ASSERT_EQ(sendScore("rita", rita.token, "100").member("position"), "1");
    // Redis takes no write while the new best commits: it is answered with the score alone...
    ASSERT_TRUE(redis_->pauseWrites(30000));
    HttpAnswer sent = sendScore("rita", rita.token, "400");
    EXPECT_EQ(sent.status, 200) << sent.raw;
    EXPECT_EQ(sent.member("score"), "400");
    EXPECT_EQ(sent.member("position"), "<absent>") << "the rank was not known";
    // ...and the instance that knows the ranks lack it is gone before Redis takes writes again.
    EXPECT_EQ(server_->stop(SIGKILL), 128 + SIGKILL);
    ASSERT_TRUE(redis_->resumeWrites());
    ServerProcess again(dir_, serverFlags());
    ASSERT_TRUE(again.started()) << again.log();
    HttpAnswer a = again.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", "rita"}}));
    EXPECT_EQ(a.member("score"), "400") << a.raw;
    EXPECT_EQ(a.member("position"), "1") << a.raw;
}

// Two instances on a Redis of the case's own: each serves the top ten from a copy of its own,
// which a change on either instance invalidates through Redis.
class ClusterReads : public ClusterSnapshot {
protected:
    std::vector<std::string> serverFlags() const override {
        std::vector<std::string> flags = ClusterSnapshot::serverFlags();
        flags.insert(flags.end(), {"--page-burst", "100000"});
        return flags;
    }
};

TEST_F(ClusterReads, EachInstancesCopyOfTheBoardFollowsEveryChangeAndSeesItsOwnAtOnce) {
    ServerProcess other(dir_, serverFlags());
    ASSERT_TRUE(other.started()) << other.log();
    auto boardOf = [](const ServerProcess& s) { return s.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}})); };
    ASSERT_EQ(sendGuest(guestName(1), 100).member("position"), "1");
    // Both copies filled, with the same board.
    const std::string before = boardOf(*server_).raw;
    ASSERT_EQ(boardOf(other).raw, before);
    // The copy answers while Redis answers nothing: the unchanged board at once, not after
    // the pause (the client gives up after a second). A few tries: the copy is there once the
    // instance's subscription has started, which on a loaded machine may come after its first
    // requests.
    httplib::Client quick("127.0.0.1", other.port());
    quick.set_read_timeout(1, 0);
    bool fromCopy = false;
    for (int attempt = 0; attempt < 5 && !fromCopy; ++attempt) {
        ASSERT_TRUE(redis_->pauseAll(3000));
        auto copied = quick.Post("/zul.php", formBody({{"method", "getleaderboard"}, {"game_id", "1"}}),
                                 "application/x-www-form-urlencoded");
        fromCopy = copied && copied->status == 200 && copied->body == before;
        ASSERT_TRUE(redis_->resumeWrites());
        if (!fromCopy) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(fromCopy) << "the board waited for Redis";
    // A new best on this instance: on its own board in the very next request, and its own
    // score at once on either instance.
    ASSERT_EQ(sendGuest(guestName(2), 300).member("position"), "1");
    HttpAnswer own = boardOf(*server_);
    EXPECT_EQ(own.member("nickname0"), guestName(2)) << own.raw;
    HttpAnswer score = other.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", guestName(2)}}));
    EXPECT_EQ(score.member("score"), "300") << score.raw;
    EXPECT_EQ(score.member("position"), "1") << score.raw;
    // The other instance's copy hears of it through Redis.
    std::string seen;
    for (int i = 0; i < 250 && seen != own.raw; ++i) {
        seen = boardOf(other).raw;
        if (seen != own.raw) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(seen, own.raw);
    // A change below the top ten moves the ranks of the page's "around" rows: that copy follows too.
    for (int i = 3; i <= 12; ++i) ASSERT_EQ(sendGuest(guestName(i), 1000 + i).status, 200);
    httplib::Client page("127.0.0.1", other.port());
    auto rankOnOther = [&](long long want) {
        long long rank = -1;
        for (int i = 0; i < 250 && rank != want; ++i) {
            auto r = page.Get(("/api/around?name=" + guestName(2)).c_str());
            rank = r && r->status == 200 ? nlohmann::json::parse(r->body)["player"].value("rank", -1LL) : -1;
            if (rank != want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return rank;
    };
    ASSERT_EQ(rankOnOther(11), 11);
    ASSERT_EQ(sendGuest(guestName(1), 400).member("position"), "11");
    EXPECT_EQ(rankOnOther(12), 12);
}

// The whole cluster of scripts/run-cluster: nginx, two instances, its own PostgreSQL and Redis.
class ClusterProcess {
public:
    explicit ClusterProcess(std::vector<std::string> serverArgs) {
        int out[2];
        if (pipe(out) != 0) return;
        const pid_t test = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // SIGTERM: the script stops its PostgreSQL, Redis, nginx and instances on it.
            endWithTest(test, SIGTERM);
            dup2(out[1], 1);
            close(out[0]);
            setenv("GRAVANTA_SERVER_BIN", GRAVANTA_SERVER_BINARY, 1);
            std::vector<std::string> args = {GRAVANTA_SOURCE_DIR "/scripts/run-cluster", "--instances", "2", "--"};
            args.insert(args.end(), serverArgs.begin(), serverArgs.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            setpgid(0, 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = fdopen(out[0], "r");
        char line[1024];
        while (std::fgets(line, sizeof line, out_)) {
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            note(l);
            if (l == "ready") break;
        }
    }
    ~ClusterProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    bool ready() const { return !url_.empty() && instances_.size() == 2; }
    const std::string& url() const { return url_; }
    const std::string& certificate() const { return cert_; }
    int instancePid(int i) const { return instances_.at(i); }
    int redisPid() const { return redis_; }
    int instancePort(int i) const { return instancePorts_.at(i); }
    const std::string& conninfo() const { return conninfo_; }
    int redisPort() const { return redisPort_; }
    // Reads lines the supervisor wrote since (restarts), up to `ms`.
    void waitFor(const std::string& prefix, int ms) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int fd = fileno(out_);
        std::string pending;
        while (std::chrono::steady_clock::now() < deadline) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 50000};
            if (select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
            char line[1024];
            if (!std::fgets(line, sizeof line, out_)) return;
            std::string l(line);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            note(l);
            if (l.rfind(prefix, 0) == 0) return;
        }
    }

private:
    void note(const std::string& l) {
        if (l.rfind("https://", 0) == 0) url_ = l;
        if (l.rfind("certificate ", 0) == 0) cert_ = l.substr(12);
        if (l.rfind("redis ", 0) == 0) redis_ = std::atoi(l.c_str() + l.rfind(' ') + 1);
        if (l.rfind("instance ", 0) == 0) {
            int i = std::atoi(l.c_str() + 9);
            instances_[i] = std::atoi(l.c_str() + l.rfind(' ') + 1);
            std::string where = l.substr(l.find(' ', 9) + 1);
            instancePorts_[i] = std::atoi(where.c_str() + where.find(':') + 1);
        }
        if (l.rfind("postgres ", 0) == 0) conninfo_ = l.substr(9);
        if (l.rfind("redis ", 0) == 0) redisPort_ = std::atoi(l.c_str() + l.find(':') + 1);
    }
    int pid_ = -1;
    FILE* out_ = nullptr;
    std::string url_, cert_;
    int redis_ = 0;
    std::map<int, int> instances_, instancePorts_;
    std::string conninfo_;
    int redisPort_ = 0;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// One kept-alive HTTPS client through the proxy.
class ProxyClient {
public:
    ProxyClient(const std::string& url, const std::string& cert) : url_(url), curl_(curl_easy_init()) {
        curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl_, CURLOPT_CAINFO, cert.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 20L);
    }
    ~ProxyClient() { curl_easy_cleanup(curl_); }
    HttpAnswer post(const std::string& body) {
        std::string out;
        curl_easy_setopt(curl_, CURLOPT_COPYPOSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &out);
        HttpAnswer a;
        if (curl_easy_perform(curl_) == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
            a.status = static_cast<int>(status);
            a.raw = out;
            a.json = nlohmann::json::parse(out, nullptr, false);
        }
        return a;
    }

private:
    std::string url_;
    CURL* curl_;
};

TEST(ClusterLockdown, NothingOfTheClusterIsOpenToOtherLocalProcesses) {
    if (clusterStore()) GTEST_SKIP() << "runs its own cluster once, in the embedded variant of the suite";
    ClusterProcess cluster({});
    ASSERT_TRUE(cluster.ready());
    // PostgreSQL takes the password in the passfile, and nobody without it.
    std::string conninfo = cluster.conninfo();
    ASSERT_NE(conninfo.find(" passfile="), std::string::npos) << conninfo;
    PGconn* with = PQconnectdb(conninfo.c_str());
    EXPECT_EQ(PQstatus(with), CONNECTION_OK) << PQerrorMessage(with);
    PQfinish(with);
    std::string bare = conninfo.substr(0, conninfo.find(" passfile=")) + " passfile=/dev/null";
    PGconn* without = PQconnectdb(bare.c_str());
    EXPECT_NE(PQstatus(without), CONNECTION_OK) << "PostgreSQL let a client in without its password";
    PQfinish(without);
    // Redis answers nothing before AUTH.
    redisContext* r = redisConnect("127.0.0.1", cluster.redisPort());
    ASSERT_TRUE(r && !r->err);
    auto* reply = static_cast<redisReply*>(redisCommand(r, "GET gv:built"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, REDIS_REPLY_ERROR);
    EXPECT_NE(std::string(reply->str, reply->len).find("NOAUTH"), std::string::npos) << reply->str;
    freeReplyObject(reply);
    redisFree(r);
    // A local process straight to an instance, from the proxy's address, naming another client:
    // the instance takes it for what it is, so the guest it starts is bound to 127.0.0.1.
    const std::string guest = guestName(77);
    httplib::Client direct("127.0.0.1", cluster.instancePort(1));
    auto claimed = direct.Post("/zul.php", {{"X-Real-IP", "203.0.113.9"}},
                               formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", guest}, {"token", "nomad"},
                                         {"score", "10"}, {"os", "6"}}),
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->status, 200) << claimed->body;
    ProxyClient viaProxy(cluster.url(), cluster.certificate());
    HttpAnswer own = viaProxy.post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", guest},
                                             {"token", "nomad"}, {"score", "20"}, {"os", "6"}}));
    EXPECT_EQ(own.status, 200) << "the guest was bound to the claimed address: " << own.raw;
}

TEST(ClusterDurability, AKilledInstanceAndARestartedRedisLoseNoAcknowledgedBest) {
    if (clusterStore()) GTEST_SKIP() << "runs its own cluster once, in the embedded variant of the suite";
    // Two connections for four streams: the reports that queue commit together, and the
    // instance is killed with batches in flight.
    ClusterProcess cluster({"--guest-reports-burst", "1000000", "--guest-reports-per-second", "1000000",
                            "--guest-new-per-hour", "1000000", "--pg-connections", "2"});
    ASSERT_TRUE(cluster.ready());
    constexpr int kStreams = 4;
    constexpr int kPlayers = 5;
    std::map<std::string, long long> acked;
    std::mutex m;
    std::atomic<int> acks{0};
    std::atomic<int> refused{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> streams;
    for (int s = 0; s < kStreams; ++s) {
        streams.emplace_back([&, s] {
            ProxyClient client(cluster.url(), cluster.certificate());
            for (long long score = 1; !stop.load(); ++score) {
                std::string name = guestName(s * kPlayers + static_cast<int>(score % kPlayers));
                HttpAnswer a = client.post(formBody({{"method", "sendscore"}, {"game_id", "1"}, {"username", name},
                                                     {"token", "nomad"}, {"score", std::to_string(score)}, {"os", "6"}}));
                if (a.status != 200 || a.member("score") == "<absent>") {
                    ++refused;  // 502/503 while a part restarts: not acknowledged
                    continue;
                }
                std::lock_guard lock(m);
                acked[name] = std::max(acked[name], score);
                ++acks;
            }
        });
    }
    auto waitAcks = [&](int n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (acks.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return acks.load() >= n;
    };
    bool first = waitAcks(300);
    kill(cluster.instancePid(1), SIGKILL);
    bool second = waitAcks(acks.load() + 300);
    kill(cluster.redisPid(), SIGKILL);
    cluster.waitFor("redis ", 5000);
    bool third = waitAcks(acks.load() + 300);
    stop.store(true);
    for (std::thread& t : streams) t.join();
    ASSERT_TRUE(first && second && third) << acks.load() << " acknowledged, " << refused.load() << " refused";

    ProxyClient check(cluster.url(), cluster.certificate());
    ASSERT_EQ(acked.size(), static_cast<std::size_t>(kStreams * kPlayers));
    long long top = 0;
    for (const auto& [name, best] : acked) {
        SCOPED_TRACE(name);
        HttpAnswer a = check.post(formBody({{"method", "getscore"}, {"game_id", "1"}, {"username", name}}));
        ASSERT_EQ(a.status, 200) << a.raw;
        EXPECT_GE(std::stoll(a.member("score")), best);
        EXPECT_NE(a.member("position"), "<absent>") << "ranked";
        top = std::max(top, std::stoll(a.member("score")));
    }
    // The instance answering may be the one that did not make the last change: its copy of the
    // board hears of it a moment later.
    HttpAnswer board;
    for (int i = 0; i < 250; ++i) {
        board = check.post(formBody({{"method", "getleaderboard"}, {"game_id", "1"}}));
        if (board.member("score0") == std::to_string(top)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(board.member("size"), "10");
    EXPECT_EQ(board.member("score0"), std::to_string(top));
}

}  // namespace
}  // namespace gv::test
