#pragma once
// The menu hub: registers its screens in the match state and carries the
// operations the menu buttons call (table selection, offline play, quit).

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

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
    Ref<GameObject> inputNewName;
    Ref<GameObject> tooShortText;
    Ref<GameObject> coinsText;
    Ref<GameObject> coinsTextShop;
    Ref<GameObject> coinsTab;
    Ref<GameObject> dialog;
    Ref<GameObject> metaText;
    Ref<GameObject> metaTxtOnWithScreen;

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
    void showChangeDialog() {}
    void showQuit();

private:
    void writeMeta();
};

}  // namespace bs
