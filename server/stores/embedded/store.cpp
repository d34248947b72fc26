// The SQLite database: accounts, hashed tokens and best scores, schema-versioned, in WAL mode.
// Handles no events; prepared statements, migrations and the transaction verbs.
#include "stores/embedded/store.hpp"

#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "core/validation.hpp"

namespace gv {
namespace {

// How long SQLite keeps retrying when another connection holds a lock before the call fails as
// busy.
constexpr int kBusyTimeoutMs = 2000;
// Bound wherever a statement filters scores by game, because the primary key of scores is game_id
// plus player.
constexpr int kGameId = 1;

// Each entry brings the schema from version i to version i + 1. Never edit a shipped entry:
// append a new one.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE accounts (
      id INTEGER PRIMARY KEY,
      username TEXT NOT NULL UNIQUE COLLATE NOCASE,
      email TEXT NOT NULL UNIQUE COLLATE NOCASE,
      password_hash TEXT NOT NULL,
      created_at INTEGER NOT NULL);
    CREATE TABLE tokens (
      id INTEGER PRIMARY KEY,
      hash BLOB NOT NULL UNIQUE,
      account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      created_at INTEGER NOT NULL,
      expires_at INTEGER NOT NULL);
    CREATE INDEX tokens_by_account ON tokens(account_id);
    CREATE TABLE scores (
      game_id INTEGER NOT NULL,
      player TEXT NOT NULL COLLATE NOCASE,
      score INTEGER NOT NULL CHECK (score >= 0 AND score <= 1000000000000),
      reached_seq INTEGER NOT NULL,
      os INTEGER NOT NULL,
      updated_at INTEGER NOT NULL,
      PRIMARY KEY (game_id, player));
    )sql",
    // Guest names bound to the keyed hash of the client address that first reported them.
    R"sql(
    CREATE TABLE guests (
      name TEXT PRIMARY KEY COLLATE NOCASE,
      address_hash BLOB NOT NULL,
      last_report INTEGER NOT NULL);
    )sql",
    // A guest's own key (its keyed hash): it binds the guest wherever it reports from.
    R"sql(
    ALTER TABLE guests ADD COLUMN key_hash BLOB;
    )sql",
    // Each name's look (nameLook(): case and the ASCII look-alikes folded), held by one name so
    // that no new name reads as a stored one. Names stored before may share a look: the oldest
    // keeps it and the others stay as they are.
    R"sql(
    CREATE TABLE name_looks (
      look TEXT PRIMARY KEY,
      name TEXT NOT NULL COLLATE NOCASE);
    CREATE INDEX name_looks_by_name ON name_looks(name);
    INSERT OR IGNORE INTO name_looks (look, name)
      SELECT replace(replace(replace(replace(replace(lower(username), 'i', 'l'), '1', 'l'), '0', 'o'), 'rn', 'm'), 'vv', 'w'),
             username FROM accounts ORDER BY id;
    INSERT OR IGNORE INTO name_looks (look, name)
      SELECT replace(replace(replace(replace(replace(lower(player), 'i', 'l'), '1', 'l'), '0', 'o'), 'rn', 'm'), 'vv', 'w'),
             player FROM scores ORDER BY reached_seq;
    )sql",
    // Uploaded replays and their verification; the verified best apart from the claimed one; the
    // inputs of every verified replay, each its first player's. Pending and running uploads are
    // the verifiers' queue.
    R"sql(
    CREATE TABLE replays (
      id INTEGER PRIMARY KEY,
      player TEXT NOT NULL COLLATE NOCASE,
      claimed INTEGER NOT NULL,
      body BLOB NOT NULL,
      state TEXT NOT NULL DEFAULT 'pending',
      reason TEXT NOT NULL DEFAULT '',
      inputs_digest TEXT,
      lease_until INTEGER NOT NULL DEFAULT 0,
      uploaded_at INTEGER NOT NULL);
    CREATE INDEX replays_by_player ON replays(player);
    CREATE INDEX replays_queue ON replays(state, id);
    CREATE TABLE replay_inputs (
      digest TEXT PRIMARY KEY,
      player TEXT NOT NULL COLLATE NOCASE);
    ALTER TABLE scores ADD COLUMN verified_score INTEGER;
    ALTER TABLE scores ADD COLUMN verified_seq INTEGER;
    ALTER TABLE scores ADD COLUMN verified_replay INTEGER;
    )sql",
};
// Follows from the array length: with five entries the version is 5, and appending a sixth makes
// it 6 with no other edit.
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));

}  // namespace

