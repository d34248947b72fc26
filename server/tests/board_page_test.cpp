// The page's pieces that need no server: escaping and the rank rule over a stretch of rows.
// Handles no events.
#include <gtest/gtest.h>

#include "page/board_page.hpp"

namespace gv {
namespace {

TEST(BoardPageText, EscapingLeavesNoMarkupAndKeepsTheRest) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"plain_Name-1.x", "plain_Name-1.x"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"onmouseover='x'", "&quot;onmouseover=&#39;x&#39;"},
        {"&amp;", "&amp;amp;"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escapeHtml(c.in), c.out);
    }
}

TEST(BoardPageText, RanksFollowTheRuleFromAnyPlace) {
    const std::vector<BoardRow> rows = {{"a", 90}, {"b", 90}, {"c", 70}, {"d", 70}, {"e", 70}, {"f", 10}};
    struct Case { const char* name; std::size_t firstIndex; std::uint64_t firstRank; std::vector<std::uint64_t> ranks; };
    const Case cases[] = {
        {"from the top", 0, 1, {1, 1, 3, 3, 3, 6}},
        // The stretch starts at place 7 inside a tie that began at place 5.
        {"inside a tie", 6, 5, {5, 5, 9, 9, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RankedRow> ranked = rankRows(c.firstIndex, c.firstRank, rows);
        ASSERT_EQ(ranked.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(ranked[i].rank, c.ranks[i]) << i;
            EXPECT_EQ(ranked[i].name, rows[i].name);
        }
    }
    EXPECT_TRUE(rankRows(0, 1, {}).empty());
}

}  // namespace
}  // namespace gv
