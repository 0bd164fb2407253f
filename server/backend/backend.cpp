/*
 * Answers the game's JSON account operations: sign-in, profile, player data, friends, coins and
 * tokens. Control enters at handle, which looks the operation up, parses the body, turns a session
 * token into a player id where one is needed, and hands a Call to the member that does the work.
 * That member checks its fields, asks the store, and returns a status with a JSON body. Successful
 * sign-ins and registrations end in issueSession, which settles the starting coins before it
 * stores a token. Coin changes go through runEconomy, where a callback reads a view and returns a
 * plan to apply or refuse. The limiters are members, so separate requests count against the same
 * allowances.
 */
#include "server/backend/backend.h"

#include <cassert>
#include <chrono>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "server/core/server_context.h"
#include "server/core/token.h"

namespace bs::server {

using json = nlohmann::json;

namespace {

// Wall-clock seconds since 1970, used for token expiry because those times are kept in the store.
// The limiters take the steady clock instead, which does not jump when the system time is set.
std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

/// Coins for one delivered invitation (the menus show the same number).
constexpr std::int64_t kInviteRewardCoins = 50;

// dump() throws on text that is not valid UTF-8. Strings echoed from a parsed request pass,
// because the parser has already rejected bad UTF-8.
BackendReply ok(const json& body) { return {200, body.dump()}; }

// Gives failures one shape: a fixed code in "error" for the client to branch on, and a sentence
// for people in "errorMessage". Changing a code changes the protocol; changing a message does not.
BackendReply fail(int status, std::string_view error, std::string_view message) {
    json body = {{"error", error}, {"errorMessage", message}};
    return {status, body.dump()};
}

BackendReply badRequest(std::string_view message) { return fail(400, "InvalidRequest", message); }

// The wait is raised to at least one second, so a limiter that answers 0 does not invite an
// immediate retry: 0 becomes 1, 90 stays 90.
BackendReply tooMany(std::string_view error, std::string_view message, std::chrono::seconds wait) {
    auto r = fail(429, error, message);
    r.retryAfterSeconds = static_cast<int>(std::max<std::int64_t>(1, wait.count()));
    return r;
}

using SteadyClock = std::chrono::steady_clock;
// Passed to all four limiters in the constructor and reported as the wait when the recovery mail
// limit is hit, so the settings named "per hour" depend on it.
constexpr auto kHour = std::chrono::seconds(3600);
// After the free failures: 1 s, 2 s, 4 s, ... up to the setting.
constexpr auto kFirstDelay = std::chrono::seconds(1);

// What must be known about an operation before its handler runs: whether handle has to demand a
// session first, and whether the work includes a password hash, which is slow by design.
struct OpInfo {
    std::string_view name;
    bool needsSession;
    bool hashesPassword;
};

// Must name the same operations as kHandlers in handle. A name missing from either one is answered
// with 404, and a name added only here would still be reported as an operation by isOperation.
constexpr OpInfo kOpInfo[] = {
    {"SignInWithCustomId", false, false},  {"SignInWithEmail", false, true},
    {"SignInWithSocialToken", false, false}, {"RegisterEmailAccount", false, true},
    {"SendRecoveryEmail", false, false},   {"SetDisplayName", true, false},
    {"GetAccountInfo", true, false},       {"UpdatePlayerData", true, false},
    {"GetPlayerData", true, false},        {"GetFriendsList", true, false},
    {"AddFriend", true, false},            {"RemoveFriend", true, false},
    {"GetServiceToken", true, false},      {"SignOut", true, false},
    {"GetCatalogue", false, false},        {"GetInventory", true, false},
    {"PurchaseItem", true, false},         {"UseCue", true, false},
    {"GetLedger", true, false},            {"ClaimInviteReward", true, false},
};

// "Coins", "Cues", "Chats" and "UsedCue" are written by the server alone: a
// client that could write them could give itself any number of coins and any cue.
bool serverKey(const std::string& key) { return isEconomyKey(key); }

/// The player's economy as the client reads it.
json inventoryJson(const EconomyView::Player& p) {
    // Falls back to the starting value when the player has no such entry, so an account without a
    // "Cues" entry is shown the initial cues, not an empty list.
    auto get = [&](const char* key, std::string fallback) {
        auto it = p.data.find(key);
        return it == p.data.end() ? fallback : it->second;
    };
    return {{"coins", p.coins},
            {"cues", get("Cues", Catalogue::initialCues())},
            {"chats", get("Chats", "")},
            {"usedCue", get("UsedCue", Catalogue::initialUsedCue())}};
}

// The result points into a constant table with static lifetime, so callers may keep it; null means
// the name is unknown.
const OpInfo* findOp(std::string_view op) {
    for (const auto& o : kOpInfo)
        if (o.name == op) return &o;
    return nullptr;
}

// Store and hashing failures share this neutral text, so the client learns nothing about the
// cause.
BackendReply internalError() { return fail(500, "InternalError", "the server could not complete the request"); }

// The loop variable must be unsigned: with a signed char the bytes of non-ASCII UTF-8 would be
// negative, fall below 0x20 and be refused. As written, "é" (0xC3 0xA9) passes while a tab (0x09)
// or DEL (0x7f) is caught.
bool hasControlChars(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// A hex device secret or any printable text of 32..256 characters: long
// enough that it cannot be guessed the way a user name can.
constexpr std::size_t kMinSecret = 32;
// Bounds the text that one sign-in can make the server hash.
constexpr std::size_t kMaxSecret = 256;

// Checks the shape only: 3 to 254 bytes, exactly one '@' with something on both sides, no spaces
// or control characters. "a@b" passes, "@bc" fails because the '@' is at position 0, and "a@b@c"
// fails on the second '@'. No dot is required in the domain.
bool plausibleEmail(const std::string& e) {
    auto at = e.find('@');
    return e.size() >= 3 && e.size() <= 254 && at != std::string::npos && at > 0 &&
           at + 1 < e.size() && e.find('@', at + 1) == std::string::npos && !hasControlChars(e) &&
           e.find(' ') == std::string::npos;
}

}  // namespace

// The parsed request with typed field access. The first type error is kept
// and answered; no operation writes anything before its fields are checked.
struct Backend::Call {
    // A JSON object by the time a handler sees it: handle turns an empty body into {} and refuses
    // other JSON types. The field readers below rely on that.
    json body;
    std::string playerId;     // set for operations that need a session
    std::string sessionHash;  // the hash of that session's token
    std::string peer;         // client address
    // Empty means that the fields read so far were acceptable. Handlers read their fields first
    // and test this once, and only after that test may they dereference the optional of a required
    // field.
    std::string error;

