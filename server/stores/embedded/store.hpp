// The SQLite database: accounts, hashed tokens and best scores, schema-versioned, in WAL mode.
// Handles no events; owned by the committer thread once the server runs (one connection).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.hpp"
#include "core/store_tx.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace gv {

/// Storage. Every query is a prepared statement with bound parameters. A failing statement
/// sets a sticky flag (see failed()) that the caller checks before committing.
class Store : public StoreTx {
public:

    /// Opens or creates the database at `path` and brings its schema to the current
    /// version. Holds the file exclusively, so a second server on it fails to start.
    /// Returns null and fills `error` on failure.
    static std::unique_ptr<Store> open(const std::string& path, std::string& error);
    ~Store() override;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// Schema version this build writes.
    static int currentSchemaVersion();
    /// Schema version found in the file after open.
    int schemaVersion() const { return schemaVersion_; }

    bool begin();     ///< BEGIN IMMEDIATE
    bool commit();    ///< COMMIT (durable on return: synchronous=FULL)
    void rollback();  ///< ROLLBACK
    void savepoint();          ///< starts a nested unit and clears failed()
    void releaseSavepoint();   ///< keeps the unit's changes
    void rollbackSavepoint();  ///< undoes the unit's changes
    /// True when a statement failed since the last savepoint().
    bool failed() const override { return failed_; }
    /// True while a transaction is open. SQLite may abandon the whole transaction by itself
    /// on an I/O error, a full disk or lack of memory; this is how the caller notices.
    bool inTransaction() const;

    // The job's statements (see StoreTx).
    void lockNames(std::vector<std::string>) override {}  // one writer: nothing to wait for
    std::optional<Account> accountByName(std::string_view name) override;
    bool emailTaken(std::string_view email) override;
    std::optional<std::int64_t> insertAccount(std::string_view name, std::string_view email,
                                              std::string_view passwordHash, std::int64_t now) override;
    void insertToken(const TokenHash& hash, std::int64_t accountId, std::int64_t now, std::int64_t expires) override;
    void pruneTokens(std::int64_t accountId, std::int64_t now, std::int64_t keep) override;
    std::optional<Account> tokenOwner(const TokenHash& hash, std::int64_t now) override;
    std::optional<GuestBinding> guestBinding(std::string_view name) override;
    void putGuestBinding(std::string_view name, const AddressHash& hash, std::int64_t now,
                         const std::optional<AddressHash>& keyHash) override;
    void touchGuest(std::string_view name, std::int64_t now) override;
    void deleteGuestBinding(std::string_view name) override;
    bool claimLook(std::string_view name) override;
    void releaseLook(std::string_view name) override;
    std::optional<Score> scoreOf(std::string_view player) override;
    void putScore(std::string_view player, std::int64_t score, std::int64_t seq, int os, std::int64_t now) override;
    void renameScore(std::string_view from, std::string_view to) override;
    std::int64_t takeSeq() override { return nextSeq_++; }
    std::int64_t putReplay(std::string_view player, std::int64_t claimed, std::string_view body,
                           std::int64_t now) override;
    std::optional<StoredReplay> replayById(std::int64_t id) override;
    std::optional<StoredReplay> verifiedReplayOf(std::string_view player) override;
    std::optional<StoredReplay> latestReplayOf(std::string_view player) override;
    std::optional<StoredReplay> takeReplayJob(std::int64_t now, std::int64_t leaseUntil) override;
    void finishReplay(std::int64_t id, ReplayState state, std::string_view reason,
                      std::string_view inputsDigest) override;
    std::optional<std::string> inputsOwner(std::string_view inputsDigest) override;
    void putInputs(std::string_view inputsDigest, std::string_view player) override;
    std::optional<Score> verifiedScoreOf(std::string_view player) override;
    void putVerifiedScore(std::string_view player, std::int64_t score, std::int64_t seq,
                          std::int64_t replayId) override;

    /// Calls `fn` for every stored score.
    void forEachScore(const std::function<void(const Score&)>& fn);
    /// Calls `fn` for every verified best score.
    void forEachVerifiedScore(const std::function<void(const Score&)>& fn);
    /// Calls `fn` for every account name.
    void forEachAccountName(const std::function<void(std::string_view)>& fn);
    /// Number of stored scores.
    std::int64_t scoreCount();

    /// Last SQLite error message.
    std::string lastError() const;
    /// The kind of the last failure of a statement, stable across requests ("database or disk is
    /// full (13)"), for the fault log; "" when none failed.
    std::string failureCause() const;

private:
    class Statement;
    struct Statements;
    Store() = default;
    bool exec(const char* sql);
    bool migrate(std::string& error);
    void note(int rc);

    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> st_;
    bool failed_ = false;
    int failureCode_ = 0;
    int schemaVersion_ = 0;
    std::int64_t nextSeq_ = 1;
};

}  // namespace gv
