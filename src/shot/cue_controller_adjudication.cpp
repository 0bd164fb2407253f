// The rules of a finished shot: game over, the break rule, fouls, groups, and
// whether the turn stays or passes. Runs on the shooter only; the other device
// follows through events 18 to 21.

#include <algorithm>

#include "match/match_state.h"
#include "match/seat_names.h"
#include "config/static_strings.h"
#include "hud/potted_balls_tray.h"
#include "hud/you_win_message_change_sprite.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "shot/cue_controller.h"

namespace bs {

void CueController::showGameOverBanner(bool lost) {
    // Against the computer the banner is the person's: the computer's win is
    // the person's loss.
    if (sideIsComputer(engine(), sideToPlay(engine()))) lost = !lost;
    hideAllControllers();
    playShared(3);
    GameObject* banner = youWonMessage.get();
    if (!banner) return;
    banner->setActive(true);
    if (lost) {
        if (auto* change = banner->getComponent<YouWinMessageChangeSprite>()) change->changeSprite();
    }
    if (auto* anim = banner->getComponent<Animator>()) anim->Play("YouWinMessageAnimation");
}

void CueController::recordShotEnd() {
    auto& gm = MatchState::of(engine());
    const int side = sideToPlay(engine());
    const int down = gm.solidPotted + gm.stripedPotted;
    gm.sides[side - 1].pots += std::max(0, down - gm.pottedAtStrike) + ((gm.iWon || gm.iLost) ? 1 : 0);
    gm.pottedAtStrike = down;
    if (!gm.iWon && !gm.iLost) return;

    // The match is over: who won, and why, as the game-over screen says it.
    const bool shooterWon = gm.iWon && !gm.wasFault;
    gm.winnerSeat = shooterWon ? side : 3 - side;
    const std::string who = sideSubject(engine(), side);
    const bool cleared = (gm.ownSolids && gm.solidPotted >= 7) || (!gm.ownSolids && gm.stripedPotted >= 7);
    const std::string* why = &StaticStrings::endPotted8;
    if (gm.iWon && gm.wasFault) {
        why = gm.faultMessage == StaticStrings::pottedCueBall ? &StaticStrings::endCueBallWith8 : &StaticStrings::endFoulOn8;
    } else if (gm.iLost) {
        why = gm.playersHaveTypes && cleared ? &StaticStrings::end8WrongPocket : &StaticStrings::end8TooEarly;
    }
    gm.endReason = who + " " + *why;
    gm.stopTimer = true;
}

void CueController::checkShot() {
    auto& gm = MatchState::of(engine());
    recordShotEnd();

    if (gm.iWon) {
        const bool f = gm.wasFault;
        if (!f) {
            showGameOverBanner(false);
            raise(protocol::EventCode::ReceiverLost, protocol::EventContent());
        } else {
            // The eight went down legally but the same shot fouled: a loss.
            // The shooter has lost, so the match state says so too; otherwise
            // an offline turn would be handed on under the losing banner.
            showGameOverBanner(true);
            gm.iWon = false;
            gm.iLost = true;
            raise(protocol::EventCode::ReceiverWon, protocol::EventContent());
        }
        return;
    }
    if (gm.iLost) {
        showGameOverBanner(true);
        raise(protocol::EventCode::ReceiverWon, protocol::EventContent());
        return;
    }

    if (!gm.ballsStruck && !gm.validPot && gm.ballTouchBeforeStrike.size() <= 3) {
        // The break potted nothing and drove fewer than four balls to a cushion.
        gm.wasFault = true;
        gm.faultMessage = StaticStrings::invalidStrike;
        gm.ballsStruck = true;
        raise(protocol::EventCode::FirstShotAdjudicated, protocol::EventContent(std::int32_t{1}));
        gm.ballTouchBeforeStrike.clear();
        getNewWhiteBallPosition(false);
    } else {
        gm.ballsStruck = true;
        raise(protocol::EventCode::FirstShotAdjudicated, protocol::EventContent(std::int32_t{1}));
        checkBallsTypes(gm.wasFault, true, false);
        if (!gm.firstBallTouched) {
            gm.wasFault = true;
            if (gm.faultMessage.empty()) gm.faultMessage = StaticStrings::faultCueBallDidntStrike;
        }
        if (gm.firstBallTouched && gm.ballTouchedBand == 0) {
            gm.wasFault = true;
            if (gm.faultMessage.empty()) gm.faultMessage = StaticStrings::invalidShotNoBandContact;
        }
        if (!gm.validPot) gm.wasFault = true;
        if (gm.wasFault && gm.faultMessage == StaticStrings::pottedCueBall) getNewWhiteBallPosition(true);
    }

    // Online this runs when the other device's replay has stopped: the shot
    // now only waits for the last ball to stop here.
    if (phase_ == ShotPhase::Running) phase_ = ShotPhase::Settling;
    if (gm.offlineMode) return;  // setTurnOffline does the hand-over
    if (!gm.wasFault) {
        StartCoroutine(setMyTurn(false));
    } else {
        if (!gm.faultMessage.empty()) playShared(2);
        setOpponentTurn();
    }
}

void CueController::checkBallsTypes(bool fault, bool wasServer, bool setSolid) {
    auto& gm = MatchState::of(engine());
    if (!fault && !gm.playersHaveTypes) {
        const bool solidsOnly = gm.noTypesPottedSolid && !gm.noTypesPottedStriped;
        const bool stripesOnly = gm.noTypesPottedStriped && !gm.noTypesPottedSolid;
        if (solidsOnly || stripesOnly) {
            gm.playersHaveTypes = true;
            PottedBallsTray* tray = pottedBallsTray.get();
            if (gm.offlineMode) {
                gm.ownSolids = solidsOnly;
                gm.offlinePlayer1OwnSolid = gm.offlinePlayerTurn == 1 ? solidsOnly : !solidsOnly;
                if (tray) tray->showPottedBalls(gm.offlinePlayer1OwnSolid);
            } else {
                // The tray stores the group in ownSolids online; set it here
                // too so the rules hold even without a tray on screen.
                const bool mine = solidsOnly ? (wasServer || setSolid) : (setSolid && !wasServer);
                gm.ownSolids = mine;
                if (tray) tray->showPottedBalls(mine);
                if (wasServer) {
                    raise(protocol::EventCode::GroupsAssigned,
                          protocol::EventContent(!solidsOnly));
                }
            }
        }
    }
    gm.noTypesPottedSolid = false;
    gm.noTypesPottedStriped = false;
}

void CueController::checkFirstCollision() {
    if (!ballCollideFirst || gameObject().layer() != kFirstContactLayer) return;
    Rigidbody* rb = myRigidbody.get();
    if (!rb) return;
    const glm::vec3 pos = transform().position();
    const float dist = glm::length(pos - initShotPos);
    if (dist <= 0.0f) return;
    physics::RaycastHit hit{};
    if (!physics::get(engine()).SphereCast(initShotPos, radius, shotDirection, hit, dist,
                                            static_cast<int>(layerMask)))
        return;
    if (!hit.collider || !hit.gameObject || hit.collider->isTrigger ||
        hit.gameObject->tag() == gameObject().tag())
        return;
    rb->setPosition(glm::vec3(circleShotPos.x, circleShotPos.y, pos.z));
    movedByHand();
    gameObject().setLayer(kNormalLayer);
}

}  // namespace bs
