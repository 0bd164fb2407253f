#include "server/store/pg_store.h"
#include "server/core/wall_clock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include <libpq-fe.h>
#include <spdlog/spdlog.h>

namespace bs::server {
namespace {

std::int64_t nowMillis() { return unixMillis(); }

// The same steps as the SQLite store's schema, in PostgreSQL's words. Later
// versions append steps; never edit a step that has shipped.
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
        created_at    BIGINT NOT NULL);
    CREATE TABLE tokens(
        token_hash TEXT PRIMARY KEY,
        player_id  TEXT NOT NULL,
        kind       INTEGER NOT NULL,
        expires_at BIGINT NOT NULL);
    CREATE INDEX tokens_expiry ON tokens(expires_at);
    CREATE TABLE user_data(
        player_id  TEXT NOT NULL,
        key        TEXT NOT NULL,
        value      TEXT NOT NULL,
        updated_ms BIGINT NOT NULL,
        PRIMARY KEY(player_id, key));
    CREATE TABLE friends(
        player_id TEXT NOT NULL,
        friend_id TEXT NOT NULL,
        social    INTEGER NOT NULL,
        added_at  BIGINT NOT NULL,
        PRIMARY KEY(player_id, friend_id));
    CREATE TABLE mail_outbox(
        id        BIGSERIAL PRIMARY KEY,
        recipient TEXT NOT NULL,
        subject   TEXT NOT NULL,
        body      TEXT NOT NULL,
        queued_at BIGINT NOT NULL,
        sent_at   BIGINT);
    )sql",
    // Version 2: e-mail addresses are one identity whatever their letter
    // case; service tokens remember their session; recovery mails are
    // counted per recipient and hour.
    R"sql(
    ALTER TABLE accounts ADD COLUMN email_key TEXT;
    UPDATE accounts SET email_key=lower(email) WHERE email IS NOT NULL;
    CREATE UNIQUE INDEX accounts_email_folded ON accounts(email_key);
    ALTER TABLE tokens ADD COLUMN parent_hash TEXT;
    CREATE INDEX tokens_parent ON tokens(parent_hash);
    CREATE INDEX mail_outbox_recipient ON mail_outbox(lower(recipient), queued_at);
    )sql",
    // Version 3: coins are the server's: a ledger row for every change of a
    // balance, and the matches with their stakes.
    R"sql(
    CREATE TABLE ledger(
        id         BIGSERIAL PRIMARY KEY,
        player_id  TEXT NOT NULL,
        delta      BIGINT NOT NULL,
        balance    BIGINT NOT NULL CHECK (balance >= 0),
        reason     TEXT NOT NULL,
        ref        TEXT NOT NULL DEFAULT '',
        created_ms BIGINT NOT NULL);
    CREATE INDEX ledger_player ON ledger(player_id, id);
    CREATE INDEX ledger_ref ON ledger(ref);
    CREATE TABLE matches(
        match_id   TEXT PRIMARY KEY,
        room       TEXT NOT NULL,
        tbl        INTEGER NOT NULL,
        fee        BIGINT NOT NULL,
        player_a   TEXT NOT NULL,
        player_b   TEXT NOT NULL,
        state      TEXT NOT NULL,
        winner     TEXT NOT NULL DEFAULT '',
        note       TEXT NOT NULL DEFAULT '',
        created_ms BIGINT NOT NULL,
        ended_ms   BIGINT);
    CREATE INDEX matches_state ON matches(state);
    )sql",
    // Version 4: the web wallet. Balances are hundredths of a wallet coin;
    // every change writes a wallet ledger row; a match is credited once
    // (wallet_rewards), a transaction hash is reported once (wallet_deposits),
    // game coins the operator owes are handed out once (wallet_game_coins).
    R"sql(
    CREATE TABLE wallet_accounts(
        id            BIGSERIAL PRIMARY KEY,
        user_name     TEXT NOT NULL,
        user_key      TEXT NOT NULL UNIQUE,
        full_name     TEXT NOT NULL,
        email         TEXT NOT NULL,
        email_key     TEXT NOT NULL UNIQUE,
        sponsor       TEXT NOT NULL DEFAULT '',
        password_hash TEXT NOT NULL,
        address       TEXT NOT NULL DEFAULT '',
        balance       BIGINT NOT NULL DEFAULT 0 CHECK (balance >= 0),
        created_ms    BIGINT NOT NULL);
    CREATE TABLE wallet_tokens(
        token_hash TEXT PRIMARY KEY,
        account_id BIGINT NOT NULL,
        expires_at BIGINT NOT NULL);
    CREATE INDEX wallet_tokens_expiry ON wallet_tokens(expires_at);
    CREATE TABLE wallet_ledger(
        id         BIGSERIAL PRIMARY KEY,
        account_id BIGINT NOT NULL,
        delta      BIGINT NOT NULL,
        balance    BIGINT NOT NULL CHECK (balance >= 0),
        reason     TEXT NOT NULL,
        ref        TEXT NOT NULL DEFAULT '',
        created_ms BIGINT NOT NULL);
    CREATE INDEX wallet_ledger_account ON wallet_ledger(account_id, id);
    CREATE TABLE wallet_rewards(
        match_id   TEXT PRIMARY KEY,
        account_id BIGINT NOT NULL,
        amount     BIGINT NOT NULL,
        created_ms BIGINT NOT NULL);
    CREATE TABLE wallet_deposits(
        tx_key     TEXT PRIMARY KEY,
        tx_hash    TEXT NOT NULL,
        account_id BIGINT NOT NULL,
        state      TEXT NOT NULL,
        created_ms BIGINT NOT NULL);
    CREATE TABLE wallet_payouts(
        id         BIGSERIAL PRIMARY KEY,
        account_id BIGINT NOT NULL,
        amount     BIGINT NOT NULL,
        address    TEXT NOT NULL,
        state      TEXT NOT NULL,
        created_ms BIGINT NOT NULL);
    CREATE TABLE wallet_game_coins(
        id         BIGSERIAL PRIMARY KEY,
        account_id BIGINT NOT NULL,
        coins      BIGINT NOT NULL CHECK (coins > 0),
        granted_ms BIGINT NOT NULL,
        taken_ms   BIGINT,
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
        created_at    BIGINT NOT NULL,
        authorised_at BIGINT NOT NULL DEFAULT 0);
    CREATE TABLE social_friend_asks(
        user_id   TEXT NOT NULL,
        friend_id TEXT NOT NULL,
        asked_ms  BIGINT NOT NULL,
        PRIMARY KEY(user_id, friend_id));
    CREATE TABLE social_tokens(
        token_hash TEXT PRIMARY KEY,
        user_id    TEXT NOT NULL,
        expires_at BIGINT NOT NULL);
    CREATE INDEX social_tokens_expiry ON social_tokens(expires_at);
    CREATE TABLE social_requests(
        request_id TEXT PRIMARY KEY,
        sender_id  TEXT NOT NULL,
        recipients TEXT NOT NULL,
        message    TEXT NOT NULL,
        created_ms BIGINT NOT NULL);
    CREATE UNIQUE INDEX ledger_invite_once ON ledger(ref) WHERE reason='invite';
    )sql",
    // Version 6: a web account is paired with one game account.
    R"sql(
    ALTER TABLE wallet_accounts ADD COLUMN player_id TEXT;
    CREATE UNIQUE INDEX wallet_accounts_player ON wallet_accounts(player_id);
    )sql",
};
static_assert(std::size(kMigrations) == PgStore::kSchemaVersion);

