/*
 * Asks the wallet for the game coins due to the player, shows its reply and passes a valid amount
 * on to the session. submitRequest builds the URL from the stored token and starts
 * CoinStatusRequest, which gives up on a failed, undecodable or refused answer before it looks at
 * the amount. Enabling the panel resets the shown amount to zero.
 */
#include "wallet/check_coins_status.h"

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_colors.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

void CheckCoinsStatus::OnEnable() {
    if (infotext) infotext->text.clear();
    if (coinstext) coinstext->text = "0";
}

void CheckCoinsStatus::submitRequest() {
    auto& w = WalletConnection::of(engine());
    StartCoroutine(CoinStatusRequest(w.urls().gameCoins(WalletConnection::token(engine()))));
}

Routine CheckCoinsStatus::CoinStatusRequest(std::string url) {
    auto& w = WalletConnection::of(engine());
    w.toast().show("Proccessing ...");
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine(), url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (infotext) infotext->text = "Error :" + ex->failure();
        co_return;
    }
    auto answer = decodeCheckCoinStatus(ex->body);
    if (!answer) co_return;
    if (!answer->status) {
        if (infotext) {
            infotext->color = kErrorRed;
            infotext->text = "Error : " + answer->message;
        }
        co_return;
    }
    log::info("MSG :", answer->message + " status :true game_coins :" + answer->game_coins);
    co_await WaitForSeconds{0.8f};
    if (infotext) infotext->color = kPlainWhite;
    // Only a whole, positive number of game coins counts as a credit.
    auto coins = parseDecimal(answer->game_coins);
    // The upper bound keeps the cast to int below in range, as 2e9 is under 2147483647. A parsed
    // 250 is a credit; 0 and 2.5 are not, so they leave the shown amount alone and only the
    // message appears.
    bool credit = coins && *coins > 0 && std::floor(*coins) == *coins && *coins < 2e9f;
    if (infotext) infotext->text = answer->message;
    if (credit) {
        if (coinstext) coinstext->text = answer->game_coins;
        // The callback is optional: without it the amount and the toast still appear, but nobody
        // is told to read the new balance.
        if (w.gameCoinsCredited) w.gameCoinsCredited(static_cast<int>(*coins));
        w.toast().show(answer->game_coins + " Coin Successfully have been Added !");
    } else {
        w.toast().show("Message :" + answer->message);
    }
}

}  // namespace bs::wallet
