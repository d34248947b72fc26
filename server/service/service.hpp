// The account and leaderboard protocol: one form body in, one reply out.
// Handles the methods login, register, getscore, sendscore and getleaderboard.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/address.hpp"
#include "core/fault_log.hpp"
#include "core/reply.hpp"
#include "core/store_tx.hpp"
#include "http/form_body.hpp"
#include "service/credentials.hpp"

namespace gv {

/// Largest request body the service reads, bytes.
inline constexpr std::size_t kMaxBodyBytes = 8192;
/// How a replay upload's body begins: only it may pass kMaxBodyBytes (up to kMaxReplayBodyBytes).
inline constexpr std::string_view kReplayUploadPrefix = "method=sendreplay&";
/// Rows in a leaderboard reply.
inline constexpr std::size_t kLeaderboardRows = 10;
/// The guest marker: a guest's password and token.
inline constexpr std::string_view kGuestMarker = "nomad";

/// Token policy.
struct TokenPolicy {
    std::int64_t lifetimeSeconds = 180LL * 24 * 3600;  ///< a token's life from its login
    std::int64_t perAccount = 20;                      ///< live tokens kept per account, newest first
};

/// What holds guests and scores in check. The limiters are keyed by client address.
struct GuestPolicy {
    Limiter* reports = nullptr;    ///< guest score reports per address
    Limiter* newGuests = nullptr;  ///< new guest names per address
    std::shared_ptr<const AddressHasher> hasher;  ///< keyed hash of the client key, the binding
    std::int64_t rebindSeconds = 86400;  ///< a guest silent this long binds to the next address
    std::int64_t scoreCeiling = 99'999'999;  ///< higher reports are refused
    Limiter* newGuestsShared = nullptr;  ///< new guest names of all addresses together
    Limiter* accountReports = nullptr;   ///< account score reports per address
};

/// Uploaded replays and what the board ranks.
struct ReplayPolicy {
    Ranking* verified = nullptr;   ///< the verified bests; null: uploads are refused
    bool rankVerified = false;     ///< the board, ranks and top ten count only verified bests
    std::function<void()> queued;  ///< told after an upload is stored (wakes the verifiers)
};

/// The answer to an upload over its limit: 413, "replay": "refused", no "error".
Reply replayTooLarge();

/// The protocol, the same over either store. Thread-safe: every change goes through the
/// writer; reads use the ranking.
class Service {
public:
    /// `faults`, when given, hears the cause of a read that fails with 503.
    /// `loginGuard`, when given, slows wrong passwords per account.
    Service(Writer& writer, Ranking& ranks, Credentials& credentials, Limiter& authLimiter, GuestPolicy guests,
            TokenPolicy tokens = {}, FaultLog* faults = nullptr, LoginGuard* loginGuard = nullptr,
            ReplayPolicy replays = {});

    /// True for a body that is a replay upload, which alone may pass kMaxBodyBytes.
    static bool isReplayUpload(std::string_view body);

    /// Receives the reply and the method's name when it is one of the six (for the request
    /// log), else "unknown".
    using Done = std::function<void(Reply, std::string_view methodLabel)>;

    /// Answers one body posted to the endpoint from `clientAddress` (a parsed address's
    /// text). Reads and refusals call `done` before returning; a score report calls it from
    /// the committer thread once its group is committed; login and register wait for their
    /// password hash and commit on the calling thread (see needsWorker()).
    /// `admitted`: admit() already let this login or registration in (and took its allowance).
    void handle(std::string_view body, std::string_view clientAddress, Done done, bool admitted = false);
    /// The same, waiting for the reply.
    Reply handle(std::string_view body, std::string_view clientAddress, std::string& methodLabel);

    /// True when answering the body takes a password hash (login, register): such requests
    /// belong on a worker thread, not on an event loop.
    static bool needsWorker(std::string_view body);

    /// For a body that needsWorker(): takes the client's login/register allowance and answers
    /// the refusal it gets before it may wait for a password hash (over the allowance, or a
    /// login to an account that has taken too many wrong passwords from elsewhere), or nullopt
    /// when it may queue. Cheap: made for the event loop, so that a flood is refused before it
    /// queues. `methodLabel` gets the method's name.
    std::optional<Reply> admit(std::string_view body, std::string_view clientAddress, std::string_view& methodLabel);

