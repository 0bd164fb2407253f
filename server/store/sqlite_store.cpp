/*
 * Keeps accounts, tokens, player data, coins, matches, friends, social users, queued mail and
 * wallet accounts in one SQLite database file. Public operations take mutex_ and run their SQL
 * through a cached Statement; the helpers whose names end in Locked, like accountWhere and
 * insertAccount, expect the mutex to be held already. Changes that must stand or fall together run
 * between BEGIN IMMEDIATE and COMMIT, and an error on the way rolls all of them back. Coin changes
 * go through readEconomyLocked and then applyPlanLocked, which pairs each new balance with a
 * ledger row; walletMoveLocked does the same for wallet balances.
 */
#include "server/store/sqlite_store.h"
#include "server/core/wall_clock.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include <spdlog/spdlog.h>
#include <sqlite3.h>

namespace bs::server {
namespace {

// Wall-clock time in milliseconds. Columns that hold seconds, such as accounts.created_at, get
// this value divided by 1000, so check a column's unit before comparing it with this.
std::int64_t nowMillis() { return unixMillis(); }

// Schema version 1. Later versions append steps to kMigrations; never edit a
// step that has shipped.
const char* const kMigrations[] = {
    R"sql(
    CREATE TABLE accounts(
        player_id     TEXT PRIMARY KEY,
        custom_id     TEXT UNIQUE,
        email         TEXT UNIQUE,
        social_id     TEXT UNIQUE,
        display_name  TEXT NOT NULL DEFAULT '',
        password_hash TEXT NOT NULL DEFAULT '',
        proof_hash    TEXT NOT NULL DEFAULT '',
        created_at    INTEGER NOT NULL);
    CREATE TABLE tokens(
        token_hash TEXT PRIMARY KEY,
        player_id  TEXT NOT NULL,
        kind       INTEGER NOT NULL,
        expires_at INTEGER NOT NULL) WITHOUT ROWID;
    CREATE INDEX tokens_expiry ON tokens(expires_at);
    CREATE TABLE user_data(
        player_id  TEXT NOT NULL,
        key        TEXT NOT NULL,
        value      TEXT NOT NULL,
        updated_ms INTEGER NOT NULL,
        PRIMARY KEY(player_id, key)) WITHOUT ROWID;
    CREATE TABLE friends(
        player_id TEXT NOT NULL,
        friend_id TEXT NOT NULL,
        social    INTEGER NOT NULL,
        added_at  INTEGER NOT NULL,
        PRIMARY KEY(player_id, friend_id)) WITHOUT ROWID;
    CREATE TABLE mail_outbox(
        id        INTEGER PRIMARY KEY,
        recipient TEXT NOT NULL,
        subject   TEXT NOT NULL,
        body      TEXT NOT NULL,
        queued_at INTEGER NOT NULL,
        sent_at   INTEGER);
    )sql",
    // Version 2: e-mail addresses are one identity whatever their letter
    // case (email_key is the address in lower case, unique; the address
    // itself stays as typed); service tokens remember the session they were
    // issued under, so signing out revokes them too; recovery mails are
    // counted per recipient and hour.
    //
    // Accounts made before this whose addresses differ only in case keep
    // working: the oldest takes the key, the others are still found by
    // their exact address.
    R"sql(
    ALTER TABLE accounts ADD COLUMN email_key TEXT;
    UPDATE accounts SET email_key=lower(email)
        WHERE email IS NOT NULL AND rowid IN
            (SELECT min(rowid) FROM accounts WHERE email IS NOT NULL GROUP BY lower(email));
    CREATE UNIQUE INDEX accounts_email_key ON accounts(email_key);
    ALTER TABLE tokens ADD COLUMN parent_hash TEXT;
    CREATE INDEX tokens_parent ON tokens(parent_hash);
    CREATE INDEX mail_outbox_recipient ON mail_outbox(lower(recipient), queued_at);
    )sql",
    // Version 3: coins are the server's. Every change of a balance is a
    // ledger row; a match records both stakes and how they came back.
    //
    // Balances written by clients before this are carried over as each
    // player's opening row (negative or unreadable ones as 0), so the
    // balance is the sum of the ledger from here on.
    R"sql(
    CREATE TABLE ledger(
        id         INTEGER PRIMARY KEY,
        player_id  TEXT NOT NULL,
        delta      INTEGER NOT NULL,
        balance    INTEGER NOT NULL,
        reason     TEXT NOT NULL,
        ref        TEXT NOT NULL DEFAULT '',
        created_ms INTEGER NOT NULL);
    CREATE INDEX ledger_player ON ledger(player_id, id);
    CREATE INDEX ledger_ref ON ledger(ref);
    CREATE TABLE matches(
        match_id   TEXT PRIMARY KEY,
        room       TEXT NOT NULL,
        tbl        INTEGER NOT NULL,
        fee        INTEGER NOT NULL,
        player_a   TEXT NOT NULL,
        player_b   TEXT NOT NULL,
        state      TEXT NOT NULL,
        winner     TEXT NOT NULL DEFAULT '',
        note       TEXT NOT NULL DEFAULT '',
        created_ms INTEGER NOT NULL,
        ended_ms   INTEGER);
    CREATE INDEX matches_state ON matches(state);
    UPDATE user_data SET value=CAST(max(0, CAST(value AS INTEGER)) AS TEXT) WHERE key='Coins';
    INSERT INTO ledger(player_id, delta, balance, reason, ref, created_ms)
        SELECT player_id, CAST(value AS INTEGER), CAST(value AS INTEGER), 'initial', 'carried over',
               updated_ms FROM user_data WHERE key='Coins';
    )sql",
    // Version 4: the web wallet. Balances are hundredths of a wallet coin;
    // every change writes a wallet ledger row; a match is credited once
    // (wallet_rewards), a transaction hash is reported once (wallet_deposits),
    // game coins the operator owes are handed out once (wallet_game_coins).
    R"sql(
    CREATE TABLE wallet_accounts(
        id            INTEGER PRIMARY KEY,
        user_name     TEXT NOT NULL,
        user_key      TEXT NOT NULL UNIQUE,
        full_name     TEXT NOT NULL,
        email         TEXT NOT NULL,
        email_key     TEXT NOT NULL UNIQUE,
        sponsor       TEXT NOT NULL DEFAULT '',
        password_hash TEXT NOT NULL,
        address       TEXT NOT NULL DEFAULT '',
        balance       INTEGER NOT NULL DEFAULT 0 CHECK(balance >= 0),
        created_ms    INTEGER NOT NULL);
    CREATE TABLE wallet_tokens(
        token_hash TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL,
        expires_at INTEGER NOT NULL) WITHOUT ROWID;
    CREATE INDEX wallet_tokens_expiry ON wallet_tokens(expires_at);
    CREATE TABLE wallet_ledger(
        id         INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL,
        delta      INTEGER NOT NULL,
        balance    INTEGER NOT NULL,
        reason     TEXT NOT NULL,
        ref        TEXT NOT NULL DEFAULT '',
        created_ms INTEGER NOT NULL);
    CREATE INDEX wallet_ledger_account ON wallet_ledger(account_id, id);
    CREATE TABLE wallet_rewards(
        match_id   TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL,
        amount     INTEGER NOT NULL,
        created_ms INTEGER NOT NULL);
    CREATE TABLE wallet_deposits(
        tx_key     TEXT PRIMARY KEY,
        tx_hash    TEXT NOT NULL,
        account_id INTEGER NOT NULL,
        state      TEXT NOT NULL,
        created_ms INTEGER NOT NULL);
    CREATE TABLE wallet_payouts(
        id         INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL,
        amount     INTEGER NOT NULL,
        address    TEXT NOT NULL,
        state      TEXT NOT NULL,
        created_ms INTEGER NOT NULL);
    CREATE TABLE wallet_game_coins(
        id         INTEGER PRIMARY KEY,
        account_id INTEGER NOT NULL,
        coins      INTEGER NOT NULL CHECK(coins > 0),
        granted_ms INTEGER NOT NULL,
        taken_ms   INTEGER,
        player_id  TEXT);
    CREATE INDEX wallet_game_coins_open ON wallet_game_coins(account_id, taken_ms);
    CREATE INDEX matches_winner ON matches(winner, state);
    )sql",
    // Version 5: the local social provider's users, friendships (a pair is
    // friends once both asked), access tokens (hashes only) and app
    // requests; an invitation reward is credited once per request.
    R"sql(
    CREATE TABLE social_users(
        user_id       TEXT PRIMARY KEY,
        first_name    TEXT NOT NULL,
        password_hash TEXT NOT NULL,
        created_at    INTEGER NOT NULL,
        authorised_at INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
    CREATE TABLE social_friend_asks(
        user_id   TEXT NOT NULL,
        friend_id TEXT NOT NULL,
        asked_ms  INTEGER NOT NULL,
        PRIMARY KEY(user_id, friend_id)) WITHOUT ROWID;
    CREATE TABLE social_tokens(
        token_hash TEXT PRIMARY KEY,
        user_id    TEXT NOT NULL,
        expires_at INTEGER NOT NULL) WITHOUT ROWID;
    CREATE INDEX social_tokens_expiry ON social_tokens(expires_at);
    CREATE TABLE social_requests(
        request_id TEXT PRIMARY KEY,
        sender_id  TEXT NOT NULL,
        recipients TEXT NOT NULL,
        message    TEXT NOT NULL,
        created_ms INTEGER NOT NULL) WITHOUT ROWID;
    CREATE UNIQUE INDEX ledger_invite_once ON ledger(ref) WHERE reason='invite';
    )sql",
    // Version 6: a web account is paired with one game account, the one its
    // wallet token signs in to. Accounts of earlier versions start unpaired
    // (the game pairs them at the next sign-in that proves both).
    R"sql(
    ALTER TABLE wallet_accounts ADD COLUMN player_id TEXT;
    CREATE UNIQUE INDEX wallet_accounts_player ON wallet_accounts(player_id);
    )sql",
};
// Ties the array to the version constant: adding a step without raising kSchemaVersion, or the
// reverse, stops the build instead of letting migrate() index past the end or skip a step.
static_assert(std::size(kMigrations) == SqliteStore::kSchemaVersion);

}  // namespace

