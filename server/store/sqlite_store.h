/*
 * Declares the SQLite-backed Store, in which accounts, tokens, player data, coins, wallet
 * balances, social users and queued mail share one connection, one mutex and one statement cache.
 * Callers get an instance from open(), which brings the schema up to date first, and then work
 * through the Store interface. Methods with the Locked suffix are inner steps of the public calls:
 * they expect mutex_ to be held already, and since std::mutex is not recursive they must not reach
 * a public method that locks it again.
 */
#pragma once
// The default Store: one SQLite database file under the data dir, in WAL mode
// with synchronous=FULL, so every write that returned survives a kill -9 or a
// power cut.

#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "server/store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bs::server {

class SqliteStore final : public Store {
public:
    /// Opens (creating if needed) `dir`/breakshot.db and migrates its schema.
    /// Returns nullptr, after logging why, when the database cannot be opened.
    static std::unique_ptr<SqliteStore> open(const std::filesystem::path& dir);
    ~SqliteStore() override;
    // A copy would be a second owner of the same raw connection and cached statements. Declaring
    // these also suppresses the move operations, so the object stays where open() put it.
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    /// Schema version written by this build.
    static constexpr int kSchemaVersion = 6;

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

    // Store's default arguments are not inherited: a call through a SqliteStore has to pass
    // parentHash, while one through a Store may omit it. The same goes for `after` in runEconomy
    // and maxPerHour in queueMail.
    StoreStatus putToken(const std::string& tokenHash, const std::string& playerId, TokenKind kind,
                         std::int64_t expiresAtUnix, const std::string& parentHash) override;
    // Relies on the parentHash given to putToken: for session hash S, a service token stored under
    // S goes too, giving 2, but one stored with an empty parent stays.
    std::size_t revokeSession(const std::string& sessionHash) override;
    std::optional<std::string> lookupToken(const std::string& tokenHash, TokenKind kind,
                                           std::int64_t nowUnix) override;
    // Housekeeping: lookupToken already refuses a token that is not live at the caller's nowUnix,
    // deleted or not.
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

    // The planner runs between the read and the write with the lock held, so it must not call back
    // into this store, and it should be quick because other callers wait.
    StoreStatus runEconomy(const std::vector<std::string>& players, const EconomyPlanner& plan,
                           EconomyView* after) override;
    std::vector<LedgerEntry> ledger(const std::string& playerId, std::size_t limit) override;
    // A fee of 50 takes 50 from each player here; settleMatch then pays 100 to the winner or 50
    // back to each, so the moves of an ended match sum to zero.
    StoreStatus openMatch(const MatchRecord& match) override;
    StoreStatus settleMatch(const std::string& matchId, const std::string& winner,
                            const std::string& note) override;
    // Makes no distinction between a match left over from an earlier run and one being played now,
    // so it belongs at start-up, before the first openMatch.
    std::size_t voidOpenMatches(const std::string& note) override;
    std::optional<MatchRecord> match(const std::string& matchId) override;

    // ---- web wallet ----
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
    // Counts whole game coins, not hundredths: 250 here is 250 game coins, while 250 in
    // walletWithdraw is 2.5 wallet coins.
    WalletResult walletGrantGameCoins(const std::string& userName, std::int64_t coins) override;
    WalletResult walletTakeGameCoins(std::int64_t accountId, const std::string& playerId) override;
    WalletResult walletWithdraw(std::int64_t accountId, std::int64_t amount) override;
    // One call credits one match; the next call moves on to the newest win still uncredited, so
    // three such wins take three calls.
    WalletResult walletCreditMatchReward(
        std::int64_t accountId, const std::string& playerId, std::int64_t amount,
        const std::function<std::int64_t(const MatchRecord&)>& share) override;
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

    StoreStatus queueMail(const std::string& to, const std::string& subject,
                          const std::string& body, std::size_t maxPerHour) override;
    std::size_t queuedMailCount(const std::string& to) override;

private:
    class Statement;
    explicit SqliteStore(sqlite3* db);
    bool migrate();
    bool exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    std::optional<AccountRecord> accountWhere(const char* sql, const std::string& key);
    static int insertAccount(Statement& s, const AccountRecord& a);
    // Economy steps; the caller holds mutex_ and, for writes, a transaction.
    bool readEconomyLocked(const std::string& playerId, EconomyView::Player& out);
    StoreStatus applyPlanLocked(EconomyView& view, const EconomyPlan& plan);
    std::optional<MatchRecord> matchLocked(const std::string& matchId);
    // ---- web wallet ----
    std::optional<WalletAccount> walletAccountLocked(const char* whereSql, const std::string& key);
    /// Moves the balance of a wallet account by `delta` and writes its wallet
    /// ledger row; Insufficient when it would go below zero.
    StoreStatus walletMoveLocked(std::int64_t accountId, std::int64_t delta, const std::string& reason,
                                 const std::string& ref, std::int64_t& balance);
    // Read `m` with matchLocked under the same lock: a record fetched earlier could still say
    // staked for a match that has ended since.
    StoreStatus settleLocked(const MatchRecord& m, const std::string& winner, const std::string& note);
    /// The account whose column matches `key` (`whereSql` selects it), or
    /// `fresh` inserted as a new one; one lock held throughout.
    FindOrCreateResult findOrCreate(const char* whereSql, const std::string& key, AccountRecord fresh);

    // One connection, one writer at a time: SQLite serialises writers anyway,
    // and holding our own lock keeps read-modify-write steps atomic.
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    // Keyed by the address of the SQL text, not its characters, so pass string literals: a reused
    // buffer would find the statement of its previous text. The statements belong to db_ and have
    // to be finalised before it is closed.
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace bs::server
