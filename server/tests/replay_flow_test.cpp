// Uploaded replays through the protocol, the store's queue and the verifier pool, over a real
// SQLite file, with a checker that answers from a table (the real one plays the game: the
// end-to-end test does that). Handles no events.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "core/replays.hpp"
#include "replay_upload.hpp"
#include "service/service.hpp"
#include "service/verify_pool.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/standings.hpp"
#include "stores/embedded/store.hpp"

namespace gv {
namespace {

using test::base64;
using test::compressed;
using test::formEscape;

// Follows uploaded replays from the request body to the stored outcome. A test teaches the table
// checker its answers, sends an upload through the service, waits for the pool to write the
// outcome, then looks at the store and at two in-memory standings, one of claimed bests and one of
// verified bests. The fixture can close and reopen the same database file to stand for a server
// restart. An answer must be set before a running pool can take its upload, and a pool must be
// started after open(), as close() destroys it.
class AllowAll : public Limiter {
public:
    bool allow(std::string_view) override { return true; }
};

/// A checker that answers by the replay's text and counts what it was asked.
class TableChecker {
public:
    void answer(const std::string& replay, ReplayVerdict verdict) {
        // The pool's threads call check() while the test thread may be adding answers or reading
        // the record, so all three methods take the lock.
        std::lock_guard lock(m_);
        verdicts_[replay] = std::move(verdict);
    }
    ReplayVerdict check(const ReplayCheck& job) {
        std::lock_guard lock(m_);
        // Recorded before the lookup, so a replay with no prepared answer is counted too. Such a
        // replay comes back as Rejected, with a reason that points at the test's table.
        asked_.push_back(job);
        auto it = verdicts_.find(job.replay);
        if (it == verdicts_.end()) return {ReplayState::Rejected, "damaged: unknown to the test", 0, ""};
        return it->second;
    }
    std::vector<ReplayCheck> asked() {
        std::lock_guard lock(m_);
        return asked_;
    }

private:
    std::mutex m_;
    std::map<std::string, ReplayVerdict> verdicts_;
    std::vector<ReplayCheck> asked_;
};

ReplayVerdict verified(std::int64_t score, std::string digest) {
    return {ReplayState::Verified, "", score, std::move(digest)};
}

class ReplayFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it has to be a writable local and not
        // a string literal.
        char pattern[] = "/tmp/gv-replay-flow-XXXXXX";
        dir_ = mkdtemp(pattern);
        open();
    }
    void TearDown() override {
        close();
        std::filesystem::remove_all(dir_);
    }
    /// The store, its writer, the ranks as at start, and the service, as a server run has them.
    void open(bool rankVerified = false) {
        std::string error;
        store_ = Store::open(dir_ + "/gravanta.db", error);
        // A failed ASSERT leaves open() alone, not its caller. When that happens during SetUp,
        // gtest skips the test body but still runs TearDown, so close() has to cope with members
        // that were never built.
        ASSERT_TRUE(store_) << error;
        claimed_ = std::make_unique<Standings>();
        verified_ = std::make_unique<Standings>();
        // Both standings start empty and are filled from the file, each score with its stored seq
        // and not a new one. What a test finds in them after reopening therefore comes from the
        // store, not from memory left over.
        store_->forEachScore([&](const StoreTx::Score& s) { claimed_->setScore(s.player, s.score, s.seq); });
        store_->forEachVerifiedScore([&](const StoreTx::Score& s) { verified_->setScore(s.player, s.score, s.seq); });
        committer_ = std::make_unique<Committer>(*store_);
        std::array<std::uint8_t, kAddressKeyBytes> key{};
        key.fill(7);
        GuestPolicy guests;
        guests.hasher = std::make_shared<const AddressHasher>(key);
        service_ = std::make_unique<Service>(*committer_, *claimed_, credentials_, allow_, guests, TokenPolicy{}, nullptr,
                                             nullptr, ReplayPolicy{verified_.get(), rankVerified, [this] {
                                                                       // The pool is created after the service, or not at
                                                                       // all, so the hook looks at pool_ when it is called.
                                                                       // With no pool the upload simply waits in the store,
                                                                       // which the restart test relies on.
                                                                       if (pool_) pool_->wake();
                                                                   }});
    }
    void close() {
        // Taken down in the reverse of the building order: the pool's threads use the committer
        // and the verified standings, and the committer writes to the store. The standings stay
        // until open() replaces them, by which time no pool is left to use them.
        pool_.reset();
        service_.reset();
        if (committer_) committer_->stop();
        committer_.reset();
        store_.reset();
    }
    void startPool(int threads = 2) {
        // Binds to the committer and standings of the current open(), so after a close() and
        // open() the pool has to be started again.
        pool_ = std::make_unique<VerifyPool>(*committer_, *verified_, [this](const ReplayCheck& j) { return checker_.check(j); },
                                             VerifyPoolSettings{threads, 300, 20});
    }
    /// Waits (bounded) until the pool has written `n` outcomes.
    bool outcomes(std::uint64_t n) {
        // Polls up to 1000 times with 10 ms between, about 10 s in all. n is a running total for
        // the pool, not a number of new outcomes, which is why successive waits in a test ask for
        // 1, 2 and 3.
        for (int i = 0; i < 1000 && pool_->finished() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pool_->finished() >= n;
    }
    Reply call(const std::string& body, const std::string& address = "198.51.100.1") {
        std::string label;
        return service_->handle(body, address, label);
    }
    Reply upload(const std::string& name, std::int64_t score, const std::string& replay,
                 const std::string& key = std::string(64, 'a')) {
        // Form escaping is needed because base64 can contain '+', '/' and '='. The name and key go
        // in as they are, so a test must pass values that need no escaping.
        return call("method=sendreplay&game_id=1&username=" + name + "&token=nomad&score=" + std::to_string(score) +
                    "&replay=" + formEscape(base64(compressed(replay))) + "&guestkey=" + key);
    }
    Reply report(const std::string& name, std::int64_t score, const std::string& key = std::string(64, 'a')) {
        return call("method=sendscore&game_id=1&username=" + name + "&token=nomad&score=" + std::to_string(score) +
                    "&os=6&guestkey=" + key);
    }
    /// The stored state of the player's newest upload.
    std::optional<StoreTx::StoredReplay> latest(const std::string& name) {
        std::optional<StoreTx::StoredReplay> out;
        // The job fills a local through a reference, so this depends on run() returning after the
        // job has been executed. The empty Reply is there to complete the outcome; the result
        // travels in out.
        committer_->run([&](StoreTx& s) {
            out = s.latestReplayOf(name);
            return JobOutcome{true, [] { return Reply{}; }};
        });
        return out;
    }
    std::optional<StoreTx::Score> verifiedScore(const std::string& name) {
        std::optional<StoreTx::Score> out;
        committer_->run([&](StoreTx& s) {
            out = s.verifiedScoreOf(name);
            return JobOutcome{true, [] { return Reply{}; }};
        });
        return out;
    }

    const std::string alice = "guest261223a1g2m3s4";
    const std::string bob = "guest261223a5g6m7s8";
    std::string dir_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<Committer> committer_;
    std::unique_ptr<Standings> claimed_, verified_;
    Credentials credentials_{1};
    AllowAll allow_;
    std::unique_ptr<Service> service_;
    // Declared before pool_, so it is destroyed after the pool whose threads call it.
    TableChecker checker_;
    std::unique_ptr<VerifyPool> pool_;
};

TEST_F(ReplayFlow, AnUploadIsQueuedPlayedAndItsOutcomeKeptWithItsReason) {
    struct Case {
        const char* name;
        ReplayVerdict verdict;
        ReplayState stored;
        bool verifiedBest;
    };
    const Case cases[] = {
        {"verified", verified(500, std::string(64, '1')), ReplayState::Verified, true},
        {"another score", {ReplayState::Rejected, "score: the run reached 120", 120, std::string(64, '2')},
         ReplayState::Rejected, false},
        {"another build", {ReplayState::Unverifiable, "build: 0123456789abcdef is none of this service's", 0, ""},
         ReplayState::Unverifiable, false},
    };
    startPool();
    std::uint64_t done = 0;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A player of its own for each case, so that a verified best from one cannot show up in
        // the next.
        const std::string name = "guest261223a0g0m0s" + std::to_string(i++);
        const std::string run = std::string("run of ") + c.name;
        // Set before the upload: the pool is already running and could otherwise take the job
        // first and get the unknown-replay rejection.
        checker_.answer(run, c.verdict);
        EXPECT_EQ(report(name, 500).status, 200);
        Reply queued = upload(name, 500, run);
        EXPECT_EQ(queued.status, 200);
        EXPECT_EQ(queued.members, (std::map<std::string, std::string>{{"replay", "queued"}}));
        ASSERT_TRUE(outcomes(++done));
        auto stored = latest(name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->state, c.stored);
        EXPECT_EQ(stored->reason, c.verdict.reason);
        EXPECT_EQ(verifiedScore(name).has_value(), c.verifiedBest);
        EXPECT_EQ(verified_->lookup(name).has_value(), c.verifiedBest);
        // Holds even for the run that reached 120: the verdict does not lower the reported 500.
        EXPECT_EQ(claimed_->lookup(name)->score, 500) << "the claimed best is kept either way";
    }
    // The checker was given the decompressed replay, the reporter's name and the claim.
    auto asked = checker_.asked();
    // One check for each upload, with no second try for the rejected or unverifiable one. As each
    // case waits for its outcome before the next upload, asked[0] is surely the first case.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].replay, "run of verified");
    EXPECT_EQ(asked[0].username, "guest261223a0g0m0s0");
    EXPECT_EQ(asked[0].claimed, 500);
}