    // An explicit null counts as absent, so {"limit": null} behaves as if limit had not been sent.
    // contains() has to come first, because operator[] on a const object with a missing key is
    // undefined behaviour.
    bool has(const char* key) const { return body.contains(key) && !body[key].is_null(); }

    // An empty result means absent or unacceptable, and error tells the two apart: an optional
    // field that is absent leaves error alone, but one with the wrong type or length still sets
    // it. Lengths are counted in bytes, so "é" counts as 2. A five-letter password with a minimum
    // of 6 yields "password must have 6 to 1024 characters".
    std::optional<std::string> str(const char* key, std::size_t minLen, std::size_t maxLen,
                                   bool required = true) {
        if (!has(key)) {
            if (required && error.empty()) error = std::string(key) + " is required";
            return std::nullopt;
        }
        const json& v = body[key];
        if (!v.is_string()) {
            if (error.empty()) error = std::string(key) + " must be a string";
            return std::nullopt;
        }
        std::string s = v.get<std::string>();
        if (s.size() < minLen || s.size() > maxLen) {
            if (error.empty())
                error = std::string(key) + " must have " + std::to_string(minLen) + " to " +
                        std::to_string(maxLen) + " characters";
            return std::nullopt;
        }
        return s;
    }

    // Accepts lo to hi inclusive. 5.0 is refused, since the parser stores it as a floating-point
    // number. An unsigned value too large for int64 turns negative in get() and so falls below lo,
    // which holds as long as lo is not negative, as with the callers here.
    std::optional<std::int64_t> integer(const char* key, std::int64_t lo, std::int64_t hi,
                                        bool required = true) {
        if (!has(key)) {
            if (required && error.empty()) error = std::string(key) + " is required";
            return std::nullopt;
        }
        const json& v = body[key];
        if (!v.is_number_integer() || v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi) {
            if (error.empty())
                error = std::string(key) + " must be a whole number from " + std::to_string(lo) +
                        " to " + std::to_string(hi);
            return std::nullopt;
        }
        return v.get<std::int64_t>();
    }

