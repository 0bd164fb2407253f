// The menu ("Menu"): every object the menu components find, laid out on the
// 1280×720 reference canvas.
//
// Menu: "Canvas" holds "GameTitle", "MenuCanvas" with the play buttons and
// the computer's level choice (and, for a signed-in player, the online
// column), "TablesCanvas" (table selection), the two shops and the player
// bar with the web wallet's balance and button (its "WalletMenuPanel" opens
// the wallet's panels); the waiting screen and the dialogs have canvases of
// their own above it. "MenuScript" carries the InitMenuScript.

#include "scenes/start_scenes.h"

#include <memory>

#include "menu/init_menu_script.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"
#include "table/table_geometry.h"
#include "wallet/wallet_panels.h"

#include "scenes/menu_scene_parts.h"
#include "scenes/start_scene_parts.h"

namespace bs::scenes {

using namespace start;

namespace {

const Color kWalletButton{0.85f, 0.95f, 1.f, 1.f};

/// The web wallet: the "Meta" balance and the "Wallet" button in the player
/// bar (online only), the chooser it opens, and the wallet's own panels.
void buildWallet(Scene& scene, Transform& bar, Transform& canvas, InitMenuScript& ims) {
    // Left of the game coins, on the same line: the title below stays clear.
    GameObject& box = ui::rect(scene, bar, "WalletBox", {1.f, 1.f}, {-585.f, -44.f}, {300.f, 56.f});
    ui::image(box, art::uiSprite("panel"), kPanel);
    GameObject& meta = ui::rect(scene, box.transform(), "MetaText", {0.f, 0.5f}, {70.f, 0.f}, {120.f, 44.f});
    ui::text(meta, "0", 26, kGold, TextAnchor::MiddleRight, true);
    GameObject& unit = ui::rect(scene, box.transform(), "MetaUnit", {0.f, 0.5f}, {172.f, 0.f}, {76.f, 44.f});
    ui::text(unit, "KVB Coin", 15, Color::white, TextAnchor::MiddleLeft);
    ims.metaText = meta.ref();

    GameObject& chooser = ui::rect(scene, canvas, "WalletMenuPanel", {0.5f, 0.5f}, {0.f, 0.f}, {420.f, 400.f});
    ui::image(chooser, art::uiSprite("panel"), kPanel);
    ui::image(ui::fill(scene, chooser.transform(), "Backing"), art::uiSprite("panel"), kPanel).raycastTarget = false;
    GameObject& heading = ui::rect(scene, chooser.transform(), "Title", {0.5f, 1.f}, {0.f, -34.f}, {380.f, 44.f});
    ui::text(heading, "Web wallet", 28, kGold, TextAnchor::MiddleCenter, true);
    chooser.setActive(false);

    const wallet::MenuPanels panels = wallet::buildMenuPanels(scene, canvas);
    // The withdraw panel shows the balance it is checked against.
    if (GameObject* w = panels.withdrawPanel.get()) {
        GameObject& balance = ui::rect(scene, w->transform(), "Balance", {0.5f, 0.5f}, {0.f, 135.f}, {420.f, 44.f});
        ui::text(balance, "0", 22, kGold);
        ims.metaTxtOnWithScreen = balance.ref();
    }
    const Ref<GameObject> chooserRef = chooser.ref();
    const struct {
        const char* name;
        const char* caption;
        Ref<GameObject> panel;
    } entries[] = {
        {"ButtonWalletDeposit", "Deposit", panels.depositPanel},
        {"ButtonWalletAttach", "Attach wallet", panels.attachPanel},
        {"ButtonWalletWithdraw", "Withdraw", panels.withdrawPanel},
        {"ButtonWalletCoins", "Game coins", panels.coinStatusPanel},
    };
    float y = -100.f;
    for (const auto& entry : entries) {
        const Ref<GameObject> target = entry.panel;
        ui::button(scene, chooser.transform(), entry.name, entry.caption, {0.5f, 1.f}, {0.f, y}, {300.f, 56.f},
                   [chooserRef, target] {
                       if (GameObject* c = chooserRef.get()) c->setActive(false);
                       if (GameObject* p = target.get()) p->setActive(true);
                   },
                   kWalletButton);
        y -= 66.f;
    }
    ui::button(scene, chooser.transform(), "Close", "X", {1.f, 1.f}, {-28.f, -28.f}, {40.f, 40.f}, [chooserRef] {
        if (GameObject* c = chooserRef.get()) c->setActive(false);
    });

    ui::button(scene, box.transform(), "ButtonWallet", "Wallet", {1.f, 0.5f}, {-46.f, 0.f}, {84.f, 44.f},
               [chooserRef] {
                   if (GameObject* c = chooserRef.get()) c->setActive(true);
               },
               kWalletButton);
    ims.onlineObjects.push_back(box.ref());
}

}  // namespace

void buildMenuScene(Scene& scene) {
    makeCamera(scene);
    GameObject& canvas = ui::canvas(scene, "Canvas");
    backdrop(scene, canvas.transform());
    // The title sits high enough that its subtitle clears the play panel.
    GameObject& gameTitle = title(scene, canvas.transform(), 225.f);

    GameObject& menu = ui::fill(scene, canvas.transform(), "MenuCanvas");
    GameObject& script = scene.createObject("MenuScript");
    auto& ims = script.addComponent<InitMenuScript>();
    InitMenuScript* m = &ims;

    GameObject& panel = ui::rect(scene, menu.transform(), "PlayPanel", {0.5f, 0.5f}, {0.f, -112.f}, {560.f, 390.f});
    ui::image(panel, art::uiSprite("panel"), kPanel);
    ui::button(scene, panel.transform(), "ButtonPlayOffline", "Play offline", {0.5f, 1.f}, {0.f, -70.f},
               {420.f, 84.f}, [m] { m->playOffline(); });
    GameObject& sub = ui::rect(scene, panel.transform(), "PlayOfflineHint", {0.5f, 1.f}, {0.f, -128.f}, {480.f, 30.f});
    ui::text(sub, "two players on one device", 20, Color{0.8f, 0.9f, 0.85f, 1.f});

    // Play against the computer: one button per strength.
    GameObject& vsLabel = ui::rect(scene, panel.transform(), "VsComputerLabel", {0.5f, 1.f}, {0.f, -180.f}, {480.f, 36.f});
    ui::text(vsLabel, "Play vs computer", 28, kGold, TextAnchor::MiddleCenter, true);
    const char* levels[] = {"Casual", "Club", "Pro"};
    for (int i = 0; i < 3; ++i) {
        const int level = i + 1;
        Button& b = ui::button(scene, panel.transform(), std::string("ButtonVsComputer") + std::to_string(level),
                               levels[i], {0.5f, 1.f}, {-150.f + 150.f * i, -245.f}, {136.f, 84.f},
                               [m, level] { m->playVsComputer(level); }, Color{0.85f, 0.95f, 1.f, 1.f});
        // A narrow button: the label a size down so "Casual" stays on one line.
        if (Transform* label = b.gameObject().transform().find("Text"))
            if (Text* t = label->gameObject().getComponent<Text>()) t->fontSize = 28;
    }
    ui::button(scene, panel.transform(), "ButtonQuit", "Quit", {0.5f, 0.f}, {0.f, 50.f}, {200.f, 84.f},
               [m] { m->showQuit(); }, Color{1.f, 0.8f, 0.8f, 1.f});

    GameObject& tables = ui::fill(scene, canvas.transform(), "TablesCanvas");
    tables.setActive(false);

    // The player's picture, name and coins: on the main menu only.
    GameObject& bar = ui::fill(scene, canvas.transform(), "PlayerBar");
    // The name runs from the picture to the wallet's box (online), shorter
    // on a narrow screen.
    GameObject& name = ui::rect(scene, bar.transform(), "PlayerName", {0.f, 1.f}, {104.f, -24.f}, {400.f, 40.f},
                                {0.f, 1.f});
    name.getComponent<RectTransform>()->set({0.f, 1.f}, {1.f, 1.f}, {0.f, 1.f}, {104.f, -24.f}, {-(104.f + 745.f), 40.f});
    ui::text(name, "", 26, Color::white, TextAnchor::MiddleLeft, true);

    ims.menuCanvas = menu.ref();
    ims.tablesCanvas = tables.ref();
    ims.gameTitle = gameTitle.ref();
    ims.playerName = name.ref();

    ims.playerBar = bar.ref();
    menu::buildPlayerBar(scene, bar.transform(), ims);
    menu::buildOnlineColumn(scene, menu.transform(), ims);
    menu::buildTableSelection(scene, tables.transform(), ims);
    ims.cueShopCanvas = menu::buildCueShop(scene, canvas.transform(), ims).ref();
    ims.chatShopCanvas = menu::buildChatShop(scene, canvas.transform(), ims).ref();
    menu::buildWaitingScreen(scene, ims);
    menu::buildDialogs(scene, ims);
    buildWallet(scene, bar.transform(), canvas.transform(), ims);
}

}  // namespace bs::scenes
