// Turns: the match start, giving the turn to this device or the other one,
// the offline hand-over on one device, pocket calls, showing and hiding the
// cue and aiming aids, a run-out clock, and the app being paused.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "match/seat_names.h"
#include "config/static_strings.h"
#include "hud/game_controller_script.h"
#include "hud/potted_balls_tray.h"
#include "hud/prize_text.h"
#include "platform/engine/animator.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "shot/cue_controller.h"
#include "shot/shot_power_script.h"
#include "shot/spin_controller.h"

namespace bs {

// ---------------------------------------------------------------------------
// Match start
// ---------------------------------------------------------------------------

void CueController::Start() {
    auto& gm = MatchState::of(engine());
    findSceneObjects();

    changeCueImage(gm.roomOwner ? Profile::of(engine()).cueIndex : gm.opponentCueIndex);

    if (gm.offlineMode) {
        if (GameObject* chat = chatButton.get()) chat->setActive(false);
    }
    // Online the stake is taken by the session manager's coin request when
    // it exists (onTakeStake hook).
    if (!gm.offlineMode && onTakeStake) onTakeStake(-gm.payoutCoins);

    sharedSounds_.clear();
    if (GameObject* ac = audioController.get()) {
        for (AudioSource* a : ac->getComponents<AudioSource>()) sharedSounds_.push_back(Ref<AudioSource>::from(a));
    }
    audioSources.clear();
    for (AudioSource* a : gameObject().getComponents<AudioSource>()) audioSources.push_back(Ref<AudioSource>::from(a));

    gm.iWon = false;
    gm.iLost = false;
    gm.matchPaused = false;
    gm.sides[0] = gm.sides[1] = MatchState::SideRecord{};
    gm.winnerSeat = 0;
    gm.endReason.clear();
    gm.pottedAtStrike = 0;
    setPrizeText();

    gm.showTargetLines = gm.tableNumber < 7;
    gm.callPocketBlack = gm.tableNumber > 1;
    gm.callPocketAll = gm.tableNumber > 3;
    if (!gm.showTargetLines) {
        setLineEnabled(lineRenderer2, false);
        setLineEnabled(lineRenderer3, false);
    }

    if (auto* sphere = gameObject().getComponent<SphereCollider>())
        radius = sphere->radius * transform().localScale().x;
    myRigidbody = Ref<Rigidbody>::from(gameObject().getComponent<Rigidbody>());

    if (GameObject* c = cue.get()) {
        glm::vec3 p = c->transform().position();
        glm::vec3 b = transform().position();
        c->transform().setPosition(glm::vec3(b.x, b.y, p.z));
    }

    isServer = false;
    if (gm.roomOwner) {
        if (GameObject* hand = ballHand.get()) hand->setActive(true);
        gm.hasCueInHand = true;
        moveBallHandToCueBall();
        isServer = true;
        playShared(0);
    }
    playShared(1);
    canCount = false;
}

void CueController::setPrizeText() {
    Text* label = prizeText.get();
    if (!label) return;
    const auto& gm = MatchState::of(engine());
    // Against the computer the plate names it and its level; a match of two
    // players on one device is practice.
    if (const ComputerOpponent* computer = ComputerOpponent::find(engine()); computer && gm.offlineMode) {
        label->text = ComputerOpponent::matchTitle(computer->level);
        return;
    }
    label->text = prizeLabelText(gm.payoutCoins, gm.offlineMode);
}

// ---------------------------------------------------------------------------
// Turns
// ---------------------------------------------------------------------------

Routine CueController::setMyTurn(bool showTurnMessage) {
    auto& gm = MatchState::of(engine());
    playShared(0);
    changeCueImage(Profile::of(engine()).cueIndex);
    hidePocketButtons();
    if (GameControllerScript* hud = gameControllerScript.get()) hud->resetTimers(1, showTurnMessage);
    resetSpin();

    gm.beginShot();
    ballsInMovement = false;

    isServer = true;
    canShowControllers = true;
    hideCalledPockets();
    gm.calledPocket = true;
    if (gm.callPocketAll) {
        gm.calledPocket = false;
        canShowControllers = false;
        callPocket();
    }
    if (gm.callPocketBlack && groupCleared()) {
        gm.calledPocket = false;
        canShowControllers = false;
        callPocket();
    }
    while (!MatchState::of(engine()).calledPocket) co_await WaitForSeconds{0.2f};

    canShowControllers = true;
    if (!gm.iWon && !gm.iLost) {
        after(0.25f, [this] { showAllControllers(); });
        setPowerControlVisible(true);
    }
}

void CueController::setOpponentTurn() {
    auto& gm = MatchState::of(engine());
    changeCueImage(std::min(gm.opponentCueIndex, static_cast<int>(cueTextures.size()) - 1));
    hidePocketButtons();
    canShowControllers = true;
    hideCalledPockets();
    gm.noTypesPottedSolid = false;
    gm.noTypesPottedStriped = false;
    resetSpin();
    ballsInMovement = false;

    setCueVisible(true);
    after(0.25f, [this] { showAllControllers(); });

    isServer = false;
    multiplayerDataArray.clear();
    startMovement = false;

    setPowerControlVisible(false);
    if (GameControllerScript* hud = gameControllerScript.get()) hud->resetTimers(2, true);
}

void CueController::setTurnOffline(bool showTurnMessage) {
    auto& gm = MatchState::of(engine());
    const int shooter = sideToPlay(engine());
    checkShot();
    playShared(0);
    hidePocketButtons();

    if (gm.iWon || gm.iLost) {
        // The match is over: the reason it ended is what the bubble says,
        // not a foul text of the same shot, and nobody gets the turn.
        gm.stopTimer = true;
        gm.hasCueInHand = false;
        if (GameObject* hand = ballHand.get()) hand->setActive(false);
        if (!gm.endReason.empty()) showMessage(gm.endReason);
        resetSpin();
        gm.beginShot();
        gm.faultMessage.clear();
        ballsInMovement = false;
        return;
    }

    if (!gm.wasFault) {
        if (GameControllerScript* hud = gameControllerScript.get()) hud->resetTimers(gm.offlinePlayerTurn, false);
    } else {
        if (!gm.faultMessage.empty()) showMessage(ruleTextFor(engine(), shooter, gm.faultMessage));
        passTurnOffline(showTurnMessage);
    }
    finishHandOverOffline();
}

void CueController::passTurnOffline(bool showTurnMessage) {
    auto& gm = MatchState::of(engine());
    if (gm.offlinePlayerTurn == 1) {
        gm.ownSolids = !gm.offlinePlayer1OwnSolid;
        gm.offlinePlayerTurn = 2;
    } else {
        gm.ownSolids = gm.offlinePlayer1OwnSolid;
        gm.offlinePlayerTurn = 1;
    }
    if (GameControllerScript* hud = gameControllerScript.get()) hud->resetTimers(gm.offlinePlayerTurn, showTurnMessage);
    // The incoming player always gets ball in hand on one device.
    if (GameObject* hand = ballHand.get()) hand->setActive(true);
    gm.hasCueInHand = true;
    moveBallHandToCueBall();
}

void CueController::finishHandOverOffline() {
    auto& gm = MatchState::of(engine());
    resetSpin();
    gm.beginShot();
    gm.faultMessage.clear();
    ballsInMovement = false;
    isServer = true;
    canShowControllers = true;
    hideCalledPockets();
    gm.calledPocket = true;

    // A table with pocket calls asks the player at the table for one, as
    // online. (The menu plays offline at table 0, which asks nothing; the
    // headless program can apply another table's rules.)
    if (gm.callPocketAll || (gm.callPocketBlack && groupCleared())) {
        gm.calledPocket = false;
        canShowControllers = false;
        callPocket();
        StartCoroutine(showControllersOnceCalled());
    } else {
        after(0.25f, [this] { showAllControllers(); });
        setPowerControlVisible(true);
    }
}

Routine CueController::showControllersOnceCalled() {
    while (!MatchState::of(engine()).calledPocket) co_await WaitForSeconds{0.2f};
    canShowControllers = true;
    const auto& gm = MatchState::of(engine());
    if (!gm.iWon && !gm.iLost) {
        after(0.25f, [this] { showAllControllers(); });
        setPowerControlVisible(true);
    }
}

bool CueController::groupCleared() const {
    const auto& gm = MatchState::of(engine());
    return (gm.ownSolids && gm.solidPotted >= 7) || (!gm.ownSolids && gm.stripedPotted >= 7);
}

// ---------------------------------------------------------------------------
// Pocket calls
// ---------------------------------------------------------------------------

void CueController::callPocket() {
    // The prompt comes with the buttons, not behind the bubble's messages.
    if (GameControllerScript* hud = gameControllerScript.get()) hud->showCallPocketPrompt(true);
    for (const auto& b : callPocketsButtons) {
        if (GameObject* button = b.get()) {
            button->setActive(true);
            if (auto* anim = button->getComponent<Animator>()) anim->Play("CallPocketShowAnimation");
        }
    }
}

void CueController::hidePocketButtons() {
    if (GameControllerScript* hud = gameControllerScript.get()) hud->showCallPocketPrompt(false);
    for (const auto& b : callPocketsButtons) {
        if (GameObject* button = b.get()) button->setActive(false);
    }
}

void CueController::hideCalledPockets() {
    for (const auto& m : calledPockets) {
        if (GameObject* marker = m.get()) marker->setActive(false);
    }
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

void CueController::hideAllControllers() {
    if (GameObject* tl = targetLine.get()) tl->setActive(false);
    setCueVisible(false);
}

void CueController::showAllControllers() {
    if (!canShowControllers) return;
    if (GameObject* tl = targetLine.get()) tl->setActive(true);
    if (GameObject* c = cue.get()) {
        glm::vec3 p = c->transform().position();
        glm::vec3 b = transform().position();
        c->transform().setPosition(glm::vec3(b.x, b.y, p.z));
    }
    setCueVisible(true);
}

void CueController::stopTimer() { MatchState::of(engine()).stopTimer = true; }

void CueController::removeOnEventCall() {
    if (!eventHandlerRegistered_) return;
    eventHandlerRegistered_ = false;
}

// ---------------------------------------------------------------------------
// A run-out clock
// ---------------------------------------------------------------------------

void CueController::onClockExpired(int clock) {
    auto& gm = MatchState::of(engine());
    if (gm.iWon || gm.iLost) return;
    gm.stopTimer = true;
    // The turn is gone: a strike still waiting to go is taken back, a pull
    // under the finger strikes nothing when it is let go, and a cue ball
    // being placed is put down where it is.
    if (phase_ == ShotPhase::Armed) arm(0);
    if (ShotPowerScript* power = shotPowerControl.get()) {
        power->cancelPull();
        power->deactivate();
    }
    if (SpinController* spin = spinController()) spin->hideController();
    if (GameObject* limits = whiteBallLimits.get()) limits->setActive(false);
    if (draggingWhiteBall_) {
        draggingWhiteBall_ = false;
        movingWhiteBall = false;
    }

    if (gm.offlineMode) {
        // A time-out is a foul of its own: it is not judged as a shot (no
        // "Cue ball didn't strike another ball", no break rule, no re-spot of
        // a cue ball the player placed). The next player gets ball in hand;
        // before the break that is behind the head string.
        const int side = clock == 2 ? 2 : 1;
        playShared(2);
        // Two people on one device keep "You ran out of time" (the name is
        // at the clock); against the computer it says who.
        const std::string who = ComputerOpponent::seatIn(engine()) != 0 ? sideSubject(engine(), side) : "You";
        showMessage(who + " " + StaticStrings::runOutOfTime);
        passTurnOffline(true);
        finishHandOverOffline();
        return;
    }
    if (clock == 1) {
        const glm::vec3 cuePos = cue ? cue->transform().position() : transform().position();
        raise(protocol::EventCode::TurnToReceiver, protocol::EventContent(cuePos));
        if (GameObject* hand = ballHand.get()) hand->setActive(false);
        gm.hasCueInHand = false;
        showMessage("You " + StaticStrings::runOutOfTime);
        setOpponentTurn();
        return;
    }
    showMessage(gm.nameOpponent + " " + StaticStrings::runOutOfTime);
}

// ---------------------------------------------------------------------------
// The app paused and resumed
// ---------------------------------------------------------------------------

void CueController::OnApplicationPause(bool paused) {
    using protocol::EventCode;
    raise(paused ? EventCode::OpponentPausedMatch : EventCode::OpponentResumedMatch,
          protocol::EventContent(std::int32_t{1}));
    if (onFlushEvents) onFlushEvents();
}

void CueController::onOpponentPaused() {
    auto& gm = MatchState::of(engine());
    if (isServer) setPowerControlVisible(false);
    gm.opponentActive = false;
    gm.stopTimer = true;
    char num[32];
    std::snprintf(num, sizeof num, "%g", static_cast<double>(StaticStrings::roomServiceDisconnectTimeout));
    showMessage(StaticStrings::waitingForOpponent + " " + num);
}

void CueController::onOpponentResumed() {
    auto& gm = MatchState::of(engine());
    if (isServer && canShowControllers && !shotInPlay()) setPowerControlVisible(true);
    gm.opponentActive = true;
    if (!isServer || !shotInPlay()) gm.stopTimer = false;
    if (GameControllerScript* hud = gameControllerScript.get()) hud->hideBubble();
}

// ---------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------

void CueController::playShared(int index) {
    if (index < 0 || static_cast<size_t>(index) >= sharedSounds_.size()) return;
    if (AudioSource* a = sharedSounds_[static_cast<size_t>(index)].get()) a->Play();
}

void CueController::showMessage(const std::string& text) {
    if (GameControllerScript* hud = gameControllerScript.get()) hud->showMessage(text);
}

void CueController::setCueVisible(bool on) {
    if (GameObject* c = cue.get()) {
        if (auto* sr = c->getComponent<SpriteRenderer>()) sr->setEnabled(on);
    }
}

void CueController::setLineEnabled(const Ref<LineRenderer>& line, bool on) {
    if (LineRenderer* l = line.get()) l->setEnabled(on);
}

void CueController::setPowerControlVisible(bool visible) {
    ShotPowerScript* power = shotPowerControl.get();
    if (!power) return;
    if (Animator* anim = power->anim.get()) anim->Play(visible ? "MakeVisible" : "ShotPowerAnimation");
}

SpinController* CueController::spinController() const {
    GameObject* o = cueSpinObject.get();
    return o ? o->getComponent<SpinController>() : nullptr;
}

void CueController::resetSpin() {
    if (SpinController* spin = spinController()) spin->resetPositions();
    trickShotAdd = glm::vec3(0.0f);
}

void CueController::moveBallHandToCueBall() {
    GameObject* hand = ballHand.get();
    if (!hand) return;
    glm::vec3 h = hand->transform().position();
    glm::vec3 b = transform().position();
    hand->transform().setPosition(glm::vec3(b.x, b.y, h.z));
}

}  // namespace bs