    // The fallback is also returned for a value of the wrong type, but then error is set, so the
    // handler must test error before it acts on the result. The string "true" is refused, not
    // converted.
    bool boolean(const char* key, bool fallback) {
        if (!has(key)) return fallback;
        if (!body[key].is_boolean()) {
            if (error.empty()) error = std::string(key) + " must be true or false";
            return fallback;
        }
        return body[key].get<bool>();
    }
};

// Failed sign-ins are tracked twice, by account and by client address. Each has its own number of
// free failures, while the first delay and the longest delay are the same for both.
Backend::Backend(ServerContext& ctx)
    : ctx_(ctx),
      opsLimit_(crypto_pwhash_OPSLIMIT_INTERACTIVE),
      memLimit_(crypto_pwhash_MEMLIMIT_INTERACTIVE),
      accountFailures_(ctx.settings.signInFailuresPerAccount, kFirstDelay,
                       ctx.settings.signInMaxDelay, kHour),
      addressFailures_(ctx.settings.signInFailuresPerAddress, kFirstDelay,
                       ctx.settings.signInMaxDelay, kHour),
      creations_(ctx.settings.accountCreationsPerHour, kHour),
      emailLookups_(ctx.settings.emailLookupsPerHour, kHour) {
    // Has to run before any other libsodium call. It returns 0 the first time, 1 if the library
    // was already initialised and -1 on failure, so a second Backend in the same process passes
    // the check. The attribute is needed because assert disappears in NDEBUG builds, which leaves
    // rc unread.
    [[maybe_unused]] int rc = sodium_init();
    assert(rc >= 0 && "libsodium failed to initialise");
}

// A null verifier turns social sign-in off: signInWithSocialToken then answers 503.
void Backend::setSocialVerifier(std::shared_ptr<SocialTokenVerifier> verifier) {
    std::lock_guard lock(verifierMutex_);
    social_ = std::move(verifier);
}

// Without a verifier, a sign-in that carries a wallet token gets 503, while one with only a device
// secret goes on as usual.
void Backend::setWalletVerifier(std::shared_ptr<WalletProofVerifier> verifier) {
    std::lock_guard lock(verifierMutex_);
    wallet_ = std::move(verifier);
}

// Used for invitation rewards alone; null makes claimInviteReward answer 503.
void Backend::setSocialRequestVerifier(std::shared_ptr<SocialRequestVerifier> verifier) {
    std::lock_guard lock(verifierMutex_);
    socialRequests_ = std::move(verifier);
}

// Returns a copy of the shared_ptr taken under the lock. The request then keeps its verifier alive
// even if a setter replaces it midway, and the mutex is not held during a possibly slow call to
// the provider. The two getters below work the same way.
std::shared_ptr<SocialRequestVerifier> Backend::socialRequests() const {
    std::lock_guard lock(verifierMutex_);
    return socialRequests_;
}

std::shared_ptr<SocialTokenVerifier> Backend::socialVerifier() const {
    std::lock_guard lock(verifierMutex_);
    return social_;
}

std::shared_ptr<WalletProofVerifier> Backend::walletVerifier() const {
    std::lock_guard lock(verifierMutex_);
    return wallet_;
}

// Affects new hashes only. libsodium writes the cost into the hash string, so passwords hashed
// under earlier values still verify. It takes no lock, so call it before requests are being
// served.
void Backend::setPasswordCost(unsigned long long opsLimit, std::size_t memLimit) {
    opsLimit_ = opsLimit;
    memLimit_ = memLimit;
}

bool Backend::isOperation(std::string_view op) { return findOp(op) != nullptr; }

// Lets a caller recognise the costly operations before it calls handle. An unknown name gives
// false.
bool Backend::hashesPassword(std::string_view op) {
    auto* o = findOp(op);
    return o && o->hashesPassword;
}

// Checks run in a fixed order: operation, body, session. An unknown operation is therefore 404
// whatever else is sent, and malformed JSON is 400 even when the token is missing too. peer is the
// key under which the per-address limiters count this request.
BackendReply Backend::handle(std::string_view op, std::string_view authorization,
                             std::string_view body, std::string_view peer) {
    using Handler = BackendReply (Backend::*)(Call&);
    // Built once, on the first call, and only read afterwards. The keys are views of string
    // literals, so they stay valid for the life of the program.
    static const std::map<std::string_view, Handler> kHandlers = {
        {"SignInWithCustomId", &Backend::signInWithCustomId},
        {"SignInWithEmail", &Backend::signInWithEmail},
        {"SignInWithSocialToken", &Backend::signInWithSocialToken},
        {"RegisterEmailAccount", &Backend::registerEmailAccount},
        {"SendRecoveryEmail", &Backend::sendRecoveryEmail},
        {"SetDisplayName", &Backend::setDisplayName},
        {"GetAccountInfo", &Backend::getAccountInfo},
        {"UpdatePlayerData", &Backend::updatePlayerData},
        {"GetPlayerData", &Backend::getPlayerData},
        {"GetFriendsList", &Backend::getFriendsList},
        {"AddFriend", &Backend::addFriend},
        {"RemoveFriend", &Backend::removeFriend},
        {"GetServiceToken", &Backend::getServiceToken},
        {"SignOut", &Backend::signOut},
        {"GetCatalogue", &Backend::getCatalogue},
        {"GetInventory", &Backend::getInventory},
        {"PurchaseItem", &Backend::purchaseItem},
        {"UseCue", &Backend::useCue},
        {"GetLedger", &Backend::getLedger},
        {"ClaimInviteReward", &Backend::claimInviteReward},
    };
    auto* info = findOp(op);
    auto it = kHandlers.find(op);
    if (!info || it == kHandlers.end()) return fail(404, "UnknownOperation", "no such operation");

    Call call;
    call.peer = std::string(peer);
    // An empty body stands for {}, so operations without required fields, such as SignOut, can be
    // called with no body at all.
    if (body.empty()) {
        call.body = json::object();
    } else {
        // With exceptions off, bad text produces a discarded value instead of a throw, so this
        // result must be tested before any other use.
        call.body = json::parse(body, nullptr, /*allow_exceptions=*/false);
        if (call.body.is_discarded()) return badRequest("the body is not valid JSON");
        if (!call.body.is_object()) return badRequest("the body must be a JSON object");
    }

    if (info->needsSession) {
        constexpr std::string_view kBearer = "Bearer ";
        // substr(0, n) on a shorter header gives a shorter view and does not throw, so a missing
        // header simply fails the comparison. Once it matches, the header has at least the prefix
        // length, which keeps the next substr in range.
        if (authorization.substr(0, kBearer.size()) != kBearer)
            return fail(401, "NotAuthenticated", "a session token is required");
        std::string token(authorization.substr(kBearer.size()));
        // Text that is not 64 characters long is neither hashed nor looked up, and gets the same
        // 401 as an expired token. The store is asked by hash; the plain token is not passed to
        // it.
        std::string hash = token.size() == 64 ? hashToken(token) : std::string();
        auto player = token.size() == 64
                          ? ctx_.store.lookupToken(hash, TokenKind::Session, nowUnix())
                          : std::nullopt;
        if (!player) return fail(401, "NotAuthenticated", "the session token is unknown or expired");
        call.playerId = *player;
        call.sessionHash = std::move(hash);
    }
    return (this->*(it->second))(call);
}

// Called on every sign-in. The granted flag is tested inside the runEconomy callback and not
// beforehand, so the decision rests on the same view that the plan is applied to, and two sign-ins
// at once do not both pay.
bool Backend::grantInitial(const std::string& playerId) {
    const auto& cat = ctx_.catalogue;
    auto st = ctx_.store.runEconomy({playerId}, [&](const EconomyView& v) {
        EconomyPlan plan;
        const auto& p = v.players.at(playerId);
        if (p.granted) {
            plan.refuse = true;  // once per account
            return plan;
        }
        plan.moves.push_back({playerId, cat.initialCoins, "initial", "new account"});
        // An entry that already exists is left alone, so the grant cannot wipe cues a player
        // holds. If only "Cues" is present, the plan carries the coin move and two writes, "Chats"
        // and "UsedCue".
        auto keep = [&](const char* key, std::string value) {
            if (!p.data.count(key)) plan.writes.push_back({playerId, key, std::move(value)});
        };
        keep("Cues", Catalogue::initialCues());
        keep("Chats", "");
        keep("UsedCue", Catalogue::initialUsedCue());
        return plan;
    });
    // Refused counts as success here: it means the coins were granted earlier. Only other results
    // make the sign-in fail.
    return st == StoreStatus::Ok || st == StoreStatus::Refused;
}

BackendReply Backend::issueSession(const std::string& playerId, bool created) {
    // Every sign-in makes sure of the starting coins, so an account whose
    // first sign-in broke off half-way still gets them, and only once.
    if (!grantInitial(playerId)) return internalError();
    // The plain token exists only in this call and in the reply. What is stored is its hash, so a
    // lost token cannot be read back and the player has to sign in again.
    std::string token = generateToken();
    auto ttl = ctx_.settings.sessionTokenLifetime;
    // The store gets an absolute expiry and the client a relative one. With the clock at 1000 and
    // a lifetime of 3600, the store keeps 4600 and the client reads expiresIn 3600, which does not
    // depend on its own clock being right.
    if (ctx_.store.putToken(hashToken(token), playerId, TokenKind::Session, nowUnix() + ttl.count()) !=
        StoreStatus::Ok)
        return internalError();
    return ok({{"playerId", playerId},
               {"sessionToken", token},
               {"newlyCreated", created},
               {"expiresIn", ttl.count()}});
}

// ---- sign-in ----------------------------------------------------------------

BackendReply Backend::signInWithCustomId(Call& c) {
    auto customId = c.str("customId", 1, 100);
    bool create = c.boolean("createAccount", false);
    auto secret = c.str("deviceSecret", kMinSecret, kMaxSecret, false);
    auto walletToken = c.str("walletToken", 1, 4096, false);
    // The result is dropped on purpose: the call only records an error if titleId is present with
    // a wrong type or length.
    c.str("titleId", 0, 100, false);
    if (!c.error.empty()) return badRequest(c.error);
    if (hasControlChars(*customId)) return badRequest("customId must be printable");
    // Either proof is enough to go on, and both may be sent. With both, the wallet token decides,
    // and the secret serves to allow a first pairing with an existing account.
    if (!secret && !walletToken)
        return fail(400, "ProofRequired", "a device secret or a wallet token must be presented");

    // The token is verified before any account is looked up or made, so a refused token neither
    // creates an account nor uses up a creation. The verifier is kept in a local because pair()
    // must later go to the same one that produced the proof.
    std::shared_ptr<WalletProofVerifier> wallet;
    std::optional<WalletProof> walletProof;
    if (walletToken) {
        // The wallet server vouches for the web account of this name.
        wallet = walletVerifier();
        if (!wallet)
            return fail(503, "WalletProofNotConfigured", "wallet sign-in is not available");
        walletProof = wallet->verify(*customId, *walletToken);
        if (!walletProof) return fail(401, "InvalidCredentials", "the wallet token was refused");
    }

    // Empty when only a wallet token was sent. An account created that way gets an empty proof,
    // and secretOpens accepts no secret for an account whose proof is empty.
    std::string proofHash = secret ? hashToken(*secret) : std::string();
    FindOrCreateResult r;
    if (auto a = ctx_.store.accountByCustomId(*customId)) {
        r.status = StoreStatus::Ok;
        r.account = *a;
    } else if (!create) {
        r.status = StoreStatus::NotFound;
    } else {
        // Only a sign-in that would make a new account counts against the
        // address's creations; the game signs in with createAccount every time.
        if (!takeCreation(c.peer))
            return tooMany("TooManyAccounts", "too many new accounts from this address; try later",
                           creations_.retryAfter(c.peer, SteadyClock::now()));
        r = ctx_.store.findOrCreateCustomId(*customId, generatePlayerId(), proofHash);
        // Another request may have made the account between the lookup above and this call. Then
        // created is false, the creation is given back, and the account must pass the proof checks
        // below like any other existing one.
        if (r.status == StoreStatus::Ok && !r.created) creations_.refund(c.peer);
    }
    if (r.status == StoreStatus::NotFound)
        return fail(404, "AccountNotFound", "no account has this custom id");
    if (r.status != StoreStatus::Ok) return internalError();

    // True only if this request showed the secret bound to the account. The sizes are compared
    // first because sodium_memcmp reads the same number of bytes from both sides; it takes the
    // same time wherever the first difference lies.
    const auto secretOpens = [&](const AccountRecord& a) {
        const std::string& bound = a.proofHash;
        return secret && !bound.empty() && bound.size() == proofHash.size() &&
               sodium_memcmp(bound.data(), proofHash.data(), bound.size()) == 0;
    };
    if (walletProof) {
        // A wallet token opens only the game account its web account is
        // paired with. A name someone played on a device before the web
        // account of that name existed stays that device's: the web account
        // is paired with it only when the device shows its secret as well.
        const std::string& playerId = r.account.playerId;
        // If the web account is already paired with this game account there is nothing to change,
        // and the device secret is not consulted.
        if (walletProof->pairedPlayerId != playerId) {
            // A pairing is made only when the web account has none yet and the game account is
            // either new in this call or opened by its secret. A web account paired with player A
            // that asks for player B gets 403, even if B's secret is shown.
            const bool pairable = walletProof->pairedPlayerId.empty() && (r.created || secretOpens(r.account));
            if (!pairable)
                return fail(403, "WalletAccountNotPaired",
                            "this game account is not the web account's; sign in to it on the device "
                            "that plays it to pair them");
            if (!wallet->pair(*walletProof, playerId)) return internalError();
        }
    } else if (!r.created && !secretOpens(r.account)) {
        // An account made by this very call is exempt, since there was no earlier secret to match.
        // An existing account without a bound secret also ends here, whatever secret is sent.
        return fail(401, "InvalidCredentials", "this custom id belongs to another device");
    }
    return issueSession(r.account.playerId, r.created);
}

BackendReply Backend::signInWithEmail(Call& c) {
    auto email = c.str("email", 1, 254);
    auto password = c.str("password", 1, 1024);
    c.str("titleId", 0, 100, false);
    if (!c.error.empty()) return badRequest(c.error);
    auto now = SteadyClock::now();
    // Looked up before the limits are tested because the account limiter is keyed by player id,
    // not by the text typed as the address.
    auto account = ctx_.store.accountByEmail(*email);
    // Refused before any hashing: a guesser gets slower answers, not more CPU.
    auto wait = addressFailures_.waitFor(c.peer, now);
    // The longer of the two waits applies: 2 s for the address and 8 s for the account give 8 s.
    // An address without an account has only the first.
    if (account) wait = std::max(wait, accountFailures_.waitFor(account->playerId, now));
    if (wait.count() > 0)
        return tooMany("TooManyAttempts",
                       "too many failed sign-ins; try again in " + std::to_string(wait.count()) +
                           " s",
                       wait);
    // The order of the tests matters: the hash is read only when an account exists, and an account
    // without a password hash is turned away before the verify call. All three cases give the same
    // 401. The cost settings are not passed, since verification reads them from the stored string.
    if (!account || account->passwordHash.empty() ||
        crypto_pwhash_str_verify(account->passwordHash.c_str(), password->data(),
                                 password->size()) != 0) {
        addressFailures_.failed(c.peer, now);
        if (account) accountFailures_.failed(account->playerId, now);
        return fail(401, "InvalidEmailOrPassword", "the e-mail address or password is wrong");
    }
    // Success is reported for the account only. The address keeps its failures, so signing in to
    // one's own account between guesses does not reset them.
    accountFailures_.succeeded(account->playerId);
    return issueSession(account->playerId, false);
}

BackendReply Backend::signInWithSocialToken(Call& c) {
    auto token = c.str("accessToken", 1, 4096);
    bool create = c.boolean("createAccount", false);
    c.str("titleId", 0, 100, false);
    if (!c.error.empty()) return badRequest(c.error);
    auto social = socialVerifier();
    if (!social)
        return fail(503, "SocialProviderNotConfigured", "social sign-in is not available");
    auto identity = social->verify(*token);
    // An empty user id is treated as a refusal. Otherwise every identity without an id would be
    // looked up under the same empty key and could land in one shared account.
    if (!identity || identity->userId.empty())
        return fail(401, "InvalidSocialToken", "the social network refused the access token");
    FindOrCreateResult r;
    if (auto a = ctx_.store.accountBySocialId(identity->userId)) {
        r.status = StoreStatus::Ok;
        r.account = *a;
    } else if (!create) {
        r.status = StoreStatus::NotFound;
    } else {
        // Reached only if the social user has no account yet and the client asked for one, so
        // returning players do not use up the address's creations.
        if (!takeCreation(c.peer))
            return tooMany("TooManyAccounts", "too many new accounts from this address; try later",
                           creations_.retryAfter(c.peer, SteadyClock::now()));
        r = ctx_.store.findOrCreateSocial(identity->userId, generatePlayerId());
        if (r.status == StoreStatus::Ok && !r.created) creations_.refund(c.peer);
    }
    if (r.status == StoreStatus::NotFound)
        return fail(404, "AccountNotFound", "no account is linked to this social user");
    if (r.status != StoreStatus::Ok) return internalError();
    // Social friends who also play become friends here, marked as social,
    // so the friends list can include or leave them out. A social friendship
    // is mutual, so the friend gets this player too: the one who played first
    // sees the newcomer without signing in again.
    for (const auto& socialFriend : identity->friendUserIds) {
        auto other = ctx_.store.accountBySocialId(socialFriend);
        // Friends who do not play have no account here and are passed over, as is the player
        // itself, should the provider list it.
        if (!other || other->playerId == r.account.playerId) continue;
        for (auto [a, b] : {std::pair{r.account.playerId, other->playerId},
                            std::pair{other->playerId, r.account.playerId}}) {
            auto st = ctx_.store.addFriend(a, b, true);
            // Conflict means the two are friends already, which is normal from the second sign-in
            // on. Any other failure ends the request before a session is issued; the friendships
            // added so far can stay, because a retry meets them as Conflict.
            if (st != StoreStatus::Ok && st != StoreStatus::Conflict) return internalError();
        }
    }
    return issueSession(r.account.playerId, r.created);
}

BackendReply Backend::registerEmailAccount(Call& c) {
    auto email = c.str("email", 1, 254);
    auto password = c.str("password", 6, 1024);
    auto displayName = c.str("displayName", 1, 100, false);
    // Read only so that a value of the wrong type is refused; the answer is not used.
    c.boolean("requireBothUsernameAndEmail", false);
    c.str("titleId", 0, 100, false);
    if (!c.error.empty()) {
        // rfind with position 0 is a starts-with test. It works because the field readers begin
        // each message with the field name, so that wording matters here. Only the first error is
        // kept: a bad email together with a short password is reported as InvalidRequest about the
        // email.
        if (c.error.rfind("password", 0) == 0) return fail(400, "InvalidPassword", c.error);
        return badRequest(c.error);
    }
    if (!plausibleEmail(*email)) return fail(400, "InvalidEmailAddress", "not an e-mail address");
    // The answer below tells whether the address has an account: asked too
    // often from one address, it is a way to list our players.
    auto now = SteadyClock::now();
    if (!emailLookups_.tryTake(c.peer, now))
        return tooMany("TooManyRequests", "too many requests from this address; try later",
                       emailLookups_.retryAfter(c.peer, now));
    // Spares the costly hash when the address is plainly taken. It does not settle the matter,
    // since another request may register the address meanwhile; the Conflict from
    // createEmailAccount below covers that case.
    if (ctx_.store.accountByEmail(*email))
        return fail(409, "EmailAddressNotAvailable", "an account with this e-mail already exists");
    // Taken before the hash is computed, so the creation limit also bounds how much hashing one
    // address can cause.
    if (!takeCreation(c.peer))
        return tooMany("TooManyAccounts", "too many new accounts from this address; try later",
                       creations_.retryAfter(c.peer, now));

    // crypto_pwhash_str writes a zero-terminated string into a buffer that must have exactly this
    // many bytes. It picks its own random salt, so equal passwords give different hashes.
    std::string hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password->data(), password->size(), opsLimit_, memLimit_) != 0) {
        spdlog::error("backend: password hashing ran out of memory");
        return internalError();
    }
    // Cuts the string at its terminator; without this the padding zeros would be stored as part of
    // the hash.
    hash.resize(std::strlen(hash.c_str()));
    AccountRecord a;
    a.playerId = generatePlayerId();
    a.email = *email;
    a.passwordHash = hash;
    a.displayName = displayName.value_or("");
    auto st = ctx_.store.createEmailAccount(a);
    // No account came of this request, whatever the reason, so the creation is given back before
    // the causes are told apart.
    if (st != StoreStatus::Ok) creations_.refund(c.peer);
    if (st == StoreStatus::Conflict)
        return fail(409, "EmailAddressNotAvailable", "an account with this e-mail already exists");
    if (st != StoreStatus::Ok) return internalError();
    return issueSession(a.playerId, true);
}