TEST_F(ReplayFlow, TheVerifiedBestStaysApartFromALaterClaimAndTheSameInputsCountOnce) {
    startPool();
    checker_.answer("alice 500", verified(500, "digest-a"));
    // 610 is above the verified 500, yet a rejected run must raise nothing: the verified best
    // stays 500, becoming neither 610 nor 900.
    checker_.answer("alice 900", {ReplayState::Rejected, "score: the run reached 610", 610, "digest-b"});
    // The text differs from Alice's but the digest is the same, so the copy has to be recognised
    // by the digest in the verdict, not by comparing the uploaded bytes.
    checker_.answer("bob copy", verified(500, "digest-a"));
    // The upload may overtake its report: it brings the best with it.
    EXPECT_EQ(upload(alice, 500, "alice 500").members["replay"], "queued");
    ASSERT_TRUE(outcomes(1));
    EXPECT_EQ(upload(alice, 900, "alice 900").members["replay"], "queued");
    ASSERT_TRUE(outcomes(2));
    EXPECT_EQ(claimed_->lookup(alice)->score, 900);
    EXPECT_EQ(verified_->lookup(alice)->score, 500);
    EXPECT_EQ(verifiedScore(alice)->score, 500);
    // The page's download is still the verified run's, not the rejected one.
    std::optional<StoreTx::StoredReplay> kept;
    committer_->run([&](StoreTx& s) {
        kept = s.verifiedReplayOf(alice);
        return JobOutcome{true, [] { return Reply{}; }};
    });
    ASSERT_TRUE(kept);
    bool tooLarge = false;
    // The stored body is still compressed, so it is inflated before it is compared with the text.
    EXPECT_EQ(inflateCapped(kept->body, kMaxReplayBytes, tooLarge), "alice 500");

    // Alice's verified inputs uploaded again by another player.
    EXPECT_EQ(upload(bob, 500, "bob copy", std::string(64, 'b')).members["replay"], "queued");
    ASSERT_TRUE(outcomes(3));
    EXPECT_EQ(latest(bob)->state, ReplayState::Rejected);
    // rfind with position 0 can match at the very start only, which makes this a test for a
    // prefix.
    EXPECT_EQ(latest(bob)->reason.rfind("duplicate", 0), 0u) << latest(bob)->reason;
    EXPECT_FALSE(verified_->lookup(bob));
}