// A cached prepared statement, reset and unbound when it goes out of scope.
class SqliteStore::Statement {
public:
    // Borrows the statement that prepare() caches for this SQL pointer. Two live Statements over
    // the same text would share one sqlite3_stmt and disturb each other's bindings and cursor, so
    // one must leave scope before the same SQL is used again.
    Statement(SqliteStore& store, const char* sql) : db_(store.db_), stmt_(store.prepare(sql)) {}
    // The reset ends the statement's read or write, so a SELECT that stopped after its first row
    // does not hold its snapshot open. A reset keeps the bound values, so they are cleared
    // separately and cannot leak into the next use.
    ~Statement() {
        if (stmt_) {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
        }
    }
    // False when the SQL could not be prepared. Callers test this before the first bind, since the
    // other members use stmt_ without checking it.
    explicit operator bool() const { return stmt_ != nullptr; }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary such as the result
        // of std::to_string may be passed.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Stores an empty string as NULL. SQLite's UNIQUE columns accept many NULLs but only one empty
    // string, so two accounts without an e-mail address would collide if the text were bound as it
    // is.
    Statement& bindOrNull(int i, const std::string& v) {
        if (v.empty())
            sqlite3_bind_null(stmt_, i);
        else
            bind(i, v);
        return *this;
    }
    Statement& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    /// SQLITE_ROW, SQLITE_DONE or an error code (logged).
    int step() {
        int rc = sqlite3_step(stmt_);
        // Constraint violations are left out of the log because callers expect them and turn them
        // into a status, usually Conflict. The plain code can be compared here because open() does
        // not switch on extended result codes.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT)
            spdlog::error("store: {} ({})", sqlite3_errmsg(db_), sqlite3_sql(stmt_));
        return rc;
    }
    // Reads a column as text, with NULL becoming an empty string. The length comes from SQLite
    // rather than from a terminator, so embedded zero bytes survive; it is asked for after the
    // text call, which fixes the encoding that is being measured.
    std::string text(int col) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
                 : std::string();
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    // Both pointers are borrowed: the store closes the connection and finalises the statement in
    // its destructor, so a Statement must not outlive its store.
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

namespace {

// The order here is a contract with accountWhere, which reads columns 0 to 7 by position. The
// coalesce calls turn the NULLs written by bindOrNull back into empty strings.
constexpr const char* kAccountColumns =
    "player_id, coalesce(custom_id,''), coalesce(email,''), coalesce(social_id,''), "
    "display_name, password_hash, proof_hash, created_at";

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        spdlog::error("store: cannot create {}: {}", dir.string(), ec.message());
        return nullptr;
    }
    auto path = (dir / "breakshot.db").string();
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must never use it
    // at the same time. mutex_ takes over that duty, which is why the operations lock it before
    // touching db_.
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        spdlog::error("store: cannot open {}: {}", path, db ? sqlite3_errmsg(db) : "no memory");
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // closed. If there was no memory for one, db is null and closing it does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // From here the store owns db, so the early return below closes the connection through the
    // destructor.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    // WAL with synchronous=FULL syncs the log at every commit: an answered
    // write is on disk before the answer leaves.
    if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=FULL") ||
        !store->exec("PRAGMA foreign_keys=ON") || !store->migrate())
        return nullptr;
    sqlite3_busy_timeout(db, 5000);
    return store;
}

SqliteStore::SqliteStore(sqlite3* db) : db_(db) {}

// Each turn asks again for the connection's first statement, because the one just finalised can no
// longer serve as the position to continue from. This also covers the pointers held in
// statements_, which must not be used afterwards.
SqliteStore::~SqliteStore() {
    // sqlite3_close_v2 finalises cached statements' connection lazily; we
    // finalise them first so the WAL is checkpointed on a clean close.
    sqlite3_stmt* s = nullptr;
    while ((s = sqlite3_next_stmt(db_, nullptr)) != nullptr) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
}

// Runs one or more statements separated by semicolons and stops at the first error. If the script
// had already begun a transaction, that transaction stays open after a failure, so the caller has
// to roll it back.
bool SqliteStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        spdlog::error("store: {}", err ? err : "unknown error");
        // SQLite allocated the message, so its own allocator must free it; a null pointer is
        // accepted.
        sqlite3_free(err);
        return false;
    }
    return true;
}

sqlite3_stmt* SqliteStore::prepare(const char* sql) {
    // Statements are cached by the address of their SQL text: every caller
    // passes a literal or a constant that lives as long as the program.
    auto it = statements_.find(sql);
    // A cache hit returns the very same statement object as before, already reset and unbound by
    // the Statement that last used it.
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    // The PERSISTENT flag tells SQLite that the statement will be kept and reused for a long time,
    // which affects how it allocates memory for it.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        spdlog::error("store: prepare failed: {} ({})", sqlite3_errmsg(db_), sql);
        return nullptr;
    }
    // Only successful statements are cached, so SQL that failed to prepare is compiled again on
    // the next call.
    statements_.emplace(sql, stmt);
    return stmt;
}

// Brings the database from its stored user_version up to kSchemaVersion, one step per version. A
// new file reports 0 and runs the whole list; a file already at the current version runs nothing.
bool SqliteStore::migrate() {
    int version = 0;
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) != SQLITE_OK)
            return false;
        if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    // A newer schema may hold tables and rules this build does not know, so the store refuses to
    // open instead of writing to it.
    if (version > kSchemaVersion) {
        spdlog::error("store: database schema {} is newer than this server ({})", version,
                      kSchemaVersion);
        return false;
    }
    // Index v holds the step that leads from version v to v + 1. With a stored version of 4, the
    // loop runs kMigrations[4] and records 5, then runs kMigrations[5] and records 6.
    for (int v = version; v < kSchemaVersion; ++v) {
        // The new version number is written inside the same transaction as the tables, so an
        // interrupted step leaves both as they were and runs again at the next start. IMMEDIATE
        // takes the write lock before the first change.
        std::string step = std::string("BEGIN IMMEDIATE;") + kMigrations[v] +
                           "PRAGMA user_version=" + std::to_string(v + 1) + ";COMMIT;";
        if (!exec(step.c_str())) {
            // The script stops at its failing statement with the transaction still open; this
            // undoes the part of the step that had run. Earlier steps stay committed.
            exec("ROLLBACK");
            return false;
        }
        spdlog::info("store: schema migrated to version {}", v + 1);
    }
    return true;
}

// Runs one of the account queries with a single text key and maps its first row. The SQL must
// select kAccountColumns in order. Callers hold mutex_, and a database error looks the same to
// them as a missing account.
std::optional<AccountRecord> SqliteStore::accountWhere(const char* sql, const std::string& key) {
    Statement s(*this, sql);
    if (!s) return std::nullopt;
    s.bind(1, key);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    AccountRecord a;
    a.playerId = s.text(0);
    a.customId = s.text(1);
    a.email = s.text(2);
    a.socialId = s.text(3);
    a.displayName = s.text(4);
    a.passwordHash = s.text(5);
    a.proofHash = s.text(6);
    a.createdAt = s.integer(7);
    return a;
}

// ---- accounts -------------------------------------------------------------

