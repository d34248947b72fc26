// The account and leaderboard protocol: one form body in, one reply out.
// Handles the methods login, register, getscore, sendscore and getleaderboard.
#include "service/service.hpp"

#include <algorithm>
#include <ctime>
#include <future>
#include <variant>

#include "core/request_log.hpp"
#include "core/validation.hpp"

namespace gv {
namespace {

constexpr std::string_view kGameId = "1";
constexpr int kStatusForbidden = 403;
constexpr int kStatusConflict = 409;
constexpr int kStatusUnprocessable = 422;
constexpr int kStatusTooManyRequests = 429;

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

Reply loginRefused() {
    Reply reply = errorReply(kStatusForbidden, errc::kUserPassIncorrect);
    reply.members["login"] = "false";
    return reply;
}

Reply registerRefused(int status, const char* code) {
    Reply reply = errorReply(status, code);
    reply.members["register"] = "false";
    return reply;
}

// A job whose only effect is to read: the reply it gives is a marker that storage answered.
Reply readDone() { return Reply{}; }

/// A guest report the binding refuses. It carries no error for the game to show: the player
/// can do nothing about it, and the refusal goes to the log instead.
Reply guestRefused(const std::string& name, const char* why) {
    logLine("guest report refused for " + name + ": " + why);
    Reply reply;
    reply.status = kStatusForbidden;
    return reply;
}

/// A guest key as the game makes them: 32 to 128 lowercase hex digits.
bool isGuestKey(std::string_view key) {
    constexpr std::size_t kMinKey = 32, kMaxKey = 128;
    return key.size() >= kMinKey && key.size() <= kMaxKey &&
           key.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

/// How long a registration's reply is given again to the same guest key and name, seconds.
constexpr std::int64_t kRegistrationRetrySeconds = 300;
/// Kept registrations past which the expired ones are swept.
constexpr std::size_t kKeptSweepAt = 256;

}  // namespace

Service::Service(Writer& writer, Ranking& ranks, Credentials& credentials, Limiter& authLimiter, GuestPolicy guests,
                 TokenPolicy tokens, FaultLog* faults, LoginGuard* loginGuard, ReplayPolicy replays)
    : replays_(std::move(replays)),
      committer_(writer),
      standings_(ranks),
      credentials_(credentials),
      authLimiter_(authLimiter),
      guests_(std::move(guests)),
      tokens_(tokens),
      faults_(faults),
      loginGuard_(loginGuard) {}

Reply Service::unavailable(const StoreUnavailable& e) const {
    if (faults_) faults_->report(e.cause);
    return storageUnavailable();
}

bool Service::needsWorker(std::string_view body) {
    if (body.size() > kMaxBodyBytes) return false;
    auto form = FormBody::parse(body);
    if (!form) return false;
    auto method = form->get("method");
    return method && (*method == "login" || *method == "register");
}

std::string Service::clientTag(std::string_view clientAddress) const {
    return guests_.hasher ? guests_.hasher->tag(rateLimitKey(clientAddress)) : std::string("-");
}

Service::Client Service::clientOf(std::string_view address) const {
    Client client;
    client.key = rateLimitKey(address);
    client.hash = guests_.hasher ? guests_.hasher->hash(client.key) : AddressHash{};
    return client;
}

std::optional<Reply> Service::admitForm(const FormBody& form, std::string_view method, const Client& client) {
    if (!authLimiter_.allow(client.key)) return errorReply(kStatusTooManyRequests, errc::kConnectionProblem);
    if (method == "login" && loginGuard_) {
        auto username = form.get("username");
        if (username && !loginGuard_->mayTry(*username, client.key)) {
            return errorReply(kStatusTooManyRequests, errc::kConnectionProblem);
        }
    }
    return std::nullopt;
}

std::optional<Reply> Service::admit(std::string_view body, std::string_view clientAddress, std::string_view& methodLabel) {
    methodLabel = "unknown";
    if (body.size() > kMaxBodyBytes) return std::nullopt;
    auto form = FormBody::parse(body);
    auto method = form ? form->get("method") : std::nullopt;
    if (!method || (*method != "login" && *method != "register")) return std::nullopt;
    methodLabel = *method == "login" ? "login" : "register";
    try {
        return admitForm(*form, methodLabel, clientOf(clientAddress));
    } catch (const StoreUnavailable& e) {
        return unavailable(e);
    }
}

void Service::handle(std::string_view body, std::string_view clientAddress, Done done, bool admitted) {
    auto answer = [&done](std::string_view label, Reply reply) { done(std::move(reply), label); };
    std::string_view label = "unknown";
    try {
        dispatch(body, clientAddress, done, label, admitted);
    } catch (const StoreUnavailable& e) {
        // A read or a limit the networked store could not answer; no write was made.
        answer(label, unavailable(e));
    }
}

bool Service::isReplayUpload(std::string_view body) { return body.starts_with(kReplayUploadPrefix); }

void Service::dispatch(std::string_view body, std::string_view clientAddress, Done& done, std::string_view& label,
                       bool admitted) {
    auto answer = [&done](std::string_view name, Reply reply) { done(std::move(reply), name); };
    // Only a replay upload may be larger, and it says so in its first pair.
    if (body.size() > kMaxBodyBytes) {
        if (!isReplayUpload(body)) return answer("unknown", badRequest());
        if (body.size() > kMaxReplayBodyBytes) return answer("sendreplay", replayTooLarge());
    }
    auto form = FormBody::parse(body);
    if (!form) return answer("unknown", badRequest());
    auto method = form->get("method");
    if (!method) return answer("unknown", badRequest());
    if (*method == "getscore") {
        label = "getscore";
        return getScore(*form, [done](Reply r) { done(std::move(r), "getscore"); });
    }
    if (*method == "sendscore") {
        label = "sendscore";
        return sendScore(*form, clientAddress, [done](Reply r) { done(std::move(r), "sendscore"); });
    }
    if (*method == "sendreplay") {
        label = "sendreplay";
        return sendReplay(*form, clientAddress, [done](Reply r) { done(std::move(r), "sendreplay"); });
    }
    if (*method == "getleaderboard") {
        label = "getleaderboard";
        return answer(label, getLeaderboard(*form));
    }
    if (*method == "login" || *method == "register") {
        label = *method == "login" ? "login" : "register";
        // By the client's key, as the guest limits: an IPv6 client is its /64 whichever limiter
        // holds the buckets (the networked one keys by what it is given).
        Client client = clientOf(clientAddress);
        if (!admitted) {
            if (auto refusal = admitForm(*form, label, client)) return answer(label, std::move(*refusal));
        }
        return answer(label, label == "login" ? login(*form, client) : registerAccount(*form, client));
    }
    answer("unknown", badRequest());
}

Reply Service::handle(std::string_view body, std::string_view clientAddress, std::string& methodLabel) {
    std::promise<Reply> promise;
    std::future<Reply> reply = promise.get_future();
    handle(body, clientAddress, [&](Reply r, std::string_view label) {
        methodLabel = std::string(label);
        promise.set_value(std::move(r));
    });
    return reply.get();
}

Reply Service::login(const FormBody& form, const Client& client) {
    auto username = form.get("username");
    auto password = form.get("password");
    if (!username || !password) return badRequest();
    // "guest" may come along from the dialog; logging in does not move a guest's score.

    std::optional<StoreTx::Account> account;
    Reply read = committer_.run([&](StoreTx& store) {
        account = store.accountByName(*username);
        return JobOutcome{true, readDone};
    });
    if (read.status != 200) return read;
    if (!credentials_.verifyPassword(account ? &account->passwordHash : nullptr, *password)) {
        if (loginGuard_) loginGuard_->failed(*username, client.key);
        return loginRefused();
    }
    if (loginGuard_) loginGuard_->succeeded(*username, client.key);

    std::string token = Credentials::generateToken();
    TokenHash hash = Credentials::hashToken(token);
    std::int64_t accountId = account->id;
    return committer_.run([this, hash, accountId, token](StoreTx& store) {
        std::int64_t now = nowSeconds();
        store.insertToken(hash, accountId, now, now + tokens_.lifetimeSeconds);
        store.pruneTokens(accountId, now, tokens_.perAccount);
        return JobOutcome{true, [token] {
                              Reply reply;
                              reply.members["login"] = "true";
                              reply.members["token"] = token;
                              return reply;
                          }};
    });
}

Reply Service::registerAccount(const FormBody& form, const Client& client) {
    auto username = form.get("username");
    auto email = form.get("email");
    auto guest = form.get("guest");
    if (!username || !email || !guest) return badRequest();
    // A name of the guest form belongs to the device that made it: only that guest may keep it.
    bool guestShaped = isGuestName(asciiLower(*username));
    if (!isValidAccountName(*username) || (guestShaped && !equalsIgnoreCase(*username, *guest))) {
        return registerRefused(kStatusUnprocessable, errc::kInvalidName);
    }
    if (!isValidEmail(*email)) return registerRefused(kStatusUnprocessable, errc::kInvalidEmail);
    // The guest's own key, when it sends one: it proves the guest wherever it connects from,
    // and a registration it repeats (its reply lost on the way) gets the first one's reply.
    std::optional<AddressHash> keyHash, retryId;
    if (auto key = form.get("guestkey")) {
        if (!isGuestKey(*key)) return badRequest();
        keyHash = guestKeyHash(*key);
        retryId = guestKeyHash(std::string(*key) + "\nregister:" + asciiLower(*username) + "\n" + asciiLower(*guest));
        if (retryId)
            if (auto again = keptRegistration(*retryId)) return *again;
    }

    std::string password = credentials_.generatePassword();
    auto passwordHash = credentials_.hashPassword(password);
    if (!passwordHash) return storageUnavailable();
    std::string token = Credentials::generateToken();
    TokenHash tokenHash = Credentials::hashToken(token);
    std::string name(*username);
    std::string mail(*email);
    std::string guestName(*guest);
    const AddressHash& from = client.hash;

    return committer_.run([&, this](StoreTx& store) -> JobOutcome {
        store.lockNames({name, guestName});
        if (store.accountByName(name)) return {false, [] { return registerRefused(kStatusConflict, errc::kUniqueUsername); }};
        // A guest is known by its binding (or, from before bindings, by its score row). Its
        // name and its best go only to a registration from the address it is bound to.
        // A guest with a key is known by its key alone, as its score reports are.
        std::optional<StoreTx::GuestBinding> binding;
        bool sameAddress = false;
        if (isGuestName(guestName) && !store.accountByName(guestName)) {
            binding = store.guestBinding(guestName);
            if (binding && binding->keyHash) sameAddress = keyHash && *keyHash == *binding->keyHash;
            else sameAddress = binding && binding->addressHash == from;
        }
        if (guestShaped && !sameAddress && (binding || store.scoreOf(name))) {
            return {false, [] { return registerRefused(kStatusConflict, errc::kUniqueUsername); }};
        }
        // A name that reads as one on the board already ("BiII" beside "Bill") is taken too. The
        // guest's own name leaves the board with this registration, so its look is free for it.
        if (sameAddress) store.releaseLook(guestName);
        if (!store.claimLook(name)) return {false, [] { return registerRefused(kStatusConflict, errc::kUniqueUsername); }};
        if (store.emailTaken(mail)) return {false, [] { return registerRefused(kStatusConflict, errc::kUniqueEmail); }};
        std::int64_t now = nowSeconds();
        auto id = store.insertAccount(name, mail, *passwordHash, now);
        if (!id) return {false, storageUnavailable};
        store.insertToken(tokenHash, *id, now, now + tokens_.lifetimeSeconds);
        std::optional<StoreTx::Score> moved, movedVerified;
        std::int64_t verifiedSeq = 0;
        if (sameAddress) {
            moved = store.scoreOf(guestName);
            if (moved) {
                movedVerified = store.verifiedScoreOf(guestName);
                store.renameScore(moved->player, name);
            }
            if (movedVerified) {
                // Under a new reach order, so that every instance sees its verified board change.
                auto replay = store.verifiedReplayOf(name);
                verifiedSeq = store.takeSeq();
                store.putVerifiedScore(name, movedVerified->score, verifiedSeq, replay ? replay->id : 0);
            }
            store.deleteGuestBinding(guestName);
        }
        return {true, [&, this, moved, movedVerified, verifiedSeq] {
                    try {
                        standings_.addAccount(name);
                        if (moved) {
                            standings_.removeScore(moved->player, moved->score, moved->seq);
                            standings_.setScore(name, moved->score, moved->seq);
                        }
                        if (movedVerified && replays_.verified) {
                            replays_.verified->removeScore(movedVerified->player, movedVerified->score, movedVerified->seq);
                            replays_.verified->setScore(name, movedVerified->score, verifiedSeq);
                        }
                    } catch (const StoreUnavailable& e) {
                        // Committed: the ranks catch up when they are rebuilt from the database.
                        if (faults_) faults_->report(e.cause);
                    }
                    // A registration is the account's first login: its address is its owner's.
                    if (loginGuard_) loginGuard_->succeeded(name, client.key);
                    Reply reply;
                    reply.members["register"] = "true";
                    reply.members["password"] = password;
                    reply.members["token"] = token;
                    reply.members["login"] = "true";
                    if (retryId) keepRegistration(*retryId, reply);
                    return reply;
                }};
    });
}

Ranking& Service::board() const {
    return replays_.rankVerified && replays_.verified ? *replays_.verified : standings_;
}

Reply Service::standingReply(std::string_view player, std::int64_t fallbackScore) const {
    return rankedByBoard(player, standingAnswer(standings_.lookup(player), fallbackScore));
}

Reply Service::rankedByBoard(std::string_view player, Reply reply) const {
    // The player's own last report, whatever it is ranked by; the rank is its verified best's when
    // only those are ranked (and none before one is verified).
    if (&board() == &standings_) return reply;
    reply.members.erase("position");
    if (auto ranked = board().lookup(player)) reply.members["position"] = std::to_string(ranked->position);
    return reply;
}

Reply Service::standingAnswer(const std::optional<Standing>& standing, std::int64_t fallbackScore) {
    Reply reply;
    reply.members["score"] = std::to_string(standing ? standing->score : fallbackScore);
    if (standing) reply.members["position"] = std::to_string(standing->position);
    return reply;
}

void Service::getScore(const FormBody& form, ReplySink done) {
    auto gameId = form.get("game_id");
    auto username = form.get("username");
    if (!gameId || !username || *gameId != kGameId) return done(badRequest());
    std::string name(*username);
    {
        std::lock_guard lock(pendingMutex_);
        auto it = pending_.find(asciiLower(name));
        if (it != pending_.end()) {
            // Answered once the name's reports here are: the game sends its new best and asks
            // for its rank in one frame, on two connections, and the read must see the write.
            it->second.readers.push_back([this, name, done] {
                try {
                    done(standingReply(name, 0));
                } catch (const StoreUnavailable& e) {
                    done(unavailable(e));
                }
            });
            return;
        }
    }
    Reply reply;
    try {
        reply = standingReply(name, 0);
    } catch (const StoreUnavailable& e) {
        reply = unavailable(e);
    }
    done(std::move(reply));
}

void Service::beginWrite(const std::string& lowerName) {
    std::lock_guard lock(pendingMutex_);
    ++pending_[lowerName].writes;
}

void Service::endWrite(const std::string& lowerName) {
    std::vector<std::function<void()>> readers;
    {
        std::lock_guard lock(pendingMutex_);
        auto it = pending_.find(lowerName);
        if (it == pending_.end()) return;
        if (--it->second.writes > 0) return;
        readers = std::move(it->second.readers);
        pending_.erase(it);
    }
    for (auto& read : readers) read();
}

std::optional<AddressHash> Service::guestKeyHash(std::string_view key) const {
    // Prefixed so that no guest key hashes as a client address does under the same key. With
    // no hasher there is no binding at all, and so no key to keep.
    if (!guests_.hasher) return std::nullopt;
    return guests_.hasher->hash("guestkey:" + std::string(key));
}

std::optional<Reply> Service::keptRegistration(const AddressHash& id) {
    std::lock_guard lock(keptMutex_);
    auto it = kept_.find(id);
    if (it == kept_.end() || it->second.expires <= nowSeconds()) return std::nullopt;
    return it->second.reply;
}

void Service::keepRegistration(const AddressHash& id, const Reply& reply) {
    std::lock_guard lock(keptMutex_);
    const std::int64_t now = nowSeconds();
    if (kept_.size() >= kKeptSweepAt) std::erase_if(kept_, [now](const auto& e) { return e.second.expires <= now; });
    kept_[id] = KeptRegistration{reply, now + kRegistrationRetrySeconds};
}

bool Service::newGuestAllowed(const std::string& key) {
    // The address's own allowance first, so that one over it spends nothing of what all
    // addresses share.
    return (!guests_.newGuests || guests_.newGuests->allow(key)) &&
           (!guests_.newGuestsShared || guests_.newGuestsShared->allow(key));
}

std::variant<Service::Reporter, Reply> Service::reporterOf(const FormBody& form, std::string_view clientAddress) {
    auto username = form.get("username");
    auto token = form.get("token");
    Reporter r;
    r.asGuest = *token == kGuestMarker;
    if (r.asGuest ? !isGuestName(*username) : !Credentials::looksLikeToken(*token)) {
        return errorReply(kStatusForbidden, errc::kUserPassIncorrect);
    }
    r.client = clientOf(clientAddress);
    // Accounts are held to a rate as guests are: a token makes a report no cheaper to store.
    if (Limiter* limit = r.asGuest ? guests_.reports : guests_.accountReports) {
        bool allowed = true;
        try {
            allowed = limit->allow(r.client.key);
        } catch (const StoreUnavailable& e) {
            // An account's report still reaches the database while the limits' store is away:
            // its owner is known by the token, and a best it lost would be a player's loss.
            if (r.asGuest) throw;
            if (faults_) faults_->report(e.cause);
        }
        if (!allowed) return errorReply(kStatusTooManyRequests, errc::kConnectionProblem);
    }
    if (!r.asGuest) r.tokenHash = Credentials::hashToken(*token);
    r.name = std::string(*username);
    // A guest's own key binds it wherever it reports from; a peer that sends none is bound
    // by its address as before.
    if (auto key = form.get("guestkey"); r.asGuest && key) {
        if (!isGuestKey(*key)) return badRequest();
        r.keyHash = guestKeyHash(*key);
    }
    // A name the ranks do not know is a new guest (a bound guest always holds a score): its
    // allowance is taken here, so that a flood of new names is refused without a job on the
    // single writer, where it would delay every other report.
    if (r.asGuest && (guests_.newGuests || guests_.newGuestsShared) && !standings_.lookup(r.name)) {
        if (!newGuestAllowed(r.client.key)) return errorReply(kStatusTooManyRequests, errc::kConnectionProblem);
        r.charged = true;
    }
    return r;
}

std::optional<JobOutcome> Service::authenticate(StoreTx& store, const Reporter& r, std::int64_t now, std::string& player) {
    const std::string& name = r.name;
    if (r.asGuest) {
        if (store.accountByName(name)) return JobOutcome{false, [] { return errorReply(kStatusForbidden, errc::kUserPassIncorrect); }};
        auto binding = store.guestBinding(name);
        const bool touchDue = binding && now - binding->lastReport >= std::max<std::int64_t>(1, guests_.rebindSeconds / 24);
        if (binding && binding->keyHash) {
            // A guest with a key is its key's, from any address; nothing rebinds it.
            if (!r.keyHash || *r.keyHash != *binding->keyHash) {
                return JobOutcome{false, [name] { return guestRefused(name, "a wrong or missing guest key"); }};
            }
            // Kept to a 24th of the silence that frees a keyless name, so that most reports write nothing.
            if (touchDue) store.touchGuest(name, now);
        } else if (binding && binding->addressHash != r.client.hash) {
            // Another address: a thief, or the player on a new network. The second gets
            // its name back after a day of silence from the first.
            if (now - binding->lastReport < guests_.rebindSeconds) {
                return JobOutcome{false, [name] { return guestRefused(name, "bound to another address"); }};
            }
            store.putGuestBinding(name, r.client.hash, now, r.keyHash);
        } else if (binding) {
            // The address rule accepts the report: a key that comes with it is adopted, so
            // that nobody elsewhere can claim the guest by sending a key first.
            if (r.keyHash) store.putGuestBinding(name, r.client.hash, now, r.keyHash);
            else if (touchDue) store.touchGuest(name, now);
        } else {
            // A score row without a binding predates bindings: the first reporter binds it.
            bool allowed = true;
            try {
                // Taken before the job unless the ranks knew the name then (and lost it since).
                allowed = r.charged || store.scoreOf(name) || newGuestAllowed(r.client.key);
            } catch (const StoreUnavailable& e) {
                return JobOutcome{false, [this, e] { return unavailable(e); }};
            }
            if (!allowed) return JobOutcome{false, [] { return errorReply(kStatusTooManyRequests, errc::kConnectionProblem); }};
            store.putGuestBinding(name, r.client.hash, now, r.keyHash);
            // The game draws guest names at random and cannot choose another, so a new guest
            // is never refused for its look; it holds that look when free, so that no
            // account made later reads as it does.
            (void)store.claimLook(name);
        }
        player = name;
    } else {
        auto owner = store.tokenOwner(r.tokenHash, now);
        if (!owner || !equalsIgnoreCase(owner->username, name)) {
            return JobOutcome{false, [] { return errorReply(kStatusForbidden, errc::kUserPassIncorrect); }};
        }
        player = owner->username;
    }
    return std::nullopt;
}

Reply Service::settledStanding(const std::string& player, std::int64_t best, std::optional<std::int64_t> seq) {
    try {
        if (seq) standings_.setScore(player, best, *seq);
        return standingReply(player, best);
    } catch (const StoreUnavailable& e) {
        // Stored, but the rank is not known now: the score alone.
        if (faults_) faults_->report(e.cause);
        Reply reply;
        reply.members["score"] = std::to_string(best);
        return reply;
    }
}

void Service::sendScore(const FormBody& form, std::string_view clientAddress, ReplySink done) {
    auto gameId = form.get("game_id");
    auto username = form.get("username");
    auto token = form.get("token");
    auto scoreText = form.get("score");
    auto osText = form.get("os");
    if (!gameId || !username || !token || !scoreText || !osText || *gameId != kGameId) return done(badRequest());
    auto score = parseScore(*scoreText);
    auto os = parsePlatformCode(*osText);
    // A score the game cannot show is no score of a game played: refused, so that the board
    // never holds one and the ceiling needs no second rule for ranks.
    if (!score || !os || *score > guests_.scoreCeiling) return done(badRequest());
    auto reporter = reporterOf(form, clientAddress);
    if (Reply* refusal = std::get_if<Reply>(&reporter)) return done(std::move(*refusal));

    // The job runs later on the committer thread: it holds copies, never the caller's views.
    std::int64_t newScore = *score;
    int platform = *os;
    const std::string lowerName = asciiLower(std::get<Reporter>(reporter).name);
    beginWrite(lowerName);
    ReplySink answered = [this, lowerName, done = std::move(done)](Reply r) {
        done(std::move(r));
        endWrite(lowerName);
    };
    committer_.submit([this, r = std::get<Reporter>(std::move(reporter)), newScore, platform](StoreTx& store) -> JobOutcome {
        store.lockNames({r.name});
        std::int64_t now = nowSeconds();
        std::string player;
        if (auto refusal = authenticate(store, r, now, player)) return std::move(*refusal);
        auto current = store.scoreOf(player);
        if (current && newScore <= current->score) {
            std::int64_t best = current->score;
            return {true, [this, player, best] { return settledStanding(player, best, std::nullopt); }};
        }
        std::int64_t seq = store.takeSeq();
        store.putScore(player, newScore, seq, platform, now);
        return {true, [this, player, newScore, seq] { return settledStanding(player, newScore, seq); }};
    }, std::move(answered));
}

namespace {

Reply replayReply(int status, const char* outcome, std::string reason = {}) {
    Reply reply;
    reply.status = status;
    reply.members["replay"] = outcome;
    if (!reason.empty()) reply.members["reason"] = std::move(reason);
    return reply;
}

/// An upload refused: the same status as a score report's refusal, but never an "error" member,
/// so that the game shows nothing for it.
Reply replayRefused(int status, std::string reason) { return replayReply(status, "refused", std::move(reason)); }

/// The upload's form of a score report's refusal.
Reply asReplayRefusal(const Reply& refusal) {
    switch (refusal.status) {
        case kStatusForbidden: return replayRefused(refusal.status, "not the reporter's");
        case kStatusTooManyRequests: return replayRefused(refusal.status, "rate: too many reports");
        case 400: return replayRefused(refusal.status, "bad request");
        default: return replayRefused(refusal.status, "unavailable: try again later");
    }
}

}  // namespace

Reply replayTooLarge() { return replayRefused(413, "too large"); }

void Service::sendReplay(const FormBody& form, std::string_view clientAddress, ReplySink done) {
    if (!replays_.verified) return done(replayRefused(404, "replays are not taken here"));
    auto gameId = form.get("game_id");
    auto username = form.get("username");
    auto token = form.get("token");
    auto scoreText = form.get("score");
    auto replayText = form.get("replay");
    if (!gameId || !username || !token || !scoreText || !replayText || *gameId != kGameId) {
        return done(replayRefused(400, "bad request"));
    }
    auto score = parseScore(*scoreText);
    if (!score || *score > guests_.scoreCeiling) return done(replayRefused(400, "bad request"));
    auto body = decodeBase64(*replayText);
    if (!body) return done(replayRefused(400, "damaged: not base64"));
    // Inflated here once, to the bound a replay may have: a small bomb stops at the cap and is
    // refused before it is stored. The verifier and the page inflate it again with the same cap.
    bool tooLarge = false;
    if (!inflateCapped(*body, kMaxReplayBytes, tooLarge)) {
        return done(tooLarge ? replayTooLarge() : replayRefused(400, "damaged: not a whole zlib stream"));
    }
    auto reporter = reporterOf(form, clientAddress);
    if (Reply* refusal = std::get_if<Reply>(&reporter)) return done(asReplayRefusal(*refusal));

    std::int64_t claimed = *score;
    const std::string lowerName = asciiLower(std::get<Reporter>(reporter).name);
    beginWrite(lowerName);
    ReplySink answered = [this, lowerName, done = std::move(done)](Reply r) {
        done(std::move(r));
        endWrite(lowerName);
    };
    committer_.submit([this, r = std::get<Reporter>(std::move(reporter)), claimed,
                       body = std::move(*body)](StoreTx& store) -> JobOutcome {
        store.lockNames({r.name});
        std::int64_t now = nowSeconds();
        std::string player;
        if (auto refusal = authenticate(store, r, now, player)) {
            return {false, [finish = std::move(refusal->finish)] { return asReplayRefusal(finish()); }};
        }
        // The replay comes after its score report, but on another connection: one that overtakes
        // it brings the best with it, as the report would have.
        auto current = store.scoreOf(player);
        if (current && claimed < current->score) {
            return {false, [] { return replayRefused(409, "not the best: a higher score is stored"); }};
        }
        std::optional<std::int64_t> seq;
        if (!current || claimed > current->score) {
            seq = store.takeSeq();
            store.putScore(player, claimed, *seq, 0, now);
        }
        if (store.putReplay(player, claimed, body, now) == 0) return {false, storageUnavailable};
        return {true, [this, player, claimed, seq] {
                    if (seq) settledStanding(player, claimed, seq);
                    if (replays_.queued) replays_.queued();
                    return replayReply(200, "queued");
                }};
    }, std::move(answered));
}

Reply Service::getLeaderboard(const FormBody& form) {
    auto gameId = form.get("game_id");
    if (!gameId || *gameId != kGameId) return badRequest();
    Ranking& shown = board();
    std::uint64_t version = shown.topVersion();
    std::shared_ptr<const RenderedTop> cached = top_.load(std::memory_order_acquire);
    if (!cached || cached->version != version) {
        // Read the version before the rows: a change in between leaves an older version on a
        // newer body, which only costs one more rendering.
        Reply fresh;
        std::vector<BoardRow> rows = shown.top(kLeaderboardRows);
        fresh.members["size"] = std::to_string(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            fresh.members["nickname" + std::to_string(i)] = rows[i].name;
            fresh.members["score" + std::to_string(i)] = std::to_string(rows[i].score);
        }
        auto rendered = std::make_shared<RenderedTop>();
        rendered->version = version;
        rendered->body = std::make_shared<const std::string>(fresh.toJson());
        cached = rendered;
        top_.store(cached, std::memory_order_release);
    }
    Reply reply;
    reply.rendered = cached->body;
    return reply;
}

}  // namespace gv
