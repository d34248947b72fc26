// The public leaderboard: an HTML page of the top hundred with a player search, and its JSON.
// Handles GET /, /leaderboard, /leaderboard.css, /api/top, /api/around and /replay/NAME.
#include "page/board_page.hpp"

#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/replays.hpp"
#include "core/validation.hpp"
#include "http/form_body.hpp"

namespace gv {
namespace {

// Answers the leaderboard's GET requests from rendered text that is kept until the board or its
// verified marks change version. get() meters the client, then routes to page(), apiTop() or
// apiAround(); these draw on topRows(), an atomically swapped snapshot of the top rows, and
// aroundOf(), a map of search results behind a mutex. Both compare a version number built from the
// ranking and the marks, and render without holding a lock. replay() goes another way: it submits
// a read to the writer and answers through a callback. A StoreUnavailable thrown in get() or by
// replay()'s limiter check is reported and becomes a 503.
constexpr const char* kJsonType = "application/json";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kCssType = "text/css; charset=utf-8";

// The page runs no script at all and loads nothing but its own style sheet: even a name that
// slipped past the escaping could not run or fetch anything.
constexpr const char* kHtmlHeaders =
    "Cache-Control: no-cache\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'\r\n";
constexpr const char* kJsonHeaders = "Cache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
// Browsers may keep the style sheet for an hour without asking, so after a change to it new markup
// can meet the old sheet for that long.
constexpr const char* kCssHeaders = "Cache-Control: public, max-age=3600\r\nX-Content-Type-Options: nosniff\r\n";
constexpr const char* kBusyJsonHeaders =
    "Retry-After: 1\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
// A 429 page is still a full page with the form and the style sheet, so this repeats the policy of
// kHtmlHeaders and adds Retry-After; change the two together.
constexpr const char* kBusyHtmlHeaders =
    "Retry-After: 1\r\n"
    "Cache-Control: no-cache\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Content-Security-Policy: default-src 'none'; style-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'\r\n";

constexpr int kStatusBadRequest = 400;
constexpr int kStatusNotFound = 404;
constexpr int kStatusTooMany = 429;
constexpr int kStatusUnavailable = 503;

// The selectors match class names written by nameCell(), tableHtml(), topRows() and page(), such
// as "you", "verified" and "legend", so renaming one takes a change on both sides. Inline styles
// cannot stand in for a rule here, since the page's policy admits only style sheets from its own
// origin.
constexpr const char kStyle[] = R"css(:root {
  color-scheme: dark;
  --bg: #14161f;
  --panel: #1d2130;
  --line: #2c3247;
  --text: #e9ecf5;
  --dim: #9aa3bd;
  --accent: #ffb347;
  --you: #31406b;
}
* { box-sizing: border-box; }
body {
  margin: 0;
  background: var(--bg);
  color: var(--text);
  font: 16px/1.4 "DejaVu Sans", "Helvetica Neue", Arial, sans-serif;
}
main { max-width: 44rem; margin: 0 auto; padding: 1.5rem 1rem 3rem; }
header { display: flex; align-items: baseline; gap: .75rem; margin-bottom: 1rem; }
h1 { margin: 0; font-size: 2rem; letter-spacing: .04em; color: var(--accent); }
header p { margin: 0; color: var(--dim); font-size: 1.1rem; }
p.play { margin: 0 0 1rem; font-size: 1.15rem; }
p.play a { color: var(--accent); }
h2 { font-size: 1.15rem; margin: 0 0 .6rem; }
section, form.search {
  background: var(--panel);
  border: 1px solid var(--line);
  border-radius: .6rem;
  padding: 1rem;
  margin-bottom: 1rem;
}
form.search label { display: block; color: var(--dim); margin-bottom: .4rem; }
form.search .row { display: flex; gap: .5rem; }
form.search input {
  flex: 1;
  min-width: 0;
  padding: .5rem .7rem;
  border-radius: .4rem;
  border: 1px solid var(--line);
  background: var(--bg);
  color: var(--text);
  font: inherit;
}
form.search button {
  padding: .5rem 1.1rem;
  border: 0;
  border-radius: .4rem;
  background: var(--accent);
  color: #1b1b1b;
  font: inherit;
  font-weight: bold;
  cursor: pointer;
}
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th { text-align: left; color: var(--dim); font-weight: normal; border-bottom: 1px solid var(--line); }
th, td { padding: .3rem .5rem; }
/* Names in a fixed-width face with a marked zero: "rn" is two cells where "m" is one, "vv" two
   where "w" is one, and I, l, 1, O and 0 each have their own glyph, so look-alike names do not
   read as one. Only the reader's own fonts: the page fetches nothing. */
td.name, h2 span.name, form.search input, p.hint q {
  font-family: "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", Menlo, Consolas, ui-monospace, monospace;
  font-variant-numeric: slashed-zero;
}
td.name { overflow-wrap: anywhere; }
th.rank, td.rank { width: 4.5rem; }
th.score, td.score { text-align: right; width: 9rem; }
tbody tr:nth-child(even) { background: rgba(255, 255, 255, .03); }
tr.you { background: var(--you) !important; font-weight: bold; }
tr.you td.name::after { content: "  \25C0"; color: var(--accent); }
p.not-found { margin: 0; font-size: 1.2rem; color: var(--accent); }
p.hint, p.empty { margin: .3rem 0 0; color: var(--dim); }
td.name a { color: inherit; }
td.name .verified { color: var(--accent); margin-left: .4rem; font-family: sans-serif; }
p.legend { margin: .4rem 0 0; color: var(--dim); font-size: .9rem; }
)css";

