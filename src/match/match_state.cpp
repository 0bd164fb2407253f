#include "match/match_state.h"

#include "match/match_event_sender.h"
#include "platform/engine/engine.h"

namespace bs {

MatchState& MatchState::of(Engine& engine) { return engine.state<MatchState>(); }
Profile& Profile::of(Engine& engine) { return engine.state<Profile>(); }

void MatchState::resetAllData() {
    readyToAnimateCoins = false;
    opponentDisconnected = false;
    offlineMode = false;
    solidPotted = 0;
    stripedPotted = 0;
    messageTime = 0.0f;
    validPotsCount = 0;
    stopTimer = ownSolids = playersHaveTypes = firstBallTouched = false;
    wasFault = validPot = false;
    opponentActive = true;
    offlinePlayerTurn = 1;
    offlinePlayer1OwnSolid = true;
    hasCueInHand = false;
    ballsStruck = false;
    faultMessage = "";
    // A fresh list, not the old one emptied: whoever copied the old list keeps
    // its tags, and the new one starts without the old capacity.
    ballTouchBeforeStrike = std::vector<std::string>();
    ballTouchedBand = 0;
    receivedInitPositions = false;
    matchPaused = false;
    sides[0] = sides[1] = SideRecord{};
    winnerSeat = 0;
    endReason.clear();
    pottedAtStrike = 0;
}

void MatchState::beginShot() {
    noTypesPottedSolid = false;
    noTypesPottedStriped = false;
    firstBallTouched = false;
    ballTouchedBand = 0;
    wasFault = false;
    validPot = false;
}

}  // namespace bs