// The advisory-lock key space of the schema migration (any fixed number
// that no player key can take: player keys come from hashtext, a 32-bit
// range, and this one lies outside it).
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7350000000001)";

/// One parameter: text, or SQL NULL.
using Param = std::optional<std::string>;

/// A query's result, freed when it goes out of scope.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    ~Result() {
        if (r_) PQclear(r_);
    }
    bool ok() const {
        auto s = r_ ? PQresultStatus(r_) : PGRES_FATAL_ERROR;
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    /// The SQLSTATE of a failed statement ("" when none).
    std::string state() const {
        const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
    bool uniqueViolation() const { return state() == "23505"; }
    bool checkViolation() const { return state() == "23514"; }
    bool retryable() const { return state() == "40001" || state() == "40P01"; }
    int rows() const { return r_ ? PQntuples(r_) : 0; }
    std::string text(int row, int col) const {
        return PQgetisnull(r_, row, col) ? std::string()
                                         : std::string(PQgetvalue(r_, row, col),
                                                       static_cast<std::size_t>(PQgetlength(r_, row, col)));
    }
    std::int64_t integer(int row, int col) const {
        return PQgetisnull(r_, row, col) ? 0 : std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
    }
    std::size_t affected() const {
        const char* n = r_ ? PQcmdTuples(r_) : nullptr;
        return n && *n ? static_cast<std::size_t>(std::strtoull(n, nullptr, 10)) : 0;
    }
    std::string message() const { return r_ ? PQresultErrorMessage(r_) : "no connection"; }

private:
    PGresult* r_;
};

/// Thrown inside a transaction body to roll back and try the whole body
/// again (a deadlock or serialisation failure between nodes).
struct Retry {};

constexpr const char* kAccountColumns =
    "player_id, coalesce(custom_id,''), coalesce(email,''), coalesce(social_id,''), "
    "display_name, password_hash, proof_hash, created_at";

AccountRecord accountFrom(const Result& r, int row) {
    AccountRecord a;
    a.playerId = r.text(row, 0);
    a.customId = r.text(row, 1);
    a.email = r.text(row, 2);
    a.socialId = r.text(row, 3);
    a.displayName = r.text(row, 4);
    a.passwordHash = r.text(row, 5);
    a.proofHash = r.text(row, 6);
    a.createdAt = r.integer(row, 7);
    return a;
}

const std::string kById = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE player_id=$1";
const std::string kByCustom = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE custom_id=$1";
const std::string kByEmail = std::string("SELECT ") + kAccountColumns +
                             " FROM accounts WHERE email_key=lower($1) OR email=$1 "
                             "ORDER BY (email=$1) DESC LIMIT 1";
const std::string kBySocial = std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE social_id=$1";
constexpr const char* kInsertAccount =
    "INSERT INTO accounts(player_id, custom_id, email, social_id, display_name, password_hash, "
    "proof_hash, created_at, email_key) VALUES($1,$2,$3,$4,$5,$6,$7,$8,lower($3))";
constexpr const char* kUpsertData =
    "INSERT INTO user_data(player_id, key, value, updated_ms) VALUES($1,$2,$3,$4) "
    "ON CONFLICT(player_id, key) DO UPDATE SET value=excluded.value, updated_ms=excluded.updated_ms";
constexpr const char* kMatchColumns =
    "SELECT match_id, room, tbl, fee, player_a, player_b, state, winner, note FROM matches "
    "WHERE match_id=$1";

Param orNull(const std::string& v) { return v.empty() ? Param{} : Param{v}; }
Param num(std::int64_t v) { return std::to_string(v); }

}  // namespace

// One pooled connection inside one transaction: BEGIN on construction,
// ROLLBACK on destruction unless committed.
class PgStore::Session {
public:
    explicit Session(PgStore& store) : store_(store), conn_(store.acquire()) {
        begun_ = conn_ && exec("BEGIN").ok();
    }
    ~Session() {
        if (conn_) {
            if (begun_ && !done_) PQclear(PQexec(conn_, "ROLLBACK"));
            store_.release(conn_);
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ready() const { return begun_; }

    Result exec(const std::string& sql, const std::vector<Param>& params = {}) {
        if (!conn_) return Result(nullptr);
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
        if (!r.ok()) {
            if (r.retryable()) throw Retry{};
            // Constraint violations are expected answers (Conflict); the
            // rest is logged. Values are never logged, only the statement.
            if (!r.uniqueViolation() && !r.checkViolation())
                spdlog::error("store: {} ({})", r.message(), sql.substr(0, 120));
        }
        return r;
    }
    /// Runs a fixed script of several statements (no parameters: only the
    /// schema's own text goes through here).
    Result execScript(const char* sql) {
        if (!conn_) return Result(nullptr);
        Result r(PQexec(conn_, sql));
        if (!r.ok()) {
            if (r.retryable()) throw Retry{};
            spdlog::error("store: {}", r.message());
        }
        return r;
    }
    /// Serialises this transaction against every other one that locks any
    /// of `players` (the locks are held until commit or rollback).
    bool lockPlayers(std::vector<std::string> players) {
        std::sort(players.begin(), players.end());
        players.erase(std::unique(players.begin(), players.end()), players.end());
        for (const auto& p : players)
            if (!exec("SELECT pg_advisory_xact_lock(hashtext($1))", {p}).ok()) return false;
        return true;
    }
    bool commit() {
        if (!begun_) return false;
        done_ = true;
        Result r(PQexec(conn_, "COMMIT"));
        if (!r.ok() && r.retryable()) throw Retry{};
        return r.ok();
    }

private:
    PgStore& store_;
    pg_conn* conn_;
    bool begun_ = false;
    bool done_ = false;
};

namespace {

/// Runs `body(session)` in a transaction, again from the start when the
/// database asks for a retry; `failed` is the answer when no try succeeds
/// or no connection is to be had.
template <class Body, class R>
R transact(PgStore& store, R failed, Body&& body) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        try {
            PgStore::Session s(store);
            if (!s.ready()) return failed;
            return body(s);
        } catch (const Retry&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 << attempt));
        }
    }
    spdlog::error("store: a transaction kept conflicting and was given up");
    return failed;
}

