/*
 * Runs the start screen: it switches between the splash, the login panels and the menu canvas, and
 * passes the buttons' input to SignInPort. Start asks the port whether a remembered sign-in is
 * about to run and picks the splash or the login choice. Buttons that need the port fetch it
 * through port(), which reports a missing one to the player. The show methods for refusals and
 * messages bring back the matching panel before they reveal their text.
 */
#include "menu/start_script_controller.h"

#include "match/match_state.h"
#include "menu/sign_in_port.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input_field.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"

namespace bs {

namespace {

void setText(const Ref<GameObject>& obj, const std::string& text) {
    if (GameObject* o = obj.get())
        if (Text* t = o->getComponent<Text>()) t->text = text;
}

void setActive(const Ref<GameObject>& obj, bool on) {
    if (GameObject* o = obj.get()) o->setActive(on);
}

// A missing field reads as an empty string, so callers treat it like one left blank.
std::string textOf(const Ref<InputField>& field) {
    const InputField* f = field.get();
    return f ? f->text() : std::string();
}

}  // namespace

// ---- screens ----------------------------------------------------------------------

void StartScriptController::Start() {
    // The splash only while a remembered sign-in really runs: a stored sign-in
    // kind with nothing to sign in with (or no services) would leave the
    // player on a loading screen for ever.
    SignInPort* p = SignInPort::of(engine());
    // The port is asked before a screen is chosen; without a port the test stops early and the
    // login choice appears.
    const bool signingIn = p && p->startScreenReady(*this);
    setActive(connectionLostDialog, false);
    if (signingIn) showSplash();
    else showLoginScreen();
    log::info("StartScreen", signingIn ? "splash" : "login");
}

// Switches the panels in one pass by comparing object pointers, so opening one closes the others.
// The login canvas is turned on as well, because the splash turns it off.
void StartScriptController::showPanel(const Ref<GameObject>& panel) {
    setActive(splashCanvas, false);
    setActive(loginCanvas, true);
    for (const Ref<GameObject>* p : {&choicePanel, &emailLoginPanel, &registerPanel, &resetPasswordPanel, &socialLoginPanel})
        setActive(*p, p->get() == panel.get());
}

// Like the other panel openers, this hides the old error note first, so a panel does not open with
// the complaint of an earlier try.
void StartScriptController::showLoginScreen() {
    setActive(playerNameMissing, false);
    showPanel(choicePanel);
}

void StartScriptController::showEmailLogin() {
    setActive(loginInvalidEmailorPassword, false);
    showPanel(emailLoginPanel);
}

void StartScriptController::showRegister() {
    setActive(registerInvalidInput, false);
    showPanel(registerPanel);
}

void StartScriptController::showResetPassword() {
    setActive(resetPasswordInformationText, false);
    showPanel(resetPasswordPanel);
}

// Both fields are emptied on opening, so nothing typed in an earlier attempt is still there.
void StartScriptController::showSocialLogin() {
    if (InputField* f = socialUserId.get()) f->setText("");
    if (InputField* f = socialPassword.get()) f->setText("");
    showPanel(socialLoginPanel);
}

void StartScriptController::showSplash() {
    setActive(loginCanvas, false);
    setActive(connectionLostDialog, false);
    setActive(splashCanvas, true);
}

void StartScriptController::hideAllElements() {
    setActive(splashCanvas, false);
    setActive(loginCanvas, false);
    setActive(menuCanvas, true);
}

// ---- buttons ----------------------------------------------------------------------

SignInPort* StartScriptController::port() {
    // Looking up the port also tells the player when there is none, so callers simply skip their
    // request on null and need no message of their own.
    SignInPort* p = SignInPort::of(engine());
    if (!p) showConnectionLost("Online play is not available. You can still play offline.");
    return p;
}

void StartScriptController::playWithName() {
    // Spaces around a name are a slip of the thumb, not part of the name.
    std::string name = textOf(playerNameInput);
    const auto first = name.find_first_not_of(' ');
    // The same test shows the note for an empty or all-space name and hides it for a usable one.
    setActive(playerNameMissing, first == std::string::npos);
    if (first == std::string::npos) return;
    // For "  Bob " the first letter is at 2 and the last at 4, so three characters are kept:
    // "Bob". Spaces inside the name stay.
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (SignInPort* p = port()) {
        // The splash goes up before the request: showSplash closes the connection-lost dialog, so
        // calling it afterwards could wipe out a failure reported during the call.
        showSplash();
        p->loginWithName(name);
    }
}

void StartScriptController::playAsGuest() {
    if (SignInPort* p = port()) {
        showSplash();
        p->loginAsGuest();
    }
}

void StartScriptController::loginWithEmail() {
    setActive(loginInvalidEmailorPassword, false);
    // No splash here: the panel stays open with its fields while the port works, and
    // showLoginRefused can reveal the note on it.
    if (SignInPort* p = port()) p->loginWithEmail(textOf(loginEmail), textOf(loginPassword));
}

void StartScriptController::registerAccount() {
    setActive(registerInvalidInput, false);
    if (SignInPort* p = port()) p->registerAccount(textOf(registerEmail), textOf(registerPassword), textOf(registerNickname));
}

void StartScriptController::resetPassword() {
    setActive(resetPasswordInformationText, false);
    if (SignInPort* p = port()) p->resetPassword(textOf(resetPasswordEmail));
}

void StartScriptController::loginWithSocial() {
    if (SignInPort* p = port()) p->loginWithSocial();
}

void StartScriptController::submitSocialLogin() {
    // Both fields are copied before the password field is emptied; the other order would send an
    // empty password.
    const std::string user = textOf(socialUserId), password = textOf(socialPassword);
    // The password leaves the field as soon as it is sent.
    if (InputField* f = socialPassword.get()) f->setText("");
    if (SignInPort* p = port()) p->answerSocialLogin(true, user, password);
}

void StartScriptController::cancelSocialLogin() {
    // The login choice returns first, so that if port() has to report missing services, its dialog
    // opens over that panel.
    showLoginScreen();
    if (SignInPort* p = port()) p->answerSocialLogin(false, {}, {});
}

void StartScriptController::playOffline() {
    // No sign-in: the menu's offline and computer matches need nothing else.
    MatchState::of(engine()).offlineMode = true;
    // Offline mode is already set when the menu scene is requested, so the flag is in place before
    // that scene starts.
    log::info("StartScreen", "offline");
    engine().loadScene("Menu");
}

void StartScriptController::closeConnectionLost() { setActive(connectionLostDialog, false); }

// ---- answers ----------------------------------------------------------------------

void StartScriptController::showConnectionLost(const std::string& text) {
    // From the splash back to the login canvas, on whichever panel was last open.
    if (GameObject* l = loginCanvas.get(); l && !l->activeSelf()) showLoginScreen();
    // When the login canvas was already active, the open panel and its typed fields stay as they
    // are beneath the dialog.
    setText(connectionLostText, text);
    setActive(connectionLostDialog, true);
}

void StartScriptController::showLoginRefused() {
    // The panel is opened directly, not through showEmailLogin, whose job includes hiding the very
    // note shown next.
    showPanel(emailLoginPanel);
    setActive(loginInvalidEmailorPassword, true);
}

void StartScriptController::showRegisterMessage(const std::string& text) {
    showPanel(registerPanel);
    // The note's wording is replaced before it becomes visible, so the previous message does not
    // show.
    setText(registerInvalidInput, text);
    setActive(registerInvalidInput, true);
}

void StartScriptController::showResetMessage(const std::string& text) {
    showPanel(resetPasswordPanel);
    setText(resetPasswordInformationText, text);
    setActive(resetPasswordInformationText, true);
}

}  // namespace bs
