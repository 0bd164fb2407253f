#include "config/game_manager.h"

#include "config/match_event_sender.h"

namespace bs {

GameManager* GameManager::instance = nullptr;

GameManager& GameManager::Instance() {
    // Made on first use and kept for the life of the process: components of
    // every scene keep reaching the same record.
    if (instance == nullptr) {
        instance = new GameManager();
    }
    return *instance;
}

void GameManager::resetAllData() {
    readyToAnimateCoins = false;
    opponentDisconnected = false;
    offlineMode = false;
    solidPoted = 0;
    stripedPoted = 0;
    messageTime = 0.0f;
    validPotsCount = 0;
    stopTimer = ownSolids = playersHaveTypes = firstBallTouched = false;
    wasFault = validPot = false;
    opponentActive = true;
    offlinePlayerTurn = 1;
    offlinePlayer1OwnSolid = true;
    hasCueInHand = false;
    ballsStriked = false;
    faultMessage = "";
    // A fresh list, not the old one emptied: whoever copied the old list keeps
    // its tags, and the new one starts without the old capacity.
    ballTouchBeforeStrike = std::vector<std::string>();
    ballTouchedBand = 0;
    receivedInitPositions = false;
}

}  // namespace bs
