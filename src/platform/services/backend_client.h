#pragma once
// Client of the game backend. Every call is made on the main thread, returns
// at once, and ends in exactly one of its two continuations, which run on the
// main thread. No retries. The session token of the last successful sign-in
// is kept in memory only and sent with every later call.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/json.h"
#include "platform/services/backend_error.h"

namespace bs::services {

struct LoginResult {
    std::string playerId;
    bool newlyCreated = false;
};

/// One player-data entry as the backend stores it.
struct PlayerDataRecord {
    std::string value;
    std::int64_t lastUpdated = 0;  ///< unix milliseconds
    std::string permission;        ///< "Public"
};

struct FriendInfo {
    std::string playerId;
    std::string titleDisplayName;
    std::string socialId;  ///< empty unless linked to the social network
    bool social = false;   ///< the friendship came from the social network
};

struct AccountInfo {
    std::string playerId;
    std::string titleDisplayName;
    std::string customId;  ///< own account only
    std::string email;     ///< own account only
    std::int64_t created = 0;
};

/// One cue of the shop: its price and bonuses.
struct CueOffer {
    int index = 0;
    std::int64_t price = 0;
    int power = 0, aim = 0, time = 0;
};

struct ChatPackOffer {
    int index = 0;
    std::int64_t price = 0;
};

/// The server's price list (GetCatalogue).
struct Catalogue {
    std::int64_t initialCoins = 0;
    std::vector<CueOffer> cues;
    std::vector<ChatPackOffer> chatPacks;
    std::vector<std::int64_t> tableFees;  ///< [0] is table 1
    /// The fee of `table` (1..8), or -1 when the list has no such table.
    std::int64_t feeOf(int table) const {
        return table >= 1 && table <= static_cast<int>(tableFees.size()) ? tableFees[table - 1] : -1;
    }
};

/// The player's coins and items as the server keeps them, in the text forms
/// of the player-data keys ("Cues" = "'0';'3'", "UsedCue" = "'3';'1';'2';'0'").
struct Inventory {
    std::int64_t coins = 0;
    std::string cues;
    std::string chats;
    std::string usedCue;
};

enum class ShopItem { Cue, ChatPack };

/// One change of the player's balance.
struct LedgerRow {
    std::int64_t delta = 0;
    std::int64_t balance = 0;  ///< after this change
    std::string reason;        ///< initial, purchase, stake, prize, refund
    std::string ref;           ///< the item ("cue:3") or the match
    std::int64_t timeMs = 0;
};

class BackendClient {
public:
    using ErrorFn = std::function<void(const BackendError&)>;
    template <class T>
    using Fn = std::function<void(T)>;

    /// `http` must outlive the client. `baseUrl` like "http://127.0.0.1:7350".
    BackendClient(net::HttpClient& http, std::string baseUrl);
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    void setTitleId(std::string titleId) { titleId_ = std::move(titleId); }
    const std::string& titleId() const { return titleId_; }
    /// Backend id of the signed-in player ("" before sign-in).
    const std::string& playerId() const { return playerId_; }
    bool signedIn() const { return !sessionToken_.empty(); }
    /// The session's token ("" before sign-in). A secret: never log it; it
    /// is shown only to the services of this backend.
    const std::string& sessionToken() const { return sessionToken_; }
    /// Signs out: asks the backend to revoke the session and the room and
    /// chat tokens issued under it, and forgets the session at once (the
    /// client is signed out whatever the answer). `ok` or `err` follow the
    /// backend's answer; nothing is sent when not signed in (then `ok`).
    void signOut(std::function<void()> ok = {}, ErrorFn err = {});

    /// A fresh random device secret (64 hex digits) to bind a custom-id
    /// account to this device; the caller keeps it in protected storage.
    static std::string newDeviceSecret();