// A std::string built during static initialisation, and the BoardPages constructor reads it. A
// BoardPages that is itself a global in another source file could therefore be constructed before
// this text exists.
const std::string kPageHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Gravanta leaderboard</title>
<link rel="stylesheet" href="/leaderboard.css">
</head>
<body>
<main>
<header><h1>Gravanta</h1><p>Leaderboard</p></header>
)html";

const std::string kPageTail = "</main>\n</body>\n</html>\n";
// Under the heading, where the service also serves the game's browser build.
const std::string kPlayLink = "<p class=\"play\"><a href=\"/play/\">Play Gravanta in your browser</a></p>\n";

// Strips spaces and tabs at the ends and leaves inner ones, so "  Ann Lee " becomes "Ann Lee".
// Blank text becomes empty, which page() takes as no search and apiAround() as a bad request.
std::string trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// 1234567 as "1,234,567".
std::string groupedDigits(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: with 7 digits that is at i = 1 and i = 4. The i > 0 test keeps "123" from
        // becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

std::string searchForm(std::string_view name) {
    std::string out =
        "<form class=\"search\" method=\"get\" action=\"/leaderboard\" role=\"search\">\n"
        "<label for=\"name\">Find a player</label>\n"
        "<div class=\"row\"><input id=\"name\" name=\"name\" type=\"search\" maxlength=\"64\" required "
        "autocomplete=\"off\" spellcheck=\"false\" placeholder=\"Player name\" value=\"";
    out += escapeHtml(name);
    out += "\"><button type=\"submit\">Find</button></div>\n</form>\n";
    return out;
}

// A name as one segment of a path: everything but the unreserved characters percent-encoded.
std::string pathSegment(std::string_view name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum takes no negative character value and the shift below must give 0
    // to 15: the byte 0xC3 becomes "%C3".
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // A '+' is encoded too, as %2B: replay() reads the name as a form component, where a
            // bare '+' stands for a space.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A player's name cell: a verified best links to its replay and carries the mark.
std::string nameCell(const RankedRow& row) {
    // An unmarked player may still hold a lower verified best, but that run is not the score in
    // this row, so the name stays plain text.
    if (!row.verified) return "<td class=\"name\">" + escapeHtml(row.name) + "</td>";
    return "<td class=\"name\"><a href=\"/replay/" + escapeHtml(pathSegment(row.name)) +
           "\" title=\"Watch this run in the game\">" + escapeHtml(row.name) +
           "</a><span class=\"verified\" title=\"Verified: the service played this run back\">&#10004;</span></td>";
}

// A table of ranked rows; the row at `mark` (when one) is the searched player's.
std::string tableHtml(const char* id, const std::vector<RankedRow>& rows, std::size_t mark) {
    std::string out = "<table id=\"";
    out += id;
    out += "\">\n<thead><tr><th class=\"rank\">Rank</th><th class=\"name\">Player</th><th class=\"score\">Score</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A mark equal to rows.size() matches no row, which is how topRows() gets a table without
        // a highlight.
        out += i == mark ? "<tr class=\"you\" aria-current=\"true\">" : "<tr>";
        out += "<td class=\"rank\">" + std::to_string(rows[i].rank) + "</td>";
        out += nameCell(rows[i]);
        out += "<td class=\"score\">" + groupedDigits(rows[i].score) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    return out;
}

nlohmann::json rowJson(const RankedRow& row) {
    return {{"rank", row.rank}, {"name", row.name}, {"score", row.score}, {"verified", row.verified}};
}

std::string dumpJson(const nlohmann::json& body) {
    // Replacement keeps the output valid JSON even if a stored name held bad UTF-8.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpResponse response(int status, std::string body, const char* contentType, const char* headers) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = contentType;
    r.headers = headers;
    return r;
}

HttpResponse jsonResponse(int status, std::string body, const char* headers = kJsonHeaders) {
    return response(status, std::move(body), kJsonType, headers);
}

// Of the error statuses only 429 carries Retry-After; a 400, 404 or 503 gets the plain headers.
HttpResponse jsonError(int status, const char* code, std::string_view message) {
    return jsonResponse(status, dumpJson({{"error", code}, {"message", message}}),
                        status == kStatusTooMany ? kBusyJsonHeaders : kJsonHeaders);
}

HttpResponse htmlResponse(int status, std::string body, const char* headers = kHtmlHeaders) {
    return response(status, std::move(body), kHtmlType, headers);
}

// The page with only a message where the board would be.
HttpResponse htmlMessage(int status, std::string_view message) {
    std::string body = kPageHead + searchForm("") + "<section class=\"message\"><p class=\"hint\">" +
                       escapeHtml(message) + "</p></section>\n" + kPageTail;
    return htmlResponse(status, std::move(body), status == kStatusTooMany ? kBusyHtmlHeaders : kHtmlHeaders);
}

// `n` of /api/top: absent means the whole table; else a whole number from 1 to the table's size.
std::optional<std::size_t> parseCount(std::optional<std::string_view> text) {
    if (!text) return kPageTopRows;
    // At most three digits, so n stays below 1000 and cannot overflow while it is built. Longer
    // text is refused even when the extra digits are leading zeros, as in "0005".
    if (text->empty() || text->size() > 3) return std::nullopt;
    std::size_t n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    if (n < 1 || n > kPageTopRows) return std::nullopt;
    return n;
}

}  // namespace

// Ties share a rank and the next lower score skips ahead: from index 0 and rank 1, scores 900,
// 900, 800 rank 1, 1, 3. A slice may begin inside a tie, which is why its first rank comes from
// the caller: with firstIndex 10 and firstRank 9, a second row of equal score also gets 9, and a
// lower third row gets 10 + 2 + 1 = 13. The verified flags stay false until markVerified() runs.
std::vector<RankedRow> rankRows(std::size_t firstIndex, std::uint64_t firstRank, const std::vector<BoardRow>& rows) {
    std::vector<RankedRow> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::uint64_t rank = firstRank;
        if (i > 0) rank = rows[i].score == rows[i - 1].score ? out.back().rank : firstIndex + i + 1;
        out.push_back({rank, rows[i].name, rows[i].score});
    }
    return out;
}