// A prepared statement, reset and unbound after every use.
class Store::Statement {
public:
    // Compiles against the schema as it stands, so the tables must already exist. A failure is
    // kept in ok_ and does not set the store's failed_; allPrepared() collects it.
    Statement(Store& store, const char* sql) : store_(store) {
        int rc = sqlite3_prepare_v3(store.db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
        ok_ = rc == SQLITE_OK;
    }
    // Must run before the connection closes; finalizing the null left by a failed prepare does
    // nothing.
    ~Statement() { sqlite3_finalize(stmt_); }
    bool ok() const { return ok_; }

    // One execution: bind, step, read columns; resets when it goes out of scope.
    class Run {
    public:
        // A Run borrows the one sqlite3_stmt of its Statement, so two live Runs on the same
        // Statement would disturb each other's position and bindings.
        explicit Run(Statement& s) : s_(s) {}
        ~Run() {
            // Ends the execution, so a half-read SELECT does not stay open and hold its read on
            // the database.
            sqlite3_reset(s_.stmt_);
            // A reset alone keeps old values. Clearing them makes a parameter left unbound next
            // time NULL, which finishReplay() and putGuestBinding() rely on.
            sqlite3_clear_bindings(s_.stmt_);
        }
        // Parameters count from 1, while the columns read back below count from 0. Returning the
        // Run lets calls be chained.
        Run& bind(int i, std::int64_t v) { return check(sqlite3_bind_int64(s_.stmt_, i, v)); }
        Run& bind(int i, std::string_view v) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view need not outlive
            // this call.
            return check(sqlite3_bind_text(s_.stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        }
        Run& bindBlob(int i, std::string_view v) {
            // Bound as a blob and not as text, so the bytes are stored as they are, zero bytes
            // included.
            return check(sqlite3_bind_blob(s_.stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        }
        // Takes fixed-size hashes; blob() below reads them back and insists on the same size N.
        template <std::size_t N>
        Run& bind(int i, const std::array<unsigned char, N>& v) {
            return check(sqlite3_bind_blob(s_.stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        }
        // True when a row is ready; false at the end or on error (which is noted).
        bool row() {
            // After a failed bind the statement is never stepped, so no row is written or matched
            // with a value missing.
            if (broken_) return false;
            int rc = sqlite3_step(s_.stmt_);
            if (rc == SQLITE_ROW) return true;
            // SQLITE_DONE is the normal end. Callers see false for both an end and an error, and
            // tell them apart by the store's failed_.
            if (rc != SQLITE_DONE) s_.store_.note(rc);
            return false;
        }
        // One step completes a statement that returns no rows, which is what the INSERT, UPDATE,
        // DELETE and transaction statements here are.
        void exec() { (void)row(); }
        // SQL NULL reads as 0 here, so queries whose column may be NULL filter it out or wrap it
        // in COALESCE.
        std::int64_t integer(int col) const { return sqlite3_column_int64(s_.stmt_, col); }
        std::string text(int col) const {
            const unsigned char* p = sqlite3_column_text(s_.stmt_, col);
            // The length is asked after the text pointer, so it counts the bytes of the UTF-8 form
            // just fetched. NULL becomes an empty string.
            return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s_.stmt_, col)) : std::string();
        }
        std::string bytes(int col) const {
            const void* p = sqlite3_column_blob(s_.stmt_, col);
            // SQLite hands back a null pointer for a zero-length blob as well as for NULL; both
            // become an empty string.
            return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(s_.stmt_, col)) : std::string();
        }
        bool null(int col) const { return sqlite3_column_type(s_.stmt_, col) == SQLITE_NULL; }
        template <std::size_t N>
        bool blob(int col, std::array<unsigned char, N>& out) const {
            const void* p = sqlite3_column_blob(s_.stmt_, col);
            // A NULL or a blob of another length gives false and leaves out untouched, so a short
            // value never half fills a hash.
            if (!p || sqlite3_column_bytes(s_.stmt_, col) != static_cast<int>(N)) return false;
            std::memcpy(out.data(), p, N);
            return true;
        }

    private:
        // Later binds in a chain still run after a failure, but broken_ stays set and row() then
        // refuses to step.
        Run& check(int rc) {
            if (rc != SQLITE_OK) {
                broken_ = true;
                s_.store_.note(rc);
            }
            return *this;
        }
        Statement& s_;
        // Belongs to this one execution, unlike the store's failed_, which outlasts the Run.
        bool broken_ = false;
    };

private:
    Store& store_;
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

// Every statement the store uses after start, prepared once and reused. They hold the connection,
// so ~Store() destroys this struct before closing it.
struct Store::Statements {
    // Members are built in their declaration order, whatever the order of this list; none depends
    // on another. Numbered parameters such as ?1 may appear several times in one statement and are
    // bound once.
    explicit Statements(Store& s)
        : begin(s, "BEGIN IMMEDIATE"),
          commit(s, "COMMIT"),
          rollback(s, "ROLLBACK"),
          savepoint(s, "SAVEPOINT job"),
          release(s, "RELEASE job"),
          rollbackTo(s, "ROLLBACK TO job"),
          accountByName(s, "SELECT id, username, password_hash FROM accounts WHERE username = ?1"),
          emailTaken(s, "SELECT 1 FROM accounts WHERE email = ?1"),
          insertAccount(s, "INSERT INTO accounts (username, email, password_hash, created_at) VALUES (?1, ?2, ?3, ?4)"),
          insertToken(s, "INSERT INTO tokens (hash, account_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)"),
          pruneTokens(s,
                      "DELETE FROM tokens WHERE account_id = ?1 AND (expires_at <= ?2 OR id NOT IN "
                      "(SELECT id FROM tokens WHERE account_id = ?1 ORDER BY id DESC LIMIT ?3))"),
          tokenOwner(s,
                     "SELECT a.id, a.username, a.password_hash FROM tokens t JOIN accounts a ON a.id = t.account_id "
                     "WHERE t.hash = ?1 AND t.expires_at > ?2"),
          scoreOf(s, "SELECT player, score, reached_seq FROM scores WHERE game_id = ?1 AND player = ?2"),
          putScore(s,
                   "INSERT INTO scores (game_id, player, score, reached_seq, os, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (game_id, player) DO UPDATE SET "
                   "score = excluded.score, reached_seq = excluded.reached_seq, os = excluded.os, "
                   "updated_at = excluded.updated_at"),
          renameScore(s, "UPDATE scores SET player = ?3 WHERE game_id = ?1 AND player = ?2"),
          renameReplays(s, "UPDATE replays SET player = ?2 WHERE player = ?1"),
          putReplay(s, "INSERT INTO replays (player, claimed, body, uploaded_at) VALUES (?1, ?2, ?3, ?4)"),
          pruneReplays(s,
                       "DELETE FROM replays WHERE player = ?1 AND id <> ?2 AND state NOT IN ('pending', 'running') "
                       "AND id IS NOT (SELECT verified_replay FROM scores WHERE game_id = ?3 AND player = ?1)"),
          replayById(s, "SELECT id, player, claimed, body, state, reason FROM replays WHERE id = ?1"),
          verifiedReplayOf(s,
                           "SELECT r.id, r.player, r.claimed, r.body, r.state, r.reason FROM scores s "
                           "JOIN replays r ON r.id = s.verified_replay WHERE s.game_id = ?1 AND s.player = ?2"),
          latestReplayOf(s,
                         "SELECT id, player, claimed, body, state, reason FROM replays WHERE player = ?1 "
                         "ORDER BY id DESC LIMIT 1"),
          nextReplayJob(s,
                        "SELECT id, player, claimed, body, state, reason FROM replays WHERE state = 'pending' "
                        "OR (state = 'running' AND lease_until < ?1) ORDER BY id LIMIT 1"),
          leaseReplay(s, "UPDATE replays SET state = 'running', lease_until = ?2 WHERE id = ?1"),
          finishReplay(s, "UPDATE replays SET state = ?2, reason = ?3, inputs_digest = ?4, lease_until = 0 WHERE id = ?1"),
          requeueReplays(s, "UPDATE replays SET state = 'pending', lease_until = 0 WHERE state = 'running'"),
          inputsOwner(s, "SELECT player FROM replay_inputs WHERE digest = ?1"),
          putInputs(s, "INSERT INTO replay_inputs (digest, player) VALUES (?1, ?2) ON CONFLICT (digest) DO NOTHING"),
          verifiedScoreOf(s,
                          "SELECT player, verified_score, verified_seq FROM scores WHERE game_id = ?1 AND player = ?2 "
                          "AND verified_score IS NOT NULL"),
          putVerifiedScore(s,
                           "UPDATE scores SET verified_score = ?3, verified_seq = ?4, verified_replay = ?5 "
                           "WHERE game_id = ?1 AND player = ?2"),
          allVerifiedScores(s,
                            "SELECT player, verified_score, verified_seq FROM scores WHERE game_id = ?1 "
                            "AND verified_score IS NOT NULL"),
          guestBinding(s, "SELECT address_hash, last_report, key_hash FROM guests WHERE name = ?1"),
          putGuestBinding(s,
                          "INSERT INTO guests (name, address_hash, last_report, key_hash) VALUES (?1, ?2, ?3, ?4) "
                          "ON CONFLICT (name) DO UPDATE SET address_hash = excluded.address_hash, "
                          "last_report = excluded.last_report, key_hash = excluded.key_hash"),
          touchGuest(s, "UPDATE guests SET last_report = ?2 WHERE name = ?1"),
          deleteGuest(s, "DELETE FROM guests WHERE name = ?1"),
          lookHolder(s, "SELECT name FROM name_looks WHERE look = ?1"),
          claimLook(s, "INSERT INTO name_looks (look, name) VALUES (?1, ?2) ON CONFLICT (look) DO NOTHING"),
          releaseLook(s, "DELETE FROM name_looks WHERE name = ?1"),
          allScores(s, "SELECT player, score, reached_seq FROM scores WHERE game_id = ?1"),
          allAccountNames(s, "SELECT username FROM accounts"),
          maxSeq(s, "SELECT MAX(COALESCE(MAX(reached_seq), 0), COALESCE(MAX(verified_seq), 0)) FROM scores"),
          scoreCount(s, "SELECT COUNT(*) FROM scores WHERE game_id = ?1") {}

    // The list is kept by hand: a new member must be added here too, or its failure to prepare
    // goes unnoticed at start.
    bool allPrepared() const {
        const Statement* all[] = {&begin, &commit, &rollback, &savepoint, &release, &rollbackTo,
                                  &accountByName, &emailTaken, &insertAccount, &insertToken,
                                  &pruneTokens, &tokenOwner, &scoreOf, &putScore, &renameScore,
                                  &guestBinding, &putGuestBinding, &touchGuest, &deleteGuest,
                                  &lookHolder, &claimLook, &releaseLook,
                                  &renameReplays, &putReplay, &pruneReplays, &replayById, &verifiedReplayOf,
                                  &latestReplayOf, &nextReplayJob, &leaseReplay, &finishReplay, &requeueReplays,
                                  &inputsOwner, &putInputs, &verifiedScoreOf, &putVerifiedScore, &allVerifiedScores,
                                  &allScores, &allAccountNames, &maxSeq, &scoreCount};
        for (const Statement* s : all) {
            if (!s->ok()) return false;
        }
        return true;
    }

    // The three savepoint statements share the fixed name job, so they must always mean the same,
    // innermost savepoint.
    Statement begin, commit, rollback, savepoint, release, rollbackTo;
    Statement accountByName, emailTaken, insertAccount, insertToken, pruneTokens, tokenOwner;
    Statement scoreOf, putScore, renameScore;
    Statement renameReplays, putReplay, pruneReplays, replayById, verifiedReplayOf, latestReplayOf;
    // The queue lives in the state column: nextReplayJob finds a row, leaseReplay marks it
    // running, finishReplay settles it, and requeueReplays puts running rows back to pending.
    Statement nextReplayJob, leaseReplay, finishReplay, requeueReplays, inputsOwner, putInputs;
    Statement verifiedScoreOf, putVerifiedScore, allVerifiedScores;
    Statement guestBinding, putGuestBinding, touchGuest, deleteGuest;
    Statement lookHolder, claimLook, releaseLook;
    // The first three are read in bulk; maxSeq covers the claimed and the verified sequence
    // columns together.
    Statement allScores, allAccountNames, maxSeq, scoreCount;
};

// The steps depend on their order: settings first, then migrations, then statements that need the
// finished schema, then reads through those statements. Any early return destroys the store, which
// closes the connection.
std::unique_ptr<Store> Store::open(const std::string& path, std::string& error) {
    std::unique_ptr<Store> store(new Store());
    // One thread at a time uses a store (the writer's, once it runs): SQLite's lock around every
    // call on the connection would only cost the writer its time.
    int rc = sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    // SQLite usually hands out a handle even when opening fails, and its message is read from
    // there; a null handle means it could not allocate one.
    if (rc != SQLITE_OK) {
        error = "cannot open database " + path + ": " + (store->db_ ? sqlite3_errmsg(store->db_) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(store->db_, kBusyTimeoutMs);
    // Makes failures specific: a broken UNIQUE constraint reports 2067 and not the general 19, and
    // note() stores that number.
    sqlite3_extended_result_codes(store->db_, 1);
    // Exclusive locking: one server per file, and WAL without a shared-memory index.
    if (!store->exec("PRAGMA locking_mode = EXCLUSIVE") || !store->exec("PRAGMA journal_mode = WAL") ||
        !store->exec("PRAGMA synchronous = FULL") || !store->exec("PRAGMA foreign_keys = ON")) {
        error = "cannot configure database " + path + ": " + store->lastError();
        return nullptr;
    }
    // Has to succeed before Statements is built, since preparing a query on a missing table or
    // column fails.
    if (!store->migrate(error)) return nullptr;
    store->st_ = std::make_unique<Statements>(*store);
    if (!store->st_->allPrepared()) {
        error = "cannot prepare statements: " + store->lastError();
        return nullptr;
    }
    {
        Statement::Run run(store->st_->maxSeq);
        // Continues numbering after the highest stored sequence: with reached_seq up to 41 and
        // verified_seq up to 57 the next is 58. An empty table gives 0, so numbering starts at 1.
        if (run.row()) store->nextSeq_ = run.integer(0) + 1;
    }
    // One instance holds the file: a replay it was playing when it stopped is queued again.
    Statement::Run(store->st_->requeueReplays).exec();
    // Covers both the sequence read and the requeue above, whose Runs report errors through note()
    // alone.
    if (store->failed_) {
        error = "cannot read database: " + store->lastError();
        return nullptr;
    }
    return store;
}

Store::~Store() {
    // sqlite3_close() refuses to close a connection that still has unfinalized statements, so they
    // go first.
    st_.reset();
    if (db_) sqlite3_close(db_);
}

int Store::currentSchemaVersion() { return kSchemaVersion; }

// For statements run without a Statement object. It leaves failed_ alone; the message copy is
// freed unread because lastError() gets the text from the connection.
bool Store::exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// Runs the version check, every missing migration and the version update in one transaction.
// SQLite can roll back schema changes too, so a failure halfway leaves the file at its former
// version.
bool Store::migrate(std::string& error) {
    // IMMEDIATE takes the write lock now, so the version read below cannot be outdated by another
    // writer before the migrations run.
    if (!exec("BEGIN IMMEDIATE")) {
        error = "cannot lock database (is another server using it?): " + lastError();
        return false;
    }
    auto fail = [&](const std::string& what) {
        // Read before the ROLLBACK, which would replace the connection's error message with its
        // own result.
        error = what + ": " + lastError();
        exec("ROLLBACK");
        return false;
    };
    if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
        return fail("cannot create schema_version");
    }
    // Stays -1 when the table has no row, which is how a database just created is told from one at
    // version 0.
    int version = -1;
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "SELECT version FROM schema_version", -1, &s, nullptr) != SQLITE_OK) {
            return fail("cannot read schema_version");
        }
        if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
        // Finalized before the migrations, so no open read on schema_version is left while the
        // schema changes.
        sqlite3_finalize(s);
    }
    if (version < 0) {
        // Gives the table its single row, which the UPDATE further down needs to find.
        if (!exec("INSERT INTO schema_version (version) VALUES (0)")) return fail("cannot write schema_version");
        version = 0;
    }
    // An older server must not write to a schema it does not know. No SQLite call failed here, so
    // the message is built by hand and not through fail().
    if (version > kSchemaVersion) {
        exec("ROLLBACK");
        error = "database schema version " + std::to_string(version) + " is newer than this server's " +
                std::to_string(kSchemaVersion);
        return false;
    }
    // The stored version is the index of the next entry to run: version 3 runs entries 3 and 4 and
    // ends at 5, and version 5 runs none.
    for (int v = version; v < kSchemaVersion; ++v) {
        if (!exec(kMigrations[v])) return fail("migration to schema version " + std::to_string(v + 1) + " failed");
    }
    sqlite3_stmt* s = nullptr;
    // Needs no WHERE, because schema_version holds one row. It runs even when no migration was due
    // and then writes the same number.
    if (sqlite3_prepare_v2(db_, "UPDATE schema_version SET version = ?1", -1, &s, nullptr) != SQLITE_OK) {
        return fail("cannot update schema_version");
    }
    sqlite3_bind_int(s, 1, kSchemaVersion);
    int rc = sqlite3_step(s);
    // The statement is finalized before COMMIT, and its result is kept in rc for the check that
    // follows.
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) return fail("cannot update schema_version");
    if (!exec("COMMIT")) return fail("cannot commit schema");
    // Set after the commit, so the member never names a version that was rolled back.
    schemaVersion_ = kSchemaVersion;
    return true;
}

// Failures stick: later successful calls do not clear failed_, so one check after several writes
// is enough. failureCode_ holds the latest error.
void Store::note(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
        failed_ = true;
        failureCode_ = rc;
    }
}