namespace {
// These strings are namespace constants because prepare() caches by address: their c_str() stays
// the same for the whole run. A string built inside each call would give a new pointer every time
// and could even hit a stale cache entry.
const std::string kById = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE player_id=?1";
const std::string kByCustom = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE custom_id=?1";
// Matches the lower-case key or the address exactly as typed. When both forms find a row, email=?1
// is 1 for the exact one and 0 for the other, so the descending order puts the exact match first
// and LIMIT keeps it.
const std::string kByEmail = std::string("SELECT ") + kAccountColumns +
                             " FROM accounts WHERE email_key=lower(?1) OR email=?1 "
                             "ORDER BY email=?1 DESC LIMIT 1";
const std::string kBySocial = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE social_id=?1";
// email_key is derived from the same parameter as email, so the two cannot drift apart. Without an
// address ?3 is NULL, lower(NULL) is NULL too, and the unique index lets any number of such rows
// in.
constexpr const char* kInsertAccount =
    "INSERT INTO accounts(player_id, custom_id, email, social_id, display_name, password_hash, "
    "proof_hash, created_at, email_key) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,lower(?3))";
}  // namespace

// Binds the record to kInsertAccount and returns the raw SQLite code, so that callers can tell a
// duplicate (SQLITE_CONSTRAINT) from other failures. The optional identities go in as NULL when
// empty.
int SqliteStore::insertAccount(Statement& s, const AccountRecord& a) {
    s.bind(1, a.playerId)
        .bindOrNull(2, a.customId)
        .bindOrNull(3, a.email)
        .bindOrNull(4, a.socialId)
        .bind(5, a.displayName)
        .bind(6, a.passwordHash)
        .bind(7, a.proofHash)
        .bind(8, a.createdAt);
    return s.step();
}

// Looks the key up and inserts the prepared record if nothing was found, all under one lock, so
// two simultaneous first sign-ins through this store end up with one account. The caller learns
// from created which of the two happened.
FindOrCreateResult SqliteStore::findOrCreate(const char* whereSql, const std::string& key, AccountRecord fresh) {
    std::lock_guard lock(mutex_);
    FindOrCreateResult r;
    // An existing account wins untouched: the new player id and proof hash in fresh are dropped,
    // and the stored ones are returned for the caller to compare.
    if (auto a = accountWhere(whereSql, key)) {
        r.status = StoreStatus::Ok;
        r.account = *a;
        return r;
    }
    // Accounts keep their creation time in whole seconds.
    fresh.createdAt = nowMillis() / 1000;
    Statement s(*this, kInsertAccount);
    // On failure the result goes back with the status and created flag it was constructed with;
    // only the success paths set them.
    if (!s || insertAccount(s, fresh) != SQLITE_DONE) return r;
    r.status = StoreStatus::Ok;
    r.account = std::move(fresh);
    r.created = true;
    return r;
}

// Only the fields that identify the account are filled in. The e-mail address and social id stay
// empty and are therefore stored as NULL.
FindOrCreateResult SqliteStore::findOrCreateCustomId(const std::string& customId,
                                                     const std::string& newPlayerId,
                                                     const std::string& proofHash) {
    AccountRecord a;
    a.playerId = newPlayerId;
    a.customId = customId;
    a.proofHash = proofHash;
    return findOrCreate(kByCustom.c_str(), customId, std::move(a));
}

// Works like findOrCreateCustomId, but is keyed on the social id and carries no proof hash.
FindOrCreateResult SqliteStore::findOrCreateSocial(const std::string& socialId,
                                                   const std::string& newPlayerId) {
    AccountRecord a;
    a.playerId = newPlayerId;
    a.socialId = socialId;
    return findOrCreate(kBySocial.c_str(), socialId, std::move(a));
}

// Adds an account for an address that is not in use yet, and reports Conflict if it is. Unlike
// findOrCreate it never returns the account that is already there.
StoreStatus SqliteStore::createEmailAccount(const AccountRecord& account) {
    std::lock_guard lock(mutex_);
    // kByEmail ignores letter case, so an address that differs from a stored email_key only in
    // case is refused here as well.
    if (accountWhere(kByEmail.c_str(), account.email)) return StoreStatus::Conflict;
    AccountRecord a = account;
    // A creation time supplied by the caller is kept; zero means now, in seconds.
    if (a.createdAt == 0) a.createdAt = nowMillis() / 1000;
    Statement s(*this, kInsertAccount);
    if (!s) return StoreStatus::Failed;
    int rc = insertAccount(s, a);
    // The lookup above covered only the address. This also catches a player id, custom id or
    // social id that another row already holds.
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// An address typed in another letter case still finds its account through email_key; kByEmail
// explains which row wins when several match.
std::optional<AccountRecord> SqliteStore::accountByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    return accountWhere(kByEmail.c_str(), email);
}

std::optional<AccountRecord> SqliteStore::accountById(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    return accountWhere(kById.c_str(), playerId);
}

std::optional<AccountRecord> SqliteStore::accountByCustomId(const std::string& customId) {
    std::lock_guard lock(mutex_);
    return accountWhere(kByCustom.c_str(), customId);
}

std::optional<AccountRecord> SqliteStore::accountBySocialId(const std::string& socialId) {
    std::lock_guard lock(mutex_);
    return accountWhere(kBySocial.c_str(), socialId);
}

StoreStatus SqliteStore::setDisplayName(const std::string& playerId, const std::string& name) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "UPDATE accounts SET display_name=?2 WHERE player_id=?1");
    if (!s) return StoreStatus::Failed;
    s.bind(1, playerId).bind(2, name);
    if (s.step() != SQLITE_DONE) return StoreStatus::Failed;
    // SQLite counts the rows the WHERE clause matched, even if the new name equals the old one.
    // Zero therefore means that there is no such player, not that nothing changed.
    return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

// ---- tokens ---------------------------------------------------------------

StoreStatus SqliteStore::putToken(const std::string& tokenHash, const std::string& playerId,
                                  TokenKind kind, std::int64_t expiresAtUnix,
                                  const std::string& parentHash) {
    // Stores the hash it is given together with the owner, kind and expiry. It does not check that
    // the player exists.
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "INSERT INTO tokens(token_hash, player_id, kind, expires_at, parent_hash) "
                "VALUES(?1,?2,?3,?4,?5)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, tokenHash).bind(2, playerId).bind(3, static_cast<std::int64_t>(kind)).bind(4, expiresAtUnix);
    // A token without a parent gets NULL, which revokeSession's comparison with parent_hash never
    // matches.
    s.bindOrNull(5, parentHash);
    int rc = s.step();
    // token_hash is the primary key, so an already stored hash is reported as Conflict and the
    // existing token keeps its owner and expiry.
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<std::string> SqliteStore::lookupToken(const std::string& tokenHash, TokenKind kind,
                                                    std::int64_t nowUnix) {
    // The kind is part of the match, so a token of one kind is not accepted where another is asked
    // for. The expiry is exclusive: a token with expires_at 1000 is found at 999 and no longer at
    // 1000.
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "SELECT player_id FROM tokens WHERE token_hash=?1 AND kind=?2 AND expires_at>?3");
    if (!s) return std::nullopt;
    s.bind(1, tokenHash).bind(2, static_cast<std::int64_t>(kind)).bind(3, nowUnix);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return s.text(0);
}

// Removes the session's own token and those issued under it, and returns how many rows went. A
// session with two service tokens gives 3, an unknown hash gives 0, and so does a database error.
std::size_t SqliteStore::revokeSession(const std::string& sessionHash) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "DELETE FROM tokens WHERE token_hash=?1 OR parent_hash=?1");
    if (!s) return 0;
    s.bind(1, sessionHash);
    if (s.step() != SQLITE_DONE) return 0;
    return static_cast<std::size_t>(sqlite3_changes(db_));
}

// Deletes expired rows from the player, wallet and social token tables and returns the total. The
// condition expires_at<=now is the exact opposite of the lookups' expires_at>now, so a token that
// would still be accepted is never purged.
std::size_t SqliteStore::purgeExpiredTokens(std::int64_t nowUnix) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "DELETE FROM tokens WHERE expires_at<=?1");
    if (!s) return 0;
    s.bind(1, nowUnix);
    if (s.step() != SQLITE_DONE) return 0;
    // The count has to be read now, because the next DELETE on this connection replaces it.
    auto n = static_cast<std::size_t>(sqlite3_changes(db_));
    // The three deletes commit separately. If a later one fails, the earlier rows stay deleted and
    // the count so far is returned.
    Statement w(*this, "DELETE FROM wallet_tokens WHERE expires_at<=?1");
    if (!w) return n;
    w.bind(1, nowUnix);
    if (w.step() == SQLITE_DONE) n += static_cast<std::size_t>(sqlite3_changes(db_));
    Statement social(*this, "DELETE FROM social_tokens WHERE expires_at<=?1");
    if (!social) return n;
    social.bind(1, nowUnix);
    if (social.step() == SQLITE_DONE) n += static_cast<std::size_t>(sqlite3_changes(db_));
    return n;
}

// ---- player data ----------------------------------------------------------

