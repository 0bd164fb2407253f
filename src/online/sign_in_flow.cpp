#include "online/sign_in_flow.h"

#include <memory>

#include "hud/web_coin_credit.h"
#include "hud/winner_controller_script.h"
#include "menu/clear_stored_prefs.h"
#include "menu/init_menu_script.h"
#include "menu/start_script_controller.h"
#include "online/online_session_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"
#include "wallet/add_kvb_coins.h"
#include "wallet/wallet_connection.h"
#include "wallet/wallet_protocol.h"

namespace bs::online {

void SignInFlow::install(Engine& engine) {
    SignInPort::install(engine, std::make_unique<SignInFlow>(engine));
    installWallet(engine);
}

OnlineSessionManager& SignInFlow::session() { return OnlineSessionManager::create(engine_); }

bool SignInFlow::startScreenReady(StartScriptController& screen) {
    OnlineSessionManager& m = session();
    // A remembered e-mail address waits in its field; the remembered
    // password never goes into a field.
    const std::string email = engine_.keyValueStore().getString("email_account", "");
    if (InputField* f = screen.loginEmail.get(); f && !email.empty()) f->setText(email);
    return m.startAutomaticSignIn();
}

void SignInFlow::loginWithName(const std::string& name) { session().Login(name); }

void SignInFlow::loginAsGuest() { session().loginAsGuest(); }

void SignInFlow::loginWithEmail(const std::string& email, const std::string& password) {
    session().LoginWithEmailAccount(email, password);
}

void SignInFlow::registerAccount(const std::string& email, const std::string& password,
                                 const std::string& nickname) {
    session().RegisterNewAccountWithID(email, password, nickname);
}

void SignInFlow::resetPassword(const std::string& email) { session().resetPassword(email); }

void SignInFlow::signOut() {
    if (OnlineSessionManager* m = OnlineSessionManager::find(engine_)) {
        m->signOut();
        return;
    }
    // Nobody signed in (an offline session): forget what is stored all the same.
    ClearStoredPrefs::clearAll(engine_);
    if (engine_.hasScene("LoginSplash")) engine_.loadScene("LoginSplash");
}

// ---- the web wallet ------------------------------------------------------------------

void SignInFlow::installWallet(Engine& engine) {
    Engine* e = &engine;
    wallet::WalletConnection& w = wallet::WalletConnection::of(engine);
    w.signIn = [e](const std::string& userName, const std::string& token) {
        OnlineSessionManager::create(*e).LoginWithWallet(userName, token);
    };
    // The coins are the server's: the menu reads the balance again.
    w.gameCoinsCredited = [e](int) {
        for (InitMenuScript* m : e->findObjectsOfType<InitMenuScript>(false)) m->refreshFromServer();
    };
    e->state<WebCoinCredit>().start = [e](WinnerControllerScript& screen, int payoutCoins) {
        if (wallet::WalletConnection::token(*e).empty()) return;
        screen.StartCoroutine(wallet::AddKvbCoins(*e, wallet::matchReward(payoutCoins), "", {}));
    };
}

}  // namespace bs::online
