/*
 * Logs the player in to the wallet with a posted form, stores what the answer carries and then
 * hands over to the game's own sign-in. LoginServer refuses empty fields and starts PostRequest,
 * which stores the account number, token and balance only after the wallet has accepted the login.
 * A failed or refused attempt leaves the stored values as they were and the panel open.
 */
#include "wallet/login_user.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

void LoginUser::LoginServer() {
    if (Result) Result->text.clear();
    std::string user = usernameField ? usernameField->text() : std::string();
    std::string password = passwordField ? passwordField->text() : std::string();
    // Only empty texts are refused: blanks are the server's to judge.
    if (user.empty() || password.empty()) {
        if (Result) Result->text = "All fields must be filled. Please enter data.";
        return;
    }
    StartCoroutine(PostRequest(WalletConnection::of(engine()).urls().login(), user, password));
}

Routine LoginUser::PostRequest(std::string url, std::string username, std::string password) {
    auto& w = WalletConnection::of(engine());
    w.toast().show("Proccessing ...");
    auto ex = std::make_shared<WalletExchange>();
    // Named first: g++ 12 cannot take a braced list inside co_await.
    std::vector<std::pair<std::string, std::string>> form;
    // The credentials travel as form fields, unlike the other panels' requests, which put their
    // values into the URL.
    form.emplace_back("username", username);
    form.emplace_back("password", password);
    Routine send = sendWalletForm(engine(), url, std::move(form), ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (Result) Result->text = "Login Error " + ex->failure();
        co_return;
    }
    auto answer = decodeLogin(ex->body);
    if (!answer) co_return;
    if (!answer->status) {
        if (Result) Result->text = "Login Failed " + answer->msg;
        co_return;
    }
    // The data block may be absent even in an accepted answer, so the email falls back to an empty
    // string; it is used only for the log.
    std::string email = answer->data ? answer->data->email : std::string();
    log::info("MSG :", answer->msg + " status :true data :" + email);
    // Stored before the pause and the sign-in, so code run by the signIn callback already finds
    // the new token and account number.
    WalletConnection::setAccountNo(engine(), answer->admin_account_no);
    WalletConnection::setToken(engine(), answer->user_token);
    if (Result) Result->text = "Login Successfully!";
    // A balance that is not a number leaves the last known one.
    if (auto coins = parseDecimal(answer->coins)) WalletConnection::setMeta(engine(), *coins);
    else log::warn("Wallet :", "the login answer carries no balance");
    co_await WaitForSeconds{0.8f};
    std::string token = answer->user_token;
    std::string name = answer->data ? answer->data->user_name : std::string();
    gameObject().setActive(false);
    // The name comes from the answer, not from the typed field, and is empty when the data block
    // is absent. Without a callback the wallet login stays stored, but no game sign-in follows.
    if (w.signIn) w.signIn(name, token);
    else log::warn("Wallet :", "no game sign-in is set up");
}

}  // namespace bs::wallet