    // ---- sign-in ----------------------------------------------------------
    /// Custom-id sign-in; the account is bound at creation to `deviceSecret`
    /// (or to the wallet account when `walletToken` is given) and every later
    /// sign-in must present the same proof.
    void loginWithCustomId(const std::string& customId, bool createAccount,
                           const std::string& deviceSecret, Fn<LoginResult> ok, ErrorFn err,
                           const std::string& walletToken = {});
    void loginWithEmail(const std::string& email, const std::string& password, Fn<LoginResult> ok,
                        ErrorFn err);
    void loginWithSocialToken(const std::string& accessToken, bool createAccount,
                              Fn<LoginResult> ok, ErrorFn err);
    /// Registration without user name or display name; signs the new account in.
    void registerEmailAccount(const std::string& email, const std::string& password,
                              Fn<LoginResult> ok, ErrorFn err);
    void sendAccountRecoveryEmail(const std::string& email, std::function<void()> ok, ErrorFn err);

    // ---- account and player data ------------------------------------------
    void updateDisplayName(const std::string& displayName, std::function<void()> ok, ErrorFn err);
    /// Account of `playerId` (own when empty).
    void getAccountInfo(const std::string& playerId, Fn<AccountInfo> ok, ErrorFn err);
    /// Writes string values with public read permission; `keysToRemove` are deleted.
    void updatePlayerData(const std::map<std::string, std::string>& data, std::function<void()> ok,
                          ErrorFn err, const std::vector<std::string>& keysToRemove = {});
    /// Data of `playerId` (own when empty).
    void getPlayerData(const std::string& playerId, Fn<std::map<std::string, PlayerDataRecord>> ok,
                       ErrorFn err);

    // ---- coins and shop (the server keeps them; these only ask) -----------
    /// Prices, bonuses, table fees and the initial coins. Needs no sign-in.
    void getCatalogue(Fn<Catalogue> ok, ErrorFn err);
    /// The balance and owned items as the server has them now: the refresh
    /// after a match (stake and prize are the room service's) or a purchase
    /// on another device.
    void getInventory(Fn<Inventory> ok, ErrorFn err);
    /// Buys an item at the server's price. Errors: "InsufficientCoins",
    /// "AlreadyOwned", "UnknownItem"; the answer is the new inventory.
    void purchaseItem(ShopItem item, int index, Fn<Inventory> ok, ErrorFn err);
    /// Selects an owned cue; "UsedCue" becomes its catalogue bonuses. Errors:
    /// "NotOwned", "UnknownItem".
    void useCue(int index, Fn<Inventory> ok, ErrorFn err);
    /// The newest `limit` (1..1000) changes of the balance, newest first.
    void getLedger(int limit, Fn<std::vector<LedgerRow>> ok, ErrorFn err);
    /// Asks for the reward of an invitation the social network delivered
    /// (`requestId` from its app-request answer); `ok` gets the new balance.
    /// Errors: "AlreadyRewarded", "UnknownInvitation".
    void claimInviteReward(const std::string& requestId, Fn<std::int64_t> ok, ErrorFn err);

    // ---- friends ----------------------------------------------------------
    void getFriendsList(bool includeSocialFriends, Fn<std::vector<FriendInfo>> ok, ErrorFn err);
    void addFriend(const std::string& friendPlayerId, std::function<void()> ok, ErrorFn err);
    void removeFriend(const std::string& friendPlayerId, std::function<void()> ok, ErrorFn err);

    // ---- room and chat service token ---------------------------------------
    /// A short-lived token for the room and chat services; `applicationId` is
    /// sent with surrounding white space trimmed.
    void getServiceToken(const std::string& applicationId, Fn<std::string> ok, ErrorFn err);

private:
    using Answer = std::function<void(const net::Json&)>;
    void call(const std::string& op, net::Json body, bool needsSession, Answer ok, ErrorFn err);
    void signIn(const std::string& op, net::Json body, Fn<LoginResult> ok, ErrorFn err);

    net::HttpClient& http_;
    std::string baseUrl_;
    std::string titleId_;
    std::string playerId_;
    std::string sessionToken_;
    std::shared_ptr<bool> alive_;
};

}  // namespace bs::services
