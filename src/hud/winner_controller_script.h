#pragma once
// WinnerControllerScript serves two places, chosen by `isGameScene`:
//
//  * in the match scene it runs the quick chat: the chat button opens the
//    dialog of quick messages (the 15 free ones, then those of every chat
//    pack the player owns); a chosen message goes to the other device (193)
//    and shows in the own bubble, the other side's shows in its bubble, and
//    both bubbles close 6 s after their last message;
//  * in "WinnerScene" it is the game-over screen: both players, the winner's
//    panel lifted, why the match ended, and the way on. Offline that is
//    "Play again" (the same match on this device) or "Menu". Online it also
//    shows the prize, the web-coin line and the player's balance as the
//    server answers it, keeps the quick chat (received messages stay), and
//    runs the rematch handshake: both must ask (195); the first to ask waits
//    for the other's answer, the second starts the new match at once. Going
//    back to the menu tells the other side (194), whose rematch button goes.
//
// The room is the online layer's: it fills `room` (what this screen asks of
// the room) and hands the other device's events to OnEvent. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/delayed_call.h"
#include "platform/engine/object_ref.h"
#include "protocol/event_code.h"
#include "protocol/event_content.h"

namespace bs {

class Button;
class GameObject;
class Image;
class Text;
class Transform;

class WinnerControllerScript : public Component {
public:
    /// Seconds a bubble of the match scene stays after its last message.
    static constexpr float kMatchBubbleTime = 6.0f;

    bool isGameScene = false;

    // ---- Scene references ----------------------------------------------------
    Ref<GameObject> myObject;        ///< side 1's panel (this device online)
    Ref<GameObject> opponentObject;  ///< side 2's panel (the opponent online)
    Ref<Image> myImage;              ///< side 1's picture
    Ref<Image> oppoImage;            ///< side 2's picture
    Ref<Text> myName;                ///< side 1's name
    Ref<Text> oppoText;              ///< side 2's name
    Ref<Text> myStats;               ///< side 1's shots and pots
    Ref<Text> oppoStats;             ///< side 2's shots and pots
    Ref<Text> titleText;             ///< "Player 2 wins", "You win!"
    Ref<Text> reasonText;            ///< why the match ended
    Ref<GameObject> rematchButton;   ///< "Play again" / "Rematch"
    Ref<Text> rematchStatus;         ///< online: where the rematch stands
    Ref<Text> prizeText;             ///< online: the prize ("50", "1.5k")
    Ref<Text> metatext;              ///< online: the web-coin line
    Ref<Text> coinsText;             ///< online: the player's balance
    /// Speech bubbles; child 0 of each holds the text label.
    Ref<GameObject> myMessageBubble;
    Ref<GameObject> oppoMessageBubble;
    /// The chat: its open button, the dialog and the parent of its buttons.
    Ref<GameObject> chatButton;
    Ref<GameObject> ChatMessagesObject;
    Ref<GameObject> ChatMessagesList;
    /// Makes one quick-chat button under `parent` (index = its place in the
    /// list, for the layout); its child 0 holds the label.
    std::function<Button&(Transform& parent, int index)> chatMessageButtonTemplate;

    /// What the screen asks of the room; empty offline (and in tests without one).
    struct Room {
        /// 193 with the text (the game-over screen; the match sends through its own sender).
        std::function<void(const std::string&)> sendChat;
        /// 195: ask for a rematch; the match scene loads once both have asked.
        std::function<void()> requestRematch;
        /// 194 and leave the room: no rematch with this opponent.
        std::function<void()> leaveToMenu;
    } room;

    // ---- Runtime state ------------------------------------------------------------
    bool rematchRequest = false;  ///< the opponent asked for a rematch
    bool sentRematch = false;     ///< this player asked
    bool messageDialogVisible = false;

    // ---- Texts ------------------------------------------------------------------
    /// The title of the offline screen for a match won by `winnerSide`.
    static std::string titleFor(Engine& engine, int winnerSide);
    /// "Shots 12 · Pots 5".
    static std::string statsText(int shots, int pots);
    /// The web-coin reward of a won match at stake `payoutCoins`: 2 % of the
    /// prize in hundredths, ⌊2·stake / 50⌋ × 0.01 (0.2 at a stake of 500).
    static float webCoinReward(int payoutCoins);
    /// "You have to win" + the reward + "KVB Coin" (no spaces added).
    static std::string webCoinText(int payoutCoins);
    /// The quick-chat messages in button order: the 15 free ones, then the
    /// messages of every pack listed in `ownedChats` ("'0';'3'").
    static std::vector<std::string> quickChatTexts(const std::string& ownedChats);

    // ---- Buttons ----------------------------------------------------------------
    /// Opens the chat dialog.
    void sendMessageButton();
    /// Closes the chat dialog without sending.
    void hideMessageDialog();
    /// Sends one quick message (bound to every quick-chat button).
    void SendMessageEvent(const std::string& text);
    /// Online "Rematch".
    void sendRematchRequest();
    /// Offline "Play again": the same match again on this device.
    void playAgain();
    /// Back to the menu (online: 194 first).
    void loadMenuScene();
    void hideMyMessageBubble();
    void hideOppoMessageBubble();

    // ---- The room's news -----------------------------------------------------------
    /// 193 chat, 194 left the game-over screen, 195 rematch; others are ignored.
    void OnEvent(protocol::EventCode code, const protocol::EventContent& content);
    /// The opponent left the room: no rematch is possible any more.
    void opponentLeftRoom();
    /// The server's balance of this player arrived: shown, and the rematch
    /// goes when it no longer pays this table's stake.
    void showCoins(int coins);
    /// "Coins 12 500": the balance with its thousands spaced.
    static std::string coinsLabel(long long coins);

    /// Buttons of the quick-chat dialog, in order (tests and layout).
    const std::vector<Ref<Button>>& chatButtons() const { return chatButtons_; }
    bool online();

    void Start() override;

private:
    void startGameOver();
    void buildChatButtons();
    void showBubble(const Ref<GameObject>& bubble, const std::string& text, DelayedCall& hide);
    void setRematchStatus(const std::string& text);

    std::vector<Ref<Button>> chatButtons_;
    DelayedCall hideMine_;
    DelayedCall hideOppo_;
};

}  // namespace bs