// A single pass reads only the input, so the ampersands of the entities it writes are not escaped
// again. The bytes of multi-byte UTF-8 characters take the default branch and stay whole.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

/// The top rows of one version of the board, and what was rendered from them.
struct BoardPages::TopCache {
    // The board's and the marks' versions folded into one number by topRows(), not the ranking's
    // own version.
    std::uint64_t version = 0;
    std::vector<RankedRow> rows;
    std::shared_ptr<const std::string> page;  ///< the whole page without a search
    std::string boardHtml;                    ///< the top table's section
    /// /api/top bodies by n - 1, each rendered on its first request.
    mutable std::array<std::atomic<std::shared_ptr<const std::string>>, kPageTopRows> json;
};

/// One player's stretch of the board at one version.
struct BoardPages::AroundCache {
    // When false, json is null and html empty, so test this first. Such misses are cached just
    // like hits.
    bool found = false;
    std::shared_ptr<const std::string> json;
    std::string html;  ///< the search result's section
};

// The ranking is held by reference and the rest by plain pointer, so all of them must outlive this
// object. The play link is settled here once, in head_; the pages from htmlMessage() start with
// kPageHead instead and carry no such link.
BoardPages::BoardPages(Ranking& ranks, Limiter* limiter, FaultLog* faults, bool linkToPlay, PageReplays replays)
    : ranks_(ranks),
      replays_(replays),
      limiter_(limiter),
      faults_(faults),
      head_(kPageHead + (linkToPlay ? kPlayLink : std::string())) {}

