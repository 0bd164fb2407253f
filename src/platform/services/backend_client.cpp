/*
 * Sends named operations as JSON posts to a backend and turns the answers into typed results or a
 * BackendError. Public methods build a body and pass it to call(), which adds the session header
 * and later runs either the success or the error callback. The sign-in methods go through
 * signIn(), which stores the player id and session token that session operations depend on, so one
 * of them has to succeed first. All callbacks share the alive_ flag, which silences them once the
 * client is destroyed.
 */
#include "platform/services/backend_client.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

namespace bs::services {

namespace {

// Picks the most specific cause available: a transport failure first, then the error named in the
// body, then a generic one built from the status. An answer with status 502 and no "error" text
// becomes MalformedAnswer with the message "HTTP 502".
BackendError errorFrom(const net::HttpResponseData& r) {
    BackendError e;
    e.httpStatus = static_cast<int>(r.status);
    if (!r.transportOk()) {
        e.error = "ConnectionFailed";
        e.errorMessage = r.error;
        return e;
    }
    auto j = net::parseJson(r.body);
    if (j) {
        e.error = net::jsonString(*j, "error").value_or("");
        e.errorMessage = net::jsonString(*j, "errorMessage").value_or("");
    }
    // Reached both when the body does not parse and when it parses without an error name; in the
    // second case an errorMessage already read is replaced.
    if (e.error.empty()) {
        e.error = "MalformedAnswer";
        e.errorMessage = "HTTP " + std::to_string(r.status);
    }
    return e;
}

// For answers that passed r.ok() but lack the expected content. The status is therefore a fixed
// 200, and `what` tells the cases apart.
BackendError malformed(const std::string& what) {
    return BackendError{200, "MalformedAnswer", what};
}

// Only the coin balance is required. Missing texts become empty strings, while a missing balance
// yields nullopt, which inventoryAnswer reports as an error instead of showing a balance of 0.
std::optional<Inventory> inventoryFrom(const net::Json& j) {
    auto coins = net::jsonInt(j, "coins");
    if (!coins) return std::nullopt;
    Inventory inv;
    inv.coins = *coins;
    inv.cues = net::jsonString(j, "cues").value_or("");
    inv.chats = net::jsonString(j, "chats").value_or("");
    inv.usedCue = net::jsonString(j, "usedCue").value_or("");
    return inv;
}

// For " ab\n" the first kept index is 1 and the last is 2, so substr(1, 2) returns "ab". Text made
// only of these blanks has no first index and returns early, before npos could enter the
// arithmetic.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Trailing slashes are removed because call() appends "/api/" itself; a base ending in "//" would
// otherwise give a path with three slashes in a row.
BackendClient::BackendClient(net::HttpClient& http, std::string baseUrl)
    : http_(http), baseUrl_(std::move(baseUrl)), alive_(std::make_shared<bool>(true)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

// Pending callbacks hold their own shared_ptr to this flag, so they can still read it after the
// client is gone. They then return without running either the success or the error callback.
BackendClient::~BackendClient() { *alive_ = false; }

void BackendClient::signOut(std::function<void()> ok, ErrorFn err) {
    // With no session there is nothing to revoke, so this counts as success. The callback is
    // posted rather than run in place, so the caller sees the same deferred order as with a real
    // request.
    if (sessionToken_.empty()) {
        playerId_.clear();
        auto alive = alive_;
        http_.mainQueue().post([alive, ok] {
            if (*alive && ok) ok();
        });
        return;
    }
    // Sent with the session it revokes, which is forgotten right after.
    call("SignOut", net::Json::object(), true,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
    // Must come after call(), which checks the token and copies it into the header before
    // returning; cleared earlier, the request would end as NotAuthenticated. The local session is
    // gone at once, even if the server later answers with an error.
    sessionToken_.clear();
    playerId_.clear();
}

std::string BackendClient::newDeviceSecret() {
    // sodium_init returns a negative value only on failure and may be called repeatedly. On
    // failure the result is an empty string, which loginWithCustomId leaves out of its request.
    if (sodium_init() < 0) return {};
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    // Two hex digits per byte plus the terminating zero: 32 × 2 + 1 = 65.
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Common path of all operations. `err` may be empty and is tested before use, but `ok` is invoked
// untested, so callers must pass a real function; the methods here wrap the user's callback in a
// lambda that does its own test.
void BackendClient::call(const std::string& op, net::Json body, bool needsSession, Answer ok,
                         ErrorFn err) {
    if (needsSession && sessionToken_.empty()) {
        // Nothing to send without a session; the answer still arrives on a
        // later frame like every other one.
        auto alive = alive_;
        http_.mainQueue().post([alive, err] {
            if (*alive && err) err(BackendError{0, "NotAuthenticated", "sign in first"});
        });
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (needsSession) headers.emplace_back("Authorization", "Bearer " + sessionToken_);
    auto alive = alive_;
    http_.postJson(baseUrl_ + "/api/" + op, body.dump(), std::move(headers),
                   [alive, ok = std::move(ok), err = std::move(err)](net::HttpResponseData r) {
                       // Has to stay the first statement: the handlers run below may use the
                       // client through a raw `this`, as the one in signIn() does.
                       if (!*alive) return;
                       if (!r.ok()) {
                           if (err) err(errorFrom(r));
                           return;
                       }
                       auto j = net::parseJson(r.body);
                       // Valid JSON such as a list or a bare number is refused here, so the
                       // operation handlers can look up their fields by name without checking the
                       // type again.
                       if (!j || !j->is_object()) {
                           if (err) err(malformed("the answer is not a JSON object"));
                           return;
                       }
                       ok(*j);
                   });
}

// Shared end of all sign-in variants: adds the title id to the given body and sends it without a
// session, since this request is what obtains one.
void BackendClient::signIn(const std::string& op, net::Json body, Fn<LoginResult> ok,
                           ErrorFn err) {
    body["titleId"] = titleId_;
    call(op, std::move(body), false,
         [this, ok = std::move(ok), err](const net::Json& j) {
             auto id = net::jsonString(j, "playerId");
             auto token = net::jsonString(j, "sessionToken");
             // Both values are checked before either is stored, so an incomplete answer leaves an
             // earlier session and player id as they were.
             if (!id || !token) {
                 if (err) err(malformed("sign-in answer without player id or token"));
                 return;
             }
             // Stored before `ok` runs, so that the callback can start operations that need the
             // session right away.
             playerId_ = *id;
             sessionToken_ = *token;
             if (ok) ok(LoginResult{*id, net::jsonBool(j, "newlyCreated").value_or(false)});
         },
         err);
}

void BackendClient::loginWithCustomId(const std::string& customId, bool createAccount,
                                      const std::string& deviceSecret, Fn<LoginResult> ok,
                                      ErrorFn err, const std::string& walletToken) {
    net::Json body = {{"customId", customId}, {"createAccount", createAccount}};
    // Optional credentials are added only when present; the server sees an absent field, not an
    // empty string.
    if (!deviceSecret.empty()) body["deviceSecret"] = deviceSecret;
    if (!walletToken.empty()) body["walletToken"] = walletToken;
    signIn("SignInWithCustomId", std::move(body), std::move(ok), std::move(err));
}

void BackendClient::loginWithEmail(const std::string& email, const std::string& password,
                                   Fn<LoginResult> ok, ErrorFn err) {
    signIn("SignInWithEmail", {{"email", email}, {"password", password}}, std::move(ok),
           std::move(err));
}

void BackendClient::loginWithSocialToken(const std::string& accessToken, bool createAccount,
                                         Fn<LoginResult> ok, ErrorFn err) {
    signIn("SignInWithSocialToken", {{"accessToken", accessToken}, {"createAccount", createAccount}},
           std::move(ok), std::move(err));
}

void BackendClient::registerEmailAccount(const std::string& email, const std::string& password,
                                         Fn<LoginResult> ok, ErrorFn err) {
    signIn("RegisterEmailAccount",
           {{"email", email}, {"password", password}, {"requireBothUsernameAndEmail", false}},
           std::move(ok), std::move(err));
}

void BackendClient::sendAccountRecoveryEmail(const std::string& email, std::function<void()> ok,
                                             ErrorFn err) {
    // Goes straight to call() because the answer opens no session. The title id, which signIn()
    // would otherwise add, is therefore put into the body here.
    call("SendRecoveryEmail", {{"email", email}, {"titleId", titleId_}}, false,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
}

void BackendClient::updateDisplayName(const std::string& displayName, std::function<void()> ok,
                                      ErrorFn err) {
    call("SetDisplayName", {{"displayName", displayName}}, true,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
}

void BackendClient::getAccountInfo(const std::string& playerId, Fn<AccountInfo> ok, ErrorFn err) {
    net::Json body = net::Json::object();
    // An empty id omits the field and leaves the choice of player to the server.
    if (!playerId.empty()) body["playerId"] = playerId;
    call("GetAccountInfo", std::move(body), true,
         [ok = std::move(ok), err](const net::Json& j) {
             AccountInfo a;
             auto id = net::jsonString(j, "playerId");
             // The id is the one field the result cannot do without. Absent texts become empty and
             // an absent creation time becomes 0, so callers have to treat those values as
             // unknown.
             if (!id) {
                 if (err) err(malformed("account answer without player id"));
                 return;
             }
             a.playerId = *id;
             a.titleDisplayName = net::jsonString(j, "displayName").value_or("");
             a.customId = net::jsonString(j, "customId").value_or("");
             a.email = net::jsonString(j, "email").value_or("");
             a.created = net::jsonInt(j, "created").value_or(0);
             if (ok) ok(std::move(a));
         },
         std::move(err));
}

void BackendClient::updatePlayerData(const std::map<std::string, std::string>& data,
                                     std::function<void()> ok, ErrorFn err,
                                     const std::vector<std::string>& keysToRemove) {
    // Every write is sent with the permission "Public", for all keys in `data` alike. The removal
    // list is a separate field and is sent only when it has entries.
    net::Json body = {{"data", data}, {"permission", "Public"}};
    if (!keysToRemove.empty()) body["keysToRemove"] = keysToRemove;
    call("UpdatePlayerData", std::move(body), true,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
}

void BackendClient::getPlayerData(const std::string& playerId,
                                  Fn<std::map<std::string, PlayerDataRecord>> ok, ErrorFn err) {
    net::Json body = net::Json::object();
    if (!playerId.empty()) body["playerId"] = playerId;
    call("GetPlayerData", std::move(body), true,
         [ok = std::move(ok), err](const net::Json& j) {
             auto it = j.find("data");
             // A missing "data" object is an error, but an empty one is a valid answer and reaches
             // `ok` as an empty map.
             if (it == j.end() || !it->is_object()) {
                 if (err) err(malformed("player data answer without data"));
                 return;
             }
             // Entries are judged one by one: a record without a text value is left out while the
             // others are kept, so the map can hold fewer keys than the answer. A missing time
             // becomes 0 and a missing permission becomes empty.
             std::map<std::string, PlayerDataRecord> out;
             for (auto e = it->begin(); e != it->end(); ++e) {
                 auto value = net::jsonString(e.value(), "value");
                 if (!value) continue;  // not ours to guess at
                 out[e.key()] = PlayerDataRecord{*value,
                                                 net::jsonInt(e.value(), "lastUpdated").value_or(0),
                                                 net::jsonString(e.value(), "permission").value_or("")};
             }
             if (ok) ok(std::move(out));
         },
         std::move(err));
}

void BackendClient::getFriendsList(bool includeSocialFriends, Fn<std::vector<FriendInfo>> ok,
                                   ErrorFn err) {
    call("GetFriendsList", {{"includeSocialFriends", includeSocialFriends}}, true,
         [ok = std::move(ok), err](const net::Json& j) {
             auto it = j.find("friends");
             if (it == j.end() || !it->is_array()) {
                 if (err) err(malformed("friends answer without a list"));
                 return;
             }
             std::vector<FriendInfo> out;
             // A friend without a player id is skipped, as the other calls could not address it. A
             // missing name or social id does not drop the entry; it just arrives empty.
             for (auto& f : *it) {
                 auto id = net::jsonString(f, "playerId");
                 if (!id) continue;
                 out.push_back(FriendInfo{*id, net::jsonString(f, "displayName").value_or(""),
                                          net::jsonString(f, "socialId").value_or(""),
                                          net::jsonBool(f, "social").value_or(false)});
             }
             if (ok) ok(std::move(out));
         },
         std::move(err));
}

void BackendClient::addFriend(const std::string& friendPlayerId, std::function<void()> ok,
                              ErrorFn err) {
    call("AddFriend", {{"friendPlayerId", friendPlayerId}}, true,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
}

void BackendClient::removeFriend(const std::string& friendPlayerId, std::function<void()> ok,
                                 ErrorFn err) {
    call("RemoveFriend", {{"friendPlayerId", friendPlayerId}}, true,
         [ok = std::move(ok)](const net::Json&) {
             if (ok) ok();
         },
         std::move(err));
}

void BackendClient::getServiceToken(const std::string& applicationId, Fn<std::string> ok,
                                    ErrorFn err) {
    // Blanks and line ends around the id are removed before sending; those inside it stay.
    call("GetServiceToken", {{"applicationId", trim(applicationId)}}, true,
         [ok = std::move(ok), err](const net::Json& j) {
             auto token = net::jsonString(j, "token");
             if (!token) {
                 if (err) err(malformed("token answer without token"));
                 return;
             }
             if (ok) ok(*token);
         },
         std::move(err));
}

// ---- coins and shop ------------------------------------------------------------

void BackendClient::getCatalogue(Fn<Catalogue> ok, ErrorFn err) {
    // Sent without a session, so the catalogue can be loaded before anyone has signed in.
    call("GetCatalogue", net::Json::object(), false,
         [ok = std::move(ok), err](const net::Json& j) {
             auto cues = j.find("cues");
             auto packs = j.find("chatPacks");
             auto tables = j.find("tables");
             // All three lists must be present, though each may be empty. Checking them together
             // before filling anything means `ok` never gets a partly read catalogue.
             if (cues == j.end() || !cues->is_array() || packs == j.end() || !packs->is_array() ||
                 tables == j.end() || !tables->is_array()) {
                 if (err) err(malformed("catalogue answer without its lists"));
                 return;
             }
             Catalogue c;
             c.initialCoins = net::jsonInt(j, "initialCoins").value_or(0);
             // Incomplete entries are kept: a missing index becomes -1 and other missing numbers
             // become 0. Use the stored index to identify a cue, not its position in the vector,
             // which merely follows the answer's order.
             for (auto& e : *cues)
                 c.cues.push_back({static_cast<int>(net::jsonInt(e, "index").value_or(-1)),
                                   net::jsonInt(e, "price").value_or(0),
                                   static_cast<int>(net::jsonInt(e, "power").value_or(0)),
                                   static_cast<int>(net::jsonInt(e, "aim").value_or(0)),
                                   static_cast<int>(net::jsonInt(e, "time").value_or(0))});
             for (auto& e : *packs)
                 c.chatPacks.push_back({static_cast<int>(net::jsonInt(e, "index").value_or(-1)),
                                        net::jsonInt(e, "price").value_or(0)});
             // Here position does carry meaning: table t goes to slot t - 1, and -1 marks a table
             // without a known fee. Entries for table 2 with fee 50 and table 1 with fee 20 give
             // {20, 50}, whatever their order in the answer.
             c.tableFees.assign(tables->size(), -1);
             for (auto& e : *tables) {
                 auto t = net::jsonInt(e, "table").value_or(0);
                 // The range check keeps the write inside the vector. A missing table number reads
                 // as 0 and is dropped here, as is a number above the count of entries.
                 if (t >= 1 && t <= static_cast<std::int64_t>(c.tableFees.size()))
                     c.tableFees[static_cast<std::size_t>(t - 1)] = net::jsonInt(e, "fee").value_or(-1);
             }
             if (ok) ok(std::move(c));
         },
         std::move(err));
}

namespace {
/// Continuation of the operations that answer with the inventory.
std::function<void(const net::Json&)> inventoryAnswer(BackendClient::Fn<Inventory> ok,
                                                      BackendClient::ErrorFn err) {
    // The callbacks are moved into the returned function because it runs after this one has
    // returned. Purchases and cue changes also answer with the complete inventory, so the receiver
    // can replace its copy instead of working out the difference.
    return [ok = std::move(ok), err = std::move(err)](const net::Json& j) {
        auto inv = inventoryFrom(j);
        if (!inv) {
            if (err) err(malformed("inventory answer without coins"));
            return;
        }
        if (ok) ok(std::move(*inv));
    };
}
}  // namespace

void BackendClient::getInventory(Fn<Inventory> ok, ErrorFn err) {
    // `err` is passed on twice by copy since two stages can fail: inventoryAnswer reports an
    // answer without coins, and call() reports the rest, such as a lost connection or a missing
    // session.
    call("GetInventory", net::Json::object(), true, inventoryAnswer(std::move(ok), err), err);
}

void BackendClient::purchaseItem(ShopItem item, int index, Fn<Inventory> ok, ErrorFn err) {
    // Any item other than Cue is sent as "chat", so a new ShopItem value needs its own case here.
    net::Json body = {{"item", item == ShopItem::Cue ? "cue" : "chat"}, {"index", index}};
    call("PurchaseItem", std::move(body), true, inventoryAnswer(std::move(ok), err), err);
}

void BackendClient::useCue(int index, Fn<Inventory> ok, ErrorFn err) {
    call("UseCue", {{"index", index}}, true, inventoryAnswer(std::move(ok), err), err);
}

void BackendClient::getLedger(int limit, Fn<std::vector<LedgerRow>> ok, ErrorFn err) {
    call("GetLedger", {{"limit", limit}}, true,
         [ok = std::move(ok), err](const net::Json& j) {
             auto it = j.find("entries");
             if (it == j.end() || !it->is_array()) {
                 if (err) err(malformed("ledger answer without entries"));
                 return;
             }
             std::vector<LedgerRow> out;
             // Rows keep the order of the answer and none is skipped; missing numbers become 0 and
             // missing texts empty, so the row count matches what the server sent.
             for (auto& e : *it)
                 out.push_back({net::jsonInt(e, "delta").value_or(0),
                                net::jsonInt(e, "balance").value_or(0),
                                net::jsonString(e, "reason").value_or(""),
                                net::jsonString(e, "ref").value_or(""),
                                net::jsonInt(e, "time").value_or(0)});
             if (ok) ok(std::move(out));
         },
         std::move(err));
}

void BackendClient::claimInviteReward(const std::string& requestId, Fn<std::int64_t> ok, ErrorFn err) {
    call("ClaimInviteReward", {{"requestId", requestId}}, true,
         [ok = std::move(ok), err](const net::Json& j) {
             auto coins = net::jsonInt(j, "coins");
             // A missing amount is an error and not 0, because `ok` could not tell that 0 from a
             // real one.
             if (!coins) {
                 if (err) err(malformed("reward answer without coins"));
                 return;
             }
             if (ok) ok(*coins);
         },
         std::move(err));
}

}  // namespace bs::services