    /// The client as the request log shows it: its keyed tag, never the address (AddressHasher::tag).
    std::string clientTag(std::string_view clientAddress) const;

private:
    struct Client {
        std::string key;    ///< clientKey of the address
        AddressHash hash;   ///< its keyed hash
    };
    Client clientOf(std::string_view address) const;
    void dispatch(std::string_view body, std::string_view clientAddress, Done& done, std::string_view& label,
                  bool admitted);
    std::optional<Reply> admitForm(const FormBody& form, std::string_view method, const Client& client);
    Reply login(const FormBody& form, const Client& client);
    Reply registerAccount(const FormBody& form, const Client& client);
    void getScore(const FormBody& form, ReplySink done);
    void sendScore(const FormBody& form, std::string_view clientAddress, ReplySink done);
    void sendReplay(const FormBody& form, std::string_view clientAddress, ReplySink done);

    /// Who reports a score or a replay, as the request names them, its limits taken.
    struct Reporter {
        bool asGuest = false;
        Client client;
        TokenHash tokenHash{};
        std::string name;
        std::optional<AddressHash> keyHash;
        bool charged = false;  ///< a new guest's allowance was taken before the job
    };
    /// The reporter of a request with its game, name and token checked, or the refusal.
    std::variant<Reporter, Reply> reporterOf(const FormBody& form, std::string_view clientAddress);
    /// Inside the job: the stored player the reporter may report for (guest binding or token),
    /// or the outcome that refuses it.
    std::optional<JobOutcome> authenticate(StoreTx& store, const Reporter& reporter, std::int64_t now,
                                           std::string& player);
    bool newGuestAllowed(const std::string& key);
    /// After a commit: the claimed ranks told of a new best (when `seq`), and the reply with the rank.
    Reply settledStanding(const std::string& player, std::int64_t best, std::optional<std::int64_t> seq);
    /// The ranking the board and the ranks come from (`--ranked`).
    Ranking& board() const;
    /// The keyed hash of a guest key, kept with the guest in place of the key.
    std::optional<AddressHash> guestKeyHash(std::string_view key) const;

    /// Score reports of a name not yet answered on this instance, and the score reads that
    /// wait for them: a read that overtook the write it follows would answer the old best.
    void beginWrite(const std::string& lowerName);
    void endWrite(const std::string& lowerName);
    struct PendingWrites {
        int writes = 0;
        std::vector<std::function<void()>> readers;
    };
    std::mutex pendingMutex_;
    std::unordered_map<std::string, PendingWrites> pending_;

    /// A registration's reply kept a few minutes under (guest key, name), so that a client
    /// that lost the reply and asks again gets the same account and password.
    struct KeptRegistration {
        Reply reply;
        std::int64_t expires = 0;
    };
    std::optional<Reply> keptRegistration(const AddressHash& id);
    void keepRegistration(const AddressHash& id, const Reply& reply);
    std::mutex keptMutex_;
    std::map<AddressHash, KeptRegistration> kept_;
    Reply getLeaderboard(const FormBody& form);
    Reply standingReply(std::string_view player, std::int64_t fallbackScore) const;
    static Reply standingAnswer(const std::optional<Standing>& standing, std::int64_t fallbackScore);
    /// A standing reply with the rank the board gives (`--ranked`): the verified best's, or none.
    Reply rankedByBoard(std::string_view player, Reply reply) const;

    /// The leaderboard body, rendered once for each change of the top rows.
    struct RenderedTop {
        std::uint64_t version = 0;
        std::shared_ptr<const std::string> body;
    };

    Reply unavailable(const StoreUnavailable& e) const;

    ReplayPolicy replays_;
    Writer& committer_;
    Ranking& standings_;
    Credentials& credentials_;
    Limiter& authLimiter_;
    GuestPolicy guests_;
    TokenPolicy tokens_;
    FaultLog* faults_;
    LoginGuard* loginGuard_;
    std::atomic<std::shared_ptr<const RenderedTop>> top_;
};

}  // namespace gv
