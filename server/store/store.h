#pragma once
// The one storage interface of the server. SQLite is the default
// implementation (SqliteStore); every method is synchronous and thread-safe,
// and a write has been made durable when the method returns.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bs::server {

/// Outcome of a store call that can fail in an expected way.
enum class StoreStatus {
    Ok,
    NotFound,  ///< the account, friend or token does not exist
    Conflict,  ///< unique key already taken (e-mail, friendship)
    Limit,     ///< a size or count limit would be exceeded
    Insufficient,  ///< a coin balance would go below zero
    Refused,   ///< the planner of an economy transaction said no
    Failed,    ///< I/O or database error (logged by the store)
};

// ---- coins ------------------------------------------------------------------
// A player's balance is the player-data key "Coins"; the owned cues, chat
// packs and the cue in use are "Cues", "Chats" and "UsedCue". Only the server
// writes these four, and every change of a balance writes a ledger row in the
// same transaction, so a player's balance is always the sum of its ledger.

/// True for "Coins", "Cues", "Chats" and "UsedCue": written by the server
/// only, and not counted against a player's own key limit.
inline bool isEconomyKey(const std::string& key) {
    return key == "Coins" || key == "Cues" || key == "Chats" || key == "UsedCue";
}

/// One change of a balance and the ledger row that records it.
struct CoinMove {
    std::string playerId;
    std::int64_t delta = 0;
    std::string reason;  ///< initial, purchase, stake, prize, refund, invite
    std::string ref;     ///< the item ("cue:3", "chat:2"), the match id or the app request
};

/// What an economy transaction sees of its players, read under its lock.
struct EconomyView {
    struct Player {
        std::int64_t coins = 0;
        std::map<std::string, std::string> data;  ///< "Cues", "Chats", "UsedCue" when present
        bool granted = false;                     ///< the initial coins were given
    };
    std::map<std::string, Player> players;
};

/// What an economy transaction wants done. `refuse` changes nothing.
struct EconomyPlan {
    bool refuse = false;
    std::vector<CoinMove> moves;
    struct Write {
        std::string playerId, key, value;
    };
    std::vector<Write> writes;
};

using EconomyPlanner = std::function<EconomyPlan(const EconomyView&)>;

/// One ledger row.
struct LedgerEntry {
    std::int64_t id = 0;
    std::string playerId;
    std::int64_t delta = 0;
    std::int64_t balance = 0;  ///< the balance after this row
    std::string reason;
    std::string ref;
    std::int64_t timeMs = 0;
};

/// One match of a room: both stakes, then the prize or the refunds.
struct MatchRecord {
    std::string matchId;
    std::string room;
    int table = 0;
    std::int64_t fee = 0;
    std::string playerA, playerB;
    std::string state;   ///< staked, paid, disputed
    std::string winner;  ///< set when paid
    std::string note;    ///< why it ended as it did
};

/// One account row. Secrets are stored as hashes only.
struct AccountRecord {
    std::string playerId;      ///< 16 upper-case hex digits
    std::string customId;      ///< empty unless created by custom-id sign-in
    std::string email;         ///< empty unless an e-mail account
    std::string socialId;      ///< empty unless created by social sign-in
    std::string displayName;   ///< title display name, may be empty
    std::string passwordHash;  ///< Argon2id string of the password, e-mail accounts
    std::string proofHash;     ///< hash of the custom-id device secret
    std::int64_t createdAt = 0;///< unix seconds
};

/// Result of a find-or-create: the account and whether this call made it.
struct FindOrCreateResult {
    StoreStatus status = StoreStatus::Failed;
    AccountRecord account;
    bool created = false;
};

/// One player-data entry.
struct UserDataValue {
    std::string value;
    std::int64_t lastUpdated = 0;  ///< unix milliseconds
};

/// One entry of a friends list, joined with the friend's account.
struct FriendRecord {
    std::string playerId;
    std::string displayName;
    std::string socialId;
    bool social = false;  ///< the friendship was imported from the social network
};

