#pragma once
// The Store on a PostgreSQL server, for operators who run several
// breakshot-server nodes on one database. Chosen with
// --database postgresql://user@host:port/db.
//
// Every method takes a connection from a fixed pool (size set by
// --database-pool) and runs in one transaction at READ COMMITTED. Steps that
// read a player's data and write it back (the coins, the key limit) first
// take a transaction-scoped advisory lock per player, in a fixed order, so
// two nodes changing one balance at once queue one behind the other instead
// of losing an update; a deadlock or serialisation failure is retried.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/store.h"

struct pg_conn;

namespace bs::server {

class PgStore final : public Store {
public:
    /// Connects `poolSize` sessions to `url` (a libpq connection URI) and
    /// migrates the schema. Returns nullptr, after logging why (without the
    /// password), when the server cannot be reached or migrated.
    static std::unique_ptr<PgStore> open(const std::string& url, std::size_t poolSize);
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    /// Schema version written by this build (PostgreSQL's own numbering:
    /// the same tables as the SQLite store's, step by step).
    static constexpr int kSchemaVersion = 6;

    /// True for the URL schemes this store takes.
    static bool handles(const std::string& url);
    /// `url` with any password replaced by "***", for logs.
    static std::string redact(const std::string& url);

    FindOrCreateResult findOrCreateCustomId(const std::string& customId,
                                            const std::string& newPlayerId,
                                            const std::string& proofHash) override;
    FindOrCreateResult findOrCreateSocial(const std::string& socialId,
                                          const std::string& newPlayerId) override;
    StoreStatus createEmailAccount(const AccountRecord& account) override;
    std::optional<AccountRecord> accountByEmail(const std::string& email) override;
    std::optional<AccountRecord> accountById(const std::string& playerId) override;
    std::optional<AccountRecord> accountByCustomId(const std::string& customId) override;
    std::optional<AccountRecord> accountBySocialId(const std::string& socialId) override;
    StoreStatus setDisplayName(const std::string& playerId, const std::string& name) override;

    StoreStatus putToken(const std::string& tokenHash, const std::string& playerId, TokenKind kind,
                         std::int64_t expiresAtUnix, const std::string& parentHash) override;
    std::size_t revokeSession(const std::string& sessionHash) override;
    std::optional<std::string> lookupToken(const std::string& tokenHash, TokenKind kind,
                                           std::int64_t nowUnix) override;
    std::size_t purgeExpiredTokens(std::int64_t nowUnix) override;

    StoreStatus updateUserData(const std::string& playerId,
                               const std::map<std::string, std::string>& values,
                               const std::vector<std::string>& removeKeys,
                               std::size_t maxKeys) override;
    std::map<std::string, UserDataValue> userData(const std::string& playerId) override;

    StoreStatus addFriend(const std::string& playerId, const std::string& friendId,
                          bool social) override;
    StoreStatus removeFriend(const std::string& playerId, const std::string& friendId) override;
    std::vector<FriendRecord> friends(const std::string& playerId) override;
    bool isFriend(const std::string& playerId, const std::string& friendId) override;

    StoreStatus runEconomy(const std::vector<std::string>& players, const EconomyPlanner& plan,
                           EconomyView* after) override;
    std::vector<LedgerEntry> ledger(const std::string& playerId, std::size_t limit) override;
    StoreStatus openMatch(const MatchRecord& match) override;
    StoreStatus settleMatch(const std::string& matchId, const std::string& winner,
                            const std::string& note) override;
    std::size_t voidOpenMatches(const std::string& note) override;
    std::optional<MatchRecord> match(const std::string& matchId) override;

    StoreStatus createSocialUser(const SocialUserRecord& user) override;
    std::optional<SocialUserRecord> socialUser(const std::string& userId) override;
    StoreStatus markSocialUserAuthorised(const std::string& userId) override;
    StoreStatus askSocialFriend(const std::string& userId, const std::string& friendId) override;
    std::vector<SocialUserRecord> socialFriends(const std::string& userId) override;
    StoreStatus putSocialToken(const std::string& tokenHash, const std::string& userId,
                               std::int64_t expiresAtUnix) override;
    std::optional<std::string> lookupSocialToken(const std::string& tokenHash,
                                                 std::int64_t nowUnix) override;
    StoreStatus putSocialRequest(const SocialRequestRecord& request) override;
    std::optional<SocialRequestRecord> socialRequest(const std::string& requestId) override;

    StoreStatus walletCreateAccount(WalletAccount& account) override;
    StoreStatus walletPairPlayer(std::int64_t accountId, const std::string& playerId) override;
    std::optional<WalletAccount> walletAccountByName(const std::string& userName) override;
    std::optional<WalletAccount> walletAccountById(std::int64_t id) override;
    StoreStatus walletPutToken(const std::string& tokenHash, std::int64_t accountId,
                               std::int64_t expiresAtUnix) override;
    std::optional<std::int64_t> walletLookupToken(const std::string& tokenHash,
                                                  std::int64_t nowUnix) override;
    StoreStatus walletSetAddress(std::int64_t accountId, const std::string& address) override;
    StoreStatus walletRecordDeposit(std::int64_t accountId, const std::string& txHash) override;
    WalletResult walletGrantGameCoins(const std::string& userName, std::int64_t coins) override;
    WalletResult walletTakeGameCoins(std::int64_t accountId, const std::string& playerId) override;
    WalletResult walletWithdraw(std::int64_t accountId, std::int64_t amount) override;
    WalletResult walletCreditMatchReward(
        std::int64_t accountId, const std::string& playerId, std::int64_t amount,
        const std::function<std::int64_t(const MatchRecord&)>& share) override;

    StoreStatus queueMail(const std::string& to, const std::string& subject,
                          const std::string& body, std::size_t maxPerHour) override;
    std::size_t queuedMailCount(const std::string& to) override;

    class Session;  // one pooled connection inside one transaction

private:
    PgStore() = default;
    pg_conn* acquire();
    void release(pg_conn* c);
    bool migrate();

    std::string url_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<pg_conn*> idle_;
    std::vector<pg_conn*> all_;
};

}  // namespace bs::server
