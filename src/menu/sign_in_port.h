#pragma once
// What the start screen and the menu ask of the online side. Both live
// below the online layer, so the online layer installs one port per engine
// (SignInPort::install) and their buttons reach the session through it.
// With no port installed (a build or a test without services) the start
// screen offers offline play only.

#include <memory>
#include <string>

namespace bs {

class Engine;
class StartScriptController;

class SignInPort {
public:
    virtual ~SignInPort() = default;

    /// The start screen is up (its Start). Returns true when a remembered
    /// sign-in is about to run by itself (the screen then shows its splash).
    virtual bool startScreenReady(StartScriptController& screen) = 0;
    /// Play with a user name as the custom id.
    virtual void loginWithName(const std::string& name) = 0;
    /// Play as a guest: a generated name as the custom id.
    virtual void loginAsGuest() = 0;
    /// E-mail sign-in with the dialog's fields (a remembered address and
    /// password are taken instead when there are some).
    virtual void loginWithEmail(const std::string& email, const std::string& password) = 0;
    /// Registration; the fields are checked before anything is sent.
    virtual void registerAccount(const std::string& email, const std::string& password,
                                 const std::string& nickname) = 0;
    virtual void resetPassword(const std::string& email) = 0;
    /// The social network's login: its dialog on the start screen (the
    /// screen's showSocialLogin), then the backend's social sign-in.
    virtual void loginWithSocial() = 0;
    /// The social login dialog's answer: the network's user id and password
    /// (`send`), or the player closed it. The password is a secret: never kept.
    virtual void answerSocialLogin(bool send, const std::string& userId, const std::string& password) = 0;
    /// The menu's sign-out: the session is revoked, every stored key and
    /// remembered secret is deleted and the start scene comes back.
    virtual void signOut() = 0;

    /// Installs `port` on `engine` (replacing an earlier one; null removes it).
    static void install(Engine& engine, std::unique_ptr<SignInPort> port);
    /// The port of `engine`, or null.
    static SignInPort* of(Engine& engine);
};

}  // namespace bs
