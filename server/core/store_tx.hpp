// What the protocol asks of storage, whichever store holds the data: one job's view of a
// transaction, the writer that runs jobs durably, the ranks, and the per-address limits.
// Handles no events; interfaces only. SQLite: Store, Committer, Standings, RateLimiter.
// PostgreSQL and Redis: PgWriter, RedisRanking, RedisLimiter.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.hpp"
#include "core/replays.hpp"
#include "core/reply.hpp"

namespace gv {

/// SHA-256 of a token's text: the only form in which tokens are stored.
using TokenHash = std::array<unsigned char, 32>;

/// The statements one job may run inside its transaction. A failing statement sets a sticky
/// flag (failed()) that the writer checks before it commits.
class StoreTx {
public:
    struct Account {
        std::int64_t id = 0;
        std::string username;      ///< as registered (case kept)
        std::string passwordHash;  ///< argon2id string
    };
    struct Score {
        std::string player;  ///< as stored (case kept)
        std::int64_t score = 0;
        std::int64_t seq = 0;  ///< reach order
    };
    /// The address a guest name is bound to, its guest key once it has one, and when that
    /// guest last reported.
    struct GuestBinding {
        AddressHash addressHash{};
        std::optional<AddressHash> keyHash;  ///< keyed hash of the guest's own key; binds it from any address
        std::int64_t lastReport = 0;  ///< seconds since the epoch, kept to the touch interval
    };

    /// An uploaded replay, kept with the best it was sent for.
    struct StoredReplay {
        std::int64_t id = 0;       ///< upload order; a newer upload of the player has a higher one
        std::string player;        ///< as stored (case kept)
        std::int64_t claimed = 0;  ///< the score the client claimed for it
        std::string body;          ///< the zlib stream as uploaded
        ReplayState state = ReplayState::Pending;
        std::string reason;        ///< why rejected or unverifiable; empty otherwise
    };

    virtual ~StoreTx() = default;

    /// Serialises this job with every other job that names one of `names` (case-insensitive),
    /// until the transaction ends. A single writer needs nothing; concurrent writers lock.
    virtual void lockNames(std::vector<std::string> names) = 0;

    virtual std::optional<Account> accountByName(std::string_view name) = 0;
    virtual bool emailTaken(std::string_view email) = 0;
    /// Inserts an account; returns its id.
    virtual std::optional<std::int64_t> insertAccount(std::string_view name, std::string_view email,
                                                      std::string_view passwordHash, std::int64_t now) = 0;
    /// Stores a token hash for an account, valid until `expires` (seconds since the epoch).
    virtual void insertToken(const TokenHash& hash, std::int64_t accountId, std::int64_t now, std::int64_t expires) = 0;
    /// Deletes the account's expired tokens and all but its `keep` newest.
    virtual void pruneTokens(std::int64_t accountId, std::int64_t now, std::int64_t keep) = 0;
    /// The live account holding this token hash.
    virtual std::optional<Account> tokenOwner(const TokenHash& hash, std::int64_t now) = 0;

    virtual std::optional<GuestBinding> guestBinding(std::string_view name) = 0;
    /// Binds (or binds anew) a guest name to an address and, when given, to a guest key.
    virtual void putGuestBinding(std::string_view name, const AddressHash& hash, std::int64_t now,
                                 const std::optional<AddressHash>& keyHash) = 0;
    /// Records that the guest reported at `now`.
    virtual void touchGuest(std::string_view name, std::int64_t now) = 0;
    /// Forgets a guest's binding (its score moved to an account).
    virtual void deleteGuestBinding(std::string_view name) = 0;

    /// Claims the look of `name` (nameLook()) for it, so that no later name reads as it does;
    /// false when another name holds that look (the claim of the same name again is true).
    /// Names stored before looks were kept may share one: the first of them holds it.
    virtual bool claimLook(std::string_view name) = 0;
    /// Gives up the look `name` holds (a guest's name leaving the board for an account's).
    virtual void releaseLook(std::string_view name) = 0;

    virtual std::optional<Score> scoreOf(std::string_view player) = 0;
    /// Inserts or replaces the player's best score.
    virtual void putScore(std::string_view player, std::int64_t score, std::int64_t seq, int os, std::int64_t now) = 0;
    /// Renames a score row (a guest's best moving to a new account).
    virtual void renameScore(std::string_view from, std::string_view to) = 0;
    /// The next reach order number; strictly increasing for the life of the data.
    virtual std::int64_t takeSeq() = 0;

