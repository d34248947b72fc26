// The networked source of truth: accounts, tokens, guest bindings and best scores in PostgreSQL.
// Handles no events; prepared statements with bound parameters, migrations under a lock.
#include "stores/cluster/pg_store.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <utility>
#include <cstring>

#include "core/validation.hpp"

namespace gv {
namespace {

constexpr int kMigrationLock = 0x6776;  // advisory lock held while one instance migrates
// Jobs one transaction takes at most: those that queued while the connection's last commit ran.
constexpr std::size_t kMaxBatch = 256;

// Thrown out of a job by lockNames() when another connection holds one of its names and this
// transaction already holds other jobs' locks: waiting then could deadlock two batches, so the
// job is undone and runs first in the connection's next transaction, where it may wait.
struct NamesBusy {};

// Each entry brings the schema from version i to version i + 1. Names compare ASCII
// case-insensitively, as in the embedded store (lower() is ASCII-only under the C collation).
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE accounts (
      id BIGSERIAL PRIMARY KEY,
      username TEXT NOT NULL,
      email TEXT NOT NULL,
      password_hash TEXT NOT NULL,
      created_at BIGINT NOT NULL);
    CREATE UNIQUE INDEX accounts_username ON accounts (lower(username COLLATE "C"));
    CREATE UNIQUE INDEX accounts_email ON accounts (lower(email COLLATE "C"));
    CREATE TABLE tokens (
      id BIGSERIAL PRIMARY KEY,
      hash BYTEA NOT NULL UNIQUE,
      account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      created_at BIGINT NOT NULL,
      expires_at BIGINT NOT NULL);
    CREATE INDEX tokens_by_account ON tokens (account_id);
    CREATE TABLE scores (
      game_id INTEGER NOT NULL,
      player TEXT NOT NULL,
      score BIGINT NOT NULL CHECK (score >= 0 AND score <= 1000000000000),
      reached_seq BIGINT NOT NULL,
      os INTEGER NOT NULL,
      updated_at BIGINT NOT NULL);
    CREATE UNIQUE INDEX scores_player ON scores (game_id, lower(player COLLATE "C"));
    CREATE SEQUENCE reach_seq;
    CREATE TABLE guests (
      name TEXT NOT NULL,
      address_hash BYTEA NOT NULL,
      last_report BIGINT NOT NULL);
    CREATE UNIQUE INDEX guests_name ON guests (lower(name COLLATE "C"));
    )sql",
    // Rank changes that committed here but could not reach Redis: whichever instance sees one
    // rebuilds the ranks, so that the mark outlives the instance that made it.
    R"sql(
    CREATE TABLE rank_repairs (
      id BIGSERIAL PRIMARY KEY,
      at BIGINT NOT NULL);
    )sql",
    // A guest's own key (its keyed hash): it binds the guest wherever it reports from.
    R"sql(
    ALTER TABLE guests ADD COLUMN key_hash BYTEA;
    )sql",
    // Each name's look (nameLook(): case and the ASCII look-alikes folded), held by one name so
    // that no new name reads as a stored one; the key makes two instances' claims of one look
    // meet. Names stored before may share a look: the oldest keeps it, the others stay.
    R"sql(
    CREATE TABLE name_looks (
      look TEXT PRIMARY KEY,
      name TEXT NOT NULL);
    CREATE INDEX name_looks_by_name ON name_looks (lower(name COLLATE "C"));
    INSERT INTO name_looks (look, name)
      SELECT replace(replace(replace(replace(replace(lower(username COLLATE "C"), 'i', 'l'), '1', 'l'), '0', 'o'), 'rn', 'm'), 'vv', 'w'),
             username FROM accounts ORDER BY id
      ON CONFLICT DO NOTHING;
    INSERT INTO name_looks (look, name)
      SELECT replace(replace(replace(replace(replace(lower(player COLLATE "C"), 'i', 'l'), '1', 'l'), '0', 'o'), 'rn', 'm'), 'vv', 'w'),
             player FROM scores ORDER BY reached_seq
      ON CONFLICT DO NOTHING;
    )sql",
    // Uploaded replays and their verification; the verified best apart from the claimed one; the
    // inputs of every verified replay, each its first player's. Pending uploads, and running ones
    // whose lease ran out (their instance died), are the queue every instance's verifiers take
    // from.
    R"sql(
    CREATE TABLE replays (
      id BIGSERIAL PRIMARY KEY,
      player TEXT NOT NULL,
      claimed BIGINT NOT NULL,
      body BYTEA NOT NULL,
      state TEXT NOT NULL DEFAULT 'pending',
      reason TEXT NOT NULL DEFAULT '',
      inputs_digest TEXT,
      lease_until BIGINT NOT NULL DEFAULT 0,
      uploaded_at BIGINT NOT NULL);
    CREATE INDEX replays_by_player ON replays (lower(player COLLATE "C"));
    CREATE INDEX replays_queue ON replays (id) WHERE state IN ('pending', 'running');
    CREATE TABLE replay_inputs (
      digest TEXT PRIMARY KEY,
      player TEXT NOT NULL);
    ALTER TABLE scores ADD COLUMN verified_score BIGINT;
    ALTER TABLE scores ADD COLUMN verified_seq BIGINT;
    ALTER TABLE scores ADD COLUMN verified_replay BIGINT;
    )sql",
};
// Five entries make this 5. A database at version 3 runs entries 3 and 4, so a change of schema
// has to be a new entry at the end: an edit to an earlier one would not reach databases already
// past it.
constexpr int kSchemaVersion = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));