// ---- web wallet ---------------------------------------------------------------
// Wallet coins are kept in exact hundredths: 1 wallet coin is 100. A wallet
// account's balance is the sum of its wallet ledger and never below zero.

/// One web-wallet account. The password is kept as its Argon2id string only.
struct WalletAccount {
    std::int64_t id = 0;        ///< the row id, also shown as the account number
    std::string userName;       ///< unique whatever its letter case; kept as typed
    std::string fullName;
    std::string email;          ///< unique whatever its letter case; kept as typed
    std::string sponsor;        ///< the sponsor's user name as stored, or empty
    std::string passwordHash;   ///< Argon2id string
    std::string address;        ///< the attached external wallet address, or empty
    std::int64_t balance = 0;   ///< hundredths of a wallet coin
    std::int64_t createdMs = 0; ///< unix milliseconds
    /// The game account paired with this web account (its wallet token
    /// signs in to it on any device, its wins earn the rewards), or empty.
    std::string playerId;
};

/// Outcome of a wallet transaction.
struct WalletResult {
    StoreStatus status = StoreStatus::Failed;
    std::int64_t balance = 0;  ///< the balance after it (hundredths), when Ok
    std::int64_t amount = 0;   ///< what was moved: hundredths, or game coins
    std::string ref;           ///< the match, payout or grant it concerns
};

/// One user of the local social provider. The password is an Argon2id string.
struct SocialUserRecord {
    std::string userId;
    std::string firstName;
    std::string passwordHash;
    std::int64_t createdAt = 0;      ///< unix seconds
    std::int64_t authorisedAt = 0;   ///< first sign-in to the game (0: never), unix seconds
};

/// One app request (invitation) sent through the social provider.
struct SocialRequestRecord {
    std::string requestId;
    std::string senderId;                 ///< social user id of the sender
    std::vector<std::string> recipients;  ///< social user ids
    std::string message;
    std::int64_t createdMs = 0;
};

/// What a token is good for.
enum class TokenKind { Session = 1, Service = 2 };

class Store {
public:
    virtual ~Store() = default;

    // ---- accounts ----------------------------------------------------------
    /// Finds the account of `customId`, or creates it with `newPlayerId` bound
    /// to `proofHash` in one transaction.
    virtual FindOrCreateResult findOrCreateCustomId(const std::string& customId,
                                                    const std::string& newPlayerId,
                                                    const std::string& proofHash) = 0;
    /// Finds the account of `socialId`, or creates it with `newPlayerId`.
    virtual FindOrCreateResult findOrCreateSocial(const std::string& socialId,
                                                  const std::string& newPlayerId) = 0;
    /// Creates an e-mail account; Conflict when the address is taken in any
    /// letter case. The address is kept as typed.
    virtual StoreStatus createEmailAccount(const AccountRecord& account) = 0;
    /// The account of `email`, whatever the letter case of either (an exact
    /// match wins over one that differs only in case).
    virtual std::optional<AccountRecord> accountByEmail(const std::string& email) = 0;
    virtual std::optional<AccountRecord> accountById(const std::string& playerId) = 0;
    virtual std::optional<AccountRecord> accountByCustomId(const std::string& customId) = 0;
    virtual std::optional<AccountRecord> accountBySocialId(const std::string& socialId) = 0;
    virtual StoreStatus setDisplayName(const std::string& playerId, const std::string& name) = 0;

    // ---- tokens (hashes only) ---------------------------------------------
    /// `parentHash` names the session a service token was issued under ("" for none).
    virtual StoreStatus putToken(const std::string& tokenHash, const std::string& playerId,
                                 TokenKind kind, std::int64_t expiresAtUnix,
                                 const std::string& parentHash = {}) = 0;
    /// Deletes the session token and every token issued under it; returns how many.
    virtual std::size_t revokeSession(const std::string& sessionHash) = 0;
    /// The player of a live token of that kind, or nullopt.
    virtual std::optional<std::string> lookupToken(const std::string& tokenHash, TokenKind kind,
                                                   std::int64_t nowUnix) = 0;
    /// Deletes tokens that expired before `nowUnix`; returns how many.
    virtual std::size_t purgeExpiredTokens(std::int64_t nowUnix) = 0;