bool BoardPages::serves(std::string_view path) {
    return path == "/" || path == "/leaderboard" || path == "/leaderboard.css" || path == "/api/top" ||
           path == "/api/around" || servesReplay(path);
}

// "/replay/" alone counts as well; replay() then finds an empty name and answers 404. replay()
// also strips this prefix by its length, so call it only with paths that pass here.
bool BoardPages::servesReplay(std::string_view path) { return path.starts_with("/replay/"); }

void BoardPages::markVerified(std::vector<RankedRow>& rows) {
    if (!replays_.verified) return;
    for (RankedRow& row : rows) {
        // When the board itself is the verified ranking, each row is its own verified best and
        // needs no lookup.
        if (replays_.verified == &ranks_) {
            row.verified = true;
            continue;
        }
        auto best = replays_.verified->lookup(row.name);
        // A player whose score on the board is above the verified best stays unmarked: 900 on the
        // board with 700 verified does not match.
        row.verified = best && best->score == row.score;
    }
}

// Without a separate verified ranking this is a constant 0: marks then either do not exist or move
// with the board, whose own version the callers already mix in.
std::uint64_t BoardPages::marksVersion() {
    // A player in the top rows with a verified best there holds it in the verified top rows too
    // (nobody's verified best is above its claimed one), so their version follows every mark.
    return replays_.verified && replays_.verified != &ranks_ ? replays_.verified->boardVersion() : 0;
}