BackendReply Backend::sendRecoveryEmail(Call& c) {
    auto email = c.str("email", 1, 254);
    c.str("titleId", 0, 100, false);
    if (!c.error.empty()) return badRequest(c.error);
    auto now = SteadyClock::now();
    // Shares its allowance with registration, because the 404 below also reveals whether an
    // address has an account. Separate limits would double the number of addresses one client
    // could test.
    if (!emailLookups_.tryTake(c.peer, now))
        return tooMany("TooManyRequests", "too many requests from this address; try later",
                       emailLookups_.retryAfter(c.peer, now));
    auto account = ctx_.store.accountByEmail(*email);
    if (!account) return fail(404, "AccountNotFound", "no account has this e-mail address");
    // No mail leaves this machine: the message waits in the outbox for a
    // relay, and the log says it was queued.
    const std::string subject = "Breakshot account recovery";
    const std::string body =
        "Someone asked to recover the Breakshot account of this address. If it was you, "
        "reply to this message from this address and we will help you set a new password.";
    // Sent to the address the account was made with, however it was typed here.
    auto st = ctx_.store.queueMail(account->email, subject, body, ctx_.settings.recoveryMailsPerHour);
    // The store says only that the limit is reached, not when it ends, so the reply names the full
    // hour, 3600 seconds.
    if (st == StoreStatus::Limit)
        return tooMany("TooManyRequests",
                       "recovery mail for this address was already sent; look in its inbox", kHour);
    if (st != StoreStatus::Ok) return internalError();
    // The log names the player id and not the mail address.
    spdlog::info("backend: recovery mail for player {} queued in the outbox", account->playerId);
    return ok(json::object());
}

