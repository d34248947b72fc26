// An order-statistic treap of (score, reach order) keys, best first.
// Handles no events; split/merge treap with subtree counts, nodes pooled in a vector.
#include "stores/embedded/rank_index.hpp"

namespace gv {
namespace {
constexpr std::uint64_t kRngSeed = 0x9E3779B97F4A7C15ull;
}

RankIndex::RankIndex() : rng_(kRngSeed) {}

bool RankIndex::before(const Key& a, const Key& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.seq < b.seq;
}

void RankIndex::update(std::uint32_t n) {
    nodes_[n].count = 1 + count(nodes_[n].left) + count(nodes_[n].right);
}

std::uint32_t RankIndex::nextPriority() {
    // xorshift64: priorities only need to be well spread, not unpredictable.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return static_cast<std::uint32_t>(rng_ >> 32);
}

std::uint32_t RankIndex::allocate(Key key, std::uint32_t payload) {
    Node node{key, payload, nextPriority(), kNil, kNil, 1};
    if (!free_.empty()) {
        std::uint32_t n = free_.back();
        free_.pop_back();
        nodes_[n] = node;
        return n;
    }
    nodes_.push_back(node);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

// Splits subtree n into keys ordered before `key` and the rest.
void RankIndex::split(std::uint32_t n, const Key& key, std::uint32_t& less, std::uint32_t& rest) {
    if (n == kNil) {
        less = rest = kNil;
        return;
    }
    if (before(nodes_[n].key, key)) {
        split(nodes_[n].right, key, nodes_[n].right, rest);
        less = n;
    } else {
        split(nodes_[n].left, key, less, nodes_[n].left);
        rest = n;
    }
    update(n);
}

// Joins two subtrees where every key of a comes before every key of b.
std::uint32_t RankIndex::merge(std::uint32_t a, std::uint32_t b) {
    if (a == kNil) return b;
    if (b == kNil) return a;
    if (nodes_[a].priority > nodes_[b].priority) {
        nodes_[a].right = merge(nodes_[a].right, b);
        update(a);
        return a;
    }
    nodes_[b].left = merge(a, nodes_[b].left);
    update(b);
    return b;
}

void RankIndex::insert(Key key, std::uint32_t payload) {
    std::uint32_t less = kNil;
    std::uint32_t rest = kNil;
    split(root_, key, less, rest);
    root_ = merge(merge(less, allocate(key, payload)), rest);
}

bool RankIndex::erase(Key key) {
    std::uint32_t less = kNil;
    std::uint32_t rest = kNil;
    split(root_, key, less, rest);
    // The first node of `rest` is the key itself when present: detach the leftmost node.
    std::uint32_t found = kNil;
    if (rest != kNil) {
        std::uint32_t parent = kNil;
        std::uint32_t n = rest;
        while (nodes_[n].left != kNil) {
            parent = n;
            n = nodes_[n].left;
        }
        if (nodes_[n].key.score == key.score && nodes_[n].key.seq == key.seq) {
            found = n;
            std::vector<std::uint32_t> path;
            for (std::uint32_t p = rest; p != n; p = nodes_[p].left) path.push_back(p);
            if (parent == kNil) {
                rest = nodes_[n].right;
            } else {
                nodes_[parent].left = nodes_[n].right;
            }
            for (auto it = path.rbegin(); it != path.rend(); ++it) update(*it);
        }
    }
    root_ = merge(less, rest);
    if (found == kNil) return false;
    free_.push_back(found);
    return true;
}

std::size_t RankIndex::countAbove(std::int64_t score) const {
    std::size_t above = 0;
    std::uint32_t n = root_;
    while (n != kNil) {
        if (nodes_[n].key.score > score) {
            above += count(nodes_[n].left) + 1;
            n = nodes_[n].right;
        } else {
            n = nodes_[n].left;
        }
    }
    return above;
}

std::vector<RankIndex::Item> RankIndex::top(std::size_t k) const {
    std::vector<Item> out;
    std::vector<std::uint32_t> stack;
    std::uint32_t n = root_;
    while (out.size() < k && (n != kNil || !stack.empty())) {
        while (n != kNil) {
            stack.push_back(n);
            n = nodes_[n].left;
        }
        n = stack.back();
        stack.pop_back();
        out.push_back({nodes_[n].key, nodes_[n].payload});
        n = nodes_[n].right;
    }
    return out;
}

std::size_t RankIndex::indexOf(Key key) const {
    std::size_t ahead = 0;
    std::uint32_t n = root_;
    while (n != kNil) {
        if (before(nodes_[n].key, key)) {
            ahead += count(nodes_[n].left) + 1;
            n = nodes_[n].right;
        } else {
            n = nodes_[n].left;
        }
    }
    return ahead;
}

std::vector<RankIndex::Item> RankIndex::slice(std::size_t offset, std::size_t k) const {
    // Walk down to the entry at `offset`, keeping the nodes that follow it on the way (the
    // ones stepped left from): an in-order walk from there.
    std::vector<Item> out;
    std::vector<std::uint32_t> stack;
    std::uint32_t n = root_;
    std::size_t skip = offset;
    while (n != kNil) {
        std::size_t left = count(nodes_[n].left);
        if (skip < left) {
            stack.push_back(n);
            n = nodes_[n].left;
        } else if (skip == left) {
            stack.push_back(n);
            break;
        } else {
            skip -= left + 1;
            n = nodes_[n].right;
        }
    }
    while (out.size() < k && !stack.empty()) {
        n = stack.back();
        stack.pop_back();
        out.push_back({nodes_[n].key, nodes_[n].payload});
        for (std::uint32_t m = nodes_[n].right; m != kNil; m = nodes_[m].left) stack.push_back(m);
    }
    return out;
}

std::size_t RankIndex::size() const { return count(root_); }

void RankIndex::reserve(std::size_t n) { nodes_.reserve(n); }

}  // namespace gv