/// The end of a transaction of one write: Conflict when it broke a unique
/// key (where that is an answer), Failed on any other error, else the
/// commit's outcome.
StoreStatus commitWrite(PgStore::Session& s, const Result& r, bool uniqueIsConflict = true) {
    if (uniqueIsConflict && r.uniqueViolation()) return StoreStatus::Conflict;
    if (!r.ok()) return StoreStatus::Failed;
    return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
}


}  // namespace

bool PgStore::handles(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::string PgStore::redact(const std::string& url) {
    // scheme://user:password@host... → scheme://user:***@host...
    // A password given as a query parameter is hidden the same way.
    if (auto q = url.find('?'); q != std::string::npos) {
        std::string head = redact(url.substr(0, q));
        std::string query = url.substr(q);
        for (std::size_t at = query.find("password="); at != std::string::npos;
             at = query.find("password=", at + 1)) {
            auto end = query.find('&', at);
            query = query.substr(0, at + 9) + "***" +
                    (end == std::string::npos ? std::string() : query.substr(end));
        }
        return head + query;
    }
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    auto at = url.rfind('@');
    if (at != std::string::npos && at < scheme) at = std::string::npos;
    if (at == std::string::npos) return url;
    auto colon = url.find(':', scheme + 3);
    if (colon == std::string::npos || colon > at) return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

std::unique_ptr<PgStore> PgStore::open(const std::string& url, std::size_t poolSize) {
    std::unique_ptr<PgStore> store(new PgStore());
    store->url_ = url;
    poolSize = std::max<std::size_t>(1, poolSize);
    for (std::size_t i = 0; i < poolSize; ++i) {
        pg_conn* c = PQconnectdb(url.c_str());
        if (!c || PQstatus(c) != CONNECTION_OK) {
            spdlog::error("store: cannot connect to {}: {}", redact(url),
                          c ? PQerrorMessage(c) : "no memory");
            if (c) PQfinish(c);
            return nullptr;
        }
        PQclear(PQexec(c, "SET client_min_messages TO warning"));
        store->all_.push_back(c);
        store->idle_.push_back(c);
    }
    if (!store->migrate()) return nullptr;
    spdlog::info("store: PostgreSQL at {} with {} connections", redact(url), poolSize);
    return store;
}

PgStore::~PgStore() {
    for (pg_conn* c : all_) PQfinish(c);
}

pg_conn* PgStore::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty(); });
    pg_conn* c = idle_.back();
    idle_.pop_back();
    lock.unlock();
    // A connection the database dropped (a restart, a failover) is
    // reopened before use.
    if (PQstatus(c) != CONNECTION_OK) PQreset(c);
    return c;
}

void PgStore::release(pg_conn* c) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(c);
    }
    freed_.notify_one();
}

bool PgStore::migrate() {
    // Several nodes may start at once: the first to take the lock migrates,
    // the others then find the schema current.
    return transact(*this, false, [&](Session& s) {
        if (!s.exec(kMigrationLock).ok()) return false;
        if (!s.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)").ok())
            return false;
        Result v = s.exec("SELECT max(version) FROM schema_version");
        if (!v.ok()) return false;
        int version = v.rows() ? static_cast<int>(v.integer(0, 0)) : 0;
        if (version > kSchemaVersion) {
            spdlog::error("store: database schema {} is newer than this server ({})", version,
                          kSchemaVersion);
            return false;
        }
        for (int step = version; step < kSchemaVersion; ++step) {
            if (!s.execScript(kMigrations[step]).ok()) return false;
            if (!s.exec("INSERT INTO schema_version(version) VALUES($1)", {num(step + 1)}).ok())
                return false;
            spdlog::info("store: schema migrated to version {}", step + 1);
        }
        return s.commit();
    });
}

// ---- accounts -------------------------------------------------------------

namespace {

std::optional<AccountRecord> accountWhere(PgStore::Session& s, const std::string& sql,
                                          const std::string& key) {
    Result r = s.exec(sql, {key});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return accountFrom(r, 0);
}

Result insertAccount(PgStore::Session& s, const AccountRecord& a) {
    return s.exec(kInsertAccount, {a.playerId, orNull(a.customId), orNull(a.email), orNull(a.socialId),
                                   a.displayName, a.passwordHash, a.proofHash, num(a.createdAt)});
}

FindOrCreateResult findOrCreate(PgStore& store, const std::string& whereSql, const std::string& key,
                                AccountRecord fresh) {
    FindOrCreateResult failed;
    // Two nodes may create the same id at once: the loser's insert hits the
    // unique key and it reads the winner's account on the next try.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool raced = false;
        FindOrCreateResult r = transact(store, failed, [&](PgStore::Session& s) {
            FindOrCreateResult out;
            if (auto a = accountWhere(s, whereSql, key)) {
                out.status = StoreStatus::Ok;
                out.account = *a;
                return out;
            }
            AccountRecord made = fresh;
            made.createdAt = nowMillis() / 1000;
            Result ins = insertAccount(s, made);
            if (!ins.ok()) {
                raced = ins.uniqueViolation();
                return out;
            }
            if (!s.commit()) return out;
            out.status = StoreStatus::Ok;
            out.account = std::move(made);
            out.created = true;
            return out;
        });
        if (!raced) return r;
    }
    return failed;
}

}  // namespace

FindOrCreateResult PgStore::findOrCreateCustomId(const std::string& customId,
                                                 const std::string& newPlayerId,
                                                 const std::string& proofHash) {
    AccountRecord a;
    a.playerId = newPlayerId;
    a.customId = customId;
    a.proofHash = proofHash;
    return findOrCreate(*this, kByCustom, customId, std::move(a));
}

FindOrCreateResult PgStore::findOrCreateSocial(const std::string& socialId,
                                               const std::string& newPlayerId) {
    AccountRecord a;
    a.playerId = newPlayerId;
    a.socialId = socialId;
    return findOrCreate(*this, kBySocial, socialId, std::move(a));
}

StoreStatus PgStore::createEmailAccount(const AccountRecord& account) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        if (accountWhere(s, kByEmail, account.email)) return StoreStatus::Conflict;
        AccountRecord a = account;
        if (a.createdAt == 0) a.createdAt = nowMillis() / 1000;
        Result r = insertAccount(s, a);
        return commitWrite(s, r);
    });
}

std::optional<AccountRecord> PgStore::accountByEmail(const std::string& email) {
    return transact(*this, std::optional<AccountRecord>{},
                    [&](Session& s) { return accountWhere(s, kByEmail, email); });
}

