/*
 * Builds the wallet panels from a few helpers that share one row grid: panelFrame makes the hidden
 * shell, and input, label and action place controls by row number. A builder adds the panel's
 * component to the shell, stores the controls in the component's fields and connects the buttons
 * to its methods. Click handlers capture a Ref and test it, so a click does nothing once the
 * target is gone. Within the menu panels the withdraw panel has to come before the attach panel,
 * which keeps a reference to it.
 */
#include "wallet/wallet_panels.h"

#include <string>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"
#include "wallet/attach_walletscript.h"
#include "wallet/check_coins_status.h"
#include "wallet/deposit_in_wallet.h"
#include "wallet/login_user.h"
#include "wallet/register_user.h"
#include "wallet/withdrawscript.h"

namespace bs::wallet {

namespace ui = scenes::ui;

namespace {

constexpr glm::vec2 kCentre{0.5f, 0.5f};
constexpr glm::vec2 kRow{420.f, 44.f};
// Distance between the centres of neighbouring rows: with rows 44 high it leaves a gap of 10.
constexpr float kStep = 54.f;

/// A hidden panel with a title and a close button.
GameObject& panelFrame(Scene& scene, Transform& parent, const std::string& name, const std::string& title,
                       int rows) {
    // Three steps more than the rows need, for the title and the margins: 8 rows give 54 * 11 =
    // 594. rowY relies on this height to keep the rows inside the panel.
    float height = kStep * static_cast<float>(rows + 3);
    GameObject& p = ui::rect(scene, parent, name, kCentre, {0, 0}, {480.f, height});
    ui::image(p, art::uiSprite("panel"), Color{0.08f, 0.12f, 0.18f, 0.96f});
    // The panel picture is see-through; a second layer keeps what lies
    // below from showing through the fields.
    ui::image(ui::fill(scene, p.transform(), "Backing"), art::uiSprite("panel"), Color{0.08f, 0.12f, 0.18f, 0.96f})
        .raycastTarget = false;
    GameObject& t = ui::rect(scene, p.transform(), "Title", {0.5f, 1.f}, {0, -30.f}, kRow);
    ui::text(t, title, 26, Color::white, TextAnchor::MiddleCenter, true);
    // The handler outlives this call, so it holds a Ref to the panel instead of the local
    // reference.
    Ref<GameObject> self = p.ref();
    ui::button(scene, p.transform(), "Close", "X", {1.f, 1.f}, {-28.f, -28.f}, {40.f, 40.f}, [self] {
        if (self) self->setActive(false);
    });
    // Hidden before the caller adds its component. The caller must fill the component's fields
    // before Awake runs: RegisterUser::Awake, for one, skips its listener when submitButton is not
    // set.
    p.setActive(false);
    return p;
}

// Offset from the panel's centre, with row 0 on top and larger rows further down. For 8 rows, row
// 0 is at 54 * 4 = 216 and row 7 at 54 * (4 - 7) = -162. Against the height from panelFrame, row 0
// lies 81 below the top edge whatever the row count, so both must use the same `rows`.
float rowY(int row, int rows) { return kStep * (static_cast<float>(rows) / 2.f - static_cast<float>(row)); }

// Makes a pale box holding two texts, the grey hint and the black typed text, and links both to
// the InputField. Pass the panel's own `rows`, or the field lands off the grid.
Ref<InputField> input(Scene& scene, Transform& panel, const std::string& name, const std::string& hint,
                      int row, int rows, ContentType type = ContentType::Standard) {
    GameObject& box = ui::rect(scene, panel, name, kCentre, {0, rowY(row, rows)}, kRow);
    ui::image(box, Sprite{}, Color{0.96f, 0.96f, 0.94f, 1.f});
    auto& field = box.addComponent<InputField>();
    field.contentType = type;
    GameObject& ph = ui::fill(scene, box.transform(), "Placeholder", 8);
    field.placeholder = Ref<Text>::from(&ui::text(ph, hint, 18, Color::gray, TextAnchor::MiddleLeft));
    GameObject& tx = ui::fill(scene, box.transform(), "Text", 8);
    field.textComponent = Ref<Text>::from(&ui::text(tx, "", 18, Color::black, TextAnchor::MiddleLeft));
    return Ref<InputField>::from(&field);
}

// Starts empty; the panel's component fills it in later through the returned Ref.
Ref<Text> label(Scene& scene, Transform& panel, const std::string& name, int row, int rows, int size = 18) {
    GameObject& l = ui::rect(scene, panel, name, kCentre, {0, rowY(row, rows)}, kRow);
    return Ref<Text>::from(&ui::text(l, "", size, Color::white));
}

// The handler may be empty when the component adds its own listener, as the registration panel
// does.
Button& action(Scene& scene, Transform& panel, const std::string& name, const std::string& caption, int row,
               int rows, std::function<void()> onClick) {
    return ui::button(scene, panel, name, caption, kCentre, {0, rowY(row, rows)}, {220.f, 44.f},
                      std::move(onClick), Color{0.2f, 0.6f, 0.3f, 1.f});
}

}  // namespace

LoginPanels buildLoginPanels(Scene& scene, Transform& parent) {
    LoginPanels out;
    {
        const int rows = 8;
        GameObject& p = panelFrame(scene, parent, "WalletRegisterPanel", "Web Account", rows);
        auto& c = p.addComponent<RegisterUser>();
        c.fullNameField = input(scene, p.transform(), "FullName", "Full name", 0, rows);
        c.usernameField = input(scene, p.transform(), "UserName", "User name", 1, rows);
        c.emailField = input(scene, p.transform(), "Email", "E-mail", 2, rows, ContentType::Email);
        c.passwordField = input(scene, p.transform(), "Password", "Password", 3, rows, ContentType::Password);
        c.confirmPasswordField =
            input(scene, p.transform(), "ConfirmPassword", "Password again", 4, rows, ContentType::Password);
        c.referralCodeField = input(scene, p.transform(), "Referral", "Referral code (optional)", 5, rows);
        c.Result = label(scene, p.transform(), "Result", 6, rows);
        // No handler is passed because RegisterUser::Awake adds Register() as a listener; one
        // given here as well would send the form twice.
        c.submitButton = Ref<Button>::from(&action(scene, p.transform(), "Submit", "Register", 7, rows, {}));
        out.registerPanel = p.ref();
    }
    {
        const int rows = 4;
        GameObject& p = panelFrame(scene, parent, "WalletLoginPanel", "Web Account Login", rows);
        auto& c = p.addComponent<LoginUser>();
        c.usernameField = input(scene, p.transform(), "UserName", "User name", 0, rows);
        c.passwordField = input(scene, p.transform(), "Password", "Password", 1, rows, ContentType::Password);
        c.Result = label(scene, p.transform(), "Result", 2, rows);
        Ref<LoginUser> self = Ref<LoginUser>::from(&c);
        // Unlike the registration button, this one is connected here, through a Ref to the
        // component.
        action(scene, p.transform(), "Submit", "Login", 3, rows, [self] {
            if (self) self->LoginServer();
        });
        out.loginPanel = p.ref();
    }
    return out;
}

MenuPanels buildMenuPanels(Scene& scene, Transform& parent) {
    MenuPanels out;
    {
        // The count sets the height, 54 * 8 = 432, and the row offsets; the controls use rows 1 to
        // 3, leaving a free row above and below them.
        const int rows = 5;
        GameObject& p = panelFrame(scene, parent, "WalletWithdrawPanel", "Withdraw KVB Coin", rows);
        auto& c = p.addComponent<Withdrawscript>();
        c.amount = input(scene, p.transform(), "Amount", "Amount", 1, rows, ContentType::DecimalNumber);
        c.infotext = label(scene, p.transform(), "Info", 2, rows);
        Ref<Withdrawscript> self = Ref<Withdrawscript>::from(&c);
        action(scene, p.transform(), "Submit", "Withdraw", 3, rows, [self] {
            if (self) self->submitRequest();
        });
        out.withdrawPanel = p.ref();
    }
    {
        const int rows = 4;
        GameObject& p = panelFrame(scene, parent, "WalletAttachPanel", "Attach Wallet", rows);
        auto& c = p.addComponent<AttachWalletscript>();
        c.walletAddress = input(scene, p.transform(), "Address", "0x...", 0, rows);
        c.infotext = label(scene, p.transform(), "Info", 1, rows);
        // Copied from `out`, so the withdraw block has to run first; with the order reversed this
        // would be an empty Ref.
        c.withdrawPanel = out.withdrawPanel;
        Ref<AttachWalletscript> self = Ref<AttachWalletscript>::from(&c);
        action(scene, p.transform(), "Submit", "Attach", 2, rows, [self] {
            if (self) self->submitRequest();
        });
        out.attachPanel = p.ref();
    }
    {
        const int rows = 5;
        GameObject& p = panelFrame(scene, parent, "WalletDepositPanel", "Deposit", rows);
        auto& c = p.addComponent<DepositInWallet>();
        c.adminAccountTxt = label(scene, p.transform(), "Address", 0, rows, 14);
        // Shared by the Copy and Submit handlers. They reach the component through it when
        // clicked, so fields assigned further down, such as transactionIdField, are set by then.
        Ref<DepositInWallet> self = Ref<DepositInWallet>::from(&c);
        action(scene, p.transform(), "Copy", "Copy", 1, rows, [self] {
            if (self) self->CopyText();
        });
        c.transactionIdField = input(scene, p.transform(), "TransactionHash", "Transaction hash", 2, rows);
        c.infotext = label(scene, p.transform(), "Info", 3, rows);
        action(scene, p.transform(), "Submit", "Submit", 4, rows, [self] {
            if (self) self->submitRequest();
        });
        out.depositPanel = p.ref();
    }
    {
        const int rows = 3;
        GameObject& p = panelFrame(scene, parent, "WalletCoinStatusPanel", "Game Coins", rows);
        auto& c = p.addComponent<CheckCoinsStatus>();
        // Size 30 instead of the default 18 makes the coin count stand out from the info line
        // below it.
        c.coinstext = label(scene, p.transform(), "Coins", 0, rows, 30);
        c.infotext = label(scene, p.transform(), "Info", 1, rows);
        Ref<CheckCoinsStatus> self = Ref<CheckCoinsStatus>::from(&c);
        action(scene, p.transform(), "Submit", "Check", 2, rows, [self] {
            if (self) self->submitRequest();
        });
        out.coinStatusPanel = p.ref();
    }
    return out;
}

}  // namespace bs::wallet