StoreStatus SqliteStore::updateUserData(const std::string& playerId,
                                        const std::map<std::string, std::string>& values,
                                        const std::vector<std::string>& removeKeys,
                                        std::size_t maxKeys) {
    std::lock_guard lock(mutex_);
    // Count what the player would hold afterwards before touching anything,
    // so a refused write changes nothing.
    std::set<std::string> keys;
    {
        // Stored keys that isEconomyKey recognises are skipped, so coins and the like do not use
        // up the player's allowance.
        Statement s(*this, "SELECT key FROM user_data WHERE player_id=?1");
        if (!s) return StoreStatus::Failed;
        s.bind(1, playerId);
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            if (!isEconomyKey(s.text(0))) keys.insert(s.text(0));
        // Leaving the loop on an error instead of the end of the rows would make the count too low
        // and let a write past the limit.
        if (rc != SQLITE_DONE) return StoreStatus::Failed;
    }
    // Removals come before additions, so that a key named in both lists still counts, matching the
    // write loop below where setting wins.
    for (auto& k : removeKeys) keys.erase(k);
    for (auto& [k, v] : values) keys.insert(k);
    if (keys.size() > maxKeys) return StoreStatus::Limit;

    // The deletes and upserts share one transaction, so a failure halfway through leaves none of
    // them behind.
    if (!exec("BEGIN IMMEDIATE")) return StoreStatus::Failed;
    auto fail = [&] {
        exec("ROLLBACK");
        return StoreStatus::Failed;
    };
    // Taken once, so that all values written by one call carry the same updated_ms.
    std::int64_t now = nowMillis();
    for (auto& k : removeKeys) {
        if (values.count(k)) continue;  // a key both set and removed is set
        Statement s(*this, "DELETE FROM user_data WHERE player_id=?1 AND key=?2");
        if (!s) return fail();
        s.bind(1, playerId).bind(2, k);
        if (s.step() != SQLITE_DONE) return fail();
    }
    for (auto& [k, v] : values) {
        // Inserts a new key or overwrites the existing one in a single statement; excluded refers
        // to the values that the insert tried to store.
        Statement s(*this,
                    "INSERT INTO user_data(player_id, key, value, updated_ms) VALUES(?1,?2,?3,?4) "
                    "ON CONFLICT(player_id, key) DO UPDATE SET value=excluded.value, "
                    "updated_ms=excluded.updated_ms");
        if (!s) return fail();
        s.bind(1, playerId).bind(2, k).bind(3, v).bind(4, now);
        if (s.step() != SQLITE_DONE) return fail();
    }
    if (!exec("COMMIT")) return fail();
    return StoreStatus::Ok;
}

// Returns all of the player's keys, economy keys included. The map is empty for a player without
// data and also if the query cannot be prepared.
std::map<std::string, UserDataValue> SqliteStore::userData(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    std::map<std::string, UserDataValue> out;
    Statement s(*this, "SELECT key, value, updated_ms FROM user_data WHERE player_id=?1");
    if (!s) return out;
    s.bind(1, playerId);
    while (s.step() == SQLITE_ROW) out[s.text(0)] = UserDataValue{s.text(1), s.integer(2)};
    return out;
}

// ---- coins ----------------------------------------------------------------

namespace {
// Shared by balances and other economy values, which live in user_data under the same (player_id,
// key) primary key.
constexpr const char* kUpsertData =
    "INSERT INTO user_data(player_id, key, value, updated_ms) VALUES(?1,?2,?3,?4) "
    "ON CONFLICT(player_id, key) DO UPDATE SET value=excluded.value, updated_ms=excluded.updated_ms";
// The column order must match the positions that matchLocked reads.
constexpr const char* kMatchColumns =
    "SELECT match_id, room, tbl, fee, player_a, player_b, state, winner, note FROM matches "
    "WHERE match_id=?1";
}  // namespace

// Loads the economy keys and the opening-grant flag of one player, replacing whatever out held. A
// player with no rows is valid and yields no data; false means a database error. Callers run it
// inside their transaction, so the values cannot change before they are written back.
bool SqliteStore::readEconomyLocked(const std::string& playerId, EconomyView::Player& out) {
    out = {};
    Statement s(*this,
                "SELECT key, value FROM user_data WHERE player_id=?1 AND key IN "
                "('Coins','Cues','Chats','UsedCue')");
    if (!s) return false;
    s.bind(1, playerId);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        auto key = s.text(0);
        if (key == "Coins") {
            // Balances are stored as decimal text. Text that does not start with a number reads as
            // 0.
            out.coins = std::strtoll(s.text(1).c_str(), nullptr, 10);
        } else {
            out.data[key] = s.text(1);
        }
    }
    if (rc != SQLITE_DONE) return false;
    // An opening row in the ledger marks a player whose starting balance has been given. The
    // version 3 migration writes the same reason for balances it carries over, so those players
    // count as granted too.
    Statement g(*this, "SELECT 1 FROM ledger WHERE player_id=?1 AND reason='initial' LIMIT 1");
    if (!g) return false;
    g.bind(1, playerId);
    rc = g.step();
    // Both outcomes are normal here: a row means granted, the end of the rows means not yet.
    // Anything else is an error and must not be taken for "not granted", which could lead a
    // planner to grant twice.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    out.granted = rc == SQLITE_ROW;
    return true;
}

// Applies a plan's coin moves in order and then its other writes, updating the view along with the
// database. It neither begins nor ends a transaction: the caller must have one open and roll back
// on any status but Ok, because earlier moves may already be written.
StoreStatus SqliteStore::applyPlanLocked(EconomyView& view, const EconomyPlan& plan) {
    std::int64_t now = nowMillis();
    for (const auto& m : plan.moves) {
        // The player must have been loaded into the view beforehand. Indexing creates a missing
        // entry, and the move would then start from that blank entry instead of the stored
        // balance.
        auto& p = view.players[m.playerId];
        // No balance ever goes below zero, whatever the plan computed.
        if (m.delta < 0 && p.coins + m.delta < 0) return StoreStatus::Insufficient;
        // The view carries the running balance, so several moves for one player build on each
        // other: from 100, moves of -30 and +50 write ledger balances of 70 and 120.
        p.coins += m.delta;
        Statement c(*this, kUpsertData);
        if (!c) return StoreStatus::Failed;
        c.bind(1, m.playerId).bind(2, std::string("Coins")).bind(3, std::to_string(p.coins)).bind(4, now);
        if (c.step() != SQLITE_DONE) return StoreStatus::Failed;
        // The ledger row records both the change and the balance after it, in the same transaction
        // as the stored balance, so the two agree after every commit.
        Statement l(*this,
                    "INSERT INTO ledger(player_id, delta, balance, reason, ref, created_ms) "
                    "VALUES(?1,?2,?3,?4,?5,?6)");
        if (!l) return StoreStatus::Failed;
        l.bind(1, m.playerId).bind(2, m.delta).bind(3, p.coins).bind(4, m.reason).bind(5, m.ref).bind(6, now);
        const int rc = l.step();
        // Only the once-per-request rule of invitation rewards can refuse a row.
        if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
        if (rc != SQLITE_DONE) return StoreStatus::Failed;
        // Keeps the view in step with what readEconomyLocked would now find in the ledger.
        if (m.reason == "initial") p.granted = true;
    }
    // Plain values such as owned items are stored after the moves, so a purchase that fails for
    // lack of coins returns before its item is written.
    for (const auto& w : plan.writes) {
        Statement d(*this, kUpsertData);
        if (!d) return StoreStatus::Failed;
        d.bind(1, w.playerId).bind(2, w.key).bind(3, w.value).bind(4, now);
        if (d.step() != SQLITE_DONE) return StoreStatus::Failed;
        view.players[w.playerId].data[w.key] = w.value;
    }
    return StoreStatus::Ok;
}

StoreStatus SqliteStore::runEconomy(const std::vector<std::string>& players,
                                    const EconomyPlanner& plan, EconomyView* after) {
    // Loads the players, lets the planner decide from that view, applies the plan and commits, all
    // under one lock and one transaction. The planner runs while mutex_ is held, so it should work
    // from the view alone and not call back into the store.
    std::lock_guard lock(mutex_);
    if (!exec("BEGIN IMMEDIATE")) return StoreStatus::Failed;
    EconomyView view;
    for (const auto& id : players) {
        // Naming a player twice is harmless: the second read resets and refills the same entry.
        if (!readEconomyLocked(id, view.players[id])) {
            exec("ROLLBACK");
            return StoreStatus::Failed;
        }
    }
    EconomyPlan p = plan(view);
    // A refusal is the planner's own answer, not an error. The caller still gets the balances as
    // they were read, which lets it report them.
    if (p.refuse) {
        exec("ROLLBACK");
        if (after) *after = std::move(view);
        return StoreStatus::Refused;
    }
    auto st = applyPlanLocked(view, p);
    // If applying succeeded but COMMIT did not, the status becomes Failed. On either failure,
    // after is left untouched, because the view may hold changes that were rolled back.
    if (st != StoreStatus::Ok || !exec("COMMIT")) {
        exec("ROLLBACK");
        return st == StoreStatus::Ok ? StoreStatus::Failed : st;
    }
    if (after) *after = std::move(view);
    return StoreStatus::Ok;
}

