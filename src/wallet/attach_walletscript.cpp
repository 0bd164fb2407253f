/*
 * Takes a typed wallet address, checks its form locally, sends it to the wallet and, once it is
 * accepted, opens the withdraw panel and hides its own object. submitRequest does the local checks
 * and starts AttachRequest, which suspends until the exchange is over and then reads the result
 * from it. A failed or refused request ends the routine early with the panel still open, so
 * another address can be tried.
 */
#include "wallet/attach_walletscript.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_colors.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

void AttachWalletscript::OnEnable() {
    if (infotext) infotext->text.clear();
    if (walletAddress) walletAddress->setText("");
}

// Clears whatever the text holds 0.7 s later, even if a newer message has replaced the prompt by
// then.
void AttachWalletscript::flash() {
    after(0.7f, [this] {
        if (infotext) infotext->text.clear();
    });
}

void AttachWalletscript::closewithdrawpenal() {
    if (withdrawPanel) withdrawPanel->setActive(false);
}

void AttachWalletscript::submitRequest() {
    // Not trimmed: a trailing blank fails the pattern.
    std::string address = walletAddress ? walletAddress->text() : std::string();
    if (address.empty()) {
        if (infotext) {
            infotext->color = kPromptYellow;
            infotext->text = "Please Enter Vaild Wallet Address";
        }
        flash();
        return;
    }
    auto& w = WalletConnection::of(engine());
    // Checked before the URL is built, so an ill-formed address starts no request; the typed text
    // stays in the field for correction.
    if (!isWalletAddress(address)) {
        w.toast().show("Input is not in the correct format or length.");
        return;
    }
    StartCoroutine(AttachRequest(w.urls().addWallet(WalletConnection::token(engine()), address)));
    log::info("Input is in the correct format and length.");
}

Routine AttachWalletscript::AttachRequest(std::string url) {
    auto& w = WalletConnection::of(engine());
    w.toast().show("Proccessing ...");
    // Held by the routine across the wait, so the outcome can still be read after the send has
    // finished.
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine(), url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (infotext) infotext->text = "Error :" + ex->failure();
        co_return;
    }
    auto answer = decodeAttachWallet(ex->body);
    // An answer that cannot be decoded ends the routine without a message and leaves the field as
    // typed.
    if (!answer) co_return;
    if (!answer->status) {
        if (infotext) {
            infotext->color = kErrorRed;
            infotext->text = "Error : " + answer->msg;
        }
        if (walletAddress) walletAddress->setText("");
        co_return;
    }
    log::info("MSG :", answer->msg + " status :true data :" + (answer->data ? answer->data->email : ""));
    co_await WaitForSeconds{0.8f};
    const std::string done = "You have to Succefull Attached Wallet...";
    if (withdrawPanel) withdrawPanel->setActive(true);
    if (infotext) {
        infotext->color = kPlainWhite;
        infotext->text = done;
    }
    w.toast().show(done);
    if (walletAddress) walletAddress->setText("");
    gameObject().setActive(false);
}

}  // namespace bs::wallet
