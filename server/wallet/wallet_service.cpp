/*
 * Answers the web wallet's HTTP requests with a status and a JSON body. handle() takes
 * registration by its fixed path and finds other operations in a route table, whose segment count,
 * method and body rules are checked before the operation runs. Registration and login issue a
 * random token and store only its hash; the operations with a token in their path turn it back
 * into an account through tokenAccount(). Balances, deposits and rewards are changed inside single
 * store calls, whose status becomes a refusal or a 500. The requests share two login failure
 * limits and a counter of new accounts.
 */
#include "server/wallet/wallet_service.h"
#include "server/core/wall_clock.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "server/core/server_context.h"
#include "server/core/token.h"
#include "server/wallet/wallet_amount.h"
#include "server/wallet/wallet_form.h"

namespace bs::server::wallet {

using json = nlohmann::json;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kHour = std::chrono::seconds(3600);
constexpr auto kFirstDelay = std::chrono::seconds(1);

// The closing slash matters: cutting kApi.size() characters off a path leaves the operation name
// at the front, and "/wallet/api" without the slash does not match.
constexpr std::string_view kApi = "/wallet/api/";
constexpr std::string_view kRegister = "/wallet/register";

// The lengths the game checks before it sends an address or a hash, and a
// cap so that nobody stores a novel in either.
constexpr std::size_t kMinAddress = 36;
// The minimum includes the "0x", so 60 characters are 58 digits.
constexpr std::size_t kMinTxHash = 60;
constexpr std::size_t kMaxHexText = 128;

std::int64_t nowUnix() { return unixSeconds(); }

struct Route {
    std::string_view name;
    std::string_view method;
    // A trailing slash counts as one more, empty segment, so "get-game-coins/T/" has three
    // segments and does not fit its route.
    std::size_t segments;  ///< with the name itself
    // Read by redactedPath() only. A route that carries a token must set it, or the token is
    // written out in the path meant for the log.
    bool token;            ///< segment 1 is the login token
};

// Each entry needs its own branch in handle(), which sends a name it has not compared to
// withdraw(). The segment counts must cover the highest index that branch reads.
constexpr std::array<Route, 6> kRoutes = {{
    {"login", "POST", 1, false},
    {"account-no", "GET", 1, false},
    {"add-wallet", "GET", 3, true},
    {"get-game-coins", "GET", 2, true},
    {"insert-rewards", "GET", 5, true},
    {"withdraw-rewards", "GET", 3, true},
}};

/// Empty segments are kept: "add-wallet//0x.." has an empty token.
std::vector<std::string_view> split(std::string_view text) {
    // The result has at least one element, even for empty text, so callers may read element 0
    // unchecked. The views point into the caller's text and must not outlive it.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto slash = text.find('/', start);
        // For the last segment the count is npos, which substr takes as "up to the end".
        out.push_back(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return out;
        start = slash + 1;
    }
}

// Exact, case-sensitive match. The pointer refers to the constant table and stays valid; an
// unknown name gives null.
const Route* findRoute(std::string_view name) {
    for (const auto& r : kRoutes)
        if (r.name == name) return &r;
    return nullptr;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// "0x" and hexadecimal digits only, `minLen` to kMaxHexText characters in all.
bool hexText(std::string_view s, std::size_t minLen) {
    // The floor of 3 asks for at least one digit after "0x" and also guarantees that the two index
    // reads below are in range, whatever minLen is.
    if (s.size() < std::max<std::size_t>(minLen, 3) || s.size() > kMaxHexText) return false;
    if (s[0] != '0' || s[1] != 'x') return false;
    return std::all_of(s.begin() + 2, s.end(), isHex);
}

bool printable(std::string_view s) {
    // The parameter is unsigned char on purpose: where plain char is signed, bytes from 0x80 up
    // would be negative, count as below 0x20, and every non-ASCII name would be refused.
    return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// User names double as the custom id of the paired game account, so they
// keep to letters, digits and "_", "-", ".".
bool validUserName(std::string_view s) {
    // The limits are in bytes, which equal characters here because only ASCII passes. The ranges
    // are spelled out so that the locale has no say.
    if (s.size() < 3 || s.size() > 40) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    });
}

bool plausibleEmail(std::string_view e) {
    // Checks shape only: exactly one "@" with something on both sides, no space or control
    // character, 3 to 254 bytes. "a@b" passes, "@b", "a@" and "a@b@c" do not.
    auto at = e.find('@');
    return e.size() >= 3 && e.size() <= 254 && at != std::string_view::npos && at > 0 &&
           at + 1 < e.size() && e.find('@', at + 1) == std::string_view::npos && printable(e) &&
           e.find(' ') == std::string_view::npos;
}

// Folds ASCII letters and leaves other bytes alone. login() uses the result as its limit key, so
// "Ann" and "ann" share one count of failures.
std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// With a null account the same three keys are sent with empty strings, so refusals and successes
// have one shape. The id is sent as a string, not as a JSON number.
json dataOf(const WalletAccount* a) {
    return {{"mlm_user_id", a ? std::to_string(a->id) : std::string()},
            {"user_name", a ? a->userName : std::string()},
            {"email", a ? a->email : std::string()}};
}

// The default is 200 because refusals are ordinary answers too; only httpError() passes another
// status.
WalletReply answer(const json& body, int status = 200) { return {status, body.dump()}; }

/// A path or method the wallet does not have: the game counts these as a
/// failed exchange and does not read the body, but people and scripts do.
WalletReply httpError(int status, std::string_view msg) {
    return answer({{"status", false}, {"msg", msg}}, status);
}

WalletReply internalError() {
    return httpError(500, "the wallet could not complete the request; nothing was changed");
}

const char* kBadToken = "the login token is not valid or has expired; log in again";
const char* kBadAmount = "the amount must be a number of coins with at most two decimals";

}  // namespace