// Refusals made before the job is submitted call `done` on the caller's thread, before this
// returns; only the answers that follow the read come through the writer. The callback has to cope
// with both.
void BoardPages::replay(std::string_view path, std::string_view clientKey, std::function<void(HttpResponse)> done) {
    auto notFound = [] { return htmlMessage(kStatusNotFound, "No verified run of that player is kept."); };
    try {
        if (limiter_ && !limiter_->allow(clientKey)) {
            return done(htmlMessage(kStatusTooMany, "Too many requests from this address. Try again in a second."));
        }
    } catch (const StoreUnavailable& e) {
        if (faults_) faults_->report(e.cause);
        return done(htmlMessage(kStatusUnavailable, "The leaderboard cannot be read now. Try again later."));
    }
    // Decoding comes before the checks, so the length limit and the slash test apply to the real
    // name, and "%2F" counts as a slash.
    auto name = decodeFormComponent(path.substr(std::string_view("/replay/").size()));
    if (!replays_.writer || !name || name->empty() || name->size() > kMaxSearchBytes ||
        name->find('/') != std::string::npos) {
        return done(notFound());
    }
    // The job and its completion are separate callables, so this shared pointer carries the result
    // from one to the other and keeps it alive in between. The job also takes its own copy of the
    // name, since the local one is gone once this function returns.
    auto found = std::make_shared<std::optional<StoreTx::StoredReplay>>();
    replays_.writer->submit(
        [found, who = *name](StoreTx& store) {
            *found = store.verifiedReplayOf(who);
            return JobOutcome{true, [] { return Reply{}; }};
        },
        [this, found, done = std::move(done), notFound](Reply read) {
            if (read.status != 200) {
                return done(htmlMessage(kStatusUnavailable, "The leaderboard cannot be read now. Try again later."));
            }
            if (!*found) return done(notFound());
            bool tooLarge = false;
            auto bytes = inflateCapped((*found)->body, kMaxReplayBytes, tooLarge);
            // A stored body that yields no bytes is answered with the same 404 as a missing run.
            if (!bytes) return done(notFound());
            // The stored name, held to the characters a file name takes anywhere.
            std::string file;
            // A quote or line break from the name would end the quoted file name or the header
            // early, so each character outside the set becomes an underscore: "a b" is saved as
            // "a_b.gvr".
            for (char c : (*found)->player) file += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
            HttpResponse r;
            r.body = std::move(*bytes);
            r.contentType = kReplayType;
            r.headers = "Content-Disposition: attachment; filename=\"" + file +
                        ".gvr\"\r\nCache-Control: no-cache\r\nX-Content-Type-Options: nosniff\r\n";
            done(std::move(r));
        });
}

HttpResponse BoardPages::get(std::string_view path, std::string_view query, std::string_view clientKey,
                             std::string_view& label) {
    // Answered before the limiter is asked, so a client that is being held back still sees its 429
    // page styled.
    if (path == "/leaderboard.css") {
        label = "page_css";
        HttpResponse r;
        r.shared = std::make_shared<const std::string>(kStyle);
        r.contentType = kCssType;
        r.headers = kCssHeaders;
        return r;
    }
    bool api = path.starts_with("/api/");
    label = path == "/api/top" ? "api_top" : path == "/api/around" ? "api_around" : "page";
    // The limiter and the rendering both sit inside the try, so a StoreUnavailable from either
    // becomes a 503 in the form the path calls for, JSON or HTML.
    try {
        if (limiter_ && !limiter_->allow(clientKey)) {
            return api ? jsonError(kStatusTooMany, "too_many_requests", "too many requests from this address; try again in a second")
                       : htmlMessage(kStatusTooMany, "Too many requests from this address. Try again in a second.");
        }
        if (path == "/api/top") return apiTop(query);
        if (path == "/api/around") return apiAround(query);
        return page(query);
    } catch (const StoreUnavailable& e) {
        if (faults_) faults_->report(e.cause);
        return api ? jsonError(kStatusUnavailable, "unavailable", "the leaderboard cannot be read now")
                   : htmlMessage(kStatusUnavailable, "The leaderboard cannot be read now. Try again later.");
    }
}

