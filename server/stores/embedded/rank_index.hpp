// An order-statistic treap of (score, reach order) keys, best first.
// Handles no events; answers "how many score strictly higher" and "the first k" in O(log n).
#pragma once

#include <cstdint>
#include <vector>

namespace gv {

/// Keys are ordered by score descending, then by reach order ascending (who reached the
/// score first comes first). Each key carries a caller's payload id. Not thread-safe.
class RankIndex {
public:
    /// One ranked entry.
    struct Key {
        std::int64_t score = 0;  ///< points
        std::int64_t seq = 0;    ///< reach order: smaller reached its score earlier
    };
    struct Item {
        Key key;
        std::uint32_t payload = 0;  ///< caller's id for the entry
    };

    RankIndex();

    /// Adds a key; keys must be unique (callers give each a distinct seq).
    void insert(Key key, std::uint32_t payload);
    /// Removes a key; returns false when it was not present.
    bool erase(Key key);
    /// Number of entries whose score is strictly higher than `score`.
    std::size_t countAbove(std::int64_t score) const;
    /// The first `k` entries in rank order (fewer if there are fewer).
    std::vector<Item> top(std::size_t k) const;
    /// Number of entries before `key` in rank order (its 0-based place when present).
    std::size_t indexOf(Key key) const;
    /// Up to `k` entries in rank order from the 0-based place `offset` on.
    std::vector<Item> slice(std::size_t offset, std::size_t k) const;
    /// Number of entries.
    std::size_t size() const;
    /// Reserves room for `n` entries.
    void reserve(std::size_t n);

private:
    static constexpr std::uint32_t kNil = 0xFFFFFFFFu;
    struct Node {
        Key key;
        std::uint32_t payload;
        std::uint32_t priority;
        std::uint32_t left;
        std::uint32_t right;
        std::uint32_t count;  ///< nodes in this subtree
    };

    static bool before(const Key& a, const Key& b);
    std::uint32_t count(std::uint32_t n) const { return n == kNil ? 0 : nodes_[n].count; }
    void update(std::uint32_t n);
    void split(std::uint32_t n, const Key& key, std::uint32_t& less, std::uint32_t& rest);
    std::uint32_t merge(std::uint32_t a, std::uint32_t b);
    std::uint32_t allocate(Key key, std::uint32_t payload);
    std::uint32_t nextPriority();

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> free_;
    std::uint32_t root_ = kNil;
    std::uint64_t rng_;
};

}  // namespace gv