std::optional<AccountRecord> PgStore::accountById(const std::string& playerId) {
    return transact(*this, std::optional<AccountRecord>{},
                    [&](Session& s) { return accountWhere(s, kById, playerId); });
}

std::optional<AccountRecord> PgStore::accountByCustomId(const std::string& customId) {
    return transact(*this, std::optional<AccountRecord>{},
                    [&](Session& s) { return accountWhere(s, kByCustom, customId); });
}

std::optional<AccountRecord> PgStore::accountBySocialId(const std::string& socialId) {
    return transact(*this, std::optional<AccountRecord>{},
                    [&](Session& s) { return accountWhere(s, kBySocial, socialId); });
}

StoreStatus PgStore::setDisplayName(const std::string& playerId, const std::string& name) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("UPDATE accounts SET display_name=$2 WHERE player_id=$1", {playerId, name});
        if (!r.ok()) return StoreStatus::Failed;
        if (r.affected() != 1) return StoreStatus::NotFound;
        return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

// ---- tokens ---------------------------------------------------------------

StoreStatus PgStore::putToken(const std::string& tokenHash, const std::string& playerId,
                              TokenKind kind, std::int64_t expiresAtUnix,
                              const std::string& parentHash) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec(
            "INSERT INTO tokens(token_hash, player_id, kind, expires_at, parent_hash) "
            "VALUES($1,$2,$3,$4,$5)",
            {tokenHash, playerId, num(static_cast<std::int64_t>(kind)), num(expiresAtUnix), orNull(parentHash)});
        return commitWrite(s, r);
    });
}

std::optional<std::string> PgStore::lookupToken(const std::string& tokenHash, TokenKind kind,
                                                std::int64_t nowUnix) {
    return transact(*this, std::optional<std::string>{}, [&](Session& s) -> std::optional<std::string> {
        Result r = s.exec("SELECT player_id FROM tokens WHERE token_hash=$1 AND kind=$2 AND expires_at>$3",
                          {tokenHash, num(static_cast<std::int64_t>(kind)), num(nowUnix)});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        return r.text(0, 0);
    });
}

std::size_t PgStore::revokeSession(const std::string& sessionHash) {
    return transact(*this, std::size_t{0}, [&](Session& s) -> std::size_t {
        Result r = s.exec("DELETE FROM tokens WHERE token_hash=$1 OR parent_hash=$1", {sessionHash});
        if (!r.ok() || !s.commit()) return 0;
        return r.affected();
    });
}

std::size_t PgStore::purgeExpiredTokens(std::int64_t nowUnix) {
    return transact(*this, std::size_t{0}, [&](Session& s) -> std::size_t {
        Result r = s.exec("DELETE FROM tokens WHERE expires_at<=$1", {num(nowUnix)});
        Result w = s.exec("DELETE FROM wallet_tokens WHERE expires_at<=$1", {num(nowUnix)});
        Result f = s.exec("DELETE FROM social_tokens WHERE expires_at<=$1", {num(nowUnix)});
        if (!r.ok() || !w.ok() || !f.ok() || !s.commit()) return 0;
        return r.affected() + w.affected() + f.affected();
    });
}

// ---- player data ----------------------------------------------------------

StoreStatus PgStore::updateUserData(const std::string& playerId,
                                    const std::map<std::string, std::string>& values,
                                    const std::vector<std::string>& removeKeys,
                                    std::size_t maxKeys) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        // The count and the write under one per-player lock, so two nodes
        // cannot both slip under the key limit.
        if (!s.lockPlayers({playerId})) return StoreStatus::Failed;
        Result existing = s.exec("SELECT key FROM user_data WHERE player_id=$1", {playerId});
        if (!existing.ok()) return StoreStatus::Failed;
        std::set<std::string> keys;
        for (int i = 0; i < existing.rows(); ++i)
            if (!isEconomyKey(existing.text(i, 0))) keys.insert(existing.text(i, 0));
        for (auto& k : removeKeys) keys.erase(k);
        for (auto& [k, v] : values) keys.insert(k);
        if (keys.size() > maxKeys) return StoreStatus::Limit;
        const Param now = num(nowMillis());
        for (auto& k : removeKeys) {
            if (values.count(k)) continue;  // a key both set and removed is set
            if (!s.exec("DELETE FROM user_data WHERE player_id=$1 AND key=$2", {playerId, k}).ok())
                return StoreStatus::Failed;
        }
        for (auto& [k, v] : values)
            if (!s.exec(kUpsertData, {playerId, k, v, now}).ok()) return StoreStatus::Failed;
        return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

std::map<std::string, UserDataValue> PgStore::userData(const std::string& playerId) {
    using Map = std::map<std::string, UserDataValue>;
    return transact(*this, Map{}, [&](Session& s) {
        Map out;
        Result r = s.exec("SELECT key, value, updated_ms FROM user_data WHERE player_id=$1", {playerId});
        for (int i = 0; r.ok() && i < r.rows(); ++i)
            out[r.text(i, 0)] = UserDataValue{r.text(i, 1), r.integer(i, 2)};
        return out;
    });
}

// ---- coins ----------------------------------------------------------------

namespace {

bool readEconomy(PgStore::Session& s, const std::string& playerId, EconomyView::Player& out) {
    out = {};
    Result r = s.exec(
        "SELECT key, value FROM user_data WHERE player_id=$1 AND key IN ('Coins','Cues','Chats','UsedCue')",
        {playerId});
    if (!r.ok()) return false;
    for (int i = 0; i < r.rows(); ++i) {
        auto key = r.text(i, 0);
        if (key == "Coins")
            out.coins = std::strtoll(r.text(i, 1).c_str(), nullptr, 10);
        else
            out.data[key] = r.text(i, 1);
    }
    Result g = s.exec("SELECT 1 FROM ledger WHERE player_id=$1 AND reason='initial' LIMIT 1", {playerId});
    if (!g.ok()) return false;
    out.granted = g.rows() > 0;
    return true;
}

StoreStatus applyPlan(PgStore::Session& s, EconomyView& view, const EconomyPlan& plan) {
    const Param now = num(nowMillis());
    for (const auto& m : plan.moves) {
        auto& p = view.players[m.playerId];
        // No balance ever goes below zero, whatever the plan computed.
        if (m.delta < 0 && p.coins + m.delta < 0) return StoreStatus::Insufficient;
        p.coins += m.delta;
        if (!s.exec(kUpsertData, {m.playerId, std::string("Coins"), std::to_string(p.coins), now}).ok())
            return StoreStatus::Failed;
        Result l = s.exec(
            "INSERT INTO ledger(player_id, delta, balance, reason, ref, created_ms) VALUES($1,$2,$3,$4,$5,$6)",
            {m.playerId, num(m.delta), num(p.coins), m.reason, m.ref, now});
        if (l.checkViolation()) return StoreStatus::Insufficient;
        if (l.uniqueViolation()) return StoreStatus::Conflict;  // an invitation rewarded before
        if (!l.ok()) return StoreStatus::Failed;
        if (m.reason == "initial") p.granted = true;
    }
    for (const auto& w : plan.writes) {
        if (!s.exec(kUpsertData, {w.playerId, w.key, w.value, now}).ok()) return StoreStatus::Failed;
        view.players[w.playerId].data[w.key] = w.value;
    }
    return StoreStatus::Ok;
}

std::optional<MatchRecord> readMatch(PgStore::Session& s, const std::string& matchId) {
    Result r = s.exec(kMatchColumns, {matchId});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    MatchRecord m;
    m.matchId = r.text(0, 0);
    m.room = r.text(0, 1);
    m.table = static_cast<int>(r.integer(0, 2));
    m.fee = r.integer(0, 3);
    m.playerA = r.text(0, 4);
    m.playerB = r.text(0, 5);
    m.state = r.text(0, 6);
    m.winner = r.text(0, 7);
    m.note = r.text(0, 8);
    return m;
}

}  // namespace