std::string Store::failureCause() const {
    // Zero means no failure was noted. begin(), commit(), rollback() and savepoint() clear failed_
    // but not this code, so the cause can still be asked for after a rollback.
    if (failureCode_ == 0) return {};
    return std::string(sqlite3_errstr(failureCode_)) + " (" + std::to_string(failureCode_) + ")";
}

// Asks SQLite and keeps no flag of its own, because some errors, such as a full disk, can make
// SQLite end the transaction by itself.
bool Store::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::string Store::lastError() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

bool Store::begin() {
    // Drops an older failure, so the result speaks for this BEGIN alone.
    failed_ = false;
    Statement::Run(st_->begin).exec();
    return !failed_;
}

bool Store::commit() {
    // Forgets failures noted earlier in the transaction: the result tells whether COMMIT worked,
    // not whether the writes before it did.
    failed_ = false;
    Statement::Run(st_->commit).exec();
    return !failed_;
}

void Store::rollback() {
    Statement::Run(st_->rollback).exec();
    // Cleared after the statement and not before, so a ROLLBACK refused because SQLite had already
    // ended the transaction leaves no failure behind.
    failed_ = false;
}

void Store::savepoint() {
    // From here failed_ describes the work inside this savepoint, so one job's failure can be told
    // from that of the job before.
    failed_ = false;
    Statement::Run(st_->savepoint).exec();
}