    // ---- player data -------------------------------------------------------
    /// Sets `values` and removes `removeKeys` in one transaction. Limit when
    /// the player would hold more than `maxKeys` keys of its own (the economy
    /// keys are not counted); nothing changes then.
    virtual StoreStatus updateUserData(const std::string& playerId,
                                       const std::map<std::string, std::string>& values,
                                       const std::vector<std::string>& removeKeys,
                                       std::size_t maxKeys) = 0;
    virtual std::map<std::string, UserDataValue> userData(const std::string& playerId) = 0;

    // ---- friends -----------------------------------------------------------
    /// Conflict when already friends, NotFound when `friendId` has no account.
    virtual StoreStatus addFriend(const std::string& playerId, const std::string& friendId,
                                  bool social) = 0;
    /// NotFound when they were not friends.
    virtual StoreStatus removeFriend(const std::string& playerId, const std::string& friendId) = 0;
    virtual std::vector<FriendRecord> friends(const std::string& playerId) = 0;
    /// True when `friendId` is on `playerId`'s friends list.
    virtual bool isFriend(const std::string& playerId, const std::string& friendId) = 0;

    // ---- coins -------------------------------------------------------------
    /// Reads the economy of `players`, asks `plan` what to change and applies
    /// it in one transaction. Refused when the plan refuses, Insufficient
    /// (nothing written) when a balance would go below zero, Conflict
    /// (nothing written) when a move of reason "invite" names a ref that has
    /// been credited before. `after`, when
    /// given, receives the players' economy as committed.
    virtual StoreStatus runEconomy(const std::vector<std::string>& players,
                                   const EconomyPlanner& plan, EconomyView* after = nullptr) = 0;
    /// The newest `limit` ledger rows of a player, newest first.
    virtual std::vector<LedgerEntry> ledger(const std::string& playerId, std::size_t limit) = 0;
    /// Records a match and takes the fee from both players in one
    /// transaction: Insufficient (nothing taken) when either cannot pay,
    /// Conflict when the match id exists.
    virtual StoreStatus openMatch(const MatchRecord& match) = 0;
    /// Ends a staked match once: `winner` (one of its players) gets twice the
    /// fee; an empty winner refunds both and marks it disputed. NotFound for
    /// an unknown match, Conflict when it has already ended.
    virtual StoreStatus settleMatch(const std::string& matchId, const std::string& winner,
                                    const std::string& note) = 0;
    /// Refunds every match still staked (left over by a stop or a crash) and
    /// marks it disputed; returns how many.
    virtual std::size_t voidOpenMatches(const std::string& note) = 0;
    virtual std::optional<MatchRecord> match(const std::string& matchId) = 0;

