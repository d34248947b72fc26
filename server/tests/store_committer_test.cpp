// The database and the group-committing writer: savepoints per job, durability, schema versions.
// Handles no events; a real SQLite file in a temporary directory.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <latch>
#include <thread>

#include "core/fault_log.hpp"
#include "stores/embedded/committer.hpp"
#include "stores/embedded/store.hpp"

namespace gv {
namespace {

// A database path in a fresh directory that is removed at the end of the test.
class TempDb {
public:
    // mkdtemp fills in the X's of the array it is given and returns null on failure, so the
    // pattern is a local array and not a literal. On failure the path falls back to /tmp itself.
    TempDb() {
        char pattern[] = "/tmp/gv-store-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir_ = made ? made : "/tmp";
    }
    ~TempDb() {
        // A dir_ of "/tmp" means that no directory was made; removing it would wipe the folder
        // shared by the whole machine.
        if (dir_ != "/tmp") std::filesystem::remove_all(dir_);
    }
    std::string path() const { return dir_ + "/gravanta.db"; }

private:
    std::string dir_;
};

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. A failed open therefore still comes back as a null pointer, and callers must
// assert the result before they use it.
std::unique_ptr<Store> openOrFail(const std::string& path) {
    std::string error;
    auto store = Store::open(path, error);
    EXPECT_TRUE(store) << error;
    return store;
}

Reply okReply() { return Reply{}; }

TEST(Committer, AFailingJobIsUndoneAloneInItsGroupUnlessSQLiteAbandonsTheTransaction) {
    struct Case {
        const char* name;
        const char* players[3];
        // Runs inside the second job after its score is written, so there is something to undo. A
        // plain function pointer, so the lambdas in the table cannot capture.
        void (*middleFails)(StoreTx&);
        int status[3];
        bool kept[3];
    };
    const Case cases[] = {
        {"a statement of the middle job fails", {"before", "half-done", "after"},
         [](StoreTx& s) { s.insertAccount("TAKEN", "other@example.com", "hash", 1); },  // unique name: fails
         {200, 503, 200}, {true, false, true}},
        // as SQLite may leave it after an I/O error, a full disk or lack of memory
        {"the middle job ends with the transaction gone", {"before", "abandoned", "after"},
         [](StoreTx& s) { static_cast<Store&>(s).rollback(); },
         {503, 503, 503}, {false, false, false}},  // a job after the loss must not commit on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDb temp;
        const std::string path = temp.path();
        // Counts the jobs of the group that were answered 200: two in the first case, none in the
        // second.
        int committed = 0;
        {
            auto store = openOrFail(path);
            ASSERT_TRUE(store);
            // Declared after the store it refers to, so it is destroyed first at the end of the
            // block.
            Committer committer(*store);
            // Takes the name that the first case's middle job tries again as "TAKEN". The e-mail
            // addresses differ, so only the name can collide, and only if upper and lower case
            // count as equal.
            ASSERT_EQ(committer.run([](StoreTx& s) {
                          s.insertAccount("taken", "taken@example.com", "hash", 1);
                          return JobOutcome{true, okReply};
                      }).status, 200);

            // Hold the writer in one job while three more queue up, so those three share a group.
            std::latch queued(1);
            std::thread blocker([&] {
                committer.run([&](StoreTx&) {
                    queued.wait();
                    return JobOutcome{true, okReply};
                });
            });
            // Gives the blocking job time to occupy the writer; if one of the three got in first,
            // they would not share a group.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::atomic<int> finished{0};
            Reply replies[3];
            std::thread jobs[3];
            for (int i = 0; i < 3; ++i) {
                jobs[i] = std::thread([&, i] {
                    replies[i] = committer.run([&, i](StoreTx& s) {
                        s.putScore(c.players[i], 10 + i, s.takeSeq(), 6, 1);
                        // Fails after putScore, so "half-done" already has a row in the open
                        // transaction and its absence later proves that the row was undone.
                        if (i == 1) c.middleFails(s);
                        // The count goes up when the reply is made, not when the job's statements
                        // run, so it shows whether a reply was built before its group's commit or
                        // for a job that failed.
                        return JobOutcome{true, [&] { ++finished; return okReply(); }};
                    });
                });
                // Staggers the threads so that the jobs queue in table order; the middle one must
                // have a neighbour on each side.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(finished.load(), 0) << "no reply before the commit";
            queued.count_down();
            blocker.join();
            for (auto& t : jobs) t.join();
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(c.players[i]);
                EXPECT_EQ(replies[i].status, c.status[i]);
                if (c.status[i] == 503) {
                    EXPECT_EQ(replies[i].members.at("error"), "connection_problem");
                }
                committed += c.status[i] == 200;
            }
            EXPECT_EQ(finished.load(), committed) << "no job of a failed group is finished";
            // The next group works normally.
            EXPECT_EQ(committer.run([](StoreTx& s) {
                          s.putScore("next", 1, s.takeSeq(), 6, 1);
                          return JobOutcome{true, okReply};
                      }).status, 200);
        }
        // The committer and the first store are gone by now, so these checks read what reached the
        // file and not what a connection still held.
        auto store = openOrFail(path);
        ASSERT_TRUE(store);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(store->scoreOf(c.players[i]).has_value(), c.kept[i]) << c.players[i];
        EXPECT_TRUE(store->scoreOf("next"));
        // The extra one is "next": 2 + 1 = 3 scores in the first case, 0 + 1 = 1 in the second.
        EXPECT_EQ(store->scoreCount(), committed + 1);
        EXPECT_TRUE(store->accountByName("Taken"));
    }
}

TEST(Committer, AJobThatKeepsNothingIsStillAnsweredAndAStoppedCommitterTakesNoMore) {
    TempDb temp;
    const std::string path = temp.path();
    {
        auto store = openOrFail(path);
        ASSERT_TRUE(store);
        Committer committer(*store);
        // keep = false undoes the job's statements but still answers.
        Reply refused = committer.run([](StoreTx& s) {
            s.putScore("refused", 40, s.takeSeq(), 6, 1);
            return JobOutcome{false, [] { return errorReply(409, "unique_username"); }};
        });
        EXPECT_EQ(refused.status, 409);
        committer.stop();
        // The call must return with a refusal and not block, since no writer is left to run the
        // job.
        EXPECT_EQ(committer.run([](StoreTx&) { return JobOutcome{true, okReply}; }).status, 503)
            << "a stopped committer takes no more work";
    }
    auto store = openOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->scoreOf("refused"));
    EXPECT_EQ(store->scoreCount(), 0);
}

TEST(Committer, TheCauseOfEvery503ReachesTheFaultLog) {
    TempDb temp;
    auto store = openOrFail(temp.path());
    ASSERT_TRUE(store);
    // Declared before the committer, which keeps a pointer to it, so that it is destroyed later.
    FaultLog faults;
    Committer committer(*store, &faults);
    auto duplicate = [](StoreTx& s) {
        s.insertAccount("twin", "twin@example.com", "hash", 1);
        return JobOutcome{true, okReply};
    };
    EXPECT_EQ(committer.run(duplicate).status, 200);
    EXPECT_EQ(committer.run(duplicate).status, 503);
    EXPECT_EQ(committer.run(duplicate).status, 503);
    // Three runs, but the first one inserts the account and succeeds, so only the second and third
    // are counted.
    EXPECT_EQ(faults.count("constraint failed (2067)"), 2) << "SQLite's kind of failure, once per refusal";
    committer.stop();
}

TEST(Committer, TheNextGroupCommitsWhileAGroupIsAnsweredAndRepliesKeepCommitOrder) {
    TempDb temp;
    auto store = openOrFail(temp.path());
    ASSERT_TRUE(store);
    Committer committer(*store);
    std::latch letFirstAnswer(1);
    std::atomic<bool> secondRan{false};
    std::mutex m;
    std::vector<std::string> order;
    // Called from the thread that delivers replies and from the waiting thread, hence the lock
    // around the shared list.
    auto note = [&](const char* what) {
        std::lock_guard lock(m);
        order.emplace_back(what);
    };
    // The first job's reply is held while it is made: its ranks' update, say, is slow.
    committer.submit(
        [&](StoreTx& s) {
            s.putScore("first", 10, s.takeSeq(), 6, 1);
            return JobOutcome{true, [&] {
                                  letFirstAnswer.wait();
                                  return okReply();
                              }};
        },
        [&](Reply r) { note(r.status == 200 ? "first" : "first failed"); });
    // Lets the first job commit in a group of its own. Queued together, the two jobs could share
    // one group and the test would show nothing about overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Reply second;
    std::thread waiting([&] {
        second = committer.run([&](StoreTx& s) {
            secondRan = true;
            s.putScore("second", 20, s.takeSeq(), 6, 1);
            return JobOutcome{true, okReply};
        });
        note("second");
    });
    // Polls for up to 500 x 10 ms = 5 seconds, so a writer that is stuck behind the held reply
    // fails the test instead of hanging it.
    for (int i = 0; i < 500 && !secondRan.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // EXPECT and not ASSERT: an early return here would leave the latch closed and destroy a
    // thread that is still joinable, which ends the program.
    EXPECT_TRUE(secondRan.load()) << "the writer waited for an earlier group's replies";
    // Leaves time for a reply that wrongly overtakes the first to show up in the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(order.empty()) << "a reply overtook an earlier group's";
    }
    // Must come before the join: the waiting thread returns only once the second reply is
    // delivered, and that one waits behind the first.
    letFirstAnswer.count_down();
    waiting.join();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    committer.stop();
    EXPECT_NE(committer.summary().find("2 groups of 2 jobs"), std::string::npos) << committer.summary();
}

TEST(Store, SchemaVersionAndReachOrderAcrossReopen) {
    TempDb temp;
    std::string path = temp.path();
    std::int64_t lastSeq = 0;
    {
        auto store = openOrFail(path);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->schemaVersion(), Store::currentSchemaVersion());
        ASSERT_TRUE(store->begin());
        // All three scores are 5, so only the sequence numbers can tell who reached it first.
        for (int i = 0; i < 3; ++i) {
            lastSeq = store->takeSeq();
            std::string name = "p";
            name += std::to_string(i);
            store->putScore(name, 5, lastSeq, 6, 1);
        }
        ASSERT_TRUE(store->commit());
    }
    {
        auto store = openOrFail(path);
        ASSERT_TRUE(store);
        EXPECT_GT(store->takeSeq(), lastSeq) << "reach order keeps growing after a restart";
    }
    // A file written by a newer server is left alone.
    sqlite3* db = nullptr;
    // Opened directly through SQLite, after both stores are closed, to change the version behind
    // the store's back.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_version SET version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(Store::open(path, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(Store, TokensExpireAndOnlyTheNewestAreKept) {
    TempDb temp;
    auto store = openOrFail(temp.path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->begin());
    auto id = store->insertAccount("tess", "tess@example.com", "hash", 1);
    ASSERT_TRUE(id);
    // Makes distinct hashes that differ in the first byte only; the rest stays zero.
    auto hashOf = [](int i) {
        TokenHash h{};
        h[0] = static_cast<unsigned char>(i);
        return h;
    };
    for (int i = 1; i <= 5; ++i) store->insertToken(hashOf(i), *id, 100, 1000);
    store->insertToken(hashOf(6), *id, 100, 150);  // expires early
    // The expiry time itself is already too late: with expiry 150 the token works at 149 and not
    // at 150.
    EXPECT_TRUE(store->tokenOwner(hashOf(6), 149));
    EXPECT_FALSE(store->tokenOwner(hashOf(6), 150));
    // Tokens 1 to 5 were inserted with equal times, so the times cannot decide which of them are
    // newest; the ones inserted later are expected to stay.
    store->pruneTokens(*id, 200, 3);
    ASSERT_TRUE(store->commit());
    const bool expected[] = {false, false, false, true, true, false};  // 6 expired, 4 and 5 newest live
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        // Asked at 200, after token 6's expiry at 150 but before 1000, so a missing token among
        // the first five can only have been pruned.
        EXPECT_EQ(store->tokenOwner(hashOf(i), 200).has_value(), expected[i - 1]);
    }
    ASSERT_TRUE(store->tokenOwner(hashOf(5), 200));
    EXPECT_EQ(store->tokenOwner(hashOf(5), 200)->username, "tess");
}

}  // namespace
}  // namespace gv