WalletService::WalletService(ServerContext& ctx)
    : ctx_(ctx),
      opsLimit_(crypto_pwhash_OPSLIMIT_INTERACTIVE),
      memLimit_(crypto_pwhash_MEMLIMIT_INTERACTIVE),
      accountFailures_(ctx.settings.signInFailuresPerAccount, kFirstDelay,
                       ctx.settings.signInMaxDelay, kHour),
      addressFailures_(ctx.settings.signInFailuresPerAddress, kFirstDelay,
                       ctx.settings.signInMaxDelay, kHour),
      creations_(ctx.settings.accountCreationsPerHour, kHour) {
    // sodium_init() returns 1 when the library was already initialised, so a second service in the
    // process passes the check. With NDEBUG the assert disappears and rc would be unused, hence
    // the attribute.
    [[maybe_unused]] int rc = sodium_init();
    assert(rc >= 0 && "libsodium failed to initialise");
}

// Affects only hashes made afterwards: a stored hash carries its own cost, so older passwords
// still verify. The members are plain values that registerAccount() reads, so set them before
// requests are served.
void WalletService::setPasswordCost(unsigned long long opsLimit, std::size_t memLimit) {
    opsLimit_ = opsLimit;
    memLimit_ = memLimit;
}

bool WalletService::owns(std::string_view path) {
    // rfind with position 0 is a starts-with test. The slash in the prefix keeps out neighbours
    // such as "/wallets".
    return path == "/wallet" || path.rfind("/wallet/", 0) == 0;
}

bool WalletService::hashesPassword(std::string_view method, std::string_view path) {
    // Keep this in step with handle(): these are the two requests that reach the password
    // functions. Variants such as "/wallet/api/login/" are turned away by the segment count before
    // any hashing.
    return method == "POST" && (path == kRegister || path == "/wallet/api/login");
}