std::shared_ptr<const BoardPages::TopCache> BoardPages::topRows() {
    // The version is read before the rows: a change in between leaves an older version on newer
    // rows, which only costs one more rendering.
    std::uint64_t version = ranks_.topVersion() * 1000003 + marksVersion();
    // Versions 2 for the board and 5 for the marks give 2 * 1000003 + 5 = 2000011, so a step of
    // either one changes the number. The acquire pairs with the release store below: a thread that
    // sees a new pointer also sees the finished contents behind it.
    std::shared_ptr<const TopCache> cached = top_.load(std::memory_order_acquire);
    if (cached && cached->version == version) return cached;
    // Threads that find the snapshot stale may each render a new one, and the last store stays. A
    // request still using the older snapshot keeps it alive through its shared pointer.
    auto fresh = std::make_shared<TopCache>();
    fresh->version = version;
    fresh->rows = rankRows(0, 1, ranks_.top(kPageTopRows));
    markVerified(fresh->rows);
    fresh->boardHtml = "<section class=\"board\" aria-labelledby=\"top-title\">\n<h2 id=\"top-title\">Top 100</h2>\n";
    if (fresh->rows.empty()) {
        fresh->boardHtml += "<p class=\"empty\">No scores yet.</p>\n";
    } else {
        fresh->boardHtml += tableHtml("top", fresh->rows, fresh->rows.size());
        if (replays_.verified) {
            fresh->boardHtml += "<p class=\"legend\">&#10004; verified: the service played the run back. "
                                "A verified player's name downloads the run, which the game plays.</p>\n";
        }
    }
    fresh->boardHtml += "</section>\n";
    // Joined once here, so a visit without a search needs no rendering; page() uses boardHtml
    // alone when a search result has to go in between.
    fresh->page = std::make_shared<const std::string>(head_ + searchForm("") + fresh->boardHtml + kPageTail);
    top_.store(fresh, std::memory_order_release);
    return fresh;
}

std::shared_ptr<const BoardPages::AroundCache> BoardPages::aroundOf(std::string_view name) {
    // Names that differ only in ASCII case share one entry, so "Ann" and "ANN" get the same cached
    // answer. This relies on the ranking finding the same player for both.
    std::string key = asciiLower(name);
    std::uint64_t version = ranks_.boardVersion() * 1000003 + marksVersion();
    {
        // The lock covers only the look-up. Reading the ranking and rendering happen after it is
        // released, so one slow search does not hold up the others.
        std::lock_guard lock(aroundMutex_);
        if (version != aroundVersion_) {
            around_.clear();  // every rank may have moved
            aroundVersion_ = version;
        } else if (auto it = around_.find(key); it != around_.end()) {
            return it->second;
        }
    }
    auto fresh = std::make_shared<AroundCache>();
    // The index test guards rows[slice->player] below; a slice without its player counts as not
    // found.
    if (auto slice = ranks_.around(name, kAroundRows, kAroundRows); slice && slice->player < slice->rows.size()) {
        fresh->found = true;
        std::vector<RankedRow> rows = rankRows(slice->firstIndex, slice->firstRank, slice->rows);
        markVerified(rows);
        const RankedRow& you = rows[slice->player];
        nlohmann::json list = nlohmann::json::array();
        for (const RankedRow& row : rows) list.push_back(rowJson(row));
        fresh->json = std::make_shared<const std::string>(
            dumpJson({{"player", rowJson(you)}, {"index", slice->player}, {"rows", std::move(list)}}));
        fresh->html = "<section class=\"around\" aria-labelledby=\"around-title\">\n<h2 id=\"around-title\"><span class=\"name\">" +
                      escapeHtml(you.name) + "</span> is number " + std::to_string(you.rank) + "</h2>\n" +
                      tableHtml("around", rows, slice->player) + "</section>\n";
    }
    std::lock_guard lock(aroundMutex_);
    // Another thread may have moved the cache to a different version while this one rendered. The
    // answer then still goes to its caller but is not stored, since it would pass for a current
    // one.
    if (aroundVersion_ == version) {
        // A full cache is emptied as a whole, not entry by entry: with 4096 held, the next store
        // leaves just one. Misses take entries too, so this also bounds what searches for unknown
        // names can use.
        if (around_.size() >= kAroundCacheEntries) around_.clear();
        around_[key] = fresh;
    }
    return fresh;
}