StoreStatus PgStore::runEconomy(const std::vector<std::string>& players, const EconomyPlanner& plan,
                                EconomyView* after) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        if (!s.lockPlayers(players)) return StoreStatus::Failed;
        EconomyView view;
        for (const auto& id : players)
            if (!readEconomy(s, id, view.players[id])) return StoreStatus::Failed;
        EconomyPlan p = plan(view);
        if (p.refuse) {
            if (after) *after = std::move(view);
            return StoreStatus::Refused;
        }
        // The plan may move coins of players it did not list; lock those too.
        std::vector<std::string> more;
        for (const auto& m : p.moves)
            if (!view.players.count(m.playerId)) more.push_back(m.playerId);
        if (!more.empty()) {
            if (!s.lockPlayers(more)) return StoreStatus::Failed;
            for (const auto& id : more)
                if (!readEconomy(s, id, view.players[id])) return StoreStatus::Failed;
        }
        if (auto st = applyPlan(s, view, p); st != StoreStatus::Ok) return st;
        if (!s.commit()) return StoreStatus::Failed;
        if (after) *after = std::move(view);
        return StoreStatus::Ok;
    });
}

std::vector<LedgerEntry> PgStore::ledger(const std::string& playerId, std::size_t limit) {
    using Rows = std::vector<LedgerEntry>;
    return transact(*this, Rows{}, [&](Session& s) {
        Rows out;
        Result r = s.exec(
            "SELECT id, player_id, delta, balance, reason, ref, created_ms FROM ledger "
            "WHERE player_id=$1 ORDER BY id DESC LIMIT $2",
            {playerId, num(static_cast<std::int64_t>(std::min<std::size_t>(limit, 1u << 30)))});
        for (int i = 0; r.ok() && i < r.rows(); ++i)
            out.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.integer(i, 3), r.text(i, 4),
                           r.text(i, 5), r.integer(i, 6)});
        return out;
    });
}

std::optional<MatchRecord> PgStore::match(const std::string& matchId) {
    return transact(*this, std::optional<MatchRecord>{}, [&](Session& s) { return readMatch(s, matchId); });
}

StoreStatus PgStore::openMatch(const MatchRecord& match) {
    if (match.playerA == match.playerB || match.fee < 0) return StoreStatus::Refused;
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        if (!s.lockPlayers({match.playerA, match.playerB})) return StoreStatus::Failed;
        if (readMatch(s, match.matchId)) return StoreStatus::Conflict;
        EconomyView view;
        if (!readEconomy(s, match.playerA, view.players[match.playerA]) ||
            !readEconomy(s, match.playerB, view.players[match.playerB]))
            return StoreStatus::Failed;
        EconomyPlan plan;
        plan.moves = {{match.playerA, -match.fee, "stake", match.matchId},
                      {match.playerB, -match.fee, "stake", match.matchId}};
        if (auto st = applyPlan(s, view, plan); st != StoreStatus::Ok) return st;
        Result r = s.exec(
            "INSERT INTO matches(match_id, room, tbl, fee, player_a, player_b, state, created_ms) "
            "VALUES($1,$2,$3,$4,$5,$6,'staked',$7)",
            {match.matchId, match.room, num(match.table), num(match.fee), match.playerA, match.playerB,
             num(nowMillis())});
        return commitWrite(s, r);
    });
}

StoreStatus PgStore::settleMatch(const std::string& matchId, const std::string& winner,
                                 const std::string& note) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        auto m = readMatch(s, matchId);
        if (!m) return StoreStatus::NotFound;
        if (!s.lockPlayers({m->playerA, m->playerB})) return StoreStatus::Failed;
        // Lock the match row too and read it again under the lock: another
        // node may have settled it between the first read and the locks.
        Result row = s.exec("SELECT state FROM matches WHERE match_id=$1 FOR UPDATE", {matchId});
        if (!row.ok() || row.rows() == 0) return StoreStatus::Failed;
        if (row.text(0, 0) != "staked") return StoreStatus::Conflict;
        if (!winner.empty() && winner != m->playerA && winner != m->playerB) return StoreStatus::Refused;
        EconomyView view;
        if (!readEconomy(s, m->playerA, view.players[m->playerA]) ||
            !readEconomy(s, m->playerB, view.players[m->playerB]))
            return StoreStatus::Failed;
        EconomyPlan plan;
        if (winner.empty())
            plan.moves = {{m->playerA, m->fee, "refund", m->matchId}, {m->playerB, m->fee, "refund", m->matchId}};
        else
            plan.moves = {{winner, 2 * m->fee, "prize", m->matchId}};
        if (auto st = applyPlan(s, view, plan); st != StoreStatus::Ok) return st;
        Result u = s.exec(
            "UPDATE matches SET state=$2, winner=$3, note=$4, ended_ms=$5 WHERE match_id=$1 AND state='staked'",
            {matchId, std::string(winner.empty() ? "disputed" : "paid"), winner, note, num(nowMillis())});
        if (!u.ok()) return StoreStatus::Failed;
        if (u.affected() != 1) return StoreStatus::Conflict;
        return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

std::size_t PgStore::voidOpenMatches(const std::string& note) {
    auto open = transact(*this, std::vector<std::string>{}, [&](Session& s) {
        std::vector<std::string> ids;
        Result r = s.exec("SELECT match_id FROM matches WHERE state='staked'");
        for (int i = 0; r.ok() && i < r.rows(); ++i) ids.push_back(r.text(i, 0));
        return ids;
    });
    std::size_t n = 0;
    for (auto& id : open)
        if (settleMatch(id, "", note) == StoreStatus::Ok) ++n;
    return n;
}

// ---- friends --------------------------------------------------------------