// ---- account ----------------------------------------------------------------

BackendReply Backend::setDisplayName(Call& c) {
    auto name = c.str("displayName", 1, 100);
    if (!c.error.empty()) return badRequest(c.error);
    if (hasControlChars(*name)) return badRequest("displayName must be printable");
    auto st = ctx_.store.setDisplayName(c.playerId, *name);
    if (st != StoreStatus::Ok) return internalError();
    return ok({{"displayName", *name}});
}

BackendReply Backend::getAccountInfo(Call& c) {
    auto id = c.str("playerId", 1, 64, false);
    if (!c.error.empty()) return badRequest(c.error);
    // Without a playerId the caller is asking about its own account.
    auto account = ctx_.store.accountById(id.value_or(c.playerId));
    if (!account) return fail(404, "AccountNotFound", "no such player");
    json out = {{"playerId", account->playerId},
                {"displayName", account->displayName},
                {"created", account->createdAt}};
    // The sign-in keys are the owner's business.
    if (account->playerId == c.playerId) {
        out["customId"] = account->customId;
        out["email"] = account->email;
        out["socialId"] = account->socialId;
    }
    return ok(out);
}

// ---- player data ------------------------------------------------------------

BackendReply Backend::updatePlayerData(Call& c) {
    // The whole request is checked before the single store call at the end, so one bad key or
    // value leaves nothing half written.
    const auto& limits = ctx_.settings;
    std::map<std::string, std::string> values;
    std::vector<std::string> removeKeys;
    if (c.has("data")) {
        const json& d = c.body["data"];
        if (!d.is_object()) return badRequest("data must be an object of strings");
        // Bounds this request by itself. The store is given the same limit below, because keys the
        // player already has count as well.
        if (d.size() > limits.maxUserDataKeys) return fail(400, "DataLimitExceeded", "too many keys");
        for (auto it = d.begin(); it != d.end(); ++it) {
            if (it.key().empty() || it.key().size() > 64 || hasControlChars(it.key()))
                return badRequest("keys must have 1 to 64 printable characters");
            // Refuses the whole request, not just this key, so a client cannot mistake a partly
            // applied update for success.
            if (serverKey(it.key()))
                return fail(403, "ServerOwnedKey",
                            it.key() + " is kept by the server; use PurchaseItem or UseCue");
            if (!it.value().is_string()) return badRequest("value of " + it.key() + " must be a string");
            auto v = it.value().get<std::string>();
            if (v.size() > limits.maxUserDataValueBytes)
                return fail(400, "DataLimitExceeded", "value of " + it.key() + " is too long");
            values.emplace(it.key(), std::move(v));
        }
    }
    if (c.has("keysToRemove")) {
        const json& r = c.body["keysToRemove"];
        if (!r.is_array()) return badRequest("keysToRemove must be an array of strings");
        for (auto& k : r) {
            if (!k.is_string()) return badRequest("keysToRemove must be an array of strings");
            if (serverKey(k.get<std::string>()))
                return fail(403, "ServerOwnedKey",
                            k.get<std::string>() + " is kept by the server and cannot be removed");
            removeKeys.push_back(k.get<std::string>());
        }
    }
    if (c.has("permission")) {
        // Every entry is readable by everyone; a private write is refused
        // rather than silently published.
        if (!c.body["permission"].is_string() || c.body["permission"].get<std::string>() != "Public")
            return badRequest("permission must be \"Public\"");
    }
    // Catches {} as well as {"data": {}}, which pass the checks above but carry no change.
    if (values.empty() && removeKeys.empty()) return badRequest("nothing to update");
    auto st = ctx_.store.updateUserData(c.playerId, values, removeKeys, limits.maxUserDataKeys);
    if (st == StoreStatus::Limit) return fail(400, "DataLimitExceeded", "too many keys");
    if (st != StoreStatus::Ok) return internalError();
    return ok(json::object());
}

