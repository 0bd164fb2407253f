#include "wallet/register_user.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_request.h"

namespace bs::wallet {

namespace {
const char* kFillAll = "All fields must be filled. Please enter data.";

std::string textOf(const Ref<InputField>& f) { return f ? f->text() : std::string(); }
}  // namespace

void RegisterUser::Awake() {
    postUrl = WalletConnection::of(engine()).urls().registration();
    if (submitButton) submitButton->onClick.addListener([this] { Register(); });
}

void RegisterUser::Register() {
    std::string fullName = textOf(fullNameField), user = textOf(usernameField),
                email = textOf(emailField), password = textOf(passwordField),
                confirm = textOf(confirmPasswordField), referral = textOf(referralCodeField);
    // The e-mail form and the equality of the passwords are the server's to judge.
    if (fullName.empty() || user.empty() || email.empty() || password.empty() || confirm.empty()) {
        if (Result) Result->text = kFillAll;
        return;
    }
    StartCoroutine(PostRequest(postUrl, fullName, user, email, password, confirm, referral));
}

Routine RegisterUser::PostRequest(std::string url, std::string fullName, std::string username,
                                  std::string email, std::string password,
                                  std::string confirmPassword, std::string refferalcode) {
    auto ex = std::make_shared<WalletExchange>();
    // Named first: g++ 12 cannot take a braced list inside co_await.
    std::vector<std::pair<std::string, std::string>> form;
    form.emplace_back("type", "api");
    form.emplace_back("full_name", fullName);
    form.emplace_back("sponsor_username", refferalcode);
    form.emplace_back("username", username);
    form.emplace_back("email", email);
    form.emplace_back("password", password);
    form.emplace_back("confirm_password", confirmPassword);
    Routine send = sendWalletForm(engine(), url, std::move(form), ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        if (Result) Result->text = "Data upload complete!" + ex->failure();
        co_return;
    }
    auto answer = decodeRegistration(ex->body);
    if (!answer) co_return;
    std::string email0 = answer->data ? answer->data->email : std::string();
    if (!answer->accepted()) {
        log::info("MSG :", (answer->message ? answer->message->username : std::string()) +
                               " status :" + answer->status + " data :" + email0);
        // A refusal without its message object still says that it failed.
        if (Result) Result->text = "Error " + (answer->message ? answer->message->username : std::string());
        co_return;
    }
    if (Result) Result->text = "Registeration Completed! ";
    co_await WaitForSeconds{0.8f};
    // The body carries the token: only its length goes to the log.
    log::info("Registration answer bytes :", static_cast<int>(ex->body.size()));
    log::info("MSG :", (answer->message ? answer->message->username : std::string()) + " status :" +
                           answer->status + " data :" + email0);
    WalletConnection::setToken(engine(), answer->user_token);
    auto& w = WalletConnection::of(engine());
    // The deposit address is asked for before the game sign-in starts: the
    // sign-in ends in the menu scene, which takes this panel (and a request
    // still waiting here) with the old scene, and the address would be lost.
    auto stored = std::make_shared<bool>(false);
    Routine accountNo = requestAccountNo(w.urls().accountNo(), stored);
    co_await std::move(accountNo);
    if (w.signIn) w.signIn(username, answer->user_token);
    else log::warn("Wallet :", "no game sign-in is set up");
    // Last: hiding the panel ends this routine.
    if (*stored) gameObject().setActive(false);
}

Routine RegisterUser::AccountNo_API(std::string url) {
    auto stored = std::make_shared<bool>(false);
    Routine request = requestAccountNo(std::move(url), stored);
    co_await std::move(request);
    if (*stored) gameObject().setActive(false);
}

Routine RegisterUser::requestAccountNo(std::string url, std::shared_ptr<bool> stored) {
    auto ex = std::make_shared<WalletExchange>();
    Routine send = sendWalletGet(engine(), url, ex);
    // Made first, awaited after: g++ 12 mishandles temporaries of a co_await.
    co_await std::move(send);
    if (!ex->delivered()) {
        log::info("Null Account:", ex->failure());
        co_return;
    }
    auto answer = decodeAccountNo(ex->body);
    if (!answer) {
        log::info("Null in account no");
        co_return;
    }
    if (!answer->status) {
        log::info("Error");
        co_return;
    }
    log::info("Msssg :", answer->msg + " status :true account :" + answer->account_no);
    WalletConnection::setAccountNo(engine(), answer->account_no);
    *stored = true;
}

}  // namespace bs::wallet