HttpResponse BoardPages::apiTop(std::string_view query) {
    auto form = FormBody::parse(query);
    if (!form) return jsonError(kStatusBadRequest, "bad_request", "the query could not be read");
    auto n = parseCount(form->get("n"));
    if (!n) return jsonError(kStatusBadRequest, "bad_request", "n must be a whole number from 1 to 100");
    std::shared_ptr<const TopCache> top = topRows();
    // n = 5 uses slot 4; parseCount() has already held n to 1..kPageTopRows, so the index is in
    // range. The slot lives inside the snapshot, which `top` keeps alive for this call.
    std::atomic<std::shared_ptr<const std::string>>& slot = top->json[*n - 1];
    std::shared_ptr<const std::string> body = slot.load(std::memory_order_acquire);
    // Two threads may both find the slot empty and render. They read the same unchanging rows, so
    // their bodies are equal and either store will do.
    if (!body) {
        nlohmann::json list = nlohmann::json::array();
        // A board with fewer than n rows gives all it has, not an error.
        for (std::size_t i = 0; i < top->rows.size() && i < *n; ++i) list.push_back(rowJson(top->rows[i]));
        body = std::make_shared<const std::string>(dumpJson({{"rows", std::move(list)}}));
        slot.store(body, std::memory_order_release);
    }
    HttpResponse r = jsonResponse(200, {});
    r.shared = std::move(body);
    return r;
}

HttpResponse BoardPages::apiAround(std::string_view query) {
    auto form = FormBody::parse(query);
    if (!form) return jsonError(kStatusBadRequest, "bad_request", "the query could not be read");
    auto raw = form->get("name");
    std::string name = raw ? trimSpaces(*raw) : std::string();
    // An absent name and a blank one both arrive here as empty text. The length is taken after
    // trimming, so surrounding spaces do not count towards the limit.
    if (name.empty() || name.size() > kMaxSearchBytes) {
        return jsonError(kStatusBadRequest, "bad_request", "name must be given, at most 64 bytes");
    }
    std::shared_ptr<const AroundCache> found = aroundOf(name);
    if (!found->found) return jsonError(kStatusNotFound, "not_found", "no player of that name holds a score");
    HttpResponse r = jsonResponse(200, {});
    // Shares the cached text without copying it; the pointer keeps it alive even if the cache is
    // cleared before the response is sent.
    r.shared = found->json;
    return r;
}

HttpResponse BoardPages::page(std::string_view query) {
    auto form = FormBody::parse(query);
    if (!form) return htmlMessage(kStatusBadRequest, "That search could not be read.");
    auto raw = form->get("name");
    std::string name = raw ? trimSpaces(*raw) : std::string();
    std::shared_ptr<const TopCache> top = topRows();
    // Unlike in apiAround(), a missing name is no error: a form sent blank gets the plain page
    // from the snapshot.
    if (name.empty()) {
        HttpResponse r = htmlResponse(200, {});
        r.shared = top->page;
        return r;
    }
    if (name.size() > kMaxSearchBytes) {
        return htmlMessage(kStatusBadRequest, "A player's name has at most 64 characters.");
    }
    std::shared_ptr<const AroundCache> found = aroundOf(name);
    // The not-found section is built for each request because it repeats the name as typed, while
    // the cached miss is shared by spellings that differ in case.
    std::string result = found->found ? found->html
                                      : "<section class=\"around\" aria-labelledby=\"around-title\">\n"
                                        "<h2 id=\"around-title\">Search</h2>\n<p class=\"not-found\" id=\"not-found\">Not found</p>\n"
                                        "<p class=\"hint\">No player named <q>" +
                                            escapeHtml(name) + "</q> holds a score.</p>\n</section>\n";
    return htmlResponse(200, head_ + searchForm(name) + result + top->boardHtml + kPageTail);
}

}  // namespace gv
