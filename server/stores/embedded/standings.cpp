// The in-memory picture of every stored best score and account name, beside SQLite.
// Handles no events; a case-insensitive map of players plus the order-statistic index.
#include "stores/embedded/standings.hpp"

#include <mutex>

namespace gv {
namespace {
// Folds A to Z and passes other bytes through, so accented letters that differ in case make
// different names.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr std::size_t kFnvOffset = 1469598103934665603ull;
constexpr std::size_t kFnvPrime = 1099511628211ull;
}  // namespace

std::size_t CaseInsensitiveHash::operator()(std::string_view text) const {
    std::size_t h = kFnvOffset;
    for (char c : text) {
        // Folding before mixing makes names that CaseInsensitiveEqual calls equal hash alike,
        // which the unordered containers require.
        h ^= static_cast<unsigned char>(lower(c));
        h *= kFnvPrime;
    }
    return h;
}

bool CaseInsensitiveEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<Standing> Standings::lookup(std::string_view name) {
    std::shared_lock lock(mutex_);
    auto it = players_.find(name);
    if (it != players_.end()) {
        // The rank depends on the score alone, so tied players share it even though seq orders
        // them in the index.
        return Standing{it->second.score, ranks_.countAbove(it->second.score) + 1};
    }
    if (accounts_.find(name) != accounts_.end()) return Standing{0, ranks_.countAbove(0) + 1};
    return std::nullopt;
}

std::vector<Standings::Row> Standings::top(std::size_t k) {
    std::shared_lock lock(mutex_);
    std::vector<Row> rows;
    for (const RankIndex::Item& item : ranks_.top(k)) rows.push_back({*names_[item.payload], item.key.score});
    return rows;
}

std::optional<BoardSlice> Standings::around(std::string_view name, std::size_t before, std::size_t after) {
    std::shared_lock lock(mutex_);
    auto it = players_.find(name);
    if (it == players_.end()) return std::nullopt;
    RankIndex::Key key{it->second.score, it->second.seq};
    std::size_t at = ranks_.indexOf(key);
    BoardSlice slice;
    // Clamped because the index is unsigned: position 1 with before 3 starts at 0 and makes the
    // player row 1; position 5 with before 2 starts at 3 and makes it row 2.
    slice.firstIndex = at >= before ? at - before : 0;
    slice.player = at - slice.firstIndex;
    for (const RankIndex::Item& item : ranks_.slice(slice.firstIndex, slice.player + 1 + after)) {
        slice.rows.push_back({*names_[item.payload], item.key.score});
    }
    // Taken from the first row's score and not from firstIndex + 1, since that row may be tied
    // with players above the slice.
    slice.firstRank = slice.rows.empty() ? 0 : ranks_.countAbove(slice.rows.front().score) + 1;
    return slice;
}

std::size_t Standings::players() const {
    std::shared_lock lock(mutex_);
    return players_.size();
}

bool Standings::inTop(RankIndex::Key key) const {
    // Must come first: with fewer rows there is nothing at kTrackedTop - 1, and front() would read
    // an empty slice.
    if (ranks_.size() < kTrackedTop) return true;
    RankIndex::Key last = ranks_.slice(kTrackedTop - 1, 1).front().key;
    return key.score > last.score || (key.score == last.score && key.seq <= last.seq);
}

void Standings::setScore(std::string_view name, std::int64_t score, std::int64_t seq) {
    std::unique_lock lock(mutex_);
    auto it = players_.find(name);
    // Asked before the erase below, because a player falling out of the top changes it even when
    // the new score ranks far lower.
    bool touchesTop = it != players_.end() && inTop({it->second.score, it->second.seq});
    if (it != players_.end()) {
        ranks_.erase({it->second.score, it->second.seq});
        it->second.score = score;
        it->second.seq = seq;
        ranks_.insert({score, seq}, it->second.id);
    } else {
        std::uint32_t id;
        if (!freeIds_.empty()) {
            id = freeIds_.back();
            freeIds_.pop_back();
        } else {
            id = static_cast<std::uint32_t>(names_.size());
            names_.push_back(nullptr);
        }
        auto [inserted, ok] = players_.emplace(std::string(name), Player{score, seq, id});
        (void)ok;
        // Map keys keep their address through rehashing, so this pointer holds until removeScore()
        // erases the entry.
        names_[id] = &inserted->first;
        ranks_.insert({score, seq}, id);
    }
    // Both versions grow under the exclusive lock, so a reader that sees the new number and then
    // calls top() waits for the finished change.
    if (touchesTop || inTop({score, seq})) topVersion_.fetch_add(1, std::memory_order_release);
    boardVersion_.fetch_add(1, std::memory_order_release);
}

void Standings::removeScore(std::string_view name, std::int64_t score, std::int64_t seq) {
    std::unique_lock lock(mutex_);
    auto it = players_.find(name);
    if (it == players_.end() || it->second.score != score || it->second.seq != seq) return;
    if (inTop({it->second.score, it->second.seq})) topVersion_.fetch_add(1, std::memory_order_release);
    boardVersion_.fetch_add(1, std::memory_order_release);
    ranks_.erase({it->second.score, it->second.seq});
    // Cleared before the erase destroys the key it points to; the id is then free for the next new
    // player.
    names_[it->second.id] = nullptr;
    freeIds_.push_back(it->second.id);
    players_.erase(it);
}

void Standings::addAccount(std::string_view name) {
    std::unique_lock lock(mutex_);
    accounts_.emplace(name);
}

void Standings::reserve(std::size_t n) {
    std::unique_lock lock(mutex_);
    players_.reserve(n);
    names_.reserve(n);
    ranks_.reserve(n);
}

}  // namespace gv