// A statement's name, under which prepareAll() prepares it and PgTx::run() calls it, and its SQL.
// Results are read by column position, so a change to a SELECT or RETURNING list must go together
// with the code that reads it.
struct Sql {
    const char* name;
    const char* text;
};
// Names are compared through lower(... COLLATE "C"), the expression the indexes are built on, so
// lookups can use them and the ON CONFLICT targets match. prune_replays uses IS DISTINCT FROM
// because a player without a verified best yields NULL there, and with <> nothing would then be
// deleted. fetch starts from a one-row SELECT and left joins the rest, so an unknown name still
// gives one row, with NULLs for what was not found.
const Sql kStatements[] = {
    {"lock", "SELECT pg_advisory_xact_lock(hashtextextended(lower($1 COLLATE \"C\"), 7))"},
    {"try_lock", "SELECT pg_try_advisory_xact_lock(hashtextextended(lower($1 COLLATE \"C\"), 7))"},
    {"account", "SELECT id, username, password_hash FROM accounts WHERE lower(username COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"email", "SELECT 1 FROM accounts WHERE lower(email COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"insert_account", "INSERT INTO accounts (username, email, password_hash, created_at) VALUES ($1, $2, $3, $4) RETURNING id"},
    {"insert_token", "INSERT INTO tokens (hash, account_id, created_at, expires_at) VALUES ($1, $2, $3, $4)"},
    {"prune_tokens",
     "DELETE FROM tokens WHERE account_id = $1 AND (expires_at <= $2 OR id NOT IN "
     "(SELECT id FROM tokens WHERE account_id = $1 ORDER BY id DESC LIMIT $3))"},
    {"token_owner",
     "SELECT a.id, a.username, a.password_hash FROM tokens t JOIN accounts a ON a.id = t.account_id "
     "WHERE t.hash = $1 AND t.expires_at > $2"},
    {"guest", "SELECT address_hash, last_report, key_hash FROM guests WHERE lower(name COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"put_guest",
     "INSERT INTO guests (name, address_hash, last_report, key_hash) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (lower(name COLLATE \"C\")) "
     "DO UPDATE SET address_hash = excluded.address_hash, last_report = excluded.last_report, key_hash = excluded.key_hash"},
    {"touch_guest", "UPDATE guests SET last_report = $2 WHERE lower(name COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"delete_guest", "DELETE FROM guests WHERE lower(name COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"score", "SELECT player, score, reached_seq FROM scores WHERE game_id = 1 AND lower(player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"put_score",
     "INSERT INTO scores (game_id, player, score, reached_seq, os, updated_at) VALUES (1, $1, $2, $3, $4, $5) "
     "ON CONFLICT (game_id, lower(player COLLATE \"C\")) DO UPDATE SET score = excluded.score, "
     "reached_seq = excluded.reached_seq, os = excluded.os, updated_at = excluded.updated_at"},
    {"rename_score", "UPDATE scores SET player = $2 WHERE game_id = 1 AND lower(player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"seq", "SELECT nextval('reach_seq')"},
    {"rename_replays", "UPDATE replays SET player = $2 WHERE lower(player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"put_replay", "INSERT INTO replays (player, claimed, body, uploaded_at) VALUES ($1, $2, $3, $4) RETURNING id"},
    {"prune_replays",
     "DELETE FROM replays WHERE lower(player COLLATE \"C\") = lower($1 COLLATE \"C\") AND id <> $2 "
     "AND state NOT IN ('pending', 'running') AND id IS DISTINCT FROM (SELECT verified_replay FROM scores "
     "WHERE game_id = 1 AND lower(player COLLATE \"C\") = lower($1 COLLATE \"C\"))"},
    {"replay_by_id", "SELECT id, player, claimed, body, state, reason FROM replays WHERE id = $1"},
    {"verified_replay",
     "SELECT r.id, r.player, r.claimed, r.body, r.state, r.reason FROM scores s JOIN replays r ON r.id = s.verified_replay "
     "WHERE s.game_id = 1 AND lower(s.player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    {"latest_replay",
     "SELECT id, player, claimed, body, state, reason FROM replays WHERE lower(player COLLATE \"C\") = "
     "lower($1 COLLATE \"C\") ORDER BY id DESC LIMIT 1"},
    // Any instance's verifier: a job another one holds is skipped, not waited for.
    {"take_replay",
     "UPDATE replays SET state = 'running', lease_until = $2 WHERE id = (SELECT id FROM replays "
     "WHERE state = 'pending' OR (state = 'running' AND lease_until < $1) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
     "RETURNING id, player, claimed, body, state, reason"},
    {"finish_replay", "UPDATE replays SET state = $2, reason = $3, inputs_digest = $4, lease_until = 0 WHERE id = $1"},
    {"inputs_owner", "SELECT player FROM replay_inputs WHERE digest = $1"},
    {"put_inputs", "INSERT INTO replay_inputs (digest, player) VALUES ($1, $2) ON CONFLICT (digest) DO NOTHING"},
    {"verified_score",
     "SELECT player, verified_score, verified_seq FROM scores WHERE game_id = 1 AND "
     "lower(player COLLATE \"C\") = lower($1 COLLATE \"C\") AND verified_score IS NOT NULL"},
    {"put_verified_score",
     "UPDATE scores SET verified_score = $2, verified_seq = $3, verified_replay = $4 WHERE game_id = 1 AND "
     "lower(player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    // A claim another transaction makes at the same time waits for it, then finds the look held.
    {"claim_look", "INSERT INTO name_looks (look, name) VALUES ($1, $2) ON CONFLICT (look) DO NOTHING RETURNING 1"},
    {"look_holder", "SELECT name FROM name_looks WHERE look = $1"},
    {"release_look", "DELETE FROM name_looks WHERE lower(name COLLATE \"C\") = lower($1 COLLATE \"C\")"},
    // What a job about one name reads, in one round trip, after it holds the name's lock (in its
    // own statement before, so that this one's snapshot already sees every earlier holder's
    // commit); with a reach order number in case it makes a new best.
    {"fetch",
     "SELECT a.id, a.username, a.password_hash, g.address_hash, g.last_report, s.player, s.score, s.reached_seq, "
     "nextval('reach_seq'), g.key_hash FROM (SELECT 1) one "
     "LEFT JOIN accounts a ON lower(a.username COLLATE \"C\") = lower($1 COLLATE \"C\") "
     "LEFT JOIN guests g ON lower(g.name COLLATE \"C\") = lower($1 COLLATE \"C\") "
     "LEFT JOIN scores s ON s.game_id = 1 AND lower(s.player COLLATE \"C\") = lower($1 COLLATE \"C\")"},
};

// True for text PostgreSQL takes as UTF-8; other text cannot have been stored, so a lookup of it
// finds nothing rather than failing.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // How many bytes must follow this lead byte; 99 marks a byte that cannot start a
        // character. That covers 0x80 to 0xBF, which continue one, 0xC0 and 0xC1, which could only
        // begin overlong forms, and all above 0xF4.
        std::size_t extra = c < 0x80 ? 0 : (c >= 0xc2 && c <= 0xdf) ? 1 : (c >= 0xe0 && c <= 0xef) ? 2 : (c >= 0xf0 && c <= 0xf4) ? 3 : 99;
        // Refuses a character cut off at the end: for "a" followed by 0xC3, i is 1, extra is 1 and
        // the size is 2, so the byte that should follow is missing.
        if (extra == 99 || i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            // A following byte has 10 as its top two bits, which is 2 after the shift.
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        // The lead byte alone does not settle these cases: E0 80 80 would spell U+0000 in three
        // bytes, ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000.
        unsigned char second = extra > 0 ? static_cast<unsigned char>(s[i + 1]) : 0;
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
        if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90) ||
            (c == 0xf4 && second >= 0x90)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// One statement's parameters: text or binary, kept alive until the call.
class Params {
public:
    // Copies the text, so the caller's view may end before the call, and the copy ends in a zero
    // byte, which libpq needs because it ignores the length of a text parameter. The three vectors
    // grow together: one index means one parameter in each.
    Params& text(std::string_view v) {
        values_.emplace_back(v);
        formats_.push_back(0);
        nulls_.push_back(false);
        return *this;
    }
    /// SQL NULL.
    Params& null() {
        // An empty text keeps the vectors the same length; the flag then makes pointers() hand out
        // a null pointer, which libpq sends as NULL.
        text("");
        nulls_.back() = true;
        return *this;
    }
    // Sent as decimal text; the server takes the type from where the parameter stands in the
    // statement.
    Params& integer(std::int64_t v) { return text(std::to_string(v)); }
    template <std::size_t N>
    Params& bytes(const std::array<unsigned char, N>& v) {
        // Binary format goes by the length given, so zero bytes inside the hash arrive intact.
        values_.emplace_back(reinterpret_cast<const char*>(v.data()), N);
        formats_.push_back(1);
        nulls_.push_back(false);
        return *this;
    }
    /// Bytes of any kind (BYTEA), sent in binary.
    Params& blob(std::string_view v) {
        values_.emplace_back(v);
        formats_.push_back(1);
        nulls_.push_back(false);
        return *this;
    }
    int count() const { return static_cast<int>(values_.size()); }
    // The pointers lead into values_, so they hold only while this object lives and no parameter
    // is added: growing the vector may move the strings.
    std::vector<const char*> pointers() const {
        std::vector<const char*> out;
        for (std::size_t i = 0; i < values_.size(); ++i) out.push_back(nulls_[i] ? nullptr : values_[i].data());
        return out;
    }
    std::vector<int> lengths() const {
        std::vector<int> out;
        for (const std::string& v : values_) out.push_back(static_cast<int>(v.size()));
        return out;
    }
    const int* formats() const { return formats_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<int> formats_;
    std::vector<bool> nulls_;
};

// A result that is cleared when it goes.
struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* p) : r(p) {}
    // PQclear() accepts null, so a call that returned no result needs no case of its own.
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const {
        // A null result reads as a fatal error here, so running out of memory counts as a failed
        // statement. Statements that return rows end in TUPLES_OK, even with none found; the
        // others end in COMMAND_OK.
        ExecStatusType s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return PQntuples(r); }
    // Takes the length from the result, so it also reads a TEXT column of a binary result, whose
    // bytes are the text itself. SQL NULL comes back as an empty string.
    std::string text(int row, int col) const { return std::string(PQgetvalue(r, row, col), PQgetlength(r, row, col)); }
    // For text results; binary ones go through PgTx::binaryInt(). NULL reads as 0, so a column
    // that may be NULL needs its own test where that matters.
    std::int64_t integer(int row, int col) const { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); }
};

// PQexec() takes several statements separated by semicolons and stops at the first that fails. The
// migrations and the joined RELEASE and SAVEPOINT in runBatch() rely on this. It is for fixed SQL
// and numbers: text from outside goes through Params.
bool exec(PGconn* c, const char* sql) {
    Result r(PQexec(c, sql));
    return r.ok();
}

std::string connError(PGconn* c) {
    // libpq ends its messages with a newline, which is cut so that the text fits inside a longer
    // message.
    std::string e = c ? PQerrorMessage(c) : "out of memory";
    while (!e.empty() && (e.back() == '\n' || e.back() == ' ')) e.pop_back();
    return e;
}

// Opens a connection that the caller must end with PQfinish(), or returns null with `error`
// filled. The message is taken before PQfinish(), since it belongs to the connection.
PGconn* connect(const std::string& conninfo, std::string& error) {
    PGconn* c = PQconnectdb(conninfo.c_str());
    if (!c || PQstatus(c) != CONNECTION_OK) {
        error = "cannot connect to PostgreSQL: " + connError(c);
        PQfinish(c);
        return nullptr;
    }
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);  // "already exists, skipping" and the like
    // Ten seconds for each statement, counting the time it waits for a lock, so a name held
    // elsewhere fails the job instead of stopping the connection for good. It is a setting of the
    // session: runBatch() must set it again after a reset.
    exec(c, "SET statement_timeout = 10000");
    return c;
}

// Prepared statements belong to one session, so this runs for each new writer connection and again
// after a reset. It needs the current schema, because preparing a statement checks its tables and
// columns; open() therefore migrates first.
bool prepareAll(PGconn* c, std::string& error) {
    for (const Sql& s : kStatements) {
        Result r(PQprepare(c, s.name, s.text, 0, nullptr));
        if (!r.ok()) {
            error = std::string("cannot prepare ") + s.name + ": " + connError(c);
            return false;
        }
    }
    return true;
}

// Brings the schema up to date in a single transaction. PostgreSQL undoes table changes on
// rollback too, so a failure at any step leaves the database at its earlier version with nothing
// half made.
bool migrate(PGconn* c, std::string& error) {
    auto fail = [&](const std::string& what) {
        // The message is read before the ROLLBACK, which would replace it with its own.
        error = what + ": " + connError(c);
        exec(c, "ROLLBACK");
        return false;
    };
    if (!exec(c, "BEGIN")) return fail("cannot begin");
    // Held until the transaction ends. A second instance starting meanwhile waits here, and its
    // read of the version below then sees what the first one committed, so it does not run the
    // same entries again.
    if (!exec(c, ("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")").c_str())) return fail("cannot lock");
    if (!exec(c, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) return fail("cannot create schema_version");
    // Stands for an empty table, that is, a new database, as distinct from a stored version 0.
    int version = -1;
    {
        Result r(PQexec(c, "SELECT version FROM schema_version"));
        if (!r.ok()) return fail("cannot read schema_version");
        if (r.rows() > 0) version = static_cast<int>(r.integer(0, 0));
    }
    if (version < 0) {
        if (!exec(c, "INSERT INTO schema_version (version) VALUES (0)")) return fail("cannot write schema_version");
        version = 0;
    }
    // This server does not know what later entries changed, so it leaves such a database alone and
    // refuses to start on it.
    if (version > kSchemaVersion) {
        exec(c, "ROLLBACK");
        error = "database schema version " + std::to_string(version) + " is newer than this server's " +
                std::to_string(kSchemaVersion);
        return false;
    }
    // Entry v leads to version v + 1. With version 3 stored, entries 3 and 4 run and 5 is written
    // below; with 5 stored, none run.
    for (int v = version; v < kSchemaVersion; ++v) {
        if (!exec(c, kMigrations[v])) return fail("migration to schema version " + std::to_string(v + 1) + " failed");
    }
    if (!exec(c, ("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion)).c_str())) {
        return fail("cannot update schema_version");
    }
    if (!exec(c, "COMMIT")) return fail("cannot commit schema");
    return true;
}

// One job's statements on one connection, in the transaction of its batch.
class PgTx : public StoreTx {
public:
    /// `mayWait`: nothing in the transaction holds a name yet, so a lock may be waited for.
    PgTx(PGconn* c, bool mayWait) : c_(c), mayWait_(mayWait) {}

    // Locks the names, then reads in advance what the store holds about each. Folding, sorting and
    // removing duplicates makes any two transactions take shared names in the same order, so two
    // calls that wait cannot end up waiting for each other. It belongs before the job's reads and
    // writes, as a busy name throws NamesBusy and the job starts over later.
    void lockNames(std::vector<std::string> names) override {
        for (std::string& n : names) n = asciiLower(n);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& n : names) {
            // Neither an empty name nor text that PostgreSQL refuses can name a stored player, so
            // there is nothing to lock; sending the latter would fail the whole job.
            if (n.empty() || !validUtf8(n)) continue;
            // Set before the statement runs, so that runBatch() counts the transaction as holding
            // names even when the locking fails partway.
            locked_ = true;
            if (mayWait_) {
                run("lock", Params().text(n));
                continue;
            }
            auto r = run("try_lock", Params().text(n));
            // The server answers t or f. A failed statement gives no result and does not throw:
            // failed_ is set by then, the remaining calls do nothing, and runBatch() undoes the
            // job.
            if (r && r->rows() == 1 && r->text(0, 0) != "t") throw NamesBusy{};
        }
        // A second pass, so that all the locks are held before the first row is read.
        for (const std::string& n : names) {
            if (n.empty() || !validUtf8(n)) continue;
            auto r = run("fetch", Params().text(n), true);
            // The name then stays out of known_, and lookups of it ask the database.
            if (!r || r->rows() != 1) continue;
            Known& k = known_[n];
            PGresult* res = r->r;
            // The result is binary: integers go through binaryInt(), while TEXT columns read the
            // same either way. Column 0 is NULL when no account matched the left join.
            if (!PQgetisnull(res, 0, 0)) k.account = Account{binaryInt(res, 0, 0), r->text(0, 1), r->text(0, 2)};
            // Set whether or not an account was found, so that "no such account" is remembered too
            // and costs no further query.
            k.accountKnown = true;
            // A hash of another length cannot be compared with an AddressHash, so such a row
            // counts as no binding.
            if (!PQgetisnull(res, 0, 3) && PQgetlength(res, 0, 3) == static_cast<int>(AddressHash{}.size())) {
                GuestBinding b;
                std::memcpy(b.addressHash.data(), PQgetvalue(res, 0, 3), b.addressHash.size());
                b.lastReport = binaryInt(res, 0, 4);
                b.keyHash = keyHashAt(res, 0, 9);
                k.binding = b;
            }
            k.bindingKnown = true;
            if (!PQgetisnull(res, 0, 5)) k.score = Score{r->text(0, 5), binaryInt(res, 0, 6), binaryInt(res, 0, 7)};
            k.scoreKnown = true;
            // Each fetch draws a number; with two names the later one replaces the earlier, which
            // goes unused.
            spareSeq_ = binaryInt(res, 0, 8);
        }
    }
    std::optional<Account> accountByName(std::string_view name) override {
        if (!validUtf8(name)) return std::nullopt;
        // An empty optional is an answer here as well: the fetch looked and found no account.
        if (const Known* k = known(name); k && k->accountKnown) return k->account;
        auto r = run("account", Params().text(name));
        if (!r || r->rows() == 0) return std::nullopt;
        return Account{r->integer(0, 0), r->text(0, 1), r->text(0, 2)};
    }
    // fetch does not cover emails, so this asks the database. It says false on a failed statement
    // too, which does no harm to the stored data: the failure sticks, and runBatch() undoes the
    // job.
    bool emailTaken(std::string_view email) override {
        if (!validUtf8(email)) return false;
        auto r = run("email", Params().text(email));
        return r && r->rows() > 0;
    }
    std::optional<std::int64_t> insertAccount(std::string_view name, std::string_view email, std::string_view passwordHash,
                                              std::int64_t now) override {
        // Dropped before the write, so that a later accountByName() in this job asks the database
        // and sees the new row. The other writes about a name do the same.
        forget(name);
        // A name or email already taken breaks a unique index, which fails the statement and with
        // it the whole job.
        auto r = run("insert_account", Params().text(name).text(email).text(passwordHash).integer(now));
        if (!r || r->rows() == 0) return std::nullopt;
        return r->integer(0, 0);
    }
    void insertToken(const TokenHash& hash, std::int64_t accountId, std::int64_t now, std::int64_t expires) override {
        run("insert_token", Params().bytes(hash).integer(accountId).integer(now).integer(expires));
    }
    void pruneTokens(std::int64_t accountId, std::int64_t now, std::int64_t keep) override {
        // Deletes what has expired and, of the rest, all but the highest ids. With ids 4, 7 and 9
        // and a keep of 2, token 4 goes. Expired tokens count among the newest when the kept ones
        // are chosen.
        run("prune_tokens", Params().integer(accountId).integer(now).integer(keep));
    }
    // The end of a token's life is exclusive: one that expires at 1000 is found at 999 and no
    // longer at 1000, the same second from which pruneTokens() deletes it.
    std::optional<Account> tokenOwner(const TokenHash& hash, std::int64_t now) override {
        auto r = run("token_owner", Params().bytes(hash).integer(now));
        if (!r || r->rows() == 0) return std::nullopt;
        return Account{r->integer(0, 0), r->text(0, 1), r->text(0, 2)};
    }
    std::optional<GuestBinding> guestBinding(std::string_view name) override {
        if (!validUtf8(name)) return std::nullopt;
        if (const Known* k = known(name); k && k->bindingKnown) return k->binding;
        // Asked for in binary, so the hash columns arrive as raw bytes and not as hex text.
        auto r = run("guest", Params().text(name), true);
        if (!r || r->rows() == 0) return std::nullopt;
        GuestBinding b;
        if (PQgetlength(r->r, 0, 0) != static_cast<int>(b.addressHash.size())) return std::nullopt;
        std::memcpy(b.addressHash.data(), PQgetvalue(r->r, 0, 0), b.addressHash.size());
        // Binary result: the BIGINT arrives in network order.
        std::uint64_t v = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r->r, 0, 1));
        // Highest byte first: six zero bytes, then 01 and 02, give 1 * 256 + 2 = 258.
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        b.lastReport = static_cast<std::int64_t>(v);
        b.keyHash = keyHashAt(r->r, 0, 2);
        return b;
    }
    void putGuestBinding(std::string_view name, const AddressHash& hash, std::int64_t now,
                         const std::optional<AddressHash>& keyHash) override {
        forget(name);
        Params p;
        p.text(name).bytes(hash).integer(now);
        // A missing key is written as NULL, and the statement's update copies it over the stored
        // one. Whoever binds a guest anew and wants to keep its key must pass the key again.
        if (keyHash) p.bytes(*keyHash);
        else p.null();
        run("put_guest", p);
    }
    void touchGuest(std::string_view name, std::int64_t now) override {
        forget(name);
        // Changes the time alone, leaving the address and key as they are; for a guest without a
        // binding it changes no row.
        run("touch_guest", Params().text(name).integer(now));
    }
    void deleteGuestBinding(std::string_view name) override {
        forget(name);
        run("delete_guest", Params().text(name));
    }
    // True when the name holds its look afterwards. The insert comes first and the question after,
    // so the table's primary key decides between two claims made at once; asking first would let
    // both find the look free.
    bool claimLook(std::string_view name) override {
        if (!validUtf8(name)) return false;
        // By the folding in the migration, Bill and B1ll both become blll, so the second of them
        // to come is refused.
        const std::string look = nameLook(name);
        auto r = run("claim_look", Params().text(look).text(name));
        if (!r) return false;
        // RETURNING gives a row when the insert took place and none when the look was already
        // there.
        if (r->rows() > 0) return true;
        auto holder = run("look_holder", Params().text(look));
        // A name that already holds the look may claim it again, in any case of its letters. A
        // failed query gives false.
        return holder && holder->rows() > 0 && equalsIgnoreCase(holder->text(0, 0), name);
    }
    void releaseLook(std::string_view name) override {
        // Deletes by name and not by look, so a name that merely shares a look frees nothing that
        // belongs to its holder.
        if (validUtf8(name)) run("release_look", Params().text(name));
    }
    std::optional<Score> scoreOf(std::string_view player) override {
        if (!validUtf8(player)) return std::nullopt;
        if (const Known* k = known(player); k && k->scoreKnown) return k->score;
        auto r = run("score", Params().text(player));
        if (!r || r->rows() == 0) return std::nullopt;
        return Score{r->text(0, 0), r->integer(0, 1), r->integer(0, 2)};
    }
    void putScore(std::string_view player, std::int64_t score, std::int64_t seq, int os, std::int64_t now) override {
        forget(player);
        // Replaces the stored score whatever its value, so comparing with the old best is up to
        // the caller. The verified columns of the row stay as they are.
        run("put_score", Params().text(player).integer(score).integer(seq).integer(os).integer(now));
    }
    // The verified best sits in the same scores row and moves with it; the replays are renamed
    // beside it, so that one still being played is credited to the new name when its outcome is
    // written. If `to` already has a score, the unique index fails the job.
    void renameScore(std::string_view from, std::string_view to) override {
        forget(from);
        forget(to);
        run("rename_score", Params().text(from).text(to));
        run("rename_replays", Params().text(from).text(to));
    }
    // Queues a replay and clears out the player's old ones in the same transaction. Returns the
    // new id, or 0 when nothing was stored.
    std::int64_t putReplay(std::string_view player, std::int64_t claimed, std::string_view body,
                           std::int64_t now) override {
        if (!validUtf8(player)) return 0;
        auto r = run("put_replay", Params().text(player).integer(claimed).blob(body).integer(now));
        if (!r || r->rows() == 0) return 0;
        std::int64_t id = r->integer(0, 0);
        // Finished replays go, except the one behind the verified best; pending and running ones
        // stay. With 3 verified as the best, 5 rejected, 6 pending and 8 just stored, only 5 is
        // deleted.
        run("prune_replays", Params().text(player).integer(id));
        return id;
    }
    std::optional<StoredReplay> replayById(std::int64_t id) override {
        return replayRow(run("replay_by_id", Params().integer(id)));
    }
    std::optional<StoredReplay> verifiedReplayOf(std::string_view player) override {
        if (!validUtf8(player)) return std::nullopt;
        return replayRow(run("verified_replay", Params().text(player)));
    }
    std::optional<StoredReplay> latestReplayOf(std::string_view player) override {
        if (!validUtf8(player)) return std::nullopt;
        return replayRow(run("latest_replay", Params().text(player)));
    }
    // Picks and marks the job in one statement, so two verifiers cannot take the same one. The
    // lowest id comes first, which puts a job whose lease ran out ahead of newer uploads. An empty
    // queue and a failed statement both give nothing; failed() tells them apart.
    std::optional<StoredReplay> takeReplayJob(std::int64_t now, std::int64_t leaseUntil) override {
        return replayRow(run("take_replay", Params().integer(now).integer(leaseUntil)));
    }
    void finishReplay(std::int64_t id, ReplayState state, std::string_view reason,
                      std::string_view inputsDigest) override {
        Params p;
        // The server would refuse a reason that is not UTF-8, and the job would fail with it. The
        // outcome would stay unwritten and the replay would be played again after its lease, so a
        // fixed text takes the reason's place.
        p.integer(id).text(replayStateName(state)).text(validUtf8(reason) ? reason : "(unreadable reason)");
        if (!inputsDigest.empty() && validUtf8(inputsDigest)) p.text(inputsDigest);
        else p.null();
        run("finish_replay", p);
    }
    std::optional<std::string> inputsOwner(std::string_view inputsDigest) override {
        if (!validUtf8(inputsDigest)) return std::nullopt;
        auto r = run("inputs_owner", Params().text(inputsDigest));
        if (!r || r->rows() == 0) return std::nullopt;
        return r->text(0, 0);
    }
    void putInputs(std::string_view inputsDigest, std::string_view player) override {
        // The first player stored for a digest keeps it; a later insert of the same digest changes
        // nothing.
        if (validUtf8(inputsDigest)) run("put_inputs", Params().text(inputsDigest).text(player));
    }
    // Finds nothing both for an unknown player and for one whose best has not been verified,
    // because the statement skips rows with a NULL verified score.
    std::optional<Score> verifiedScoreOf(std::string_view player) override {
        if (!validUtf8(player)) return std::nullopt;
        auto r = run("verified_score", Params().text(player));
        if (!r || r->rows() == 0) return std::nullopt;
        return Score{r->text(0, 0), r->integer(0, 1), r->integer(0, 2)};
    }
    // Writes into the player's scores row, next to the claimed best. The replay id kept there is
    // what spares that replay in prune_replays.
    void putVerifiedScore(std::string_view player, std::int64_t score, std::int64_t seq,
                          std::int64_t replayId) override {
        forget(player);
        run("put_verified_score", Params().text(player).integer(score).integer(seq).integer(replayId));
    }
    std::int64_t takeSeq() override {
        // Hands out the number drawn by the fetch once and sets it to 0, so a second call in the
        // same job asks the sequence for another.
        if (spareSeq_ > 0) return std::exchange(spareSeq_, 0);
        auto r = run("seq", Params());
        // 0 means that the statement failed. It does not get stored, since the failure undoes the
        // job.
        return r && r->rows() > 0 ? r->integer(0, 0) : 0;
    }
    bool failed() const override { return failed_; }
    const std::string& cause() const { return cause_; }
    /// True once the job asked for a name's lock (held until the batch commits).
    bool locked() const { return locked_; }

private:
    // All of a job's statements pass through here. The first failure sticks: later calls return
    // null without reaching the server, so a job may run on to its end and be judged once, by
    // runBatch().
    std::unique_ptr<Result> run(const char* name, const Params& p, bool binaryResult = false) {
        if (failed_) return nullptr;  // the transaction is aborted: nothing more runs
        // Named variables, because the call reads the arrays and they must live until it returns.
        std::vector<const char*> values = p.pointers();
        std::vector<int> lengths = p.lengths();
        auto r = std::make_unique<Result>(
            PQexecPrepared(c_, name, p.count(), values.data(), lengths.data(), p.formats(), binaryResult ? 1 : 0));
        if (!r->ok()) {
            failed_ = true;
            // Null when the error came from the connection and not from the server, which then
            // shows as "?". A duplicate in insert_account reads "PostgreSQL 23505 in
            // insert_account".
            const char* state = PQresultErrorField(r->r, PG_DIAG_SQLSTATE);
            const char* primary = PQresultErrorField(r->r, PG_DIAG_MESSAGE_PRIMARY);
            // The SQLSTATE and the message's kind, never the values in it.
            cause_ = std::string("PostgreSQL ") + (state ? state : "?") + " in " + name;
            (void)primary;
            return nullptr;
        }
        return r;
    }
    // A replays row of a text result: id, player, claimed, body (bytea in hex), state, reason.
    static std::optional<StoredReplay> replayRow(const std::unique_ptr<Result>& r) {
        // Covers a failed statement, an empty queue and an unknown id or player alike, so callers
        // can pass on what run() gave them.
        if (!r || r->rows() == 0) return std::nullopt;
        StoredReplay out;
        out.id = r->integer(0, 0);
        out.player = r->text(0, 1);
        out.claimed = r->integer(0, 2);
        std::size_t length = 0;
        // Turns the hex text back into bytes in memory that libpq allocates, which is why it is
        // copied out and then released with PQfreemem(), which accepts null.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r->r, 0, 3)), &length);
        if (bytes) out.body.assign(reinterpret_cast<const char*>(bytes), length);
        PQfreemem(bytes);
        out.state = parseReplayState(r->text(0, 4)).value_or(ReplayState::Pending);
        out.reason = r->text(0, 5);
        return out;
    }
    // What the fetch after a lock found for one name, until a write to that name.
    struct Known {
        // The flags tell "looked up and not there" from "not looked up", which an empty optional
        // alone could not.
        bool accountKnown = false, bindingKnown = false, scoreKnown = false;
        std::optional<Account> account;
        std::optional<GuestBinding> binding;
        std::optional<Score> score;
    };
    // Keys are folded to lower case as lockNames() folds them, so Anna finds what was fetched for
    // anna.
    const Known* known(std::string_view name) const {
        auto it = known_.find(asciiLower(name));
        return it == known_.end() ? nullptr : &it->second;
    }
    // Drops the account, binding and score together, even when the write concerns one of them;
    // what is needed again is read from the database, which shows the transaction its own changes.
    void forget(std::string_view name) { known_.erase(asciiLower(name)); }
    // A guest key's hash column of a binary result; nothing when NULL (no key yet).
    static std::optional<AddressHash> keyHashAt(PGresult* r, int row, int col) {
        if (PQgetisnull(r, row, col) || PQgetlength(r, row, col) != static_cast<int>(AddressHash{}.size())) return std::nullopt;
        AddressHash h{};
        std::memcpy(h.data(), PQgetvalue(r, row, col), h.size());
        return h;
    }
    // A BIGINT or INTEGER column of a binary result, in network order.
    static std::int64_t binaryInt(PGresult* r, int row, int col) {
        const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
        int n = PQgetlength(r, row, col);
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
        // An INTEGER fills four bytes, so its sign must be spread by hand: FF FF FF FF is
        // 4294967295 in v and becomes -1 through the 32-bit type. Eight bytes already carry the
        // sign in the right place.
        if (n == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return static_cast<std::int64_t>(v);
    }

    PGconn* c_;
    // False once an earlier job of the batch has asked for a lock; lockNames() then tries instead
    // of waiting.
    bool mayWait_;
    bool locked_ = false;
    // Not cleared once set: runBatch() gives each job a PgTx of its own.
    bool failed_ = false;
    std::string cause_;
    std::map<std::string, Known> known_;
    std::int64_t spareSeq_ = 0;  ///< taken by the fetch; gaps in reach order are harmless
};

}  // namespace

/// Runs a connection's answers on a thread of their own, in commit order: the ranks' updates in
/// Redis and the replies of one transaction while the connection runs the next.
class PgAnswerer {
public:
    PgAnswerer() : thread_([this] { loop(); }) {}
    ~PgAnswerer() { stop(); }
    // Tasks run in the order they are posted, and each connection has one answerer, which keeps
    // its transactions' answers in commit order.
    void post(std::function<void()> answers) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(answers));
        wake_.notify_one();
    }
    /// Runs what was posted, then ends the thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        // The test lets stop() be called twice, as happens when PgWriter::stop() has run before
        // the destructor.
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                // With the wait over and the list empty, stopping_ must be set. Testing the list
                // and not the flag lets the tasks posted before stop() run first.
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Runs without the mutex, so post() does not wait for Redis or for a reply while the
            // connection has its next transaction to run.
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Declared last and so built last: loop() starts at once and uses the members above.
    std::thread thread_;
};

int PgWriter::currentSchemaVersion() { return kSchemaVersion; }

PgWriter::PgWriter(std::string conninfo, FaultLog* faults) : conninfo_(std::move(conninfo)), faults_(faults) {}

// Migrates on a connection of its own, then opens and prepares the working ones, and starts
// threads when all of that has succeeded. On failure it returns null, with the cause in `error`.
std::unique_ptr<PgWriter> PgWriter::open(const std::string& conninfo, int connections, FaultLog* faults,
                                         std::string& error) {
    std::unique_ptr<PgWriter> w(new PgWriter(conninfo, faults));
    PGconn* first = connect(conninfo, error);
    if (!first) return nullptr;
    bool ok = migrate(first, error);
    PQfinish(first);
    if (!ok) return nullptr;
    std::vector<PGconn*> conns;
    for (int i = 0; i < connections; ++i) {
        PGconn* c = connect(conninfo, error);
        if (!c || !prepareAll(c, error)) {
            // Null when connect() failed, which PQfinish() accepts. The connections opened so far
            // are closed here, as `w` does not hold them yet.
            PQfinish(c);
            for (PGconn* o : conns) PQfinish(o);
            return nullptr;
        }
        conns.push_back(c);
    }
    w->conns_ = conns;
    // Made before the threads, since loop(i) uses answerers_[i] from its first batch on.
    for (int i = 0; i < connections; ++i) w->answerers_.push_back(std::make_unique<PgAnswerer>());
    // The pointer stays good when the unique_ptr is handed to the caller: moving it does not move
    // the writer.
    for (int i = 0; i < connections; ++i) w->threads_.emplace_back([raw = w.get(), i] { raw->loop(i); });
    return w;
}

PgWriter::~PgWriter() {
    stop();
    PQfinish(watchConn_);
}

// `done` is called later and on another thread: the connection's answerer after a commit, or the
// connection's own thread when the batch is refused or lost.
void PgWriter::submit(StoreJob job, ReplySink done) { queue_.submit(std::move(job), std::move(done)); }

// The order matters. The threads end first, because they post to the answerers and use the
// connections; the answerers then run what was posted; the connections close last. A second call,
// as from the destructor, finds nothing left to join or close.
void PgWriter::stop() {
    queue_.stop();
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
    for (auto& a : answerers_) a->stop();
    for (PGconn* c : conns_) PQfinish(c);
    conns_.clear();
}

// One connection's thread. Jobs put off by a batch form the next one by themselves, and the queue
// is asked again when there are none, so the thread does not end with a deferred job unanswered.
void PgWriter::loop(int index) {
    std::deque<QueuedJob> batch, deferred;
    for (;;) {
        if (deferred.empty()) {
            if (!queue_.take(batch, kMaxBatch)) break;
        } else {
            batch.swap(deferred);  // first, before anything newer: the first of them may wait
        }
        // `batch` is empty at each swap because of the clear() below, so `deferred` starts out
        // empty here and collects this batch's busy jobs alone.
        runBatch(conns_[static_cast<std::size_t>(index)], *answerers_[static_cast<std::size_t>(index)], batch, deferred);
        batch.clear();
    }
}

// Runs a batch as one transaction. Each job ends in one of three ways: in `ran`, answered after
// the COMMIT; in `deferred`, to run again in the next batch; or refused, when the transaction or
// the connection is lost.
void PgWriter::runBatch(pg_conn* c, PgAnswerer& answerer, std::deque<QueuedJob>& batch, std::deque<QueuedJob>& deferred) {
    auto refuseAll = [&](const char* why) {
        if (faults_) faults_->report(why);
        for (QueuedJob& p : batch) p.done(storageUnavailable());
    };
    if (PQstatus(c) != CONNECTION_OK) {
        // Connects anew with the same parameters. The new session has neither the timeout nor the
        // prepared statements, so both are set up again before a job runs.
        PQreset(c);
        std::string error;
        if (PQstatus(c) != CONNECTION_OK || !exec(c, "SET statement_timeout = 10000") || !prepareAll(c, error)) {
            return refuseAll("PostgreSQL connection lost");
        }
    }
    if (!exec(c, "BEGIN")) {
        // Leaves a transaction that may still be open, so that the next batch can begin afresh.
        exec(c, "ROLLBACK");
        return refuseAll("PostgreSQL cannot begin");
    }
    // Each job in a savepoint of its own, as the embedded writer does: a job refused or failed
    // is undone alone, and one COMMIT makes the others durable before any of them is answered.
    std::vector<std::function<Reply()>> finishes;
    // Grows together with `finishes`: entry i of one belongs to entry i of the other. Deferred
    // jobs enter neither.
    std::deque<QueuedJob> ran;
    // The transaction is lost (its savepoint could not be set or gone back to): nothing of it
    // is kept. Jobs put off for the next transaction ran nothing that counts, and stay.
    auto abandon = [&](std::size_t from, const char* why) {
        exec(c, "ROLLBACK");
        if (faults_) faults_->report(why);
        for (QueuedJob& q : ran) q.done(storageUnavailable());
        for (std::size_t k = from; k < batch.size(); ++k) batch[k].done(storageUnavailable());
    };
    // Tells the next job whether it may wait for a lock. The first job to lock may, as the
    // transaction holds no name others could be waiting for.
    bool holdsNames = false;
    bool inSavepoint = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        QueuedJob& p = batch[i];
        // Keeps the previous job's changes and opens the next savepoint in one round trip. After a
        // ROLLBACK TO the savepoint still exists, so the RELEASE is right in that case too.
        if (!exec(c, inSavepoint ? "RELEASE SAVEPOINT job; SAVEPOINT job" : "SAVEPOINT job")) {
            return abandon(i, "PostgreSQL savepoint failed");
        }
        inSavepoint = true;
        PgTx tx(c, !holdsNames);
        JobOutcome outcome;
        try {
            outcome = p.job(tx);
        } catch (const NamesBusy&) {
            // Also clears what the job did before the busy name, including locks it took after the
            // savepoint, so its second run starts from nothing.
            if (!exec(c, "ROLLBACK TO SAVEPOINT job")) return abandon(i, "PostgreSQL rollback to savepoint failed");
            deferred.push_back(std::move(p));
            continue;
        }
        // Stays true even if this job is undone below. At worst a later job tries a lock where it
        // could have waited, and is put off for one batch.
        holdsNames = holdsNames || tx.locked();
        // A job that declines to keep its changes is undone but still gives its own answer through
        // `finish`; one with a failed statement has its answer replaced, as it may rest on data
        // that was not read.
        if (tx.failed() || !outcome.keep) {
            if (!exec(c, "ROLLBACK TO SAVEPOINT job")) return abandon(i, "PostgreSQL rollback to savepoint failed");
            if (tx.failed()) {
                if (faults_) faults_->report(tx.cause());
                outcome.finish = storageUnavailable;
            }
        }
        finishes.push_back(outcome.finish ? std::move(outcome.finish) : std::function<Reply()>(storageUnavailable));
        ran.push_back(std::move(p));
    }
    // Ends the last savepoint as well, keeping its job's changes. Up to here no job in `ran` has
    // been answered.
    Result commit(PQexec(c, "COMMIT"));
    batches_.fetch_add(1, std::memory_order_relaxed);
    jobsCommitted_.fetch_add(ran.size(), std::memory_order_relaxed);
    if (!commit.ok()) {
        if (faults_) faults_->report("PostgreSQL commit failed");
        // Deferred jobs ran nothing that counts: they stay for the next transaction.
        for (QueuedJob& p : ran) p.done(storageUnavailable());
        return;
    }
    // Posted after the commit, so a reply or a rank change does not speak of something the
    // database failed to keep. finishes[i]() does the job's last work and makes the reply that
    // done() delivers.
    answerer.post([ran = std::move(ran), finishes = std::move(finishes)]() mutable {
        for (std::size_t i = 0; i < ran.size(); ++i) ran[i].done(finishes[i]());
    });
}

// Adds a mark through a connection opened for it alone, away from the batches' transactions. False
// means that no mark was stored.
bool PgWriter::noteRanksStale() {
    std::string error;
    PGconn* c = connect(conninfo_, error);
    if (!c) return false;
    bool ok = exec(c, "INSERT INTO rank_repairs (at) VALUES (extract(epoch FROM now())::bigint)");
    PQfinish(c);
    return ok;
}

std::int64_t PgWriter::latestRankRepair() {
    // A libpq connection serves one thread at a time; verifiedVersion() uses this one under the
    // same mutex.
    std::lock_guard lock(watchMutex_);
    // A connection the server has dropped can look good until it is used. The first query then
    // fails, the connection is closed, and the second round opens a new one. The result is the
    // highest mark, 0 when there is none, and -1 when the database could not be asked.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!watchConn_ || PQstatus(watchConn_) != CONNECTION_OK) {
            PQfinish(watchConn_);
            std::string error;
            watchConn_ = connect(conninfo_, error);
            if (!watchConn_) return -1;
        }
        Result r(PQexec(watchConn_, "SELECT COALESCE(max(id), 0) FROM rank_repairs"));
        if (r.ok() && r.rows() == 1) return r.integer(0, 0);
        PQfinish(watchConn_);
        watchConn_ = nullptr;
    }
    return -1;
}

