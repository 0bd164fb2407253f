#include "hud/winner_controller_script.h"

#include <vector>

#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "match/seat_names.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"

namespace bs {

std::string WinnerControllerScript::titleFor(Engine& engine, int winnerSide) {
    if (winnerSide != 1 && winnerSide != 2) return "Game over";
    const std::string who = sideSubject(engine, winnerSide);
    return who == "You" ? std::string("You win!") : sideName(engine, winnerSide) + " wins";
}

std::string WinnerControllerScript::statsText(int shots, int pots) {
    return "Shots " + std::to_string(shots) + " \u00b7 Pots " + std::to_string(pots);
}

void WinnerControllerScript::Start() {
    if (isGameScene) return;
    Engine& e = engine();
    MatchState& gm = MatchState::of(e);
    gm.playerDisconnected = false;
    if (Text* t = myName.get()) t->text = sideName(e, 1);
    if (Text* t = oppoText.get()) t->text = sideName(e, 2);
    if (Text* t = myStats.get()) t->text = statsText(gm.sides[0].shots, gm.sides[0].pots);
    if (Text* t = oppoStats.get()) t->text = statsText(gm.sides[1].shots, gm.sides[1].pots);
    if (Text* t = titleText.get()) t->text = titleFor(e, gm.winnerSeat);
    if (Text* t = reasonText.get()) t->text = gm.endReason;

    // The winner's panel is lifted; the person at the device hears a win or
    // a loss (two people on one device hear the win).
    GameObject* winnerPanel = (gm.winnerSeat == 2 ? opponentObject : myObject).get();
    if (winnerPanel) {
        if (auto* a = winnerPanel->getComponent<Animator>()) a->Play("WinnerOpponentAnimation");
    }
    std::vector<AudioSource*> sounds = gameObject().getComponents<AudioSource>();
    const bool personLost = gm.winnerSeat != 0 && sideIsComputer(e, gm.winnerSeat);
    const size_t which = personLost ? 1 : 0;
    if (which < sounds.size()) sounds[which]->Play();
}

void WinnerControllerScript::playAgain() {
    MatchState& gm = MatchState::of(engine());
    const int table = gm.tableNumber;
    const bool offline = gm.offlineMode;
    gm.resetAllData();
    // The same match: on this device, the same table; the computer's marker
    // (and so its level) stays as the menu left it.
    gm.offlineMode = offline;
    gm.roomOwner = true;
    gm.tableNumber = table;
    gm.iWon = gm.iLost = false;
    engine().loadScene("GameScene");
}

void WinnerControllerScript::loadMenuScene() {
    MatchState& gm = MatchState::of(engine());
    gm.roomOwner = false;
    gm.resetAllData();
    engine().loadScene("Menu");
}

}  // namespace bs
