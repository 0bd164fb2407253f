/*
 * Turns a callback-style HTTP call into a routine step. The send functions start the request with
 * a callback that fills the shared WalletExchange, then wait until its done flag is set, so the
 * awaiting routine reads the answer only after that.
 */
#include "wallet/wallet_request.h"

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_protocol.h"

namespace bs::wallet {

bool WalletExchange::delivered() const { return wallet::delivered(status, transportError); }

std::string WalletExchange::failure() const { return failureText(status, transportError); }

namespace {

// The callback holds its own shared_ptr, so the record is still there to write to when the waiting
// routine has been destroyed before the answer came.
net::HttpClient::Done fill(std::shared_ptr<WalletExchange> out) {
    return [out](net::HttpResponseData r) {
        out->status = r.status;
        out->body = std::move(r.body);
        out->transportError = std::move(r.error);
        // Set last: isDone() looks only at this flag, and whoever it wakes reads the other fields.
        out->done = true;
    };
}

/// Made outside the routines: g++ 12 mishandles lambdas written inside a coroutine.
std::function<bool()> isDone(std::shared_ptr<WalletExchange> out) {
    return [out] { return out->done; };
}

}  // namespace

Routine sendWalletGet(Engine& engine, std::string url, std::shared_ptr<WalletExchange> out) {
    WalletConnection::of(engine).http(engine).get(url, fill(out));
    WaitUntil answered{isDone(out)};
    co_await std::move(answered);
}

Routine sendWalletForm(Engine& engine, std::string url,
                       std::vector<std::pair<std::string, std::string>> fields,
                       std::shared_ptr<WalletExchange> out) {
    WalletConnection::of(engine).http(engine).postForm(url, fields, fill(out));
    WaitUntil answered{isDone(out)};
    co_await std::move(answered);
}

}  // namespace bs::wallet
