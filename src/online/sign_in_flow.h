#pragma once
// SignInFlow: the start screen's and the menu's way to the session. It is
// the SignInPort the online layer installs on an engine whose services are
// open; each call goes to the engine's OnlineSessionManager, made on the
// first start screen and again after every sign-out.

#include <functional>
#include <optional>

#include "menu/sign_in_port.h"
#include "platform/services/social_client.h"

namespace bs {
class OnlineSessionManager;
}

namespace bs::online {

class SignInFlow : public SignInPort {
public:
    /// `engine` must outlive the flow (the engine owns it once installed).
    explicit SignInFlow(Engine& engine) : engine_(engine) {}

    /// Installs a flow on `engine`; OnlineServices::of(engine) must be open.
    static void install(Engine& engine);
    /// The web wallet's hand-overs on `engine` (install sets them): a wallet
    /// login signs in to the game under the wallet user name, game coins the
    /// wallet credited refresh the menu's balance, and the winner's game-over
    /// screen credits the match's web coins while a wallet account is signed in.
    static void installWallet(Engine& engine);

    bool startScreenReady(StartScriptController& screen) override;
    void loginWithName(const std::string& name) override;
    void loginAsGuest() override;
    void loginWithEmail(const std::string& email, const std::string& password) override;
    void registerAccount(const std::string& email, const std::string& password,
                         const std::string& nickname) override;
    void resetPassword(const std::string& email) override;
    void loginWithSocial() override;
    void answerSocialLogin(bool send, const std::string& userId, const std::string& password) override;
    void signOut() override;

private:
    OnlineSessionManager& session();
    /// The social side for `screen`: the social client opened and told how to
    /// ask for credentials, and a SocialManager wired to the screen.
    void prepareSocial(StartScriptController& screen);
    Engine& engine_;
    /// The social client's question while its dialog is open on the start screen.
    std::function<void(std::optional<services::SocialCredentials>)> socialAnswer_;
};

}  // namespace bs::online
