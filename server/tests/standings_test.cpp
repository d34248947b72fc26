// The in-memory standings: case-insensitive names, accounts without a score, replacement.
// Handles no events.
#include <gtest/gtest.h>

#include "stores/embedded/standings.hpp"

namespace gv {
namespace {

TEST(Standings, LookupRanksAndAccounts) {
    Standings s;
    EXPECT_FALSE(s.lookup("anyone"));
    s.setScore("Alice", 100, 1);
    s.setScore("bob", 300, 2);
    s.addAccount("carol");
    s.addAccount("Alice");

    struct Case { const char* name; bool known; std::int64_t score; std::uint64_t position; };
    const Case cases[] = {
        {"Alice", true, 100, 2}, {"ALICE", true, 100, 2}, {"BoB", true, 300, 1},
        {"carol", true, 0, 3}, {"Carol", true, 0, 3}, {"dave", false, 0, 0}, {"alic", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = s.lookup(c.name);
        ASSERT_EQ(got.has_value(), c.known);
        if (!got) continue;
        EXPECT_EQ(got->score, c.score);
        EXPECT_EQ(got->position, c.position);
    }
}

TEST(Standings, ReplaceRemoveAndReuse) {
    Standings s;
    s.setScore("guest1", 10, 1);
    s.setScore("guest2", 20, 2);
    s.setScore("GUEST1", 30, 3);  // same player: replaced, not added
    EXPECT_EQ(s.players(), 2u);
    auto top = s.top(10);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "guest1") << "the first spelling stays";
    EXPECT_EQ(top[0].score, 30);
    s.removeScore("Guest1", 30, 3);
    s.removeScore("nobody", 0, 0);
    EXPECT_FALSE(s.lookup("guest1"));
    s.setScore("Heidi", 20, 4);  // reuses the freed slot
    top = s.top(10);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "guest2");
    EXPECT_EQ(top[1].name, "Heidi");
    EXPECT_EQ(s.lookup("heidi")->position, 1u);
}

// "p" + std::to_string(i), built by appending: GCC 12 at -O3 sees an overlap in the prepend that
// operator+ makes (a -Wrestrict false positive, fixed in GCC 13) and a Release build with
// warnings as errors stops on it.
std::string playerName(int i) {
    std::string name = "p";
    name += std::to_string(i);
    return name;
}

TEST(Standings, AroundAPlayerAndTheVersionsThatFollowChanges) {
    Standings s;
    for (int i = 0; i < 30; ++i) s.setScore(playerName(i), 1000 - i, i + 1);  // p_i at place i
    auto slice = s.around("P12", 5, 5);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->firstIndex, 7u);
    EXPECT_EQ(slice->firstRank, 8u);
    EXPECT_EQ(slice->player, 5u);
    ASSERT_EQ(slice->rows.size(), 11u);
    EXPECT_EQ(slice->rows.front().name, "p7");
    EXPECT_EQ(slice->rows.back().name, "p17");
    auto edge = s.around("p1", 5, 5);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->firstIndex, 0u);
    EXPECT_EQ(edge->player, 1u);
    EXPECT_EQ(edge->rows.size(), 7u);
    s.addAccount("noscore");
    EXPECT_FALSE(s.around("noscore", 5, 5)) << "an account without a score has no row";
    EXPECT_FALSE(s.around("nobody", 5, 5));

    // Below the hundredth place only the whole board's version moves; within it both do.
    for (int i = 30; i < 150; ++i) s.setScore(playerName(i), 1000 - i, i + 1);
    std::uint64_t top = s.topVersion();
    std::uint64_t board = s.boardVersion();
    s.setScore("p140", 1000 - 139, 200);  // a tie at place 140, reached later
    EXPECT_EQ(s.topVersion(), top);
    EXPECT_GT(s.boardVersion(), board);
    board = s.boardVersion();
    s.setScore("p120", 1000 - 50, 201);  // into place 51
    EXPECT_GT(s.topVersion(), top);
    EXPECT_GT(s.boardVersion(), board);
    top = s.topVersion();
    s.removeScore("p50", 1000 - 50, 51);
    EXPECT_GT(s.topVersion(), top);
}

TEST(Standings, ARemovalOfAnOlderBestLeavesALaterOne) {
    Standings s;
    s.setScore("guest1", 500, 7);
    s.setScore("guest1", 700, 9);  // a later best, brought in first
    std::uint64_t board = s.boardVersion();
    s.removeScore("guest1", 500, 7);
    ASSERT_TRUE(s.lookup("guest1"));
    EXPECT_EQ(s.lookup("guest1")->score, 700);
    EXPECT_EQ(s.boardVersion(), board) << "nothing changed";
    s.removeScore("GUEST1", 700, 9);
    EXPECT_FALSE(s.lookup("guest1"));
}

}  // namespace
}  // namespace gv