    // ---- web wallet -----------------------------------------------------------
    /// Creates a wallet account and sets `account.id`; Conflict when the user
    /// name or the e-mail address is taken in any letter case, or when
    /// `account.playerId` (paired at once when set) is paired already.
    virtual StoreStatus walletCreateAccount(WalletAccount& account) = 0;
    /// Pairs the wallet account with the game account `playerId` for good: Ok
    /// when they are paired (now or before), Conflict when either is paired
    /// with another, NotFound when there is no such wallet account.
    virtual StoreStatus walletPairPlayer(std::int64_t accountId, const std::string& playerId) = 0;
    /// The account of `userName`, whatever the letter case.
    virtual std::optional<WalletAccount> walletAccountByName(const std::string& userName) = 0;
    virtual std::optional<WalletAccount> walletAccountById(std::int64_t id) = 0;
    virtual StoreStatus walletPutToken(const std::string& tokenHash, std::int64_t accountId,
                                       std::int64_t expiresAtUnix) = 0;
    /// The account of a live wallet token, or nullopt.
    virtual std::optional<std::int64_t> walletLookupToken(const std::string& tokenHash,
                                                          std::int64_t nowUnix) = 0;
    virtual StoreStatus walletSetAddress(std::int64_t accountId, const std::string& address) = 0;
    /// Records a reported deposit; Conflict when the transaction hash (in any
    /// letter case) has been reported before, by anyone.
    virtual StoreStatus walletRecordDeposit(std::int64_t accountId, const std::string& txHash) = 0;
    /// The operator owes `coins` game coins to the account of `userName`
    /// (NotFound: no such account). They are handed out by walletTakeGameCoins.
    virtual WalletResult walletGrantGameCoins(const std::string& userName, std::int64_t coins) = 0;
    /// Hands out every game coin owed to the account: credits them to the game
    /// account `playerId` through the coin ledger (reason "wallet") and marks
    /// them taken, in one transaction, so they are paid once. `amount` is how
    /// many (0 when none were owed). NotFound when `playerId` has no account.
    virtual WalletResult walletTakeGameCoins(std::int64_t accountId, const std::string& playerId) = 0;
    /// Debits `amount` hundredths and records a payout request to the attached
    /// address, in one transaction. Insufficient when the balance is smaller,
    /// Refused when no address is attached; nothing changes then.
    virtual WalletResult walletWithdraw(std::int64_t accountId, std::int64_t amount) = 0;
    /// Credits `amount` hundredths for the newest match that `playerId` won
    /// (paid to it) since the wallet account was made and that has not been
    /// credited yet, at most once per match. NotFound when there is none,
    /// Limit when `amount` is above `share(match)`; nothing changes then.
    virtual WalletResult walletCreditMatchReward(
        std::int64_t accountId, const std::string& playerId, std::int64_t amount,
        const std::function<std::int64_t(const MatchRecord&)>& share) = 0;

    // ---- social provider ---------------------------------------------------
    // The local stand-in for the social network keeps its own users,
    // friendships, access tokens and app requests here.
    /// Conflict when the user id is taken.
    virtual StoreStatus createSocialUser(const SocialUserRecord& user) = 0;
    virtual std::optional<SocialUserRecord> socialUser(const std::string& userId) = 0;
    /// Marks the user as having signed in to the game (kept from the first time).
    virtual StoreStatus markSocialUserAuthorised(const std::string& userId) = 0;
    /// Records that `userId` wants `friendId` as a friend; they are friends
    /// once both have asked. NotFound when either user does not exist.
    virtual StoreStatus askSocialFriend(const std::string& userId, const std::string& friendId) = 0;
    /// The user's friends (both asked), oldest friendship first.
    virtual std::vector<SocialUserRecord> socialFriends(const std::string& userId) = 0;
    virtual StoreStatus putSocialToken(const std::string& tokenHash, const std::string& userId,
                                       std::int64_t expiresAtUnix) = 0;
    virtual std::optional<std::string> lookupSocialToken(const std::string& tokenHash,
                                                         std::int64_t nowUnix) = 0;
    /// Conflict when the request id exists.
    virtual StoreStatus putSocialRequest(const SocialRequestRecord& request) = 0;
    virtual std::optional<SocialRequestRecord> socialRequest(const std::string& requestId) = 0;

    // ---- mail outbox -------------------------------------------------------
    /// Queues a message for the mail relay (none is configured: it stays
    /// queued). Limit, and nothing queued, when `to` (in any letter case)
    /// already had `maxPerHour` messages queued in the last hour (0: no cap).
    virtual StoreStatus queueMail(const std::string& to, const std::string& subject,
                                  const std::string& body, std::size_t maxPerHour = 0) = 0;
    /// Number of queued messages to `to` (for operators and tests).
    virtual std::size_t queuedMailCount(const std::string& to) = 0;
};

}  // namespace bs::server