    /// Stores an upload for the player, pending verification; returns its id. The player's older
    /// uploads go, but for the one its verified best came from and those still queued.
    virtual std::int64_t putReplay(std::string_view player, std::int64_t claimed, std::string_view body,
                                   std::int64_t now) = 0;
    /// The upload with this id.
    virtual std::optional<StoredReplay> replayById(std::int64_t id) = 0;
    /// The upload the player's verified best came from.
    virtual std::optional<StoredReplay> verifiedReplayOf(std::string_view player) = 0;
    /// The player's newest upload.
    virtual std::optional<StoredReplay> latestReplayOf(std::string_view player) = 0;
    /// Takes the oldest upload waiting for a verifier (pending, or running with its lease run out
    /// at `now`: its verifier's instance died), marks it running until `leaseUntil`.
    virtual std::optional<StoredReplay> takeReplayJob(std::int64_t now, std::int64_t leaseUntil) = 0;
    /// Records an upload's outcome.
    virtual void finishReplay(std::int64_t id, ReplayState state, std::string_view reason,
                              std::string_view inputsDigest) = 0;
    /// The player whose verified replay had these inputs, if any.
    virtual std::optional<std::string> inputsOwner(std::string_view inputsDigest) = 0;
    /// Keeps the inputs as the player's (a verified replay's).
    virtual void putInputs(std::string_view inputsDigest, std::string_view player) = 0;
    /// The player's best verified score, kept apart from the claimed one in scoreOf().
    virtual std::optional<Score> verifiedScoreOf(std::string_view player) = 0;
    /// Sets the player's best verified score (the player holds a claimed score) and the upload it
    /// came from.
    virtual void putVerifiedScore(std::string_view player, std::int64_t score, std::int64_t seq,
                                  std::int64_t replayId) = 0;

    /// True when a statement failed since the job began.
    virtual bool failed() const = 0;
};

/// What a job did inside the transaction.
struct JobOutcome {
    /// False: undo this job's statements and answer `finish` anyway.
    bool keep = true;
    /// Runs after the COMMIT succeeded: updates the ranks and builds the reply. Never runs
    /// when the commit failed.
    std::function<Reply()> finish;
};

/// A unit of storage work, run with its transaction open.
using StoreJob = std::function<JobOutcome(StoreTx&)>;
/// Receives a job's reply, on the writer's thread, after the commit (or the failure).
using ReplySink = std::function<void(Reply)>;

/// Runs jobs, each committed durably before its reply is released. On a storage failure the
/// reply is 503 "connection_problem" and nothing of the job is kept.
class Writer {
public:
    virtual ~Writer() = default;
    /// Runs `job` without waiting: `done` gets the reply on a writer thread. `done` must not block.
    virtual void submit(StoreJob job, ReplySink done) = 0;
    /// Runs `job` and waits for its reply.
    Reply run(StoreJob job);
};

/// A player's stored best and rank.
struct Standing {
    std::int64_t score = 0;      ///< stored best, points
    std::uint64_t position = 0;  ///< 1 + players with a strictly higher score
};
/// One leaderboard row.
struct BoardRow {
    std::string name;
    std::int64_t score = 0;
};

/// A stretch of the board, in board order, around one player.
struct BoardSlice {
    std::size_t firstIndex = 0;   ///< 0-based place of rows[0] on the board
    std::uint64_t firstRank = 0;  ///< rank of rows[0]: 1 + the players with a strictly higher score
    std::size_t player = 0;       ///< the player's row within `rows`
    std::vector<BoardRow> rows;
};

/// Rows at the head of the board whose changes topVersion() follows: the public page's top
/// hundred, the game's top ten among them.
inline constexpr std::size_t kTrackedTopRows = 100;

/// Thrown by a networked ranking or limiter when its store cannot be reached.
struct StoreUnavailable {
    std::string cause;
};

/// Best scores and ranks beside the source of truth, changed only after a commit.
class Ranking {
public:
    virtual ~Ranking() = default;
    /// The player's best and rank; an account without a score stands at 0. nullopt for a
    /// name that is neither an account nor holds a score.
    virtual std::optional<Standing> lookup(std::string_view name) = 0;
    /// The first `k` players by score, ties by who reached the score first.
    virtual std::vector<BoardRow> top(std::size_t k) = 0;
    /// The player holding a score (the name matched regardless of case) with up to `before`
    /// rows above and `after` below; nullopt when no score has that name.
    virtual std::optional<BoardSlice> around(std::string_view name, std::size_t before, std::size_t after) = 0;
    /// Changes whenever the first kTrackedTopRows rows may have changed.
    virtual std::uint64_t topVersion() = 0;
    /// Changes whenever any score changes (any rank may then have moved).
    virtual std::uint64_t boardVersion() = 0;
    /// Sets (or replaces) the player's best score and its reach order.
    virtual void setScore(std::string_view name, std::int64_t score, std::int64_t seq) = 0;
    /// Takes the player's best off the board when it is still this score and reach order; a
    /// later best stays (writers on other threads or instances may bring their changes to the
    /// ranks out of commit order). No effect for an unknown name.
    virtual void removeScore(std::string_view name, std::int64_t score, std::int64_t seq) = 0;
    /// Records an account name.
    virtual void addAccount(std::string_view name) = 0;
};

/// A per-client-key allowance (token bucket).
class Limiter {
public:
    virtual ~Limiter() = default;
    /// Takes one request from the key's bucket; false when it is empty.
    virtual bool allow(std::string_view key) = 0;
};

/// Wrong passwords per account name: past its allowance an account takes no more password
/// tries, except from the addresses that logged in to it before, so that guessing one account
/// from many addresses is slowed without locking its owner out.
class LoginGuard {
public:
    virtual ~LoginGuard() = default;
    /// True when a login for `account` from the client `clientKey` may spend a password hash.
    virtual bool mayTry(std::string_view account, std::string_view clientKey) = 0;
    /// A wrong password (or an unknown name: both cost the same, so both count).
    virtual void failed(std::string_view account, std::string_view clientKey) = 0;
    /// A right one: this client may try again however many wrong passwords others send.
    virtual void succeeded(std::string_view account, std::string_view clientKey) = 0;
};

}  // namespace gv
