// The cluster store's writer and read copies: the jobs queued while a connection commits go in
// one transaction, a savepoint each (a refused or failed job undone alone, every reply after the
// COMMIT), batches that want each other's names never wait for each other, and the copy of the
// board's versions only grows.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "stores/cluster/pg_store.hpp"
#include "stores/cluster/version_watch.hpp"
#include "service_fixture.hpp"

namespace gv::test {
namespace {

TEST(VersionWatchCopy, TakesNewerVersionsAndNeverGoesBack) {
    RedisPool unreached("127.0.0.1", 1, "");  // the copy is fed by hand: no subscription
    VersionWatch copy(unreached, "versions", "topver", "boardver");
    struct Case {
        const char* name;
        const char* payload;
        bool taken;
        std::uint64_t top, board;
    };
    const Case cases[] = {
        {"the first message", "5 7", true, 5, 7},
        {"a change below the top", "5 8", true, 5, 8},
        {"a message that arrives after a newer answer", "4 6", true, 5, 8},
        {"a rebuild's 16 digits", "1766732400000000 1766732400000001", true, 1766732400000000, 1766732400000001},
        {"no space", "1766732400000009", false, 1766732400000000, 1766732400000001},
        {"empty", "", false, 1766732400000000, 1766732400000001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copy.take(c.payload), c.taken);
        EXPECT_EQ(copy.top(), c.top);
        EXPECT_EQ(copy.board(), c.board);
    }
    copy.saw(1766732400000005, 3);
    EXPECT_EQ(copy.top(), 1766732400000005u);
    EXPECT_EQ(copy.board(), 1766732400000001u);
    EXPECT_FALSE(copy.live()) << "never subscribed: readers ask Redis";
}

/// Replies collected from a writer's threads.
class Replies {
public:
    void put(std::size_t i, Reply r) {
        std::lock_guard lock(m_);
        got_[i] = std::move(r);
        ++count_;
        cv_.notify_all();
    }
    bool waitAll(std::size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= n; });
    }
    Reply at(std::size_t i) {
        std::lock_guard lock(m_);
        return got_[i];
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::size_t, Reply> got_;
    std::size_t count_ = 0;
};

Reply ok() { return Reply{}; }

class ClusterWriter : public ServiceTest {
protected:
    void SetUp() override {
        if (!clusterStore()) GTEST_SKIP() << "the cluster store only";
        ServiceTest::SetUp();
    }
    std::unique_ptr<PgWriter> open(int connections) {
        std::string error;
        auto pg = PgWriter::open(clusterConninfoOf(dir_), connections, nullptr, error);
        EXPECT_TRUE(pg) << error;
        return pg;
    }
    // A job that holds the writer's one connection until `gate` opens, so that what is submitted
    // meanwhile queues up for the next transaction.
    static StoreJob held(std::shared_future<void> gate) {
        return [gate](StoreTx&) {
            gate.wait_for(std::chrono::seconds(20));
            return JobOutcome{true, ok};
        };
    }
};

TEST_F(ClusterWriter, QueuedBestsShareOneCommitAndAFailedOrRefusedJobIsUndoneAlone) {
    auto pg = open(1);
    ASSERT_TRUE(pg);
    std::promise<void> open;
    Replies replies;
    pg->submit(held(open.get_future().share()), [](Reply) {});
    // Each reply looks from a connection of its own: the best it acknowledges is committed.
    PGconn* look = PQconnectdb(clusterConninfoOf(dir_).c_str());
    ASSERT_EQ(PQstatus(look), CONNECTION_OK) << PQerrorMessage(look);
    auto stored = [look](const std::string& name) {
        PGresult* r = PQexecParams(look, "SELECT count(*) FROM scores WHERE player = $1", 1, nullptr,
                                   std::vector<const char*>{name.c_str()}.data(), nullptr, nullptr, 0);
        bool found = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) == "1";
        PQclear(r);
        return found;
    };
    constexpr std::size_t kJobs = 20, kRefused = 5, kFailing = 9;
    std::vector<char> committedAtReply(kJobs, 0);
    const std::uint64_t batchesBefore = pg->batches();
    for (std::size_t i = 0; i < kJobs; ++i) {
        std::string name = "batch" + std::to_string(i);
        pg->submit(
            [i, name](StoreTx& tx) -> JobOutcome {
                tx.lockNames({name});
                // Past the column's CHECK: the statement fails, and so does this job only.
                std::int64_t score = i == kFailing ? 2'000'000'000'000 : static_cast<std::int64_t>(10 + i);
                tx.putScore(name, score, tx.takeSeq(), 6, 0);
                if (i == kRefused) return {false, [] { return errorReply(409, "refused"); }};
                return {true, ok};
            },
            [&, i, name](Reply r) {
                committedAtReply[i] = stored(name);
                replies.put(i, std::move(r));
            });
    }
    open.set_value();
    ASSERT_TRUE(replies.waitAll(kJobs));
    EXPECT_LE(pg->batches() - batchesBefore, 2u) << "the held job's transaction, then one for all that queued";
    for (std::size_t i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        int want = i == kFailing ? 503 : i == kRefused ? 409 : 200;
        EXPECT_EQ(replies.at(i).status, want);
        EXPECT_EQ(committedAtReply[i] != 0, want == 200);
    }
    pg->stop();
    PQfinish(look);
}

TEST_F(ClusterWriter, TwoBatchesThatWantEachOthersNamesBothCommit) {
    // Writer A's batch locks "crossa" then wants "crossb"; B's locks "crossb" then wants "crossa".
    // Each first lock is held (both are taken before either goes on), so that waiting for the
    // second would deadlock the two transactions; PostgreSQL would then fail one of them.
    auto a = open(1), b = open(1);
    ASSERT_TRUE(a && b);
    std::promise<void> openA, openB;
    a->submit(held(openA.get_future().share()), [](Reply) {});
    b->submit(held(openB.get_future().share()), [](Reply) {});
    std::mutex m;
    std::condition_variable cv;
    int holding = 0;
    auto bothHold = [&] {
        std::unique_lock lock(m);
        ++holding;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding == 2; });
    };
    auto first = [&](std::string name, int score) -> StoreJob {
        return [&, name, score](StoreTx& tx) {
            tx.lockNames({name});
            tx.putScore(name, score, tx.takeSeq(), 6, 0);
            bothHold();
            return JobOutcome{true, ok};
        };
    };
    auto second = [](std::string name, int score) -> StoreJob {
        return [name, score](StoreTx& tx) {
            tx.lockNames({name});
            auto cur = tx.scoreOf(name);
            if (!cur || cur->score < score) tx.putScore(name, score, tx.takeSeq(), 6, 0);
            return JobOutcome{true, ok};
        };
    };
    Replies replies;
    a->submit(first("crossa", 10), [&](Reply r) { replies.put(0, std::move(r)); });
    a->submit(second("crossb", 30), [&](Reply r) { replies.put(1, std::move(r)); });
    b->submit(first("crossb", 20), [&](Reply r) { replies.put(2, std::move(r)); });
    b->submit(second("crossa", 40), [&](Reply r) { replies.put(3, std::move(r)); });
    openA.set_value();
    openB.set_value();
    ASSERT_TRUE(replies.waitAll(4));
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replies.at(i).status, 200);
    }
    EXPECT_EQ(clusterQuery(dir_, "SELECT player || ' ' || score FROM scores WHERE player LIKE 'cross%' ORDER BY player"),
              (std::vector<std::string>{"crossa 40", "crossb 30"}));
    a->stop();
    b->stop();
}

}  // namespace
}  // namespace gv::test