BackendReply Backend::getPlayerData(Call& c) {
    auto id = c.str("playerId", 1, 64, false);
    // Unset and empty differ: without "keys" every entry is returned, while "keys": [] gives a set
    // that matches nothing and so an empty data object.
    std::optional<std::set<std::string>> only;
    if (c.has("keys")) {
        const json& k = c.body["keys"];
        if (!k.is_array()) return badRequest("keys must be an array of strings");
        only.emplace();
        for (auto& e : k) {
            if (!e.is_string()) return badRequest("keys must be an array of strings");
            only->insert(e.get<std::string>());
        }
    }
    if (!c.error.empty()) return badRequest(c.error);
    std::string target = id.value_or(c.playerId);
    // The caller's own id came from its session and needs no lookup. For anyone else, an unknown
    // id must give 404 and not look like a player without data.
    if (target != c.playerId && !ctx_.store.accountById(target))
        return fail(404, "AccountNotFound", "no such player");
    json data = json::object();
    for (auto& [key, v] : ctx_.store.userData(target)) {
        if (only && !only->count(key)) continue;
        data[key] = {{"value", v.value}, {"lastUpdated", v.lastUpdated}, {"permission", "Public"}};
    }
    return ok({{"playerId", target}, {"data", data}});
}

// ---- friends ----------------------------------------------------------------