std::string WalletService::operationName(std::string_view path) {
    if (path == kRegister) return "wallet.register";
    if (path.rfind(kApi, 0) != 0) return "wallet.unknown";
    // The vector is a temporary, but the view copied out of it points into path and stays valid.
    auto name = split(path.substr(kApi.size()))[0];
    // The name is used only when it is in the route table, so a client cannot create new labels by
    // making up operations.
    return findRoute(name) ? "wallet." + std::string(name) : "wallet.unknown";
}

std::string WalletService::redactedPath(std::string_view path) {
    if (path.rfind(kApi, 0) != 0) return std::string(path);
    auto segs = split(path.substr(kApi.size()));
    const Route* r = findRoute(segs[0]);
    // An unknown operation may still carry a token after its name.
    if (!r) return std::string(kApi) + "?" + (segs.size() > 1 ? "/..." : "");
    std::string out(kApi);
    // The path is rebuilt by position, not by a valid segment count, so a request with too few or
    // too many segments has its token replaced as well. "add-wallet/T/0xab" keeps the name and the
    // address and loses only T.
    for (std::size_t i = 0; i < segs.size(); ++i) {
        if (i) out += '/';
        out += (r->token && i == 1) ? std::string_view("<token>") : segs[i];
    }
    return out;
}

WalletReply WalletService::handle(std::string_view method, std::string_view path,
                                  std::string_view body, std::string_view peer) {
    if (path == kRegister) {
        if (method != "POST") return httpError(405, "registration is a POST of a form");
        return registerAccount(body, peer);
    }
    if (path.rfind(kApi, 0) != 0) return httpError(404, "no such wallet path");
    auto segs = split(path.substr(kApi.size()));
    const Route* r = findRoute(segs[0]);
    if (!r) return httpError(404, "no such wallet operation");
    // This check must come before the dispatch below, which indexes segs without looking at its
    // size. It also comes before the method check, so a request wrong in both ways gets 404, not
    // 405.
    if (segs.size() != r->segments)
        return httpError(404, "this wallet operation takes " + std::to_string(r->segments - 1) +
                                  " path segments after its name");
    if (method != r->method)
        return httpError(405, std::string("this wallet operation is a ") + std::string(r->method) +
                                  " request");
    if (r->method == "GET" && !body.empty())
        return httpError(400, "this wallet operation takes no body");

    // The segments go on as views into path, so an operation that keeps one must copy it into a
    // string.
    if (r->name == "login") return login(body, peer);
    if (r->name == "account-no") return accountNumber();
    if (r->name == "add-wallet") return attachAddress(segs[1], segs[2]);
    if (r->name == "get-game-coins") return gameCoins(segs[1]);
    if (r->name == "insert-rewards") return insertRewards(segs[1], segs[2], segs[3], segs[4]);
    // Only "withdraw-rewards" is left at this point.
    return withdraw(segs[1], segs[2]);
}

// ---- shared steps -------------------------------------------------------------

namespace {

/// The account of a live login token, or nullopt. Only tokens of the form we
/// issue are looked up.
std::optional<WalletAccount> tokenAccount(Store& store, std::string_view token) {
    // Checked before the token is hashed and the store is asked, so empty, overlong or
    // non-hexadecimal text costs no lookup.
    if (token.empty() || token.size() > 128 || !std::all_of(token.begin(), token.end(), isHex))
        return std::nullopt;
    // The store is asked by hash, as tokens are stored, and gets the current time to judge expiry.
    auto id = store.walletLookupToken(hashToken(token), nowUnix());
    if (!id) return std::nullopt;
    return store.walletAccountById(*id);
}

}  // namespace

// ---- web account ----------------------------------------------------------------