// Keeps the job's changes as part of the surrounding transaction; they become durable when that
// transaction commits.
void Store::releaseSavepoint() { Statement::Run(st_->release).exec(); }

void Store::rollbackSavepoint() {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is needed
    // to remove it. failed_ is not reset here; the next savepoint() or begin() does that.
    Statement::Run(st_->rollbackTo).exec();
    Statement::Run(st_->release).exec();
}

// The username column compares without ASCII case, so any casing finds the account, and the name
// returned is the stored spelling.
std::optional<Store::Account> Store::accountByName(std::string_view name) {
    Statement::Run run(st_->accountByName);
    run.bind(1, name);
    if (!run.row()) return std::nullopt;
    return Account{run.integer(0), run.text(1), run.text(2)};
}

// Also ignores ASCII case through the column's collation. An error reads as false and is left in
// failed_.
bool Store::emailTaken(std::string_view email) {
    Statement::Run run(st_->emailTaken);
    run.bind(1, email);
    return run.row();
}

std::optional<std::int64_t> Store::insertAccount(std::string_view name, std::string_view email,
                                                 std::string_view passwordHash, std::int64_t now) {
    // Remembers an older failure, so that it alone does not make this insert look failed.
    bool before = failed_;
    {
        Statement::Run run(st_->insertAccount);
        run.bind(1, name).bind(2, email).bind(3, passwordHash).bind(4, now).exec();
    }
    // A username or email already in use breaks its UNIQUE constraint and ends here, with the
    // failure noted in the store.
    if (failed_ && !before) return std::nullopt;
    // accounts.id is an INTEGER PRIMARY KEY, which SQLite makes the rowid, so this is the new
    // account's id.
    return sqlite3_last_insert_rowid(db_);
}