TEST_F(ReplayFlow, UploadsThatCannotBeTakenAreRefusedWithoutAnErrorMember) {
    // Gives the refusals something to be measured against: a stored best of 500, which 400 falls
    // below, and a guest key that another key fails to match.
    ASSERT_EQ(report(alice, 500).status, 200);
    // 64 MiB of one byte compresses to a few tens of KiB: it must stop at the cap, not fill memory.
    const std::string bomb = formEscape(base64(compressed(std::string(64u << 20, 'x'))));
    const std::string good = formEscape(base64(compressed("a run")));
    // Twelve bytes encode to 16 base64 characters with no padding, so the base64 is valid and the
    // refusal must come from the zlib stream ending early.
    const std::string truncated = formEscape(base64(compressed("a longer run, cut short").substr(0, 12)));
    const std::string head = "method=sendreplay&game_id=1&username=" + alice + "&token=nomad&";
    const std::string key = "&guestkey=" + std::string(64, 'a');
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"a lower score than the stored best", head + "score=400&replay=" + good + key, 409, "not the best"},
        {"not base64", head + "score=500&replay=%21%21%21%21" + key, 400, "damaged"},
        {"not a whole zlib stream", head + "score=500&replay=" + truncated + key, 400, "damaged"},
        {"a zip bomb", head + "score=500&replay=" + bomb + key, 413, "too large"},
        {"another guest key", head + "score=500&replay=" + good + "&guestkey=" + std::string(64, 'c'), 403, "not the reporter's"},
        {"no replay", head + "score=500" + key, 400, "bad request"},
        {"over the ceiling", head + "score=100000000&replay=" + good + key, 400, "bad request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = call(c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.members["replay"], "refused");
        EXPECT_EQ(r.members["reason"].rfind(c.reason, 0), 0u) << r.members["reason"];
        // Asked with count because operator[] on a map would insert the missing member.
        EXPECT_EQ(r.members.count("error"), 0u);
    }
    EXPECT_FALSE(latest(alice)) << "nothing refused was stored";
    // The body limit: only an upload may pass 8 KiB, and it up to 1 MiB.
    EXPECT_EQ(call(head + "score=500&pad=" + std::string(kMaxReplayBodyBytes, 'x')).status, 413);
    EXPECT_EQ(call("method=getscore&game_id=1&username=" + alice + "&pad=" + std::string(9000, 'x')).status, 400);
}

