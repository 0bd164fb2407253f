/*
 * Shows the login button object after a fixed delay, if one is set.
 */
#include "wallet/login_button.h"

namespace bs::wallet {

void LoginButton::Awake() {
    after(5.f, [this] { OnLoginButton(); });
}

void LoginButton::OnLoginButton() {
    if (loginbtn) loginbtn->setActive(true);
}

}  // namespace bs::wallet
