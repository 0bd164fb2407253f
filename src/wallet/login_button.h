#pragma once
// LoginButton: reveals the login button five seconds after it wakes.

#include "platform/engine/component.h"

namespace bs::wallet {

class LoginButton : public Component {
public:
    Ref<GameObject> loginbtn;

    void Awake() override;
    void OnLoginButton();
};

}  // namespace bs::wallet