// The account must exist, because foreign keys are switched on in open(); a repeated hash breaks
// UNIQUE. Both are reported through failed_.
void Store::insertToken(const TokenHash& hash, std::int64_t accountId, std::int64_t now, std::int64_t expires) {
    Statement::Run run(st_->insertToken);
    run.bind(1, hash).bind(2, accountId).bind(3, now).bind(4, expires).exec();
}

// Deletes expired tokens and those beyond the newest keep by id. With ids 4, 7, 9 and keep 2,
// token 4 goes; if 9 has expired it still fills a place, so 7 alone remains.
void Store::pruneTokens(std::int64_t accountId, std::int64_t now, std::int64_t keep) {
    Statement::Run run(st_->pruneTokens);
    run.bind(1, accountId).bind(2, now).bind(3, keep).exec();
}

// A token is valid while expires_at is greater than now: one that expires at 100 no longer works
// at 100, the same moment from which pruneTokens() may delete it.
std::optional<Store::Account> Store::tokenOwner(const TokenHash& hash, std::int64_t now) {
    Statement::Run run(st_->tokenOwner);
    run.bind(1, hash).bind(2, now);
    if (!run.row()) return std::nullopt;
    return Account{run.integer(0), run.text(1), run.text(2)};
}

// Reads the claimed best; verifiedScoreOf() reads the verified one from the same row.
std::optional<Store::Score> Store::scoreOf(std::string_view player) {
    Statement::Run run(st_->scoreOf);
    run.bind(1, std::int64_t{kGameId}).bind(2, player);
    if (!run.row()) return std::nullopt;
    return Score{run.text(0), run.integer(1), run.integer(2)};
}

