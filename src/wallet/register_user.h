#pragma once
// RegisterUser: the registration panel. Sends the form to the wallet's
// registration URL; on acceptance stores the token, asks for the deposit
// address, signs in to the game under the typed user name and then hides
// the panel (it stays open when the address did not come).

#include <memory>
#include <string>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"

namespace bs::wallet {

class RegisterUser : public Component {
public:
    /// The registration URL, set when the component wakes.
    std::string postUrl;
    Ref<InputField> fullNameField;
    Ref<InputField> usernameField;
    Ref<InputField> emailField;
    Ref<InputField> passwordField;
    Ref<InputField> confirmPasswordField;
    Ref<InputField> referralCodeField;  ///< the sponsor's user name; may be empty
    Ref<Text> Result;
    Ref<Button> submitButton;

    void Awake() override;

    /// Checks that the required fields are filled and sends the form.
    void Register();
    Routine PostRequest(std::string url, std::string fullName, std::string username,
                        std::string email, std::string password, std::string confirmPassword,
                        std::string refferalcode);
    /// Asks for the deposit address, stores it and hides the panel.
    Routine AccountNo_API(std::string url);

private:
    /// Asks for the deposit address and stores it; `stored` tells whether it came.
    Routine requestAccountNo(std::string url, std::shared_ptr<bool> stored);
};

}  // namespace bs::wallet
