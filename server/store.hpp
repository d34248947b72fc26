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

#include "address.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace gv {

/// SHA-256 of a token's text: the only form in which tokens are stored.
using TokenHash = std::array<unsigned char, 32>;

/// Storage. Every query is a prepared statement with bound parameters. A failing statement
/// sets a sticky flag (see failed()) that the caller checks before committing.
class Store {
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

    /// Opens or creates the database at `path` and brings its schema to the current
    /// version. Holds the file exclusively, so a second server on it fails to start.
    /// Returns null and fills `error` on failure.
    static std::unique_ptr<Store> open(const std::string& path, std::string& error);
    ~Store();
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
    bool failed() const { return failed_; }
    /// True while a transaction is open. SQLite may abandon the whole transaction by itself
    /// on an I/O error, a full disk or lack of memory; this is how the caller notices.
    bool inTransaction() const;

    std::optional<Account> accountByName(std::string_view name);
    bool emailTaken(std::string_view email);
    /// Inserts an account; returns its id.
    std::optional<std::int64_t> insertAccount(std::string_view name, std::string_view email,
                                              std::string_view passwordHash, std::int64_t now);
    /// Stores a token hash for an account, valid until `expires` (seconds since the epoch).
    void insertToken(const TokenHash& hash, std::int64_t accountId, std::int64_t now, std::int64_t expires);
    /// Deletes the account's expired tokens and all but its `keep` newest.
    void pruneTokens(std::int64_t accountId, std::int64_t now, std::int64_t keep);
    /// The live account holding this token hash.
    std::optional<Account> tokenOwner(const TokenHash& hash, std::int64_t now);

    /// The address a guest name is bound to, and when that guest last reported.
    struct GuestBinding {
        AddressHash addressHash{};
        std::int64_t lastReport = 0;  ///< seconds since the epoch, kept to the touch interval
    };
    std::optional<GuestBinding> guestBinding(std::string_view name);
    /// Binds (or binds anew) a guest name to an address.
    void putGuestBinding(std::string_view name, const AddressHash& hash, std::int64_t now);
    /// Records that the guest reported at `now`.
    void touchGuest(std::string_view name, std::int64_t now);
    /// Forgets a guest's binding (its score moved to an account).
    void deleteGuestBinding(std::string_view name);

    std::optional<Score> scoreOf(std::string_view player);
    /// Inserts or replaces the player's best score.
    void putScore(std::string_view player, std::int64_t score, std::int64_t seq, int os, std::int64_t now);
    /// Renames a score row (a guest's best moving to a new account).
    void renameScore(std::string_view from, std::string_view to);

    /// The next reach order number; strictly increasing for the life of the database.
    std::int64_t takeSeq() { return nextSeq_++; }

    /// Calls `fn` for every stored score.
    void forEachScore(const std::function<void(const Score&)>& fn);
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
