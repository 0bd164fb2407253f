#include "online/sign_in_flow.h"

#include <memory>

#include "hud/web_coin_credit.h"
#include "hud/winner_controller_script.h"
#include "menu/clear_stored_prefs.h"
#include "menu/init_menu_script.h"
#include "menu/start_script_controller.h"
#include "online/online_services.h"
#include "online/online_session_manager.h"
#include "online/social_manager.h"
#include "online/social_services.h"
#include "platform/engine/game_object.h"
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
    const bool automatic = m.startAutomaticSignIn();
    prepareSocial(screen);
    return automatic;
}

// ---- the social network ----------------------------------------------------------------

void SignInFlow::prepareSocial(StartScriptController& screen) {
    Engine& e = engine_;
    OnlineServices& online = OnlineServices::of(e);
    SocialServices& social = SocialServices::of(e);
    if (!online.isOpen()) return;
    // The network is served beside the backend unless a caller chose another.
    if (!social.isOpen()) social.open(e, online.serverUrl());
    // The client outlives a port that is replaced: it asks whichever flow is installed.
    social.social().setLoginDialog([e = &e](auto answer) {
        auto* flow = dynamic_cast<SignInFlow*>(SignInPort::of(*e));
        StartScriptController* s = e->findObjectOfType<StartScriptController>();
        if (!flow || !s) return answer(std::nullopt);
        // One question at a time: an older one still open is closed first.
        if (flow->socialAnswer_) std::exchange(flow->socialAnswer_, {})(std::nullopt);
        flow->socialAnswer_ = std::move(answer);
        s->showSocialLogin();
    });

    // One social manager per sign-in, on its survivor object, made with the
    // start screen (so the client is initialised before the button is pressed).
    SocialManager* sm = e.findObjectOfType<SocialManager>(true);
    if (!sm) {
        GameObject& holder = e.createObject("SocialManager");
        sm = &holder.addComponent<SocialManager>();
    }
    sm->splashCanvas = screen.splashCanvas;
    sm->loginCanvas = screen.loginCanvas;
    Ref<SocialManager> manager = Ref<SocialManager>::from(sm);
    sm->onLoggedIn = [manager] {
        if (SocialManager* m = manager.get()) m->fetchProfileThenSignIn();
    };
    sm->onSignInStepFailed = [e = &e] {
        // The splash would wait for ever: the network answered the login but
        // not the profile, so there is nothing to sign in with.
        if (auto* c = SocialServices::of(*e).isOpen() ? &SocialServices::of(*e).social() : nullptr) c->logOut();
        if (StartScriptController* s = e->findObjectOfType<StartScriptController>())
            s->showConnectionLost(OnlineSessionManager::kSignInFailed);
    };
}

void SignInFlow::loginWithSocial() {
    SocialManager* sm = engine_.findObjectOfType<SocialManager>(true);
    if (!sm) {
        if (StartScriptController* s = engine_.findObjectOfType<StartScriptController>())
            s->showConnectionLost(OnlineSessionManager::kServerUnreachable);
        return;
    }
    sm->SocialLogin();
}

void SignInFlow::answerSocialLogin(bool send, const std::string& userId, const std::string& password) {
    auto answer = std::exchange(socialAnswer_, {});
    if (!answer) return;  // no question open
    // The login screen while the network checks: its refusal leaves the
    // player there to try again; its yes brings the splash.
    if (StartScriptController* s = engine_.findObjectOfType<StartScriptController>()) s->showLoginScreen();
    if (send) answer(services::SocialCredentials{userId, password});
    else answer(std::nullopt);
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
    // The network's login goes with the game's: the next player logs in anew.
    if (SocialManager* sm = engine_.findObjectOfType<SocialManager>(true)) sm->destroy();
    if (SocialServices::of(engine_).isOpen()) SocialServices::of(engine_).social().logOut();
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
