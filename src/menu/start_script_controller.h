#pragma once
// The start screen ("LoginSplash"): the splash while a remembered sign-in
// runs, otherwise the login canvas with its panels: play with a name, play
// as a guest, e-mail login, the social network's login, registration,
// password reset, and offline play that needs no network. Sign-in requests go through the engine's
// SignInPort; the online side answers through the show… methods below.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;
class InputField;
class SignInPort;

class StartScriptController : public Component {
public:
    /// Shown on the e-mail panel when the backend refuses the address or password.
    static constexpr const char* kInvalidEmailOrPassword = "Invalid e-mail or password";
    static constexpr const char* kConnectionLostTitle = "Connection lost";

    Ref<GameObject> splashCanvas;
    Ref<GameObject> loginCanvas;
    Ref<GameObject> menuCanvas;

    // ---- the login canvas's panels (one shown at a time) ----------------------
    Ref<GameObject> choicePanel;         ///< name field, play, guest, e-mail, register, offline
    Ref<GameObject> emailLoginPanel;
    Ref<GameObject> registerPanel;
    Ref<GameObject> resetPasswordPanel;
    Ref<GameObject> socialLoginPanel;    ///< the social network's login dialog
    /// Over the login canvas after a failed sign-in or an unreachable server.
    Ref<GameObject> connectionLostDialog;
    Ref<GameObject> connectionLostText;  ///< carries a Text: what went wrong

    Ref<InputField> playerNameInput;
    Ref<GameObject> playerNameMissing;   ///< "Enter a name" under the name field
    Ref<InputField> loginEmail;
    Ref<InputField> loginPassword;
    Ref<GameObject> loginInvalidEmailorPassword;
    Ref<InputField> registerEmail;
    Ref<InputField> registerPassword;
    Ref<InputField> registerNickname;
    Ref<GameObject> registerInvalidInput;          ///< carries a Text
    Ref<InputField> resetPasswordEmail;
    Ref<GameObject> resetPasswordInformationText;  ///< carries a Text
    Ref<InputField> socialUserId;
    Ref<InputField> socialPassword;

    void Start() override;

    // ---- screens ---------------------------------------------------------------
    /// The login canvas with its first panel.
    void showLoginScreen();
    void showEmailLogin();
    void showRegister();
    void showResetPassword();
    /// The social network's login dialog, its fields empty (opened by the
    /// online side when the network asks for the player's credentials).
    void showSocialLogin();
    /// The loading screen while a sign-in runs.
    void showSplash();
    /// Hides the splash and login canvases and shows `menuCanvas`.
    void hideAllElements();

    // ---- buttons ---------------------------------------------------------------
    void playWithName();
    void playAsGuest();
    void loginWithEmail();
    void registerAccount();
    void resetPassword();
    /// The social login button: the network's login through the port.
    void loginWithSocial();
    /// The social login dialog's buttons: send the credentials, or close it.
    void submitSocialLogin();
    void cancelSocialLogin();
    /// Offline play from the start screen: the menu, no sign-in, no network.
    void playOffline();
    /// The connection-lost dialog's close button: back to the login canvas.
    void closeConnectionLost();

    // ---- answers of the online side ------------------------------------------------
    /// The login canvas (its current panel) with the dialog over it, saying `text`.
    void showConnectionLost(const std::string& text);
    /// The e-mail panel with its invalid-e-mail-or-password line.
    void showLoginRefused();
    /// The registration panel's error line with `text`.
    void showRegisterMessage(const std::string& text);
    /// The reset panel's result line with `text`.
    void showResetMessage(const std::string& text);

private:
    void showPanel(const Ref<GameObject>& panel);
    /// The port, or null after showing the dialog that online play is unavailable.
    SignInPort* port();
};

}  // namespace bs
