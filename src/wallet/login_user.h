#pragma once
// LoginUser: the web-account login panel. On acceptance it stores the token,
// the deposit address and the balance ("Meta"), then signs in to the game
// under the user name as the server spells it.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class LoginUser : public Component {
public:
    Ref<InputField> usernameField;
    Ref<InputField> passwordField;
    Ref<Text> Result;

    /// Bound to the login button of the panel.
    void LoginServer();
    Routine PostRequest(std::string url, std::string username, std::string password);
};

}  // namespace bs::wallet