void PgWriter::clearRankRepairs(std::int64_t upTo) {
    // Neither "no marks" (0) nor "unknown" (-1) leaves anything to delete. Marks above upTo stay:
    // they came after the snapshot in which loadAll() read that number.
    if (upTo <= 0) return;
    std::string error;
    PGconn* c = connect(conninfo_, error);
    if (!c) return;
    exec(c, ("DELETE FROM rank_repairs WHERE id <= " + std::to_string(upTo)).c_str());
    PQfinish(c);
}

// Hands each verified best to `score`. A single SELECT sees one moment of the table, so no
// transaction is needed as in loadAll().
bool PgWriter::loadVerified(const std::function<void(const StoreTx::Score&)>& score) {
    std::string error;
    PGconn* c = connect(conninfo_, error);
    if (!c) return false;
    Result r(PQexec(c, "SELECT player, verified_score, verified_seq FROM scores WHERE game_id = 1 AND verified_score IS NOT NULL"));
    bool ok = r.ok();
    for (int i = 0; ok && i < r.rows(); ++i) score(StoreTx::Score{r.text(i, 0), r.integer(i, 1), r.integer(i, 2)});
    PQfinish(c);
    return ok;
}

// A number that changes when a verified best is written, for telling whether the verified ranks
// have to be loaded again; -1 when the database could not be asked. It tries once, and a
// connection found broken is replaced at the next call.
std::int64_t PgWriter::verifiedVersion() {
    std::lock_guard lock(watchMutex_);
    if (!watchConn_ || PQstatus(watchConn_) != CONNECTION_OK) {
        PQfinish(watchConn_);
        std::string error;
        watchConn_ = connect(conninfo_, error);
        if (!watchConn_) return -1;
    }
    // Every verified best written takes a new reach order number, a guest's moving to its account
    // too.
    Result r(PQexec(watchConn_, "SELECT COALESCE(max(verified_seq), 0) FROM scores"));
    if (!r.ok() || r.rows() != 1) return -1;
    return r.integer(0, 0);
}

