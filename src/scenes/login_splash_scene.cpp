// The start screen ("LoginSplash"): every object the start components find,
// laid out on the 1280×720 reference canvas.
//
// "Canvas" holds the felt-coloured backdrop, "SplashCanvas" (shown while a
// sign-in runs), "loginCanvas" with its four panels (one shown at a time:
// "ChoicePanel" to play with a name, as a guest, through the social network
// or offline; "EmailLoginPanel"; "RegisterPanel"; "ResetPasswordPanel";
// "SocialLoginPanel", the network's own login dialog), the web wallet's two
// buttons with their "WalletLoginPanel" and "WalletRegisterPanel" over the rest
// (the login button shown five seconds after the screen opens, by the
// LoginButton on "StartScript"), and
// "ConnectionLostDialog" over everything; the "StartScript" object carries the StartScriptController.
#include "scenes/start_scenes.h"

#include <string>

#include "menu/start_script_controller.h"
#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/start_scene_parts.h"
#include "scenes/ui_builder.h"
#include "wallet/login_button.h"
#include "wallet/wallet_panels.h"

namespace bs::scenes {

using namespace start;

namespace {

const Color kHintColour{0.8f, 0.9f, 0.85f, 1.f};
const Color kErrorColour = Color::fromBytes(255, 150, 130);
const Color kFieldColour = Color::fromBytes(245, 245, 240, 255);
const Color kFieldText = Color::fromBytes(20, 30, 28);
const Color kPlaceholderColour = Color::fromBytes(120, 130, 128);
// Holds the same numbers as ui::kButtonShadeQuiet in button_looks.h; change both together to keep
// the quieter buttons alike.
const Color kSecondary{0.56f, 0.68f, 0.80f, 1.f};  // the quieter teal of a second choice

/// A one-line text entry: a light box, the typed text and a grey placeholder.
InputField& inputField(Scene& scene, Transform& parent, std::string name, std::string placeholder, glm::vec2 pos,
                       float width, ContentType type, int limit) {
    // pos is the offset from the middle of the parent's top edge, so lower rows have a more
    // negative y.
    GameObject& box = ui::rect(scene, parent, std::move(name), {0.5f, 1.f}, pos, {width, 52.f});
    ui::image(box, Sprite{}, kFieldColour);
    auto& field = box.addComponent<InputField>();
    field.contentType = type;
    field.characterLimit = limit;
    GameObject& hint = ui::fill(scene, box.transform(), "Placeholder", 12);
    ui::text(hint, std::move(placeholder), 24, kPlaceholderColour, TextAnchor::MiddleLeft);
    GameObject& label = ui::fill(scene, box.transform(), "Text", 12);
    Text& shown = ui::text(label, "", 24, kFieldText, TextAnchor::MiddleLeft);
    // The field reaches its two texts through these references, so both children must exist first.
    field.placeholder = Ref<Text>::from(hint.getComponent<Text>());
    field.textComponent = Ref<Text>::from(&shown);
    return field;
}

/// A line of text across a panel, hidden until there is something to say.
GameObject& messageLine(Scene& scene, Transform& parent, std::string name, float y, std::string text = {}) {
    GameObject& line = ui::rect(scene, parent, std::move(name), {0.5f, 1.f}, {0.f, y}, {520.f, 30.f});
    ui::text(line, std::move(text), 21, kErrorColour);
    line.setActive(false);
    return line;
}

// Taking half the height from 90 puts the top edge at y 90 for any height: 400 gives a centre of
// -110 and 330 gives -75. A heading takes the strip from 10 to 50 below that edge, so callers must
// start their rows under it. An empty heading adds no child, which lets ChoicePanel start its
// first row higher.
GameObject& panel(Scene& scene, Transform& parent, std::string name, float height, std::string heading) {
    // Every panel hangs from the same line, clear of the title's subtitle.
    GameObject& p = ui::rect(scene, parent, std::move(name), {0.5f, 0.5f}, {0.f, 90.f - height * 0.5f}, {580.f, height});
    ui::image(p, art::uiSprite("panel"), kPanel);
    if (!heading.empty()) {
        GameObject& h = ui::rect(scene, p.transform(), "Heading", {0.5f, 1.f}, {0.f, -30.f}, {540.f, 40.f});
        ui::text(h, std::move(heading), 28, kGold, TextAnchor::MiddleCenter, true);
    }
    return p;
}

}  // namespace

// The order of building matters: the controller comes before the buttons whose callbacks point at
// it, later children lie over earlier ones, and the references are filled in last, once the
// objects exist. Nothing in between may call the controller, as it has no references yet. Which
// panel shows first is not decided here.
void buildLoginSplashScene(Scene& scene) {
    makeCamera(scene);
    GameObject& canvas = ui::canvas(scene, "Canvas");
    backdrop(scene, canvas.transform());

    GameObject& script = scene.createObject("StartScript");
    auto& ctl = script.addComponent<StartScriptController>();
    // Callbacks copy this pointer, so they do not depend on a local of this function, which has
    // returned by the time a button is pressed. The controller must keep its address while the
    // buttons live, also when a second component joins StartScript further down.
    StartScriptController* c = &ctl;

    // ---- splash ---------------------------------------------------------------
    GameObject& splash = ui::fill(scene, canvas.transform(), "SplashCanvas");
    title(scene, splash.transform(), 90.f);
    GameObject& loading = ui::rect(scene, splash.transform(), "LoadingText", {0.5f, 0.5f}, {0.f, -120.f}, {600.f, 50.f});
    ui::text(loading, "Signing in...", 34, Color::white);

    // ---- login canvas ----------------------------------------------------------
    GameObject& login = ui::fill(scene, canvas.transform(), "loginCanvas");
    title(scene, login.transform(), 215.f);

    // Play with a name, as a guest, with an e-mail account, or offline.
    GameObject& choice = panel(scene, login.transform(), "ChoicePanel", 400.f, "");
    // Shares a row with Play: the box spans x -260 to 80, the button 105 to 265. The message under
    // them covers y -85 to -115, between Play's lower edge at -84 and the next row's upper edge at
    // -123.
    InputField& name = inputField(scene, choice.transform(), "InputPlayerName", "Your name", {-90.f, -52.f}, 340.f,
                                  ContentType::Standard, 24);
    ui::button(scene, choice.transform(), "ButtonPlay", "Play", {0.5f, 1.f}, {185.f, -52.f}, {160.f, 64.f},
               [c] { c->playWithName(); });
    GameObject& nameMissing = messageLine(scene, choice.transform(), "PlayerNameMissing", -100.f, "Enter a name to play");
    // Two buttons 256 wide at x -132 and 132 leave 8 between them and fill -260 to 260, the width
    // of the "Play offline" button.
    ui::button(scene, choice.transform(), "ButtonGuest", "Play as guest", {0.5f, 1.f}, {-132.f, -158.f},
               {256.f, 70.f}, [c] { c->playAsGuest(); });
    ui::button(scene, choice.transform(), "ButtonSocialLogin", "Social login", {0.5f, 1.f}, {132.f, -158.f},
               {256.f, 70.f}, [c] { c->loginWithSocial(); });
    ui::button(scene, choice.transform(), "ButtonEmailLogin", "E-mail login", {0.5f, 1.f}, {-132.f, -246.f},
               {256.f, 64.f}, [c] { c->showEmailLogin(); }, kSecondary);
    ui::button(scene, choice.transform(), "ButtonRegister", "Register", {0.5f, 1.f}, {132.f, -246.f}, {256.f, 64.f},
               [c] { c->showRegister(); }, kSecondary);
    // Named as the start screen's way on has always been named: scripts click it.
    ui::button(scene, choice.transform(), "ButtonContinue", "Play offline", {0.5f, 0.f}, {0.f, 52.f},
               {520.f, 64.f}, [c] { c->playOffline(); }, kSecondary);

    // E-mail sign-in.
    GameObject& emailLogin = panel(scene, login.transform(), "EmailLoginPanel", 400.f, "E-mail login");
    // Boxes 52 high with centres 64 apart leave a gap of 12. The refusal line at -202 has 7 free
    // on either side: the password box ends at -180, the line covers -187 to -217, and the button
    // starts at -224.
    InputField& loginEmail = inputField(scene, emailLogin.transform(), "InputLoginEmail", "E-mail address",
                                        {0.f, -90.f}, 520.f, ContentType::Email, 254);
    InputField& loginPassword = inputField(scene, emailLogin.transform(), "InputLoginPassword", "Password",
                                           {0.f, -154.f}, 520.f, ContentType::Password, 128);
    GameObject& refused = messageLine(scene, emailLogin.transform(), "LoginInvalidEmailOrPassword", -202.f,
                                      StartScriptController::kInvalidEmailOrPassword);
    ui::button(scene, emailLogin.transform(), "ButtonLogin", "Log in", {0.5f, 1.f}, {0.f, -256.f}, {520.f, 64.f},
               [c] { c->loginWithEmail(); });
    // Placed from the bottom edge, so this row follows a change of panel height while the fields
    // keep their distance from the top.
    ui::button(scene, emailLogin.transform(), "ButtonForgotPassword", "Forgot password?", {0.5f, 0.f},
               {-110.f, 48.f}, {300.f, 56.f}, [c] { c->showResetPassword(); }, kSecondary);
    // Three panels have a child called ButtonBack, so a search by name must start from the right
    // panel.
    ui::button(scene, emailLogin.transform(), "ButtonBack", "Back", {0.5f, 0.f}, {170.f, 48.f}, {180.f, 56.f},
               [c] { c->showLoginScreen(); }, kSecondary);

    // Registration.
    GameObject& reg = panel(scene, login.transform(), "RegisterPanel", 420.f, "New account");
    // Three fields need tighter rows than the login panel: centres 58 apart leave 6 between boxes,
    // and the error line at -240 has just 3 above and below it.
    InputField& regEmail = inputField(scene, reg.transform(), "InputRegisterEmail", "E-mail address", {0.f, -80.f},
                                      520.f, ContentType::Email, 254);
    // The minimum of six is only hint text here; the field is given just the upper limit of 128.
    // Keep the wording in step with the rule applied to new accounts.
    InputField& regPassword = inputField(scene, reg.transform(), "InputRegisterPassword",
                                         "Password (6 characters or more)", {0.f, -138.f}, 520.f,
                                         ContentType::Password, 128);
    InputField& regNickname = inputField(scene, reg.transform(), "InputRegisterNickname", "Nickname", {0.f, -196.f},
                                         520.f, ContentType::Standard, 24);
    // Starts with no text, so it must be given its words before it is shown.
    GameObject& regError = messageLine(scene, reg.transform(), "RegisterInvalidInput", -240.f);
    ui::button(scene, reg.transform(), "ButtonCreateAccount", "Create account", {0.5f, 1.f}, {0.f, -290.f},
               {520.f, 64.f}, [c] { c->registerAccount(); });
    ui::button(scene, reg.transform(), "ButtonBack", "Back", {0.5f, 0.f}, {0.f, 40.f}, {180.f, 56.f},
               [c] { c->showLoginScreen(); }, kSecondary);

    // Password reset.
    GameObject& reset = panel(scene, login.transform(), "ResetPasswordPanel", 330.f, "Reset password");
    InputField& resetEmail = inputField(scene, reset.transform(), "InputResetEmail", "E-mail address", {0.f, -90.f},
                                        520.f, ContentType::Email, 254);
    GameObject& resetInfo = messageLine(scene, reset.transform(), "ResetPasswordInformationText", -140.f);
    // messageLine() uses the error colour, but this line is for information. The Text is sure to
    // be there, as messageLine() has just added it.
    resetInfo.getComponent<Text>()->color = Color::white;
    ui::button(scene, reset.transform(), "ButtonSendReset", "Send e-mail", {0.5f, 1.f}, {0.f, -194.f},
               {520.f, 64.f}, [c] { c->resetPassword(); });
    // Goes back one step to the e-mail login, where "Forgot password?" opens this panel, not to
    // the first screen as the other two Back buttons do.
    ui::button(scene, reset.transform(), "ButtonBack", "Back", {0.5f, 0.f}, {0.f, 44.f}, {180.f, 56.f},
               [c] { c->showEmailLogin(); }, kSecondary);

    // The social network's own login dialog, opened when the network asks.
    GameObject& social = panel(scene, login.transform(), "SocialLoginPanel", 330.f, "Social network login");
    InputField& socialUser = inputField(scene, social.transform(), "InputSocialUser", "User id", {0.f, -90.f}, 520.f,
                                        ContentType::Standard, 64);
    InputField& socialPassword = inputField(scene, social.transform(), "InputSocialPassword", "Password",
                                            {0.f, -154.f}, 520.f, ContentType::Password, 128);
    ui::button(scene, social.transform(), "ButtonSocialSignIn", "Log in", {0.5f, 0.f}, {-110.f, 48.f},
               {300.f, 64.f}, [c] { c->submitSocialLogin(); });
    ui::button(scene, social.transform(), "ButtonSocialCancel", "Cancel", {0.5f, 0.f}, {170.f, 48.f},
               {180.f, 64.f}, [c] { c->cancelSocialLogin(); }, kSecondary);

    // The web wallet: its login and registration panels over the login canvas.
    wallet::LoginPanels walletPanels = wallet::buildLoginPanels(scene, login.transform());
    // Shows one wallet panel and hides the other, so these buttons cannot leave both open. It
    // keeps its own copy of the references, and each button keeps a copy of it, so it still works
    // after this function returns. A reference that gives null is passed over.
    auto openWallet = [walletPanels](bool registering) {
        if (GameObject* p = walletPanels.loginPanel.get()) p->setActive(!registering);
        if (GameObject* p = walletPanels.registerPanel.get()) p->setActive(registering);
    };
    // Hangs from the top right corner: 240 wide at x -140 and 60 high at y -50 leave 20 free to
    // each edge. The object is kept because it has to be hidden and handed on.
    GameObject& walletLogin = ui::button(scene, login.transform(), "ButtonWalletLogin", "Wallet login", {1.f, 1.f},
                                         {-140.f, -50.f}, {240.f, 60.f}, [openWallet] { openWallet(false); },
                                         kSecondary)
                                  .gameObject();
    // The wallet's login button shows five seconds after the screen opens.
    walletLogin.setActive(false);
    // Sits on StartScript and not on the button it reveals, because the button's own object starts
    // inactive.
    script.addComponent<wallet::LoginButton>().loginbtn = walletLogin.ref();
    ui::button(scene, login.transform(), "ButtonWalletRegister", "Wallet account", {1.f, 1.f}, {-140.f, -120.f},
               {240.f, 60.f}, [openWallet] { openWallet(true); }, kSecondary);

    // Nothing is placed in it here; it gives the controller's menuCanvas an object to refer to.
    GameObject& menuCanvas = ui::fill(scene, canvas.transform(), "MenuCanvas");
    menuCanvas.setActive(false);

    // ---- connection lost (over everything, last child) --------------------------
    GameObject& lost = ui::fill(scene, canvas.transform(), "ConnectionLostDialog");
    ui::image(lost, Sprite{}, Color{0.f, 0.f, 0.f, 0.55f});  // the veil also takes presses meant for below
    GameObject& box = ui::rect(scene, lost.transform(), "Dialog", {0.5f, 0.5f}, {0.f, 0.f}, {620.f, 300.f});
    ui::image(box, art::uiSprite("panel"), kPanel);
    GameObject& heading = ui::rect(scene, box.transform(), "Heading", {0.5f, 1.f}, {0.f, -44.f}, {560.f, 46.f});
    ui::text(heading, StartScriptController::kConnectionLostTitle, 34, kGold, TextAnchor::MiddleCenter, true);
    GameObject& lostText = ui::rect(scene, box.transform(), "Message", {0.5f, 0.5f}, {0.f, 10.f}, {560.f, 100.f});
    // The message is not known yet, nor is its length; bestFit is there to make it fit the 560 by
    // 100 box.
    ui::text(lostText, "", 24, Color::white).bestFit = true;
    ui::button(scene, box.transform(), "ButtonOk", "OK", {0.5f, 0.f}, {0.f, 56.f}, {220.f, 64.f},
               [c] { c->closeConnectionLost(); });
    lost.setActive(false);

    // Hands the controller what it works with. Canvases, panels and message lines go as objects,
    // which can be switched on and off, while entry boxes go as InputField, which gives access to
    // the typed text. A new panel or field that the controller needs must be added here as well as
    // built above.
    ctl.splashCanvas = splash.ref();
    ctl.loginCanvas = login.ref();
    ctl.menuCanvas = menuCanvas.ref();
    ctl.choicePanel = choice.ref();
    ctl.emailLoginPanel = emailLogin.ref();
    ctl.registerPanel = reg.ref();
    ctl.resetPasswordPanel = reset.ref();
    ctl.socialLoginPanel = social.ref();
    ctl.socialUserId = Ref<InputField>::from(&socialUser);
    ctl.socialPassword = Ref<InputField>::from(&socialPassword);
    ctl.connectionLostDialog = lost.ref();
    ctl.connectionLostText = lostText.ref();
    ctl.playerNameInput = Ref<InputField>::from(&name);
    ctl.playerNameMissing = nameMissing.ref();
    ctl.loginEmail = Ref<InputField>::from(&loginEmail);
    ctl.loginPassword = Ref<InputField>::from(&loginPassword);
    ctl.loginInvalidEmailorPassword = refused.ref();
    ctl.registerEmail = Ref<InputField>::from(&regEmail);
    ctl.registerPassword = Ref<InputField>::from(&regPassword);
    ctl.registerNickname = Ref<InputField>::from(&regNickname);
    ctl.registerInvalidInput = regError.ref();
    ctl.resetPasswordEmail = Ref<InputField>::from(&resetEmail);
    ctl.resetPasswordInformationText = resetInfo.ref();
}

}  // namespace bs::scenes