WalletReply WalletService::registerAccount(std::string_view body, std::string_view peer) {
    // Registration has its own refusal shape: "status" is the word "error", and the reason sits
    // under "username" whichever field caused it.
    auto refuse = [](std::string_view why) {
        return answer({{"status", "error"},
                       {"message", {{"username", why}}},
                       {"data", dataOf(nullptr)},
                       {"user_token", ""},
                       {"admin_account_no", ""}});
    };
    // The checks run from cheap to costly: the form itself, then store lookups, then the hourly
    // limit, and password hashing last.
    auto form = parseForm(body);
    if (!form) return refuse("the form could not be read");
    // A missing field reads as an empty string, so leaving out a field and sending it empty get
    // the same refusal.
    auto field = [&](const char* name) -> std::string {
        auto it = form->find(name);
        return it == form->end() ? std::string() : it->second;
    };
    std::string type = field("type"), fullName = field("full_name"), sponsor = field("sponsor_username"),
                userName = field("username"), email = field("email"), password = field("password"),
                confirm = field("confirm_password");
    if (type != "api") return refuse("type must be api");
    if (fullName.empty() || userName.empty() || email.empty() || password.empty() || confirm.empty())
        return refuse("full_name, username, email, password and confirm_password are required");
    if (fullName.size() > 100 || !printable(fullName))
        return refuse("the full name must be 1 to 100 printable characters");
    if (!validUserName(userName))
        return refuse("the user name must be 3 to 40 letters, digits, '_', '-' or '.'");
    if (!plausibleEmail(email)) return refuse("the e-mail address is not valid");
    // The length is in bytes. login() refuses longer passwords by the same upper limit, so the two
    // must change together or a registered password could stop working.
    if (password.size() < 6 || password.size() > 1024)
        return refuse("the password must have 6 to 1024 characters");
    if (password != confirm) return refuse("the passwords do not match");
    std::string sponsorName;
    if (!sponsor.empty()) {
        // A malformed name is not looked up and is refused like an unknown sponsor. The account
        // keeps the spelling the store returns, not the one typed in the form.
        auto s = validUserName(sponsor) ? ctx_.store.walletAccountByName(sponsor) : std::nullopt;
        if (!s) return refuse("there is no user with the sponsor user name");
        sponsorName = s->userName;
    }
    if (ctx_.store.walletAccountByName(userName)) return refuse("the user name is already taken");
    // A name that a game account already plays under is that player's: the
    // web account is made (and paired with it) only for a device signed in
    // to that very game account, which shows its session in "game_session".
    // Anyone else would reach the game account through the web account.
    std::string pairWith;
    if (auto game = ctx_.store.accountByCustomId(userName)) {
        const std::string session = field("game_session");
        auto owner = session.empty() || session.size() > 256
                         ? std::nullopt
                         : ctx_.store.lookupToken(hashToken(session), TokenKind::Session, nowUnix());
        // Refuses both a session that is not live and a live session of a different player; only
        // the player who owns the name gets past.
        if (!owner || *owner != game->playerId)
            return refuse("a game player already plays under this user name; sign in to the game as that "
                          "player on this device to make its web account, or choose another name");
        pairWith = game->playerId;
    }
    // Taken after the checks, so a mistyped form does not use up the address's allowance. From
    // here until the account exists, every failure must refund it.
    if (!creations_.tryTake(peer, SteadyClock::now()))
        return refuse("too many new accounts from this address; try again later");

    WalletAccount account;
    account.userName = userName;
    account.fullName = fullName;
    account.email = email;
    account.sponsor = sponsorName;
    account.playerId = pairWith;
    // crypto_pwhash_str() writes a zero-terminated string into a buffer of this fixed size, so the
    // string must have its full length before the call.
    account.passwordHash.assign(crypto_pwhash_STRBYTES, '\0');
    // A non-zero result usually means that the memory for the hash could not be had; no account
    // exists yet, so the allowance is given back.
    if (crypto_pwhash_str(account.passwordHash.data(), password.data(), password.size(), opsLimit_,
                          memLimit_) != 0) {
        creations_.refund(peer);
        return internalError();
    }
    // Cuts the zero padding off, so that only the hash text is stored.
    account.passwordHash.resize(std::strlen(account.passwordHash.c_str()));
    // The token and the answer below use account.id as it stands after this call.
    auto st = ctx_.store.walletCreateAccount(account);
    if (st == StoreStatus::Conflict) {
        creations_.refund(peer);
        // Two registrations of one name (or of one game player) can race
        // past the checks above.
        if (ctx_.store.walletAccountByName(userName)) return refuse("the user name is already taken");
        // The conflict status does not say which value clashed. With the name ruled out, the
        // e-mail address remains, and for a paired account also the game player, so the message
        // names both.
        return refuse(pairWith.empty()
                          ? "the e-mail address is already registered"
                          : "the e-mail address is already registered, or the game player has a web account");
    }
    if (st != StoreStatus::Ok) {
        creations_.refund(peer);
        return internalError();
    }
    // The plain token exists only here and in the answer; the store gets its hash and an absolute
    // expiry time. A failure from here on gives no refund, because the account has been created.
    std::string token = generateToken();
    if (ctx_.store.walletPutToken(hashToken(token), account.id,
                                  nowUnix() + ctx_.settings.walletTokenLifetime.count()) !=
        StoreStatus::Ok)
        return internalError();
    return answer({{"status", "success"},
                   {"message", {{"username", "registration completed"}}},
                   {"data", dataOf(&account)},
                   {"user_token", token},
                   {"admin_account_no", ctx_.settings.walletDepositAddress}});
}

