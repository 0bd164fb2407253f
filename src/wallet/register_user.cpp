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
    co_await sendWalletForm(engine(), url,
                            {{"type", "api"},
                             {"full_name", fullName},
                             {"sponsor_username", refferalcode},
                             {"username", username},
                             {"email", email},
                             {"password", password},
                             {"confirm_password", confirmPassword}},
                            ex);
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
    if (w.signIn) w.signIn(username, answer->user_token);
    else log::warn("Wallet :", "no game sign-in is set up");
    co_await AccountNo_API(w.urls().accountNo());
}

Routine RegisterUser::AccountNo_API(std::string url) {
    auto ex = std::make_shared<WalletExchange>();
    co_await sendWalletGet(engine(), url, ex);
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
    gameObject().setActive(false);
}

}  // namespace bs::wallet
