/*
 * Shows the stored deposit address and reports a transfer by its transaction hash. submitRequest
 * checks the hash locally and starts DepositRequest, which waits for the wallet's answer, shows
 * the status it gives and hides the panel. After a failure or a refusal the panel stays open with
 * the hash still in the field, and flash clears the message.
 */
#include "wallet/deposit_in_wallet.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_colors.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

void DepositInWallet::OnEnable() {
    // Read again at each enable, so an address stored by a later login appears the next time the
    // panel opens.
    if (adminAccountTxt) adminAccountTxt->text = WalletConnection::accountNo(engine());
    if (infotext) infotext->text.clear();
}

// Clears the text after two seconds, whatever it holds by then; calls do not cancel one another,
// so an earlier one can cut a later message short.
void DepositInWallet::flash() {
    after(2.f, [this] {
        if (infotext) infotext->text.clear();
    });
}

void DepositInWallet::CopyText() {
    // Copies what the label shows, not the stored account number, so the two agree only while
    // nothing else changes the label.
    std::string text = adminAccountTxt ? adminAccountTxt->text : std::string();
    auto& w = WalletConnection::of(engine());
    w.clipboard().setText(text);
    w.toast().show("Text copied to clipboard: " + text);
}

void DepositInWallet::submitRequest() {
    std::string hash = transactionIdField ? transactionIdField->text() : std::string();
    if (hash.empty()) {
        if (infotext) {
            infotext->color = kPromptYellow;
            infotext->text = "Please Enter Deposit Amount and TransectionHash";
        }
        flash();
        return;
    }
    auto& w = WalletConnection::of(engine());
    if (!isTransactionHash(hash)) {
        w.toast().show("Input is not in the correct format or length.");
        return;
    }
    log::info("Input is in the correct format and length.");
    StartCoroutine(DepositRequest(w.urls().deposit(WalletConnection::token(engine()), hash)));
}

Routine DepositInWallet::DepositRequest(std::string url) {
    WalletConnection::of(engine()).toast().show("Proccessing ...");
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine(), url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (infotext) infotext->text = "Error :" + ex->failure();
        flash();
        co_return;
    }
    auto answer = decodeDepositWallet(ex->body);
    if (!answer) co_return;
    if (!answer->status) {
        if (infotext) {
            infotext->color = kErrorRed;
            infotext->text = "Error : " + answer->msg;
        }
        flash();
        co_return;
    }
    log::info("MSG :", answer->msg + " status :true data :" + (answer->data ? answer->data->email : ""));
    co_await WaitForSeconds{0.8f};
    if (infotext) {
        infotext->color = kPlainWhite;
        // Here game_coins is shown as the status text as it came; it is not parsed, and this
        // routine changes no balance.
        infotext->text = "Transection Status is in :" + answer->game_coins + " ...";
    }
    if (transactionIdField) transactionIdField->setText("");
    gameObject().setActive(false);
}

}  // namespace bs::wallet
