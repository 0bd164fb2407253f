#pragma once
// The menu hub: fills the player's name, picture and coins, and carries the
// operations the menu buttons call: table selection, the shops and their
// dialogs, the change-name dialog, sign-out, offline play and quit.
//
// Online (a MenuPort installed: the player signed in) the menu reads the
// server's price list and the player's balance when it comes up; offline it
// shows the play buttons only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;
class InputField;
class SetMyData;
struct MenuCatalogue;

class InitMenuScript : public Component {
public:
    Ref<GameObject> playerName;
    Ref<GameObject> videoRewardText;
    Ref<GameObject> playerAvatar;
    Ref<GameObject> friendsMenuObject;
    Ref<GameObject> matchPlayer;
    Ref<GameObject> backButtonMatchPlayers;
    Ref<GameObject> matchPlayersCanvas;
    Ref<GameObject> menuCanvas;
    Ref<GameObject> tablesCanvas;
    Ref<GameObject> gameTitle;
    Ref<GameObject> changeDialog;
    Ref<InputField> inputNewName;
    Ref<GameObject> tooShortText;
    Ref<GameObject> coinsText;
    Ref<GameObject> coinsTextShop;
    Ref<GameObject> coinsTextChatShop;  ///< the chat shop's coin label
    Ref<GameObject> coinsTab;
    Ref<GameObject> dialog;
    Ref<GameObject> metaText;
    Ref<GameObject> metaTxtOnWithScreen;

    // ---- the online side of the menu ------------------------------------------------
    /// What only a signed-in player sees (coins, shops, tables, sign-out).
    std::vector<Ref<GameObject>> onlineObjects;
    /// The player's picture, name and coins over the main menu.
    Ref<GameObject> playerBar;
    Ref<GameObject> cueShopCanvas;
    Ref<GameObject> chatShopCanvas;
    /// A line on the shops for a refused request (carries a Text).
    Ref<GameObject> shopMessage;
    /// The waiting screen's own side.
    Ref<SetMyData> setMyData;

    void Start() override;
    void Update() override;

    void backToMenuFromTableSelect();
    void showSelectTableScene(bool challengeFriend);
    /// Two players on one device at table 0: this device owns the room and racks.
    void playOffline();
    /// Like playOffline, with the computer as player 2 at `level` (1..3).
    void playVsComputer(int level);
    /// tableNumber = the integer in the text of "TextTableNumber".
    void setTableNumber();
    /// A random search at the current tableNumber and payoutCoins.
    void startQuickGame();
    /// A random search at `table` with a stake of `fee` (the caller checked the coins).
    void startQuickGameTableNumer(int table, std::int32_t fee);
    void showQuit();

    // ---- shops --------------------------------------------------------------------------
    void showCueShop();
    void showChatShop();
    void backToMenuFromShop();
    /// Both coin labels show the Profile's balance.
    void updateCoinsTexts();
    void showNotEnoughCoins();
    void hideNotEnoughCoins();
    void showShopMessage(const std::string& text);
    /// The server's prices, bonuses and fees go onto the offers and table buttons.
    void applyCatalogue(const MenuCatalogue& catalogue);
    /// Reads the balance and owned items from the server and shows them.
    void refreshFromServer();

    // ---- the player ---------------------------------------------------------------------
    void showChangeDialog();
    void hideChangeDialog();
    /// The change-name dialog's OK: the typed name becomes the display name.
    void changeUserName();
    /// Sign-out: the start screen, with nothing of this player kept on the device.
    void switchUser();

private:
    void writeMeta();
    void showOnly(const Ref<GameObject>& screen);
};

}  // namespace bs
