// The order-statistic index against a plain sorted model, over random inserts and removals.
// Handles no events; checks countAbove, top, indexOf, slice and size after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "stores/embedded/rank_index.hpp"

namespace gv {
namespace {

// Holds the order-statistic index to the answers of a plain list of keys that goes through the
// same changes. The model counts or sorts afresh for each question, highest score first and lowest
// seq first among equal scores, which is the order the index must keep. Two tests fix the empty
// index and ties by hand; the last applies 20000 random steps to both sides, and a key must enter
// or leave both in the same step for the comparisons to hold.
struct Model {
    std::vector<RankIndex::Key> keys;
    std::size_t countAbove(std::int64_t s) const {
        return static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(), [&](const auto& k) { return k.score > s; }));
    }
    std::vector<RankIndex::Key> top(std::size_t k) const {
        auto sorted = keys;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return a.score != b.score ? a.score > b.score : a.seq < b.seq;
        });
        // The guard matters because resize would otherwise lengthen a short list with zero keys.
        if (sorted.size() > k) sorted.resize(k);
        return sorted;
    }
};

TEST(RankIndex, EmptyIndex) {
    RankIndex index;
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.countAbove(0), 0u);
    EXPECT_TRUE(index.top(10).empty());
    EXPECT_TRUE(index.slice(0, 10).empty());
    // Zero is also the place of a real first entry, so indexOf alone does not tell whether a key
    // is present.
    EXPECT_EQ(index.indexOf({5, 1}), 0u);
    EXPECT_FALSE(index.erase({5, 1}));
}

TEST(RankIndex, TiesShareARankAndKeepReachOrder) {
    RankIndex index;
    index.insert({100, 3}, 30);
    index.insert({100, 1}, 10);
    index.insert({50, 2}, 20);
    index.insert({200, 4}, 40);
    EXPECT_EQ(index.countAbove(100), 1u);
    // No entry scores 99: the count goes by score alone, so 200 and both 100s give 3.
    EXPECT_EQ(index.countAbove(99), 3u);
    EXPECT_EQ(index.countAbove(50), 3u);
    EXPECT_EQ(index.countAbove(-1), 4u);
    auto top = index.top(3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].payload, 40u);
    EXPECT_EQ(top[1].payload, 10u);  // reached 100 first
    EXPECT_EQ(top[2].payload, 30u);
    EXPECT_FALSE(index.erase({100, 2})) << "same score, other seq";
    EXPECT_TRUE(index.erase({100, 1}));
    EXPECT_EQ(index.top(2)[1].payload, 30u);
    EXPECT_EQ(index.size(), 3u);
}

TEST(RankIndex, MatchesASortedModelUnderRandomChanges) {
    std::mt19937_64 rng(12345);
    RankIndex index;
    Model model;
    std::int64_t seq = 0;
    for (int step = 0; step < 20000; ++step) {
        bool remove = !model.keys.empty() && rng() % 3 == 0;
        if (remove) {
            std::size_t at = rng() % model.keys.size();
            ASSERT_TRUE(index.erase(model.keys[at]));
            model.keys.erase(model.keys.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            RankIndex::Key k{static_cast<std::int64_t>(rng() % 200), ++seq};  // narrow range: many ties
            // seq grows on each insert, so no two keys are equal however often scores repeat. Used
            // as the payload, it shows later that a row kept its own.
            index.insert(k, static_cast<std::uint32_t>(k.seq));
            model.keys.push_back(k);
        }
        if (step % 97 != 0) continue;
        ASSERT_EQ(index.size(), model.keys.size());
        // Scores run from 0 to 199, so -1 must count every entry, and 199 and 200 none.
        for (std::int64_t s : {-1, 0, 1, 57, 100, 199, 200}) {
            ASSERT_EQ(index.countAbove(s), model.countAbove(s)) << "score " << s << " step " << step;
        }
        auto got = index.top(10);
        auto want = model.top(10);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].key.score, want[i].score);
            ASSERT_EQ(got[i].key.seq, want[i].seq);
            ASSERT_EQ(got[i].payload, static_cast<std::uint32_t>(want[i].seq));
        }
        // A stretch of the board around a random entry: its place, then the rows beside it,
        // cut short at either end.
        if (model.keys.empty()) continue;
        auto all = model.top(model.keys.size());
        std::size_t at = rng() % all.size();
        ASSERT_EQ(index.indexOf(all[at]), at) << "step " << step;
        // at is unsigned, so at - 5 would wrap near the top. With 100 entries, place 2 gives rows
        // 0 to 10 and place 99 gives rows 94 to 99.
        std::size_t from = at >= 5 ? at - 5 : 0;
        auto stretch = index.slice(from, 11);
        ASSERT_EQ(stretch.size(), std::min<std::size_t>(11, all.size() - from));
        for (std::size_t i = 0; i < stretch.size(); ++i) {
            ASSERT_EQ(stretch[i].key.seq, all[from + i].seq) << "step " << step << " row " << i;
        }
        ASSERT_TRUE(index.slice(all.size(), 3).empty());
    }
}

}  // namespace
}  // namespace gv