BackendReply Backend::getFriendsList(Call& c) {
    bool includeSocial = c.boolean("includeSocialFriends", false);
    if (!c.error.empty()) return badRequest(c.error);
    json list = json::array();
    for (auto& f : ctx_.store.friends(c.playerId)) {
        // Friendships brought in by a social sign-in stay out of the list unless the client asks
        // for them.
        if (f.social && !includeSocial) continue;
        json e = {{"playerId", f.playerId}, {"displayName", f.displayName}, {"social", f.social}};
        // The field is left out when empty, so a client can test for its presence.
        if (!f.socialId.empty()) e["socialId"] = f.socialId;
        list.push_back(std::move(e));
    }
    return ok({{"friends", list}});
}

BackendReply Backend::addFriend(Call& c) {
    auto id = c.str("friendPlayerId", 1, 64);
    if (!c.error.empty()) return badRequest(c.error);
    if (*id == c.playerId) return badRequest("a player cannot befriend itself");
    // One direction only: the caller lists the friend, and no entry is requested for the other
    // side. Social sign-in, by contrast, adds both directions. The false marks the friendship as
    // not social.
    auto st = ctx_.store.addFriend(c.playerId, *id, false);
    if (st == StoreStatus::NotFound) return fail(404, "AccountNotFound", "no such player");
    if (st == StoreStatus::Conflict) return fail(409, "AlreadyFriends", "already on the friends list");
    if (st != StoreStatus::Ok) return internalError();
    return ok({{"created", true}});
}

BackendReply Backend::removeFriend(Call& c) {
    auto id = c.str("friendPlayerId", 1, 64);
    if (!c.error.empty()) return badRequest(c.error);
    // Also asks for the caller's side only. For a social friend, the next social sign-in asks the
    // store to add the friendship again if the provider still lists it.
    auto st = ctx_.store.removeFriend(c.playerId, *id);
    if (st == StoreStatus::NotFound) return fail(404, "NotFriends", "not on the friends list");
    if (st != StoreStatus::Ok) return internalError();
    return ok(json::object());
}

// ---- service token ----------------------------------------------------------

BackendReply Backend::getServiceToken(Call& c) {
    auto app = c.str("applicationId", 1, 128);
    if (!c.error.empty()) return badRequest(c.error);
    std::string token = generateToken();
    auto ttl = ctx_.settings.serviceTokenLifetime;
    // The hash of the current session goes along with the new token, which ties the two together:
    // signOut revokes by that same hash.
    if (ctx_.store.putToken(hashToken(token), c.playerId, TokenKind::Service,
                            nowUnix() + ttl.count(), c.sessionHash) != StoreStatus::Ok)
        return internalError();
    return ok({{"token", token}, {"expiresIn", ttl.count()}});
}

// ---- sign-out ---------------------------------------------------------------

BackendReply Backend::signOut(Call& c) {
    // The session and every room and chat token issued under it stop working
    // now; sockets already open with them run until they close.
    ctx_.store.revokeSession(c.sessionHash);
    return ok(json::object());
}

// ---- coins ------------------------------------------------------------------

BackendReply Backend::getCatalogue(Call&) { return ok(ctx_.catalogue.toJson()); }

BackendReply Backend::getInventory(Call& c) {
    EconomyView view;
    auto st = ctx_.store.runEconomy({c.playerId}, [](const EconomyView&) {
        EconomyPlan p;
        p.refuse = true;  // a read under the same lock as every write
        return p;
    }, &view);
    // The plan always refuses, so Refused is the expected outcome and anything else is a failure.
    // This relies on runEconomy filling the view for a refused plan too.
    if (st != StoreStatus::Refused) return internalError();
    return ok(inventoryJson(view.players[c.playerId]));
}

