/*
 * Holds the wallet's addresses and HTTP client as engine state, and reads and writes the stored
 * wallet values through the engine's stores. The client is built lazily by http() from the current
 * CA file. The stored values are not cached here, so each read goes to the store.
 */
#include "wallet/wallet_connection.h"

#include "platform/engine/engine.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"
#include "platform/engine/secure_store.h"
#include "platform/net/headless_clipboard.h"
#include "platform/net/headless_toast.h"
#include "platform/net/http_client.h"

namespace bs::wallet {

WalletConnection::WalletConnection()
    : headlessToast_(std::make_unique<net::HeadlessToast>()),
      headlessClipboard_(std::make_unique<net::HeadlessClipboard>()) {
    urls_.origin = kDefaultOrigin;
}

// Defined here because the header only forward-declares HttpClient, and unique_ptr needs the
// complete type to delete it.
WalletConnection::~WalletConnection() = default;

WalletConnection& WalletConnection::of(Engine& engine) { return engine.state<WalletConnection>(); }

void WalletConnection::setCaFile(std::string caFile) {
    if (caFile == caFile_) return;
    caFile_ = std::move(caFile);
    // The next http() call builds a client with the new roots; a reference taken from http()
    // before this must not be used afterwards.
    http_.reset();
}

net::HttpClient& WalletConnection::http(Engine& engine) {
    if (!http_) http_ = std::make_unique<net::HttpClient>(engine.mainThreadQueue(), caFile_);
    return *http_;
}

std::string WalletConnection::token(Engine& engine) {
    // A missing token and a stored empty one look the same to the caller.
    return engine.secureStore().get(kTokenKey).value_or(std::string());
}

void WalletConnection::setToken(Engine& engine, const std::string& token) {
    if (!engine.secureStore().put(kTokenKey, token)) log::error("Wallet :", "the token could not be stored");
}

void WalletConnection::forgetToken(Engine& engine) { engine.secureStore().erase(kTokenKey); }

std::string WalletConnection::accountNo(Engine& engine) {
    return engine.keyValueStore().getString(kAccountNoKey);
}

void WalletConnection::setAccountNo(Engine& engine, const std::string& accountNo) {
    engine.keyValueStore().setString(kAccountNoKey, accountNo);
    engine.keyValueStore().save();
}

float WalletConnection::meta(Engine& engine) { return engine.keyValueStore().getFloat(kMetaKey, 0.f); }

void WalletConnection::setMeta(Engine& engine, float coins) {
    engine.keyValueStore().setFloat(kMetaKey, coins);
    engine.keyValueStore().save();
}

}  // namespace bs::wallet
