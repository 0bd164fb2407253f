#pragma once
// The web wallet on the server's HTTP listener: web accounts, login tokens,
// balances in hundredths of a wallet coin, the attached external address,
// reported deposits, payout requests, game coins the operator owes a player
// and the wallet reward of a won match.
//
//   POST /wallet/register                                   form → registration answer
//   POST /wallet/api/login                                  form → login answer
//   GET  /wallet/api/account-no                             the operator's deposit address
//   GET  /wallet/api/add-wallet/TOKEN/ADDRESS               attach an external address
//   GET  /wallet/api/get-game-coins/TOKEN                   game coins due (handed out once)
//   GET  /wallet/api/insert-rewards/TOKEN/0/DD/TXHASH       report a deposit
//   GET  /wallet/api/insert-rewards/TOKEN/AMOUNT/GP/gamedeposit  reward of a won match
//   GET  /wallet/api/withdraw-rewards/TOKEN/AMOUNT          payout request
//
// A web account is paired with one game account: the one its first game
// sign-in makes, or, for a user name a game account already plays under, that
// game account, when the registration form carries its session in the
// optional field "game_session" (anyone else is refused the name).
//
// Every answer is one JSON object with the keys the game reads. A request the
// wallet understands but will not do is answered 200 with "status" false (or
// "error" for registration) and a message saying why; an unknown path or a
// wrong method is 404 or 405. No amount is taken from the client on trust.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/failure_backoff.h"
#include "server/core/window_counter.h"

namespace bs::server {
struct ServerContext;
}

namespace bs::server::wallet {

struct WalletReply {
    int status = 200;
    std::string body;
};

class WalletService {
public:
    /// `ctx` must outlive the service.
    explicit WalletService(ServerContext& ctx);

    /// True for paths this service answers (everything under "/wallet/").
    static bool owns(std::string_view path);
    /// True for the requests that hash a password (they go on the server's
    /// bounded password queue).
    static bool hashesPassword(std::string_view method, std::string_view path);
    /// A fixed name for the operation of `path` ("wallet.withdraw-rewards",
    /// "wallet.unknown"), fit for a metric label.
    static std::string operationName(std::string_view path);
    /// `path` with its token segment replaced, for the log: a path of the
    /// wallet carries the login token.
    static std::string redactedPath(std::string_view path);

    /// Answers one request. Thread-safe; blocks on storage and hashing, so
    /// call it off the I/O threads. `peer` keys the per-address limits.
    WalletReply handle(std::string_view method, std::string_view path, std::string_view body,
                       std::string_view peer);

    /// Password hashing cost (libsodium's interactive limits by default).
    void setPasswordCost(unsigned long long opsLimit, std::size_t memLimit);

private:
    WalletReply registerAccount(std::string_view body, std::string_view peer);
    WalletReply login(std::string_view body, std::string_view peer);
    WalletReply accountNumber();
    WalletReply attachAddress(std::string_view token, std::string_view address);
    WalletReply gameCoins(std::string_view token);
    WalletReply insertRewards(std::string_view token, std::string_view amount,
                              std::string_view kind, std::string_view ref);
    WalletReply withdraw(std::string_view token, std::string_view amount);

    ServerContext& ctx_;
    unsigned long long opsLimit_;
    std::size_t memLimit_;
    FailureBackoff accountFailures_;  ///< failed logins, by user name in lower case
    FailureBackoff addressFailures_;  ///< failed logins, by client address
    WindowCounter creations_;         ///< new web accounts, by client address
};

}  // namespace bs::server::wallet
