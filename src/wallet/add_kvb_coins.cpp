#include "wallet/add_kvb_coins.h"

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

namespace {

/// Shows the game-over screen's object when the routine ends, on every path.
struct ShowAtEnd {
    Ref<GameObject> object;
    ~ShowAtEnd() {
        if (object) object->setActive(true);
    }
};

}  // namespace

Routine AddKvbCoins(Engine& engine, float kvbCoins, std::string transaction_id,
                    Ref<GameObject> cancelGame) {
    ShowAtEnd finish{cancelGame};
    auto& w = WalletConnection::of(engine);
    std::string url = w.urls().reward(WalletConnection::token(engine), kvbCoins, transaction_id);
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine, url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) co_return;
    log::info("RESSSSSSSSSSSSSSSSS :", ex->body);
    auto answer = decodeAddKvbCoins(ex->body);
    if (!answer || !answer->status) co_return;
    log::info("MSG :", answer->msg + " status :true coins :" + answer->coins);
    co_await WaitForSeconds{0.8f};
    if (auto coins = parseDecimal(answer->coins)) WalletConnection::setMeta(engine, *coins);
}

}  // namespace bs::wallet