// Replaces the stored best without comparing, so the caller decides whether the new score counts.
// An existing row keeps its spelling of the name and its verified columns; a score outside the
// table's CHECK range fails.
void Store::putScore(std::string_view player, std::int64_t score, std::int64_t seq, int os, std::int64_t now) {
    Statement::Run run(st_->putScore);
    run.bind(1, std::int64_t{kGameId}).bind(2, player).bind(3, score).bind(4, seq).bind(5, std::int64_t{os}).bind(6, now);
    run.exec();
}

// Moves the score row, verified columns included, and then the replays. These are two statements,
// so a surrounding transaction or savepoint must cover them for both to change together.
void Store::renameScore(std::string_view from, std::string_view to) {
    Statement::Run run(st_->renameScore);
    run.bind(1, std::int64_t{kGameId}).bind(2, from).bind(3, to).exec();
    Statement::Run(st_->renameReplays).bind(1, from).bind(2, to).exec();
}

namespace {
// Expects the columns id, player, claimed, body, state, reason in that order; the four queries
// that return whole replays must keep to it.
template <typename Run>
StoreTx::StoredReplay replayRow(const Run& run) {
    StoreTx::StoredReplay r;
    r.id = run.integer(0);
    r.player = run.text(1);
    r.claimed = run.integer(2);
    r.body = run.bytes(3);
    // State text that parseReplayState() does not accept is read as Pending.
    r.state = parseReplayState(run.text(4)).value_or(ReplayState::Pending);
    r.reason = run.text(5);
    return r;
}
}  // namespace

