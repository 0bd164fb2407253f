#include "wallet/wallet_request.h"

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_protocol.h"

namespace bs::wallet {

bool WalletExchange::delivered() const { return wallet::delivered(status, transportError); }

std::string WalletExchange::failure() const { return failureText(status, transportError); }

namespace {

net::HttpClient::Done fill(std::shared_ptr<WalletExchange> out) {
    return [out](net::HttpResponseData r) {
        out->status = r.status;
        out->body = std::move(r.body);
        out->transportError = std::move(r.error);
        out->done = true;
    };
}

}  // namespace

Routine sendWalletGet(Engine& engine, std::string url, std::shared_ptr<WalletExchange> out) {
    WalletConnection::of(engine).http(engine).get(url, fill(out));
    co_await WaitUntil{[out] { return out->done; }};
}

Routine sendWalletForm(Engine& engine, std::string url,
                       std::vector<std::pair<std::string, std::string>> fields,
                       std::shared_ptr<WalletExchange> out) {
    WalletConnection::of(engine).http(engine).postForm(url, fields, fill(out));
    co_await WaitUntil{[out] { return out->done; }};
}

}  // namespace bs::wallet