StoreStatus PgStore::addFriend(const std::string& playerId, const std::string& friendId, bool social) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        if (!accountWhere(s, kById, friendId)) return StoreStatus::NotFound;
        Result r = s.exec("INSERT INTO friends(player_id, friend_id, social, added_at) VALUES($1,$2,$3,$4)",
                          {playerId, friendId, num(social ? 1 : 0), num(nowMillis())});
        return commitWrite(s, r);
    });
}

StoreStatus PgStore::removeFriend(const std::string& playerId, const std::string& friendId) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("DELETE FROM friends WHERE player_id=$1 AND friend_id=$2", {playerId, friendId});
        if (!r.ok()) return StoreStatus::Failed;
        if (r.affected() != 1) return StoreStatus::NotFound;
        return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

std::vector<FriendRecord> PgStore::friends(const std::string& playerId) {
    using Rows = std::vector<FriendRecord>;
    return transact(*this, Rows{}, [&](Session& s) {
        Rows out;
        Result r = s.exec(
            "SELECT f.friend_id, a.display_name, coalesce(a.social_id,''), f.social "
            "FROM friends f JOIN accounts a ON a.player_id=f.friend_id "
            "WHERE f.player_id=$1 ORDER BY f.added_at, f.friend_id",
            {playerId});
        for (int i = 0; r.ok() && i < r.rows(); ++i)
            out.push_back(FriendRecord{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3) != 0});
        return out;
    });
}

bool PgStore::isFriend(const std::string& playerId, const std::string& friendId) {
    return transact(*this, false, [&](Session& s) {
        Result r = s.exec("SELECT 1 FROM friends WHERE player_id=$1 AND friend_id=$2", {playerId, friendId});
        return r.ok() && r.rows() > 0;
    });
}

// ---- mail outbox ----------------------------------------------------------

StoreStatus PgStore::queueMail(const std::string& to, const std::string& subject, const std::string& body,
                               std::size_t maxPerHour) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        if (maxPerHour > 0) {
            // Counted and inserted under one lock on the recipient, so
            // requests on two nodes cannot slip past the cap together.
            std::string key = "mail:" + to;
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!s.lockPlayers({key})) return StoreStatus::Failed;
            Result c = s.exec(
                "SELECT count(*) FROM mail_outbox WHERE lower(recipient)=lower($1) AND queued_at>$2",
                {to, num(nowMillis() - 3600 * 1000)});
            if (!c.ok() || c.rows() == 0) return StoreStatus::Failed;
            if (static_cast<std::size_t>(c.integer(0, 0)) >= maxPerHour) return StoreStatus::Limit;
        }
        Result r = s.exec("INSERT INTO mail_outbox(recipient, subject, body, queued_at) VALUES($1,$2,$3,$4)",
                          {to, subject, body, num(nowMillis())});
        return commitWrite(s, r, false);
    });
}

std::size_t PgStore::queuedMailCount(const std::string& to) {
    return transact(*this, std::size_t{0}, [&](Session& s) -> std::size_t {
        Result r = s.exec(
            "SELECT count(*) FROM mail_outbox WHERE lower(recipient)=lower($1) AND sent_at IS NULL", {to});
        return r.ok() && r.rows() ? static_cast<std::size_t>(r.integer(0, 0)) : 0;
    });
}

// ---- web wallet -------------------------------------------------------------

namespace {

constexpr const char* kWalletColumns =
    "SELECT id, user_name, full_name, email, sponsor, password_hash, address, balance, created_ms, "
    "coalesce(player_id, '') FROM wallet_accounts ";

std::optional<WalletAccount> walletWhere(PgStore::Session& s, const std::string& where, const Param& key,
                                         bool forUpdate = false) {
    Result r = s.exec(std::string(kWalletColumns) + where + (forUpdate ? " FOR UPDATE" : ""), {key});
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    WalletAccount a;
    a.id = r.integer(0, 0);
    a.userName = r.text(0, 1);
    a.fullName = r.text(0, 2);
    a.email = r.text(0, 3);
    a.sponsor = r.text(0, 4);
    a.passwordHash = r.text(0, 5);
    a.address = r.text(0, 6);
    a.balance = r.integer(0, 7);
    a.createdMs = r.integer(0, 8);
    a.playerId = r.text(0, 9);
    return a;
}

/// Moves an account's balance and writes its ledger row; the account row
/// must be locked (FOR UPDATE) by the caller's transaction.
StoreStatus walletMove(PgStore::Session& s, const WalletAccount& locked, std::int64_t delta,
                       const std::string& reason, const std::string& ref, std::int64_t& balance) {
    if (delta < 0 && locked.balance + delta < 0) return StoreStatus::Insufficient;
    balance = locked.balance + delta;
    Result u = s.exec("UPDATE wallet_accounts SET balance=$2 WHERE id=$1", {num(locked.id), num(balance)});
    if (u.checkViolation()) return StoreStatus::Insufficient;
    if (!u.ok()) return StoreStatus::Failed;
    Result l = s.exec(
        "INSERT INTO wallet_ledger(account_id, delta, balance, reason, ref, created_ms) "
        "VALUES($1,$2,$3,$4,$5,$6)",
        {num(locked.id), num(delta), num(balance), reason, ref, num(nowMillis())});
    return l.ok() ? StoreStatus::Ok : StoreStatus::Failed;
}

}  // namespace

StoreStatus PgStore::walletCreateAccount(WalletAccount& account) {
    account.createdMs = nowMillis();
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec(
            "INSERT INTO wallet_accounts(user_name, user_key, full_name, email, email_key, sponsor, "
            "password_hash, created_ms, player_id) VALUES($1,lower($1),$2,$3,lower($3),$4,$5,$6,$7) "
            "RETURNING id",
            {account.userName, account.fullName, account.email, account.sponsor, account.passwordHash,
             num(account.createdMs), orNull(account.playerId)});
        if (r.uniqueViolation()) return StoreStatus::Conflict;
        if (!r.ok() || r.rows() != 1) return StoreStatus::Failed;
        if (!s.commit()) return StoreStatus::Failed;
        account.id = r.integer(0, 0);
        account.balance = 0;
        return StoreStatus::Ok;
    });
}

StoreStatus PgStore::walletPairPlayer(std::int64_t accountId, const std::string& playerId) {
    if (playerId.empty()) return StoreStatus::Refused;
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("UPDATE wallet_accounts SET player_id=$2 WHERE id=$1 AND player_id IS NULL",
                          {num(accountId), playerId});
        // The game account is another web account's pair.
        if (r.uniqueViolation()) return StoreStatus::Conflict;
        if (!r.ok()) return StoreStatus::Failed;
        if (r.affected() == 1) return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
        // Paired before, with this game account or another.
        auto a = walletWhere(s, "WHERE id=$1", num(accountId));
        if (!a) return StoreStatus::NotFound;
        return a->playerId == playerId ? StoreStatus::Ok : StoreStatus::Conflict;
    });
}