BackendReply Backend::purchaseItem(Call& c) {
    auto item = c.str("item", 1, 16);
    auto index = c.integer("index", 0, 999);
    if (!c.error.empty()) return badRequest(c.error);
    const bool isCue = *item == "cue";
    if (!isCue && *item != "chat") return badRequest("item must be \"cue\" or \"chat\"");
    const auto& cat = ctx_.catalogue;
    // The range check to 0..999 means the cast cannot lose anything. Whether the item exists is
    // for the catalogue to say.
    int i = static_cast<int>(*index);
    std::int64_t price;
    if (isCue) {
        auto* offer = cat.cue(i);
        if (!offer) return fail(404, "UnknownItem", "no cue has this index");
        price = offer->price;
    } else {
        auto* offer = cat.chatPack(i);
        if (!offer) return fail(404, "UnknownItem", "no chat pack has this index");
        price = offer->price;
    }
    const char* key = isCue ? "Cues" : "Chats";
    // Names the item in the ledger, for example "cue:7" or "chat:2", so a reader of the ledger can
    // tell which purchase a move belongs to.
    std::string ref = std::string(isCue ? "cue:" : "chat:") + std::to_string(i);
    // Set inside the callback, because StoreStatus::Refused alone does not say which rule turned
    // the purchase down.
    std::string refusal;
    EconomyView after;
    // Ownership, price and balance are checked and changed under one lock:
    // concurrent purchases of one player queue up and each sees the last.
    auto st = ctx_.store.runEconomy({c.playerId}, [&](const EconomyView& v) {
        EconomyPlan plan;
        const auto& p = v.players.at(c.playerId);
        auto it = p.data.find(key);
        std::string owned = it != p.data.end() ? it->second : (isCue ? Catalogue::initialCues() : "");
        // Ownership is tested before the balance, so a player who has the item and too few coins
        // is told that it is already owned.
        if (Catalogue::owns(owned, i)) {
            refusal = "AlreadyOwned";
        } else if (p.coins < price) {
            refusal = "InsufficientCoins";
        } else {
            // Payment and item travel in one plan, so they are applied or refused together. A
            // balance equal to the price is enough: 100 coins buy an item at 100 and leave 0,
            // while 99 are refused above.
            plan.moves.push_back({c.playerId, -price, "purchase", ref});
            plan.writes.push_back({c.playerId, key, Catalogue::withItem(owned, i)});
            return plan;
        }
        plan.refuse = true;
        return plan;
    }, &after);
    // Insufficient is the store's own verdict on a balance. It can arrive with refusal still
    // empty, and then falls through to the InsufficientCoins answer.
    if (st == StoreStatus::Refused || st == StoreStatus::Insufficient) {
        if (refusal == "AlreadyOwned") return fail(409, "AlreadyOwned", "this item is already owned");
        return fail(409, "InsufficientCoins", "not enough coins for this item");
    }
    if (st != StoreStatus::Ok) return internalError();
    return ok(inventoryJson(after.players[c.playerId]));
}

BackendReply Backend::useCue(Call& c) {
    auto index = c.integer("index", 0, 999);
    if (!c.error.empty()) return badRequest(c.error);
    auto* offer = ctx_.catalogue.cue(static_cast<int>(*index));
    if (!offer) return fail(404, "UnknownItem", "no cue has this index");
    EconomyView after;
    auto st = ctx_.store.runEconomy({c.playerId}, [&](const EconomyView& v) {
        EconomyPlan plan;
        const auto& p = v.players.at(c.playerId);
        auto it = p.data.find("Cues");
        const std::string owned = it != p.data.end() ? it->second : Catalogue::initialCues();
        // Tested inside the callback, on the view the write is applied to. The plan has no moves,
        // so choosing a cue costs nothing.
        if (!Catalogue::owns(owned, offer->index)) {
            plan.refuse = true;
            return plan;
        }
        // The bonuses are the catalogue's, never the client's.
        plan.writes.push_back({c.playerId, "UsedCue", Catalogue::usedCueText(*offer)});
        return plan;
    }, &after);
    if (st == StoreStatus::Refused) return fail(409, "NotOwned", "this cue is not owned");
    if (st != StoreStatus::Ok) return internalError();
    return ok(inventoryJson(after.players[c.playerId]));
}

BackendReply Backend::getLedger(Call& c) {
    // Without a limit the reply holds up to 100 entries; the cap of 1000 bounds the size of one
    // answer.
    auto limit = c.integer("limit", 1, 1000, false);
    if (!c.error.empty()) return badRequest(c.error);
    json entries = json::array();
    for (auto& e : ctx_.store.ledger(c.playerId, static_cast<std::size_t>(limit.value_or(100))))
        entries.push_back({{"delta", e.delta},
                           {"balance", e.balance},
                           {"reason", e.reason},
                           {"ref", e.ref},
                           {"time", e.timeMs}});
    return ok({{"entries", entries}});
}

// ---- invitation reward ------------------------------------------------------

BackendReply Backend::claimInviteReward(Call& c) {
    auto requestId = c.str("requestId", 1, 64);
    if (!c.error.empty()) return badRequest(c.error);
    auto requests = socialRequests();
    if (!requests)
        return fail(503, "SocialProviderNotConfigured", "invitations are not available");
    // Only a request the provider delivered, sent by this player's own social
    // user, earns the reward; each request once, however many friends it named.
    auto account = ctx_.store.accountById(c.playerId);
    if (!account) return internalError();
    auto request = requests->appRequest(*requestId);
    // The empty socialId is tested separately, because a request with an empty sender would
    // otherwise match a player who has no social account. All the mismatches share one answer, so
    // it does not reveal whether the id exists.
    if (!request || account->socialId.empty() || request->senderUserId != account->socialId ||
        request->recipients.empty())
        return fail(404, "UnknownInvitation", "no invitation of this id was sent by this player");
    EconomyView after;
    auto st = ctx_.store.runEconomy({c.playerId}, [&](const EconomyView&) {
        EconomyPlan plan;
        // The request id is the reference of the move, and a repeated claim comes back from the
        // store as Conflict; nothing in this callback checks for one. The id is the provider's,
        // not the text the client sent. A player with 200 coins ends with 250.
        plan.moves.push_back({c.playerId, kInviteRewardCoins, "invite", request->requestId});
        return plan;
    }, &after);
    if (st == StoreStatus::Conflict)
        return fail(409, "AlreadyRewarded", "this invitation has been rewarded already");
    if (st != StoreStatus::Ok) return internalError();
    return ok({{"credited", kInviteRewardCoins}, {"coins", after.players[c.playerId].coins}});
}

// Takes one creation from the address's hourly allowance, false meaning none is left. The caller
// must give it back through creations_.refund if it turns out that no new account was made.
bool Backend::takeCreation(const std::string& peer) {
    return creations_.tryTake(peer, SteadyClock::now());
}

}  // namespace bs::server
