#include "online/sign_in_flow.h"

#include <memory>

#include "menu/clear_stored_prefs.h"
#include "menu/start_script_controller.h"
#include "online/online_session_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/input_field.h"
#include "platform/engine/key_value_store.h"

namespace bs::online {

void SignInFlow::install(Engine& engine) { SignInPort::install(engine, std::make_unique<SignInFlow>(engine)); }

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

}  // namespace bs::online
