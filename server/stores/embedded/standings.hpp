// The in-memory picture of every stored best score and account name, beside SQLite.
// Handles no events; filled from the database at start and changed only after a commit.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/store_tx.hpp"
#include "stores/embedded/rank_index.hpp"

namespace gv {

/// ASCII case-insensitive hash and equality, matching SQLite's NOCASE collation.
struct CaseInsensitiveHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
};
struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

/// Best scores and ranks in memory. Thread-safe: lookups share a lock, changes take it alone.
class Standings : public Ranking {
public:
    using Row = BoardRow;

    /// The player's best and rank; an account without a score stands at 0. nullopt for a
    /// name that is neither an account nor holds a score.
    std::optional<Standing> lookup(std::string_view name) override;
    /// The first `k` players by score, ties by who reached the score first.
    std::vector<Row> top(std::size_t k) override;
    std::optional<BoardSlice> around(std::string_view name, std::size_t before, std::size_t after) override;
    /// Number of players holding a score.
    std::size_t players() const;
    /// Grows whenever the first kTrackedTop rows may have changed; a reply rendered from
    /// top() stays right while this stays the same.
    std::uint64_t topVersion() override { return topVersion_.load(std::memory_order_acquire); }
    std::uint64_t boardVersion() override { return boardVersion_.load(std::memory_order_acquire); }
    /// Rows whose changes topVersion() follows.
    static constexpr std::size_t kTrackedTop = kTrackedTopRows;

    /// Sets (or replaces) the player's best score and its reach order.
    void setScore(std::string_view name, std::int64_t score, std::int64_t seq) override;
    /// Takes the player's best off the board when it is still this one; a later best stays.
    void removeScore(std::string_view name, std::int64_t score, std::int64_t seq) override;
    /// Records an account name.
    void addAccount(std::string_view name) override;
    /// Reserves room for `n` players.
    void reserve(std::size_t n);

private:
    struct Player {
        std::int64_t score;
        std::int64_t seq;
        std::uint32_t id;  ///< index into names_, the payload in the rank index
    };
    using PlayerMap = std::unordered_map<std::string, Player, CaseInsensitiveHash, CaseInsensitiveEqual>;

    mutable std::shared_mutex mutex_;
    PlayerMap players_;
    std::vector<const std::string*> names_;  ///< by player id; keys of players_ (stable)
    std::vector<std::uint32_t> freeIds_;
    std::unordered_set<std::string, CaseInsensitiveHash, CaseInsensitiveEqual> accounts_;
    RankIndex ranks_;
    std::atomic<std::uint64_t> topVersion_{1};
    std::atomic<std::uint64_t> boardVersion_{1};

    /// True when a key ranks among the tracked top rows (call with the lock held).
    bool inTop(RankIndex::Key key) const;
};

}  // namespace gv
