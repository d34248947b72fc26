// The public leaderboard: an HTML page of the top hundred with a player search, and its JSON.
// Handles GET /, /leaderboard, /leaderboard.css, /api/top, /api/around and /replay/NAME.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/fault_log.hpp"
#include "core/store_tx.hpp"
#include "http/event_server.hpp"

namespace gv {

/// Rows of the page's top table, and the most /api/top gives.
inline constexpr std::size_t kPageTopRows = kTrackedTopRows;
/// Rows shown above and below a player found by the search.
inline constexpr std::size_t kAroundRows = 5;
/// Longest name the search takes, bytes.
inline constexpr std::size_t kMaxSearchBytes = 64;
/// Searches whose answers are kept between two changes of the board.
inline constexpr std::size_t kAroundCacheEntries = 4096;

/// One row as the page shows it.
struct RankedRow {
    std::uint64_t rank = 0;  ///< 1 + the players with a strictly higher score
    std::string name;
    std::int64_t score = 0;
    bool verified = false;  ///< the score is the player's verified best: its replay can be watched
};

/// Media type of a replay download, and the file extension the game opens.
inline constexpr const char* kReplayType = "application/x-gravanta-replay";

/// Where the page finds verified bests and their replays; either may be null (no marks, no
/// downloads).
struct PageReplays {
    Ranking* verified = nullptr;
    Writer* writer = nullptr;  ///< reads a verified best's replay
};

/// Rows in board order, ranked: the first at `firstRank`, each next one sharing the rank of the
/// one above when their scores are equal and else taking its place (`firstIndex` + its row + 1).
std::vector<RankedRow> rankRows(std::size_t firstIndex, std::uint64_t firstRank, const std::vector<BoardRow>& rows);

/// Text made safe for HTML, in element content and in quoted attribute values alike.
std::string escapeHtml(std::string_view text);

/// The answers of the public page and its JSON, each rendered once for each change of what it
/// shows and then served as it is. Thread-safe; reads only, through the ranking.
class BoardPages {
public:
    /// `limiter` (per client address, may be null) meters every request but the style sheet;
    /// `faults` hears the cause of a 503. With `linkToPlay` the page links to the game's browser
    /// build at /play/.
    /// `replays` marks the rows that are verified bests and serves their replays.
    BoardPages(Ranking& ranks, Limiter* limiter, FaultLog* faults, bool linkToPlay = false, PageReplays replays = {});

    /// True for the paths this answers.
    static bool serves(std::string_view path);
    /// The answer to a GET of `path` (one that serves() takes) with `query` (the text after
    /// '?'), from `clientKey` (rateLimitKey of the address). `label` names it for the log.
    HttpResponse get(std::string_view path, std::string_view query, std::string_view clientKey, std::string_view& label);
    /// True for /replay/NAME, which replay() answers.
    static bool servesReplay(std::string_view path);
    /// A GET of /replay/NAME: the decompressed replay of NAME's verified best, as a download
    /// NAME.gvr; `done` gets it later, from the writer's thread.
    void replay(std::string_view path, std::string_view clientKey, std::function<void(HttpResponse)> done);

private:
    struct TopCache;
    struct AroundCache;

    std::shared_ptr<const TopCache> topRows();
    std::shared_ptr<const AroundCache> aroundOf(std::string_view name);
    HttpResponse apiTop(std::string_view query);
    HttpResponse apiAround(std::string_view query);
    HttpResponse page(std::string_view query);

    /// Marks the rows that hold their player's verified best.
    void markVerified(std::vector<RankedRow>& rows);
    /// Changes whenever a mark may have changed.
    std::uint64_t marksVersion();

    Ranking& ranks_;
    PageReplays replays_;
    Limiter* limiter_;
    FaultLog* faults_;
    const std::string head_;  ///< the page's start, up to the search form
    std::atomic<std::shared_ptr<const TopCache>> top_;
    std::mutex aroundMutex_;
    std::uint64_t aroundVersion_ = 0;
    std::unordered_map<std::string, std::shared_ptr<const AroundCache>> around_;
};

}  // namespace gv