// Login runs in a fixed order: form, waiting time, account lookup, password check, new token. The
// waiting time must be checked before the password, since the check is the costly part.
WalletReply WalletService::login(std::string_view body, std::string_view peer) {
    auto refuse = [](std::string_view why) {
        return answer({{"status", false},
                       {"msg", why},
                       {"data", dataOf(nullptr)},
                       {"user_token", ""},
                       {"coins", ""},
                       {"admin_account_no", ""}});
    };
    auto form = parseForm(body);
    if (!form) return refuse("the form could not be read");
    auto user = form->find("username");
    auto pass = form->find("password");
    if (user == form->end() || pass == form->end() || user->second.empty() || pass->second.empty())
        return refuse("username and password are required");
    // Registration accepts no name or password this long, so nothing could match. The cap also
    // bounds the key kept in the failure limit.
    if (user->second.size() > 100 || pass->second.size() > 1024)
        return refuse("wrong user name or password");
    std::string key = lower(user->second);
    auto now = SteadyClock::now();
    // Refused before any hashing: a guesser gets slower answers, not more CPU.
    auto wait = std::max(addressFailures_.waitFor(peer, now), accountFailures_.waitFor(key, now));
    // The longer of the two waits decides: 0 s for the address and 4 s for the name refuse with 4
    // s. Such a refusal is not itself recorded as a failure.
    if (wait.count() > 0)
        return refuse("too many failed logins; try again in " + std::to_string(wait.count()) + " s");
    auto account = validUserName(user->second) ? ctx_.store.walletAccountByName(user->second)
                                               : std::nullopt;
    // An unknown name and a wrong password share one branch and one message, so the answer does
    // not tell which it was.
    if (!account || crypto_pwhash_str_verify(account->passwordHash.c_str(), pass->second.data(),
                                             pass->second.size()) != 0) {
        // Both limits are charged, for names without an account too: one slows an address that
        // tries many names, the other a name tried from many addresses.
        addressFailures_.failed(peer, now);
        accountFailures_.failed(key, now);
        return refuse("wrong user name or password");
    }
    // Only the name's failures are cleared. Clearing the address as well would let someone reset
    // their count by logging in to an account of their own between guesses.
    accountFailures_.succeeded(key);
    std::string token = generateToken();
    if (ctx_.store.walletPutToken(hashToken(token), account->id,
                                  nowUnix() + ctx_.settings.walletTokenLifetime.count()) !=
        StoreStatus::Ok)
        return internalError();
    return answer({{"status", true},
                   {"msg", "login successful"},
                   {"data", dataOf(&*account)},
                   {"user_token", token},
                   {"coins", formatAmount(account->balance)},
                   {"admin_account_no", ctx_.settings.walletDepositAddress}});
}