bool PgWriter::loadAll(const std::function<void(const StoreTx::Score&)>& score,
                       const std::function<void(const std::string&)>& account, std::int64_t* repairsSeen) {
    std::string error;
    PGconn* c = connect(conninfo_, error);
    if (!c) return false;
    // The three queries share one snapshot, so the scores, the accounts and the mark belong to the
    // same moment. At the default level each query would see what was committed in between.
    bool ok = exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    if (ok && repairsSeen) {
        // In the same snapshot: the marks this rebuild answers, and no later one.
        Result r(PQexec(c, "SELECT COALESCE(max(id), 0) FROM rank_repairs"));
        ok = r.ok() && r.rows() == 1;
        if (ok) *repairsSeen = r.integer(0, 0);
    }
    if (ok) {
        Result r(PQexec(c, "SELECT player, score, reached_seq FROM scores WHERE game_id = 1"));
        ok = r.ok();
        // Rows go out as they are read. When this function returns false, the callbacks may
        // already have received part of the data, which the caller must not take for the whole.
        for (int i = 0; ok && i < r.rows(); ++i) score(StoreTx::Score{r.text(i, 0), r.integer(i, 1), r.integer(i, 2)});
    }
    if (ok) {
        Result r(PQexec(c, "SELECT username FROM accounts"));
        ok = r.ok();
        for (int i = 0; ok && i < r.rows(); ++i) account(r.text(i, 0));
    }
    // Nothing was written, so after a failure this merely ends the transaction.
    exec(c, "COMMIT");
    PQfinish(c);
    return ok;
}

}  // namespace gv