// Stores the upload as pending, through the column default, and then clears the player's finished
// ones. Returns 0 when the insert fails, which is no valid id here because SQLite numbers rows
// from 1.
std::int64_t Store::putReplay(std::string_view player, std::int64_t claimed, std::string_view body, std::int64_t now) {
    bool before = failed_;
    Statement::Run(st_->putReplay).bind(1, player).bind(2, claimed).bindBlob(3, body).bind(4, now).exec();
    if (failed_ && !before) return 0;
    std::int64_t id = sqlite3_last_insert_rowid(db_);
    // Spares the new upload, queued or running ones, and the replay behind the verified best. If 3
    // and 5 are finished, 5 is the verified one and 9 is new, 3 goes. IS NOT in the query matters:
    // with no verified replay, a plain <> would compare with NULL and delete nothing.
    Statement::Run(st_->pruneReplays).bind(1, player).bind(2, id).bind(3, std::int64_t{kGameId}).exec();
    return id;
}

std::optional<StoreTx::StoredReplay> Store::replayById(std::int64_t id) {
    Statement::Run run(st_->replayById);
    run.bind(1, id);
    if (!run.row()) return std::nullopt;
    return replayRow(run);
}

// Joins through scores.verified_replay, so a player whose score has no verified replay yields
// nullopt.
std::optional<StoreTx::StoredReplay> Store::verifiedReplayOf(std::string_view player) {
    Statement::Run run(st_->verifiedReplayOf);
    run.bind(1, std::int64_t{kGameId}).bind(2, player);
    if (!run.row()) return std::nullopt;
    return replayRow(run);
}

// The highest id is the newest upload, whatever its state.
std::optional<StoreTx::StoredReplay> Store::latestReplayOf(std::string_view player) {
    Statement::Run run(st_->latestReplayOf);
    run.bind(1, player);
    if (!run.row()) return std::nullopt;
    return replayRow(run);
}

// Takes the lowest id that is pending, or running with a lease already past. The comparison is
// strict: a lease until 100 can be taken over at 101, not at 100.
std::optional<StoreTx::StoredReplay> Store::takeReplayJob(std::int64_t now, std::int64_t leaseUntil) {
    std::optional<StoredReplay> job;
    {
        // The inner scope resets the SELECT before the UPDATE writes to the same table; job
        // already holds copies of the columns.
        Statement::Run run(st_->nextReplayJob);
        run.bind(1, now);
        if (run.row()) job = replayRow(run);
    }
    if (!job) return std::nullopt;
    Statement::Run(st_->leaseReplay).bind(1, job->id).bind(2, leaseUntil).exec();
    // The row was read before the lease was written, so its old state is corrected by hand.
    job->state = ReplayState::Running;
    return job;
}

// Writes the outcome and sets the lease to 0, whatever the row's state was. An id that no longer
// exists changes nothing and is no error.
void Store::finishReplay(std::int64_t id, ReplayState state, std::string_view reason, std::string_view inputsDigest) {
    Statement::Run run(st_->finishReplay);
    run.bind(1, id).bind(2, std::string_view(replayStateName(state))).bind(3, reason);
    if (!inputsDigest.empty()) run.bind(4, inputsDigest);  // unbound: NULL, never played
    run.exec();
}

// Names the player who first had these inputs recorded, or nullopt when the digest is new.
std::optional<std::string> Store::inputsOwner(std::string_view inputsDigest) {
    Statement::Run run(st_->inputsOwner);
    run.bind(1, inputsDigest);
    if (!run.row()) return std::nullopt;
    return run.text(0);
}

// The first player to record a digest keeps it: a second insert is silently ignored, so
// inputsOwner() tells who holds it.
void Store::putInputs(std::string_view inputsDigest, std::string_view player) {
    Statement::Run(st_->putInputs).bind(1, inputsDigest).bind(2, player).exec();
}