std::vector<LedgerEntry> SqliteStore::ledger(const std::string& playerId, std::size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerEntry> out;
    // Ids grow with each insert, so descending order returns the newest entries first and the
    // limit cuts off the oldest.
    Statement s(*this,
                "SELECT id, player_id, delta, balance, reason, ref, created_ms FROM ledger "
                "WHERE player_id=?1 ORDER BY id DESC LIMIT ?2");
    if (!s) return out;
    s.bind(1, playerId).bind(2, static_cast<std::int64_t>(limit));
    while (s.step() == SQLITE_ROW)
        out.push_back({s.integer(0), s.text(1), s.integer(2), s.integer(3), s.text(4), s.text(5),
                       s.integer(6)});
    return out;
}

// Reads one match for callers that already hold mutex_. A database error and an unknown id both
// come back as nullopt.
std::optional<MatchRecord> SqliteStore::matchLocked(const std::string& matchId) {
    Statement s(*this, kMatchColumns);
    if (!s) return std::nullopt;
    s.bind(1, matchId);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    MatchRecord m;
    m.matchId = s.text(0);
    m.room = s.text(1);
    m.table = static_cast<int>(s.integer(2));
    m.fee = s.integer(3);
    m.playerA = s.text(4);
    m.playerB = s.text(5);
    m.state = s.text(6);
    m.winner = s.text(7);
    m.note = s.text(8);
    return m;
}

std::optional<MatchRecord> SqliteStore::match(const std::string& matchId) {
    std::lock_guard lock(mutex_);
    return matchLocked(matchId);
}

// Takes the fee from both players and records the match as staked, in one transaction. Either both
// stakes and the match row exist afterwards or none of them do.
StoreStatus SqliteStore::openMatch(const MatchRecord& match) {
    std::lock_guard lock(mutex_);
    // Playing against oneself would charge one account twice, and a negative fee would turn the
    // stakes into payments to the players.
    if (match.playerA == match.playerB || match.fee < 0) return StoreStatus::Refused;
    if (!exec("BEGIN IMMEDIATE")) return StoreStatus::Failed;
    auto fail = [&](StoreStatus st) {
        exec("ROLLBACK");
        return st;
    };
    // An id that is already taken is refused before any coins move.
    if (matchLocked(match.matchId)) return fail(StoreStatus::Conflict);
    EconomyView view;
    if (!readEconomyLocked(match.playerA, view.players[match.playerA]) ||
        !readEconomyLocked(match.playerB, view.players[match.playerB]))
        return fail(StoreStatus::Failed);
    // Player A is charged first. With a fee of 50 and balances of 80 and 30, A drops to 30, B's
    // move fails as Insufficient, and the rollback gives A the 50 back.
    EconomyPlan plan;
    plan.moves = {{match.playerA, -match.fee, "stake", match.matchId},
                  {match.playerB, -match.fee, "stake", match.matchId}};
    if (auto st = applyPlanLocked(view, plan); st != StoreStatus::Ok) return fail(st);
    // The state begins as 'staked', the only state from which settleMatch pays out or refunds.
    Statement s(*this,
                "INSERT INTO matches(match_id, room, tbl, fee, player_a, player_b, state, created_ms) "
                "VALUES(?1,?2,?3,?4,?5,?6,'staked',?7)");
    if (!s) return fail(StoreStatus::Failed);
    s.bind(1, match.matchId).bind(2, match.room).bind(3, std::int64_t{match.table});
    s.bind(4, match.fee).bind(5, match.playerA).bind(6, match.playerB).bind(7, nowMillis());
    if (s.step() != SQLITE_DONE) return fail(StoreStatus::Failed);
    if (!exec("COMMIT")) return fail(StoreStatus::Failed);
    return StoreStatus::Ok;
}

// Pays the stakes back out and closes the match. The coins move before the state changes, so the
// caller must roll back on any status but Ok; otherwise a Conflict at the end would leave coins
// paid twice.
StoreStatus SqliteStore::settleLocked(const MatchRecord& m, const std::string& winner,
                                      const std::string& note) {
    EconomyView view;
    if (!readEconomyLocked(m.playerA, view.players[m.playerA]) ||
        !readEconomyLocked(m.playerB, view.players[m.playerB]))
        return StoreStatus::Failed;
    EconomyPlan plan;
    // No winner means both players get their own fee back, and the match ends as 'disputed'.
    if (winner.empty()) {
        plan.moves = {{m.playerA, m.fee, "refund", m.matchId}, {m.playerB, m.fee, "refund", m.matchId}};
    } else {
        // The winner receives both stakes: with a fee of 50 each player paid 50, and the prize is
        // 100.
        plan.moves = {{winner, 2 * m.fee, "prize", m.matchId}};
    }
    if (auto st = applyPlanLocked(view, plan); st != StoreStatus::Ok) return st;
    // The state guard makes a second settlement of the same match a no-op
    // even if two callers raced to here.
    Statement s(*this,
                "UPDATE matches SET state=?2, winner=?3, note=?4, ended_ms=?5 "
                "WHERE match_id=?1 AND state='staked'");
    if (!s) return StoreStatus::Failed;
    s.bind(1, m.matchId).bind(2, std::string(winner.empty() ? "disputed" : "paid")).bind(3, winner);
    s.bind(4, note).bind(5, nowMillis());
    if (s.step() != SQLITE_DONE) return StoreStatus::Failed;
    // The UPDATE was the last change on the connection, so this counts its rows. Zero means that
    // the match was no longer staked.
    return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::Conflict;
}

// Checks and settles one match in a single transaction. An unknown match gives NotFound, a closed
// one Conflict, and a winner who did not play in it Refused; an empty winner asks for a refund.
StoreStatus SqliteStore::settleMatch(const std::string& matchId, const std::string& winner,
                                     const std::string& note) {
    std::lock_guard lock(mutex_);
    if (!exec("BEGIN IMMEDIATE")) return StoreStatus::Failed;
    auto m = matchLocked(matchId);
    StoreStatus st;
    if (!m) st = StoreStatus::NotFound;
    else if (m->state != "staked") st = StoreStatus::Conflict;
    else if (!winner.empty() && winner != m->playerA && winner != m->playerB) st = StoreStatus::Refused;
    else st = settleLocked(*m, winner, note);
    // One exit serves both refused and failed settlements, and the rollback undoes any coins
    // already moved.
    if (st != StoreStatus::Ok || !exec("COMMIT")) {
        exec("ROLLBACK");
        return st == StoreStatus::Ok ? StoreStatus::Failed : st;
    }
    return StoreStatus::Ok;
}

// Refunds the matches that are still staked and returns how many it closed. Each one is settled in
// its own transaction, so a match that fails is skipped without undoing the others.
std::size_t SqliteStore::voidOpenMatches(const std::string& note) {
    std::vector<std::string> open;
    {
        // The lock covers only the collection of ids, because settleMatch takes mutex_ itself for
        // each match. A match settled in between answers Conflict and is not counted.
        std::lock_guard lock(mutex_);
        Statement s(*this, "SELECT match_id FROM matches WHERE state='staked'");
        if (!s) return 0;
        while (s.step() == SQLITE_ROW) open.push_back(s.text(0));
    }
    std::size_t n = 0;
    for (auto& id : open)
        if (settleMatch(id, "", note) == StoreStatus::Ok) ++n;
    return n;
}

// ---- friends --------------------------------------------------------------

StoreStatus SqliteStore::addFriend(const std::string& playerId, const std::string& friendId,
                                   bool social) {
    // Friendship is stored in one direction: this adds friendId to playerId's list and leaves the
    // other list alone.
    std::lock_guard lock(mutex_);
    if (!accountWhere(kById.c_str(), friendId)) return StoreStatus::NotFound;
    Statement s(*this,
                "INSERT INTO friends(player_id, friend_id, social, added_at) VALUES(?1,?2,?3,?4)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, playerId).bind(2, friendId).bind(3, std::int64_t{social ? 1 : 0}).bind(4, nowMillis());
    int rc = s.step();
    // The pair is the primary key, so adding a friend again gives Conflict and keeps the first row
    // with its social flag and date.
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// Removes only playerId's own entry; a row in the opposite direction stays.
StoreStatus SqliteStore::removeFriend(const std::string& playerId, const std::string& friendId) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "DELETE FROM friends WHERE player_id=?1 AND friend_id=?2");
    if (!s) return StoreStatus::Failed;
    s.bind(1, playerId).bind(2, friendId);
    if (s.step() != SQLITE_DONE) return StoreStatus::Failed;
    return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

std::vector<FriendRecord> SqliteStore::friends(const std::string& playerId) {
    std::lock_guard lock(mutex_);
    std::vector<FriendRecord> out;
    // The join supplies the current display name and leaves out entries whose account no longer
    // exists. Equal dates fall back to the id, which keeps the order stable.
    Statement s(*this,
                "SELECT f.friend_id, a.display_name, coalesce(a.social_id,''), f.social "
                "FROM friends f JOIN accounts a ON a.player_id=f.friend_id "
                "WHERE f.player_id=?1 ORDER BY f.added_at, f.friend_id");
    if (!s) return out;
    s.bind(1, playerId);
    while (s.step() == SQLITE_ROW)
        out.push_back(FriendRecord{s.text(0), s.text(1), s.text(2), s.integer(3) != 0});
    return out;
}

// Looks in one direction only, as addFriend stores it. A database error also answers false.
bool SqliteStore::isFriend(const std::string& playerId, const std::string& friendId) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "SELECT 1 FROM friends WHERE player_id=?1 AND friend_id=?2");
    if (!s) return false;
    s.bind(1, playerId).bind(2, friendId);
    return s.step() == SQLITE_ROW;
}