WalletReply WalletService::accountNumber() {
    const auto& address = ctx_.settings.walletDepositAddress;
    // Needs no token. A missing address is a refusal with status 200, not a server error.
    if (address.empty())
        return answer({{"status", false}, {"msg", "no deposit address is set up"}, {"account_no", ""}});
    return answer({{"status", true}, {"msg", "deposit address"}, {"account_no", address}});
}

// ---- wallet operations ----------------------------------------------------------

WalletReply WalletService::attachAddress(std::string_view token, std::string_view address) {
    auto refuse = [](std::string_view why) {
        return answer({{"status", false}, {"msg", why}, {"data", dataOf(nullptr)}});
    };
    auto account = tokenAccount(ctx_.store, token);
    if (!account) return refuse(kBadToken);
    if (!hexText(address, kMinAddress))
        return refuse("the address must be 0x and hexadecimal digits, 36 to 128 characters");
    if (ctx_.store.walletSetAddress(account->id, std::string(address)) != StoreStatus::Ok)
        return internalError();
    account->address = address;
    return answer({{"status", true}, {"msg", "wallet address attached"}, {"data", dataOf(&*account)}});
}

// Nothing being due is a success with "game_coins" "0", not a refusal. This operation puts its
// text under "message", where the other token operations use "msg".
WalletReply WalletService::gameCoins(std::string_view token) {
    auto refuse = [](std::string_view why) {
        return answer({{"status", false}, {"message", why}, {"game_coins", "0"}});
    };
    auto account = tokenAccount(ctx_.store, token);
    if (!account) return refuse(kBadToken);
    // Only the paired game account is this web account's.
    if (account->playerId.empty()) return refuse("sign in to the game with this web account first");
    // Finding out what is due and handing it out is one store call, so this code has no gap
    // between the two in which a repeated request could slip in.
    auto r = ctx_.store.walletTakeGameCoins(account->id, account->playerId);
    if (r.status != StoreStatus::Ok) return internalError();
    if (r.amount > 0)
        spdlog::info("wallet account {} took {} game coins ({})", account->id, r.amount, r.ref);
    return answer({{"status", true},
                   {"message", r.amount > 0 ? std::to_string(r.amount) +
                                                  " game coins have been added to your game account"
                                            : std::string("no game coins are due to you")},
                   {"game_coins", std::to_string(r.amount)}});
}

