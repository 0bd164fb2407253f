#pragma once
// The game-over screen ("WinnerScene"): the winner's name, why the match
// ended, each side's shots and pots, and the way on: "Play again" (the same
// opponent, at the same level) or "Menu". This is its offline form; the online
// form (payout, rematch handshake, quick chat) builds on the same fields, and
// `isGameScene` marks an instance living in the match scene for the chat.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class AudioSource;
class GameObject;
class Text;

class WinnerControllerScript : public Component {
public:
    bool isGameScene = false;

    // ---- Scene references (the screen's labels and panels) -------------------
    Ref<GameObject> myObject;        ///< side 1's panel
    Ref<GameObject> opponentObject;  ///< side 2's panel
    Ref<Text> myName;                ///< side 1's name
    Ref<Text> oppoText;              ///< side 2's name
    Ref<Text> myStats;               ///< side 1's shots and pots
    Ref<Text> oppoStats;             ///< side 2's shots and pots
    Ref<Text> titleText;             ///< "Player 2 wins", "You win!"
    Ref<Text> reasonText;            ///< why the match ended
    Ref<GameObject> rematchButton;   ///< "Play again"

    /// The title of the screen for a match won by `winnerSide`.
    static std::string titleFor(Engine& engine, int winnerSide);
    /// "Shots 12 · Pots 5".
    static std::string statsText(int shots, int pots);

    /// Plays the same match again: same opponent, same level, same table.
    void playAgain();
    /// Back to the menu.
    void loadMenuScene();

    void Start() override;
};

}  // namespace bs
