/*
 * Runs one withdrawal from typed text to a closed panel. submitRequest checks the amount on the
 * device, in the order empty, malformed, above the balance, and only then starts WithdrawRequest
 * with a finished URL. That routine waits for the answer, shows a failure in the info text, or
 * stores the new balance and hides the panel. The text references may be unset, hence the tests
 * before their use.
 */
#include "wallet/withdrawscript.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_colors.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

void Withdrawscript::OnEnable() {
    // A snapshot: submitRequest compares with this copy, which is read again when the panel is
    // next enabled.
    metacoin = WalletConnection::meta(engine());
    if (infotext) infotext->text.clear();
    if (amount) amount->setText("");
}

void Withdrawscript::flash() {
    after(2.f, [this] {
        if (infotext) infotext->text.clear();
    });
}

void Withdrawscript::closewithdrawpenal() { gameObject().setActive(false); }

void Withdrawscript::submitRequest() {
    std::string typed = amount ? amount->text() : std::string();
    if (typed.empty()) {
        if (infotext) {
            infotext->color = kPromptYellow;
            infotext->text = "Please Enter Amount";
        }
        flash();
        return;
    }
    auto value = parseTypedAmount(typed);
    if (!value) {
        if (infotext) infotext->text = "Invalid input. Please enter a valid number.";
        flash();
        return;
    }
    // The whole balance may be withdrawn: with 10 coins, 10 passes and 10.5 is refused.
    if (metacoin < *value) {
        if (infotext) {
            infotext->color = kPromptYellow;
            infotext->text = "Win More Game For Withdraw, Your Balance is Low";
        }
        return;
    }
    auto& w = WalletConnection::of(engine());
    StartCoroutine(WithdrawRequest(w.urls().withdraw(WalletConnection::token(engine()), *value)));
}

Routine Withdrawscript::WithdrawRequest(std::string url) {
    auto& w = WalletConnection::of(engine());
    w.toast().show("Proccessing ...");
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine(), url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (infotext) {
            infotext->color = kErrorRed;
            infotext->text = "Error :" + ex->failure();
        }
        co_return;
    }
    auto answer = decodeWithdraw(ex->body);
    if (!answer) {
        if (infotext) infotext->color = kErrorRed;
        co_return;
    }
    // A delivered answer can still be a refusal: the HTTP status was fine, but the body's own
    // status is false and its msg gives the reason.
    if (!answer->status) {
        std::string text = "Error : " + answer->msg;
        if (infotext) {
            infotext->color = kErrorRed;
            infotext->text = text;
        }
        w.toast().show(text);
        co_return;
    }
    log::info("Withdraw :", answer->msg + " status :true data :" + (answer->data ? answer->data->email : ""));
    if (infotext) {
        infotext->color = kPlainWhite;
        infotext->text = "You have to Succefull Withdraw, Please Check Your Wallet...";
    }
    // The withdrawal has already succeeded here, so a balance that is no number is only logged and
    // the stored one stays as it was.
    if (auto coins = parseDecimal(answer->coins)) WalletConnection::setMeta(engine(), *coins);
    else log::warn("Wallet :", "the withdraw answer carries no balance");
    // Keeps the panel up for 0.8 seconds so the success text can be seen before it is hidden.
    co_await WaitForSeconds{0.8f};
    gameObject().setActive(false);
    if (amount) amount->setText("");
    w.toast().show("WithDraw Successfully.");
}

}  // namespace bs::wallet