std::optional<WalletAccount> PgStore::walletAccountByName(const std::string& userName) {
    return transact(*this, std::optional<WalletAccount>{},
                    [&](Session& s) { return walletWhere(s, "WHERE user_key=lower($1)", userName); });
}

std::optional<WalletAccount> PgStore::walletAccountById(std::int64_t id) {
    return transact(*this, std::optional<WalletAccount>{},
                    [&](Session& s) { return walletWhere(s, "WHERE id=$1", num(id)); });
}

StoreStatus PgStore::walletPutToken(const std::string& tokenHash, std::int64_t accountId,
                                    std::int64_t expiresAtUnix) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("INSERT INTO wallet_tokens(token_hash, account_id, expires_at) VALUES($1,$2,$3)",
                          {tokenHash, num(accountId), num(expiresAtUnix)});
        return commitWrite(s, r);
    });
}

std::optional<std::int64_t> PgStore::walletLookupToken(const std::string& tokenHash, std::int64_t nowUnix) {
    return transact(*this, std::optional<std::int64_t>{}, [&](Session& s) -> std::optional<std::int64_t> {
        Result r = s.exec("SELECT account_id FROM wallet_tokens WHERE token_hash=$1 AND expires_at>$2",
                          {tokenHash, num(nowUnix)});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        return r.integer(0, 0);
    });
}

StoreStatus PgStore::walletSetAddress(std::int64_t accountId, const std::string& address) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("UPDATE wallet_accounts SET address=$2 WHERE id=$1", {num(accountId), address});
        if (!r.ok()) return StoreStatus::Failed;
        if (r.affected() != 1) return StoreStatus::NotFound;
        return s.commit() ? StoreStatus::Ok : StoreStatus::Failed;
    });
}

StoreStatus PgStore::walletRecordDeposit(std::int64_t accountId, const std::string& txHash) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec(
            "INSERT INTO wallet_deposits(tx_key, tx_hash, account_id, state, created_ms) "
            "VALUES(lower($1),$1,$2,'pending',$3)",
            {txHash, num(accountId), num(nowMillis())});
        return commitWrite(s, r);
    });
}

WalletResult PgStore::walletGrantGameCoins(const std::string& userName, std::int64_t coins) {
    WalletResult refused;
    if (coins <= 0) {
        refused.status = StoreStatus::Refused;
        return refused;
    }
    return transact(*this, WalletResult{}, [&](Session& s) {
        WalletResult r;
        auto a = walletWhere(s, "WHERE user_key=lower($1)", userName);
        if (!a) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        Result g = s.exec(
            "INSERT INTO wallet_game_coins(account_id, coins, granted_ms) VALUES($1,$2,$3) RETURNING id",
            {num(a->id), num(coins), num(nowMillis())});
        if (!g.ok() || g.rows() != 1 || !s.commit()) return r;
        r.status = StoreStatus::Ok;
        r.amount = coins;
        r.balance = a->balance;
        r.ref = "grant:" + std::to_string(g.integer(0, 0));
        return r;
    });
}

WalletResult PgStore::walletTakeGameCoins(std::int64_t accountId, const std::string& playerId) {
    return transact(*this, WalletResult{}, [&](Session& s) {
        WalletResult r;
        // The account row's lock makes two answers of one account take turns,
        // so owed coins are handed out once.
        if (!walletWhere(s, "WHERE id=$1", num(accountId), true)) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        if (!accountWhere(s, kById, playerId)) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        Result q = s.exec(
            "SELECT coalesce(sum(coins),0), coalesce(min(id),0), coalesce(max(id),0) "
            "FROM wallet_game_coins WHERE account_id=$1 AND taken_ms IS NULL",
            {num(accountId)});
        if (!q.ok() || q.rows() != 1) return r;
        const std::int64_t coins = q.integer(0, 0);
        const std::int64_t firstId = q.integer(0, 1);
        const std::int64_t lastId = q.integer(0, 2);
        if (coins > 0) {
            r.ref = "wallet:" + std::to_string(firstId) + "-" + std::to_string(lastId);
            if (!s.exec("UPDATE wallet_game_coins SET taken_ms=$2, player_id=$3 "
                        "WHERE account_id=$1 AND taken_ms IS NULL AND id<=$4",
                        {num(accountId), num(nowMillis()), playerId, num(lastId)})
                     .ok())
                return r;
            if (!s.lockPlayers({playerId})) return r;
            EconomyView view;
            if (!readEconomy(s, playerId, view.players[playerId])) return r;
            EconomyPlan plan;
            plan.moves = {{playerId, coins, "wallet", r.ref}};
            if (auto st = applyPlan(s, view, plan); st != StoreStatus::Ok) {
                r.status = st;
                return r;
            }
            r.balance = view.players[playerId].coins;
        }
        if (!s.commit()) return r;
        r.status = StoreStatus::Ok;
        r.amount = coins;
        return r;
    });
}

WalletResult PgStore::walletWithdraw(std::int64_t accountId, std::int64_t amount) {
    WalletResult refused;
    if (amount <= 0) {
        refused.status = StoreStatus::Refused;
        return refused;
    }
    return transact(*this, WalletResult{}, [&](Session& s) {
        WalletResult r;
        auto a = walletWhere(s, "WHERE id=$1", num(accountId), true);
        if (!a) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        if (a->address.empty()) {
            r.status = StoreStatus::Refused;
            return r;
        }
        Result p = s.exec(
            "INSERT INTO wallet_payouts(account_id, amount, address, state, created_ms) "
            "VALUES($1,$2,$3,'requested',$4) RETURNING id",
            {num(accountId), num(amount), a->address, num(nowMillis())});
        if (!p.ok() || p.rows() != 1) return r;
        r.ref = "payout:" + std::to_string(p.integer(0, 0));
        if (auto st = walletMove(s, *a, -amount, "withdraw", r.ref, r.balance); st != StoreStatus::Ok) {
            r.status = st;
            return r;
        }
        if (!s.commit()) return r;
        r.status = StoreStatus::Ok;
        r.amount = amount;
        return r;
    });
}