// A score row that has not been verified yet counts as none, even though scoreOf() finds it.
std::optional<StoreTx::Score> Store::verifiedScoreOf(std::string_view player) {
    Statement::Run run(st_->verifiedScoreOf);
    run.bind(1, std::int64_t{kGameId}).bind(2, player);
    if (!run.row()) return std::nullopt;
    return Score{run.text(0), run.integer(1), run.integer(2)};
}

// Only updates, so the player needs a score row already; without one nothing is stored and nothing
// fails. The replay id also protects that replay from the pruning in putReplay().
void Store::putVerifiedScore(std::string_view player, std::int64_t score, std::int64_t seq, std::int64_t replayId) {
    Statement::Run run(st_->putVerifiedScore);
    run.bind(1, std::int64_t{kGameId}).bind(2, player).bind(3, score).bind(4, seq).bind(5, replayId).exec();
}

// Rows come in no promised order. The statement stays open while fn runs, so fn must not start
// this same walk again; an error ends the loop early and sets failed_.
void Store::forEachVerifiedScore(const std::function<void(const Score&)>& fn) {
    Statement::Run run(st_->allVerifiedScores);
    run.bind(1, std::int64_t{kGameId});
    while (run.row()) fn(Score{run.text(0), run.integer(1), run.integer(2)});
}

std::optional<Store::GuestBinding> Store::guestBinding(std::string_view name) {
    Statement::Run run(st_->guestBinding);
    run.bind(1, name);
    if (!run.row()) return std::nullopt;
    GuestBinding binding;
    // The address hash is required: one of the wrong length is treated as no binding.
    if (!run.blob(0, binding.addressHash)) return std::nullopt;
    binding.lastReport = run.integer(1);
    AddressHash key{};
    // keyHash stays empty when the column is NULL, as it is for rows older than that column.
    if (run.blob(2, key)) binding.keyHash = key;
    return binding;
}

// Replaces the whole binding. Leaving out keyHash also overwrites a stored key with NULL, so a
// caller that wants to keep the key must pass it again.
void Store::putGuestBinding(std::string_view name, const AddressHash& hash, std::int64_t now,
                            const std::optional<AddressHash>& keyHash) {
    Statement::Run run(st_->putGuestBinding);
    run.bind(1, name).bind(2, hash).bind(3, now);
    if (keyHash) run.bind(4, *keyHash);  // unbound: NULL, a guest without a key yet
    run.exec();
}

// Changes the report time and leaves both hashes as they are; an unknown name adds no row.
void Store::touchGuest(std::string_view name, std::int64_t now) {
    Statement::Run run(st_->touchGuest);
    run.bind(1, name).bind(2, now).exec();
}

void Store::deleteGuestBinding(std::string_view name) {
    Statement::Run run(st_->deleteGuest);
    run.bind(1, name).exec();
}

// Under the folding shown in the migration, Bill and b1ll both become blll, so whichever claims
// first keeps the look and the other gets false.
bool Store::claimLook(std::string_view name) {
    const std::string look = nameLook(name);
    {
        Statement::Run run(st_->lookHolder);
        run.bind(1, look);
        // The holder itself gets true again in any casing, so claiming twice does no harm.
        if (run.row()) return equalsIgnoreCase(run.text(0), name);
    }
    // Reached when nobody holds the look. A failed insert still returns true here, with the error
    // in failed_.
    Statement::Run(st_->claimLook).bind(1, look).bind(2, name).exec();
    return true;
}

// Deletes by name and not by look, so another name's hold on a shared look is left alone.
void Store::releaseLook(std::string_view name) {
    Statement::Run run(st_->releaseLook);
    run.bind(1, name).exec();
}

// Walks the claimed bests under the same conditions as forEachVerifiedScore().
void Store::forEachScore(const std::function<void(const Score&)>& fn) {
    Statement::Run run(st_->allScores);
    run.bind(1, std::int64_t{kGameId});
    while (run.row()) fn(Score{run.text(0), run.integer(1), run.integer(2)});
}

void Store::forEachAccountName(const std::function<void(std::string_view)>& fn) {
    Statement::Run run(st_->allAccountNames);
    while (run.row()) {
        // A copy that lives for one turn of the loop: fn must not keep the view it is given.
        std::string name = run.text(0);
        fn(name);
    }
}

std::int64_t Store::scoreCount() {
    Statement::Run run(st_->scoreCount);
    run.bind(1, std::int64_t{kGameId});
    // COUNT returns a row even for an empty table, so the fallback 0 stands for an error.
    return run.row() ? run.integer(0) : 0;
}

}  // namespace gv