WalletReply WalletService::insertRewards(std::string_view token, std::string_view amountText,
                                         std::string_view kind, std::string_view ref) {
    // One shape for both answers of this path (deposit and reward credit).
    auto reply = [](bool ok, std::string_view msg, const WalletAccount* a, std::string coins,
                    std::string_view gameCoins) {
        return answer({{"status", ok},
                       {"msg", msg},
                       {"data", dataOf(a)},
                       {"coins", std::move(coins)},
                       {"game_coins", gameCoins}});
    };
    auto refuse = [&](std::string_view why) { return reply(false, why, nullptr, "", ""); };
    auto account = tokenAccount(ctx_.store, token);
    if (!account) return refuse(kBadToken);
    // Parsed before the kind is looked at, so a deposit report needs a well-formed amount as well,
    // even though it must be zero.
    auto amount = parseAmount(amountText);
    if (!amount) return refuse(kBadAmount);

    if (kind == "DD") {
        // A transfer to the operator is credited once the operator has seen
        // it arrive, never by the amount a device names.
        if (*amount != 0)
            return refuse("deposits are credited once they are confirmed; report them with the amount 0");
        if (!hexText(ref, kMinTxHash))
            return refuse("the transaction hash must be 0x and hexadecimal digits, 60 to 128 characters");
        auto st = ctx_.store.walletRecordDeposit(account->id, std::string(ref));
        // A transaction hash reported twice is refused here, so one transfer is not recorded as
        // two deposits.
        if (st == StoreStatus::Conflict) return refuse("this transaction has already been reported");
        if (st != StoreStatus::Ok) return internalError();
        // The balance was read with the token and is still right, since reporting a deposit
        // credits nothing; "pending" tells the game so.
        return reply(true, "deposit reported", &*account, formatAmount(account->balance), "pending");
    }
    if (kind != "GP") return refuse("the reward kind must be GP or DD");
    if (ref != "gamedeposit") return refuse("a game reward ends in /GP/gamedeposit");
    if (*amount == 0) return refuse("there is nothing to credit");
    if (account->playerId.empty()) return refuse("no game account is paired with this web account");
    const Catalogue& catalogue = ctx_.catalogue;
    // The winner's reward is 2 % of the prize (twice the table's fee), in
    // hundredths rounded down: the table fee of 25 gives 1.
    auto share = [&catalogue](const MatchRecord& m) -> std::int64_t {
        // Integer division drops the rest: a fee of 60 gives 120 / 50 = 2, and a fee of 24 gives
        // 48 / 50 = 0. A table the catalogue does not know is worth 0.
        auto fee = catalogue.tableFee(m.table);
        return fee ? (2 * *fee) / 50 : 0;
    };
    // The store chooses the match, so it gets the calculation as a function and not a finished
    // number. The amount from the path is only a claim: one above the match's reward comes back as
    // Limit.
    auto r = ctx_.store.walletCreditMatchReward(account->id, account->playerId, *amount, share);
    switch (r.status) {
        case StoreStatus::Ok:
            spdlog::info("wallet account {} credited {} for match {}", account->id, r.amount, r.ref);
            // Uses the balance from the store's result, because account was read before the credit
            // and still holds the old one.
            return reply(true, "reward credited", &*account, formatAmount(r.balance), "");
        case StoreStatus::NotFound:
            return refuse("no won match is waiting for its reward");
        case StoreStatus::Limit:
            return refuse("the amount is more than the reward of the match");
        default:
            return internalError();
    }
}

// Requests a payout for the token's account. The answer's "coins" is the balance after the
// request, or empty on a refusal.
WalletReply WalletService::withdraw(std::string_view token, std::string_view amountText) {
    auto refuse = [](std::string_view why) {
        return answer({{"status", false}, {"msg", why}, {"data", dataOf(nullptr)}, {"coins", ""}});
    };
    auto account = tokenAccount(ctx_.store, token);
    if (!account) return refuse(kBadToken);
    auto amount = parseAmount(amountText);
    if (!amount) return refuse(kBadAmount);
    if (*amount == 0) return refuse("there is nothing to withdraw");
    // The balance is not compared here: the copy in account may be out of date when requests run
    // side by side, so the store decides and reports Insufficient.
    auto r = ctx_.store.walletWithdraw(account->id, *amount);
    switch (r.status) {
        case StoreStatus::Ok:
            spdlog::info("wallet account {} asked for a payout of {} ({})", account->id, r.amount, r.ref);
            return answer({{"status", true},
                           {"msg", "withdrawal requested"},
                           {"data", dataOf(&*account)},
                           {"coins", formatAmount(r.balance)}});
        case StoreStatus::Insufficient:
            return refuse("the balance is lower than the amount");
        // In this call Refused stands for an account without an attached address; add-wallet has
        // to come first.
        case StoreStatus::Refused:
            return refuse("attach a wallet address before withdrawing");
        default:
            return internalError();
    }
}

}  // namespace bs::server::wallet