WalletResult PgStore::walletCreditMatchReward(std::int64_t accountId, const std::string& playerId,
                                              std::int64_t amount,
                                              const std::function<std::int64_t(const MatchRecord&)>& share) {
    WalletResult refused;
    if (amount <= 0 || playerId.empty()) {
        refused.status = StoreStatus::Refused;
        return refused;
    }
    return transact(*this, WalletResult{}, [&](Session& s) {
        WalletResult r;
        auto a = walletWhere(s, "WHERE id=$1", num(accountId), true);
        if (!a) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        // Only wins the room service paid out, after this wallet account
        // existed, and not credited before.
        Result q = s.exec(
            "SELECT m.match_id FROM matches m WHERE m.winner=$1 AND m.state='paid' "
            "AND coalesce(m.ended_ms,0)>=$2 AND NOT EXISTS "
            "(SELECT 1 FROM wallet_rewards w WHERE w.match_id=m.match_id) "
            "ORDER BY m.ended_ms DESC, m.match_id DESC LIMIT 1",
            {playerId, num(a->createdMs)});
        if (!q.ok()) return r;
        if (q.rows() == 0) {
            r.status = StoreStatus::NotFound;
            return r;
        }
        const std::string matchId = q.text(0, 0);
        auto m = readMatch(s, matchId);
        if (!m) return r;
        if (amount > share(*m)) {
            r.status = StoreStatus::Limit;
            return r;
        }
        Result w = s.exec(
            "INSERT INTO wallet_rewards(match_id, account_id, amount, created_ms) VALUES($1,$2,$3,$4)",
            {matchId, num(accountId), num(amount), num(nowMillis())});
        if (w.uniqueViolation()) {
            r.status = StoreStatus::Conflict;
            return r;
        }
        if (!w.ok()) return r;
        r.ref = matchId;
        if (auto st = walletMove(s, *a, amount, "reward", matchId, r.balance); st != StoreStatus::Ok) {
            r.status = st;
            return r;
        }
        if (!s.commit()) return r;
        r.status = StoreStatus::Ok;
        r.amount = amount;
        return r;
    });
}

// ---- social provider --------------------------------------------------------

namespace {

SocialUserRecord socialUserFrom(const Result& r, int row) {
    return SocialUserRecord{r.text(row, 0), r.text(row, 1), r.text(row, 2), r.integer(row, 3),
                            r.integer(row, 4)};
}

/// Recipients are kept as one text, separated by newlines (ids never hold one).
std::string joinRecipients(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += '\n';
        out += i;
    }
    return out;
}

std::vector<std::string> splitRecipients(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t at = 0;
    while (at <= text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

StoreStatus PgStore::createSocialUser(const SocialUserRecord& user) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec(
            "INSERT INTO social_users(user_id, first_name, password_hash, created_at, authorised_at) "
            "VALUES($1,$2,$3,$4,0)",
            {user.userId, user.firstName, user.passwordHash,
             num(user.createdAt ? user.createdAt : nowMillis() / 1000)});
        return commitWrite(s, r);
    });
}

std::optional<SocialUserRecord> PgStore::socialUser(const std::string& userId) {
    return transact(*this, std::optional<SocialUserRecord>{}, [&](Session& s) -> std::optional<SocialUserRecord> {
        Result r = s.exec(
            "SELECT user_id, first_name, password_hash, created_at, authorised_at FROM social_users "
            "WHERE user_id=$1",
            {userId});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        return socialUserFrom(r, 0);
    });
}

StoreStatus PgStore::markSocialUserAuthorised(const std::string& userId) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("UPDATE social_users SET authorised_at=$2 WHERE user_id=$1 AND authorised_at=0",
                          {userId, num(nowMillis() / 1000)});
        return commitWrite(s, r, false);
    });
}

StoreStatus PgStore::askSocialFriend(const std::string& userId, const std::string& friendId) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result e = s.exec("SELECT count(*) FROM social_users WHERE user_id IN ($1, $2)", {userId, friendId});
        if (!e.ok() || e.rows() != 1) return StoreStatus::Failed;
        if (e.integer(0, 0) != 2) return StoreStatus::NotFound;
        Result r = s.exec(
            "INSERT INTO social_friend_asks(user_id, friend_id, asked_ms) VALUES($1,$2,$3) "
            "ON CONFLICT DO NOTHING",
            {userId, friendId, num(nowMillis())});
        return commitWrite(s, r, false);
    });
}

std::vector<SocialUserRecord> PgStore::socialFriends(const std::string& userId) {
    return transact(*this, std::vector<SocialUserRecord>{}, [&](Session& s) {
        std::vector<SocialUserRecord> out;
        Result r = s.exec(
            "SELECT u.user_id, u.first_name, u.password_hash, u.created_at, u.authorised_at "
            "FROM social_friend_asks a JOIN social_friend_asks b "
            "  ON b.user_id=a.friend_id AND b.friend_id=a.user_id "
            "JOIN social_users u ON u.user_id=a.friend_id "
            "WHERE a.user_id=$1 ORDER BY greatest(a.asked_ms, b.asked_ms), u.user_id",
            {userId});
        if (!r.ok()) return out;
        for (int i = 0; i < r.rows(); ++i) out.push_back(socialUserFrom(r, i));
        return out;
    });
}

StoreStatus PgStore::putSocialToken(const std::string& tokenHash, const std::string& userId,
                                    std::int64_t expiresAtUnix) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec("INSERT INTO social_tokens(token_hash, user_id, expires_at) VALUES($1,$2,$3)",
                          {tokenHash, userId, num(expiresAtUnix)});
        return commitWrite(s, r, false);
    });
}

std::optional<std::string> PgStore::lookupSocialToken(const std::string& tokenHash, std::int64_t nowUnix) {
    return transact(*this, std::optional<std::string>{}, [&](Session& s) -> std::optional<std::string> {
        Result r = s.exec("SELECT user_id FROM social_tokens WHERE token_hash=$1 AND expires_at>$2",
                          {tokenHash, num(nowUnix)});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        return r.text(0, 0);
    });
}

StoreStatus PgStore::putSocialRequest(const SocialRequestRecord& request) {
    return transact(*this, StoreStatus::Failed, [&](Session& s) {
        Result r = s.exec(
            "INSERT INTO social_requests(request_id, sender_id, recipients, message, created_ms) "
            "VALUES($1,$2,$3,$4,$5)",
            {request.requestId, request.senderId, joinRecipients(request.recipients), request.message,
             num(request.createdMs ? request.createdMs : nowMillis())});
        return commitWrite(s, r);
    });
}

std::optional<SocialRequestRecord> PgStore::socialRequest(const std::string& requestId) {
    return transact(*this, std::optional<SocialRequestRecord>{}, [&](Session& s) -> std::optional<SocialRequestRecord> {
        Result r = s.exec(
            "SELECT request_id, sender_id, recipients, message, created_ms FROM social_requests "
            "WHERE request_id=$1",
            {requestId});
        if (!r.ok() || r.rows() == 0) return std::nullopt;
        return SocialRequestRecord{r.text(0, 0), r.text(0, 1), splitRecipients(r.text(0, 2)), r.text(0, 3),
                                   r.integer(0, 4)};
    });
}

}  // namespace bs::server