// ---- social provider --------------------------------------------------------

namespace {
// socialUser reads these columns by position, and the query in socialFriends lists the same ones
// in the same order for readSocialUser.
constexpr const char* kSocialUserColumns =
    "user_id, first_name, password_hash, created_at, authorised_at";

SocialUserRecord readSocialUser(const std::string& id, const std::string& first, const std::string& hash,
                                std::int64_t created, std::int64_t authorised) {
    return SocialUserRecord{id, first, hash, created, authorised};
}

/// Recipients are kept as one text, separated by newlines (ids never hold one).
std::string joinLines(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += '\n';
        out += i;
    }
    return out;
}

// Reverses joinLines. "a\nb" is cut at index 1, then from 2 to the end, giving a and b.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    // The emptiness test makes an empty text give an empty list rather than one empty item.
    // Allowing at to equal the size means that a trailing newline yields a final empty item.
    while (at <= text.size() && !text.empty()) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}
}  // namespace

// Every new user starts with authorised_at 0, whatever the record says; markSocialUserAuthorised
// sets it later. A user id already in use gives Conflict.
StoreStatus SqliteStore::createSocialUser(const SocialUserRecord& user) {
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "INSERT INTO social_users(user_id, first_name, password_hash, created_at, authorised_at) "
                "VALUES(?1,?2,?3,?4,0)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, user.userId).bind(2, user.firstName).bind(3, user.passwordHash)
        .bind(4, user.createdAt ? user.createdAt : nowMillis() / 1000);
    int rc = s.step();
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<SocialUserRecord> SqliteStore::socialUser(const std::string& userId) {
    std::lock_guard lock(mutex_);
    // Static so that the text is built once and keeps its address, which prepare() uses as the
    // cache key.
    static const std::string sql =
        std::string("SELECT ") + kSocialUserColumns + " FROM social_users WHERE user_id=?1";
    Statement s(*this, sql.c_str());
    if (!s) return std::nullopt;
    s.bind(1, userId);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return readSocialUser(s.text(0), s.text(1), s.text(2), s.integer(3), s.integer(4));
}

StoreStatus SqliteStore::markSocialUserAuthorised(const std::string& userId) {
    std::lock_guard lock(mutex_);
    // The authorised_at=0 condition keeps the time of the first authorisation. Repeating the call
    // changes no row and still returns Ok, as does an unknown user id.
    Statement s(*this,
                "UPDATE social_users SET authorised_at=?2 WHERE user_id=?1 AND authorised_at=0");
    if (!s) return StoreStatus::Failed;
    s.bind(1, userId).bind(2, nowMillis() / 1000);
    return s.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// Records that one user asked another. The friendship shows up in socialFriends once the opposite
// row exists as well.
StoreStatus SqliteStore::askSocialFriend(const std::string& userId, const std::string& friendId) {
    std::lock_guard lock(mutex_);
    // Counts distinct users, so asking oneself finds one row instead of two and ends as NotFound,
    // like an unknown id does.
    Statement e(*this, "SELECT count(*) FROM social_users WHERE user_id IN (?1, ?2)");
    if (!e) return StoreStatus::Failed;
    e.bind(1, userId).bind(2, friendId);
    if (e.step() != SQLITE_ROW || e.integer(0) != 2) return StoreStatus::NotFound;
    // A repeated ask is ignored and keeps its first time, so it does not move the friendship in
    // the sorted list.
    Statement s(*this,
                "INSERT OR IGNORE INTO social_friend_asks(user_id, friend_id, asked_ms) VALUES(?1,?2,?3)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, userId).bind(2, friendId).bind(3, nowMillis());
    return s.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::vector<SocialUserRecord> SqliteStore::socialFriends(const std::string& userId) {
    std::lock_guard lock(mutex_);
    std::vector<SocialUserRecord> out;
    // Joins each ask with its mirror image, so only pairs where both asked remain. They are sorted
    // by the later of the two asks: asked at 100 and answered at 250, a friendship sorts at 250.
    Statement s(*this,
                "SELECT u.user_id, u.first_name, u.password_hash, u.created_at, u.authorised_at "
                "FROM social_friend_asks a JOIN social_friend_asks b "
                "  ON b.user_id=a.friend_id AND b.friend_id=a.user_id "
                "JOIN social_users u ON u.user_id=a.friend_id "
                "WHERE a.user_id=?1 ORDER BY max(a.asked_ms, b.asked_ms), u.user_id");
    if (!s) return out;
    s.bind(1, userId);
    while (s.step() == SQLITE_ROW)
        out.push_back(readSocialUser(s.text(0), s.text(1), s.text(2), s.integer(3), s.integer(4)));
    return out;
}

// A hash that is already stored gives Failed here, not Conflict as in putToken.
StoreStatus SqliteStore::putSocialToken(const std::string& tokenHash, const std::string& userId,
                                        std::int64_t expiresAtUnix) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "INSERT INTO social_tokens(token_hash, user_id, expires_at) VALUES(?1,?2,?3)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, tokenHash).bind(2, userId).bind(3, expiresAtUnix);
    return s.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<std::string> SqliteStore::lookupSocialToken(const std::string& tokenHash, std::int64_t nowUnix) {
    std::lock_guard lock(mutex_);
    // Uses the same exclusive expiry as lookupToken: a token is gone at the very second in
    // expires_at.
    Statement s(*this, "SELECT user_id FROM social_tokens WHERE token_hash=?1 AND expires_at>?2");
    if (!s) return std::nullopt;
    s.bind(1, tokenHash).bind(2, nowUnix);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return s.text(0);
}

StoreStatus SqliteStore::putSocialRequest(const SocialRequestRecord& request) {
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "INSERT INTO social_requests(request_id, sender_id, recipients, message, created_ms) "
                "VALUES(?1,?2,?3,?4,?5)");
    if (!s) return StoreStatus::Failed;
    // The recipients go into one text column and socialRequest splits them again, so an id
    // containing a newline would come back as two.
    s.bind(1, request.requestId).bind(2, request.senderId).bind(3, joinLines(request.recipients))
        .bind(4, request.message).bind(5, request.createdMs ? request.createdMs : nowMillis());
    int rc = s.step();
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<SocialRequestRecord> SqliteStore::socialRequest(const std::string& requestId) {
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "SELECT request_id, sender_id, recipients, message, created_ms FROM social_requests "
                "WHERE request_id=?1");
    if (!s) return std::nullopt;
    s.bind(1, requestId);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return SocialRequestRecord{s.text(0), s.text(1), splitLines(s.text(2)), s.text(3), s.integer(4)};
}

// ---- mail outbox ----------------------------------------------------------

StoreStatus SqliteStore::queueMail(const std::string& to, const std::string& subject,
                                   const std::string& body, std::size_t maxPerHour) {
    std::lock_guard lock(mutex_);
    // A cap of zero means no limit, and the count is skipped.
    if (maxPerHour > 0) {
        // Counted and inserted under one lock, so concurrent requests cannot
        // slip past the cap together.
        Statement c(*this,
                    "SELECT count(*) FROM mail_outbox WHERE lower(recipient)=lower(?1) AND "
                    "queued_at>?2");
        if (!c) return StoreStatus::Failed;
        // The window slides: mails queued during the last 3,600,000 ms count, whether sent or not.
        // queued_at is therefore in milliseconds, although its name has no _ms.
        c.bind(1, to).bind(2, nowMillis() - 3600 * 1000);
        if (c.step() != SQLITE_ROW) return StoreStatus::Failed;
        // With a cap of 3, the third mail finds two and is queued; the fourth finds three and is
        // refused until the oldest leaves the window.
        if (static_cast<std::size_t>(c.integer(0)) >= maxPerHour) return StoreStatus::Limit;
    }
    Statement s(*this,
                "INSERT INTO mail_outbox(recipient, subject, body, queued_at) VALUES(?1,?2,?3,?4)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, to).bind(2, subject).bind(3, body).bind(4, nowMillis());
    return s.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::size_t SqliteStore::queuedMailCount(const std::string& to) {
    std::lock_guard lock(mutex_);
    // Counts only mails still waiting, compared without regard to letter case just as in
    // queueMail.
    Statement s(*this,
                "SELECT count(*) FROM mail_outbox WHERE lower(recipient)=lower(?1) AND sent_at IS NULL");
    if (!s) return 0;
    s.bind(1, to);
    return s.step() == SQLITE_ROW ? static_cast<std::size_t>(s.integer(0)) : 0;
}

// ---- web wallet -------------------------------------------------------------

namespace {
constexpr const char* kWalletColumns =
    "SELECT id, user_name, full_name, email, sponsor, password_hash, address, balance, created_ms, "
    "coalesce(player_id, '') FROM wallet_accounts ";
// user_key holds the name in lower case, so the lookup ignores case while user_name keeps the
// spelling the user chose.
constexpr const char* kWalletByName =
    "SELECT id, user_name, full_name, email, sponsor, password_hash, address, balance, created_ms, "
    "coalesce(player_id, '') FROM wallet_accounts WHERE user_key=lower(?1)";
// walletAccountLocked binds its key as text for both queries, so the id arrives as a decimal
// string and is cast back to a number here.
constexpr const char* kWalletById =
    "SELECT id, user_name, full_name, email, sponsor, password_hash, address, balance, created_ms, "
    "coalesce(player_id, '') FROM wallet_accounts WHERE id=CAST(?1 AS INTEGER)";
}  // namespace

// Maps one wallet row by column position, so the queries passed in must keep the order of
// kWalletByName and kWalletById. It expects mutex_ to be held, and an error looks like a missing
// account.
std::optional<WalletAccount> SqliteStore::walletAccountLocked(const char* whereSql,
                                                              const std::string& key) {
    Statement s(*this, whereSql);
    if (!s) return std::nullopt;
    s.bind(1, key);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    WalletAccount a;
    a.id = s.integer(0);
    a.userName = s.text(1);
    a.fullName = s.text(2);
    a.email = s.text(3);
    a.sponsor = s.text(4);
    a.passwordHash = s.text(5);
    a.address = s.text(6);
    a.balance = s.integer(7);
    a.createdMs = s.integer(8);
    a.playerId = s.text(9);
    return a;
}

// Inserts the account and fills the caller's record with its id, creation time and zero balance. A
// user name or e-mail address that is taken in any letter case, or a game account already paired,
// gives Conflict.
StoreStatus SqliteStore::walletCreateAccount(WalletAccount& account) {
    std::lock_guard lock(mutex_);
    (void)kWalletColumns;
    account.createdMs = nowMillis();
    Statement s(*this,
                "INSERT INTO wallet_accounts(user_name, user_key, full_name, email, email_key, "
                "sponsor, password_hash, created_ms, player_id) "
                "VALUES(?1,lower(?1),?2,?3,lower(?3),?4,?5,?6,?7)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, account.userName).bind(2, account.fullName).bind(3, account.email);
    s.bind(4, account.sponsor).bind(5, account.passwordHash).bind(6, account.createdMs);
    // An unpaired account must hold NULL: the unique index allows many of those, and
    // walletPairPlayer looks for NULL before it pairs.
    s.bindOrNull(7, account.playerId);
    int rc = s.step();
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    if (rc != SQLITE_DONE) return StoreStatus::Failed;
    account.id = sqlite3_last_insert_rowid(db_);
    account.balance = 0;
    return StoreStatus::Ok;
}

// Pairs a web account with a game account once. Repeating the same pairing returns Ok, so a caller
// may try it at each sign-in; a different game account gives Conflict and changes nothing.
StoreStatus SqliteStore::walletPairPlayer(std::int64_t accountId, const std::string& playerId) {
    // An empty text is not NULL, so storing it would mark the account as paired while reading back
    // as unpaired.
    if (playerId.empty()) return StoreStatus::Refused;
    std::lock_guard lock(mutex_);
    // The NULL condition does the check and the write in one statement, so an existing pair is
    // never overwritten.
    Statement s(*this, "UPDATE wallet_accounts SET player_id=?2 WHERE id=?1 AND player_id IS NULL");
    if (!s) return StoreStatus::Failed;
    s.bind(1, accountId).bind(2, playerId);
    const int rc = s.step();
    // The game account is another web account's pair.
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    if (rc != SQLITE_DONE) return StoreStatus::Failed;
    if (sqlite3_changes(db_) == 1) return StoreStatus::Ok;
    // Paired before, with this game account or another.
    auto a = walletAccountLocked(kWalletById, std::to_string(accountId));
    if (!a) return StoreStatus::NotFound;
    return a->playerId == playerId ? StoreStatus::Ok : StoreStatus::Conflict;
}

std::optional<WalletAccount> SqliteStore::walletAccountByName(const std::string& userName) {
    std::lock_guard lock(mutex_);
    return walletAccountLocked(kWalletByName, userName);
}

std::optional<WalletAccount> SqliteStore::walletAccountById(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return walletAccountLocked(kWalletById, std::to_string(id));
}

// Works like putToken for web accounts, without a kind or a parent session.
StoreStatus SqliteStore::walletPutToken(const std::string& tokenHash, std::int64_t accountId,
                                        std::int64_t expiresAtUnix) {
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "INSERT INTO wallet_tokens(token_hash, account_id, expires_at) VALUES(?1,?2,?3)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, tokenHash).bind(2, accountId).bind(3, expiresAtUnix);
    int rc = s.step();
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

std::optional<std::int64_t> SqliteStore::walletLookupToken(const std::string& tokenHash,
                                                           std::int64_t nowUnix) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "SELECT account_id FROM wallet_tokens WHERE token_hash=?1 AND expires_at>?2");
    if (!s) return std::nullopt;
    s.bind(1, tokenHash).bind(2, nowUnix);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    return s.integer(0);
}

// Replaces the address used for later withdrawals. Payouts already requested keep the address
// copied into their own row.
StoreStatus SqliteStore::walletSetAddress(std::int64_t accountId, const std::string& address) {
    std::lock_guard lock(mutex_);
    Statement s(*this, "UPDATE wallet_accounts SET address=?2 WHERE id=?1");
    if (!s) return StoreStatus::Failed;
    s.bind(1, accountId).bind(2, address);
    if (s.step() != SQLITE_DONE) return StoreStatus::Failed;
    return sqlite3_changes(db_) == 1 ? StoreStatus::Ok : StoreStatus::NotFound;
}

// Notes a reported transaction as pending and leaves the balance alone. The key is the hash in
// lower case, so reporting it again in another case, even from another account, gives Conflict.
StoreStatus SqliteStore::walletRecordDeposit(std::int64_t accountId, const std::string& txHash) {
    std::lock_guard lock(mutex_);
    Statement s(*this,
                "INSERT INTO wallet_deposits(tx_key, tx_hash, account_id, state, created_ms) "
                "VALUES(lower(?1),?1,?2,'pending',?3)");
    if (!s) return StoreStatus::Failed;
    s.bind(1, txHash).bind(2, accountId).bind(3, nowMillis());
    int rc = s.step();
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::Conflict;
    return rc == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// Changes a wallet balance and writes the matching ledger row, returning the new balance through
// the last parameter. It must run inside the caller's transaction, since a failure at the ledger
// row comes after the balance has been written.
StoreStatus SqliteStore::walletMoveLocked(std::int64_t accountId, std::int64_t delta,
                                          const std::string& reason, const std::string& ref,
                                          std::int64_t& balance) {
    Statement b(*this, "SELECT balance FROM wallet_accounts WHERE id=?1");
    if (!b) return StoreStatus::Failed;
    b.bind(1, accountId);
    if (b.step() != SQLITE_ROW) return StoreStatus::NotFound;
    std::int64_t now = b.integer(0);
    // The balance is checked here and by the table's CHECK: neither a plan
    // nor a bug can take it below zero.
    if (delta < 0 && now + delta < 0) return StoreStatus::Insufficient;
    // From a balance of 500, a delta of -200 stores 300 and logs -200 with balance 300; a delta of
    // -600 has already returned Insufficient above.
    balance = now + delta;
    Statement u(*this, "UPDATE wallet_accounts SET balance=?2 WHERE id=?1");
    if (!u) return StoreStatus::Failed;
    u.bind(1, accountId).bind(2, balance);
    if (u.step() != SQLITE_DONE) return StoreStatus::Failed;
    Statement l(*this,
                "INSERT INTO wallet_ledger(account_id, delta, balance, reason, ref, created_ms) "
                "VALUES(?1,?2,?3,?4,?5,?6)");
    if (!l) return StoreStatus::Failed;
    l.bind(1, accountId).bind(2, delta).bind(3, balance).bind(4, reason).bind(5, ref).bind(6, nowMillis());
    return l.step() == SQLITE_DONE ? StoreStatus::Ok : StoreStatus::Failed;
}

// Records coins owed to a web account without touching any balance. They reach a game account when
// walletTakeGameCoins collects them, and the balance returned here is the unchanged wallet
// balance.
WalletResult SqliteStore::walletGrantGameCoins(const std::string& userName, std::int64_t coins) {
    std::lock_guard lock(mutex_);
    WalletResult r;
    if (coins <= 0) {
        r.status = StoreStatus::Refused;
        return r;
    }
    auto a = walletAccountLocked(kWalletByName, userName);
    if (!a) {
        r.status = StoreStatus::NotFound;
        return r;
    }
    Statement s(*this,
                "INSERT INTO wallet_game_coins(account_id, coins, granted_ms) VALUES(?1,?2,?3)");
    if (!s) return r;
    s.bind(1, a->id).bind(2, coins).bind(3, nowMillis());
    if (s.step() != SQLITE_DONE) return r;
    r.status = StoreStatus::Ok;
    r.amount = coins;
    r.balance = a->balance;
    r.ref = "grant:" + std::to_string(sqlite3_last_insert_rowid(db_));
    return r;
}

// Moves all grants not yet taken into a player's game balance, in one transaction. With nothing to
// collect it still returns Ok, with an amount of 0 and no reference.
WalletResult SqliteStore::walletTakeGameCoins(std::int64_t accountId, const std::string& playerId) {
    std::lock_guard lock(mutex_);
    WalletResult r;
    if (!exec("BEGIN IMMEDIATE")) return r;
    auto fail = [&](StoreStatus st) {
        exec("ROLLBACK");
        r.status = st;
        return r;
    };
    // Checked first, so that grants are not marked as taken for a game account that does not
    // exist.
    if (!accountWhere(kById.c_str(), playerId)) return fail(StoreStatus::NotFound);
    std::int64_t coins = 0, firstId = 0, lastId = 0;
    {
        // One row always comes back, because aggregates without GROUP BY return a row even for no
        // matches; coalesce then turns the NULLs into zeros.
        Statement q(*this,
                    "SELECT coalesce(sum(coins),0), coalesce(min(id),0), coalesce(max(id),0) "
                    "FROM wallet_game_coins WHERE account_id=?1 AND taken_ms IS NULL");
        if (!q) return fail(StoreStatus::Failed);
        q.bind(1, accountId);
        if (q.step() != SQLITE_ROW) return fail(StoreStatus::Failed);
        coins = q.integer(0);
        firstId = q.integer(1);
        lastId = q.integer(2);
    }
    if (coins > 0) {
        // The reference names the range of grants behind the ledger row: grants 4 and 7 of 100 and
        // 50 coins give one move of 150 with the reference wallet:4-7.
        r.ref = "wallet:" + std::to_string(firstId) + "-" + std::to_string(lastId);
        // The condition repeats the one used for the sum, bounded by the last id seen, so exactly
        // the summed grants are marked as taken.
        Statement t(*this,
                    "UPDATE wallet_game_coins SET taken_ms=?2, player_id=?3 "
                    "WHERE account_id=?1 AND taken_ms IS NULL AND id<=?4");
        if (!t) return fail(StoreStatus::Failed);
        t.bind(1, accountId).bind(2, nowMillis()).bind(3, playerId).bind(4, lastId);
        if (t.step() != SQLITE_DONE) return fail(StoreStatus::Failed);
        EconomyView view;
        if (!readEconomyLocked(playerId, view.players[playerId])) return fail(StoreStatus::Failed);
        EconomyPlan plan;
        plan.moves = {{playerId, coins, "wallet", r.ref}};
        if (auto st = applyPlanLocked(view, plan); st != StoreStatus::Ok) return fail(st);
        // This is the player's game coin balance after the move, not the wallet balance that the
        // other wallet calls return.
        r.balance = view.players[playerId].coins;
    }
    if (!exec("COMMIT")) return fail(StoreStatus::Failed);
    r.status = StoreStatus::Ok;
    r.amount = coins;
    return r;
}

// Requests a payout and takes the amount from the wallet balance in one transaction. The payout
// row is only a request; its state starts as 'requested'.
WalletResult SqliteStore::walletWithdraw(std::int64_t accountId, std::int64_t amount) {
    std::lock_guard lock(mutex_);
    WalletResult r;
    // A negative amount would become a credit once its sign is flipped below.
    if (amount <= 0) {
        r.status = StoreStatus::Refused;
        return r;
    }
    if (!exec("BEGIN IMMEDIATE")) return r;
    auto fail = [&](StoreStatus st) {
        exec("ROLLBACK");
        r.status = st;
        return r;
    };
    auto a = walletAccountLocked(kWalletById, std::to_string(accountId));
    if (!a) return fail(StoreStatus::NotFound);
    // Without an address there is nowhere to pay to, so the request is refused before anything is
    // written.
    if (a->address.empty()) return fail(StoreStatus::Refused);
    // The payout goes in before the balance is checked, because its id is needed for the ledger
    // reference. With a balance of 1000 and a request for 1500, walletMoveLocked reports
    // Insufficient and the rollback removes the payout again.
    Statement p(*this,
                "INSERT INTO wallet_payouts(account_id, amount, address, state, created_ms) "
                "VALUES(?1,?2,?3,'requested',?4)");
    if (!p) return fail(StoreStatus::Failed);
    p.bind(1, accountId).bind(2, amount).bind(3, a->address).bind(4, nowMillis());
    if (p.step() != SQLITE_DONE) return fail(StoreStatus::Failed);
    // The row id must be read before walletMoveLocked runs, since its ledger insert would replace
    // it.
    r.ref = "payout:" + std::to_string(sqlite3_last_insert_rowid(db_));
    if (auto st = walletMoveLocked(accountId, -amount, "withdraw", r.ref, r.balance);
        st != StoreStatus::Ok)
        return fail(st);
    if (!exec("COMMIT")) return fail(StoreStatus::Failed);
    r.status = StoreStatus::Ok;
    r.amount = amount;
    return r;
}

WalletResult SqliteStore::walletCreditMatchReward(
    std::int64_t accountId, const std::string& playerId, std::int64_t amount,
    const std::function<std::int64_t(const MatchRecord&)>& share) {
    // Credits the wallet for the player's most recent win that has not been credited, up to what
    // share allows for that match. share is called with mutex_ held and the transaction open, so
    // it should compute from the record alone.
    std::lock_guard lock(mutex_);
    WalletResult r;
    if (amount <= 0 || playerId.empty()) {
        r.status = StoreStatus::Refused;
        return r;
    }
    if (!exec("BEGIN IMMEDIATE")) return r;
    auto fail = [&](StoreStatus st) {
        exec("ROLLBACK");
        r.status = st;
        return r;
    };
    auto a = walletAccountLocked(kWalletById, std::to_string(accountId));
    if (!a) return fail(StoreStatus::NotFound);
    std::string matchId;
    {
        // Only wins the room service paid out, after this wallet account
        // existed, and not credited before.
        Statement q(*this,
                    "SELECT m.match_id FROM matches m WHERE m.winner=?1 AND m.state='paid' "
                    "AND coalesce(m.ended_ms,0)>=?2 AND NOT EXISTS "
                    "(SELECT 1 FROM wallet_rewards w WHERE w.match_id=m.match_id) "
                    "ORDER BY m.ended_ms DESC, m.rowid DESC LIMIT 1");
        if (!q) return fail(StoreStatus::Failed);
        // Both times are in milliseconds: settleLocked writes ended_ms and walletCreateAccount
        // writes created_ms, so a win from before the account existed does not qualify.
        q.bind(1, playerId).bind(2, a->createdMs);
        int rc = q.step();
        // No row means that there is no win left to credit, which is a normal answer; other codes
        // are database errors.
        if (rc == SQLITE_DONE) return fail(StoreStatus::NotFound);
        if (rc != SQLITE_ROW) return fail(StoreStatus::Failed);
        matchId = q.text(0);
    }
    auto m = matchLocked(matchId);
    if (!m) return fail(StoreStatus::Failed);
    // Asking for more than the share is refused as a whole rather than cut down: with a share of
    // 80, a request for 100 gives Limit and the match stays open for a later claim.
    if (amount > share(*m)) return fail(StoreStatus::Limit);
    // match_id is the primary key of wallet_rewards, so a match can be credited only once, to one
    // account. A smaller amount than the share uses the match up as well.
    Statement w(*this,
                "INSERT INTO wallet_rewards(match_id, account_id, amount, created_ms) "
                "VALUES(?1,?2,?3,?4)");
    if (!w) return fail(StoreStatus::Failed);
    w.bind(1, matchId).bind(2, accountId).bind(3, amount).bind(4, nowMillis());
    int rc = w.step();
    if (rc == SQLITE_CONSTRAINT) return fail(StoreStatus::Conflict);
    if (rc != SQLITE_DONE) return fail(StoreStatus::Failed);
    r.ref = matchId;
    // The reward row and the balance change commit together, so a match is not marked as credited
    // without the coins arriving, nor the other way round.
    if (auto st = walletMoveLocked(accountId, amount, "reward", matchId, r.balance);
        st != StoreStatus::Ok)
        return fail(st);
    if (!exec("COMMIT")) return fail(StoreStatus::Failed);
    r.status = StoreStatus::Ok;
    r.amount = amount;
    return r;
}

}  // namespace bs::server