TEST_F(ReplayFlow, AReplayBeingPlayedWhenTheServerStoppedIsPlayedAgainAtStart) {
    // No pool runs in this part, so nothing but the job below can take the upload out of Pending.
    checker_.answer("alice 500", verified(500, "digest-a"));
    ASSERT_EQ(upload(alice, 500, "alice 500").members["replay"], "queued");
    // A verifier took it, and the process died before its outcome.
    committer_->run([&](StoreTx& s) {
        EXPECT_TRUE(s.takeReplayJob(1, 1LL << 40));
        return JobOutcome{true, [] { return Reply{}; }};
    });
    EXPECT_EQ(latest(alice)->state, ReplayState::Running);
    close();
    open();
    // There is still no pool, so it is the close and reopen that put the running replay back in
    // the queue.
    EXPECT_EQ(latest(alice)->state, ReplayState::Pending);
    startPool(1);
    ASSERT_TRUE(outcomes(1));
    EXPECT_EQ(latest(alice)->state, ReplayState::Verified);
    // And the verified best is there after the next start too.
    close();
    open();
    EXPECT_EQ(verified_->lookup(alice)->score, 500);
}

TEST_F(ReplayFlow, RankedByVerifiedBestsTheBoardCountsOnlyThoseAndGetscoreStillAnswersTheClaim) {
    close();
    // SetUp opened the service with ranking by claims. The policy is fixed when the service is
    // built, so changing it takes a close and a new open, and then a pool.
    open(true);
    startPool();
    checker_.answer("alice 300", verified(300, "digest-a"));
    ASSERT_EQ(upload(alice, 300, "alice 300").members["replay"], "queued");
    ASSERT_TRUE(outcomes(1));
    ASSERT_EQ(report(alice, 700).status, 200);  // a later best with no replay
    ASSERT_EQ(report(bob, 900, std::string(64, 'b')).status, 200);  // a best that never came with one

    Reply board = call("method=getleaderboard&game_id=1");
    // Bob's claim of 900 and Alice's later 700 are both left out: the board has one row, Alice's
    // verified 300, and its size counts that row alone.
    EXPECT_EQ(board.toJson(), R"({"nickname0":")" + alice + R"(","score0":"300","size":"1"})");
    Reply own = call("method=getscore&game_id=1&username=" + alice);
    EXPECT_EQ(own.members["score"], "700") << "the player's own last report";
    EXPECT_EQ(own.members["position"], "1") << "ranked by its verified best";
    Reply unranked = call("method=getscore&game_id=1&username=" + bob);
    EXPECT_EQ(unranked.members["score"], "900");
    EXPECT_EQ(unranked.members.count("position"), 0u) << "no verified best, no rank";
}

}  // namespace
}  // namespace gv
