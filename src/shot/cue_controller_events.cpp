// Room events addressed to the cue controller. Each code acts only in the
// role that may receive it (observer, shooter or any) and only with the
// content type it is sent with; anything else is ignored.

#include <string>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "config/static_strings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "shot/cue_controller.h"
#include "shot/spin_controller.h"

namespace bs {

namespace {

// Receives the other device's events and turns them into local changes, with raise as the way out
// for this controller's own events. OnEvent takes the role from isServer, checks the content type
// where it needs the value, and then acts itself or hands over to the replay, turn and
// adjudication methods. A shot passes through as Strike, snapshots and a final snapshot on the
// observer, then ReplayAtRest on the shooter, which starts checkShot. The verdict comes back to
// the observer as a kept turn, a passed turn or a game-over event.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // An empty search text matches at every position, so the loop would never end.
    if (from.empty()) return s;
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        // Continues behind the inserted text. Replacing "You" with a name like "Young" would
        // otherwise find the same letters again and loop forever.
        at += to.size();
    }
    return s;
}

}  // namespace

void CueController::raise(protocol::EventCode code, const protocol::EventContent& content) {
    raiseMatchEvent(engine(), code, content);
}

void CueController::OnEvent(protocol::EventCode code, const protocol::EventContent& content, int /*senderId*/) {
    using protocol::EventCode;
    if (!eventHandlerRegistered_) return;  // removed by removeOnEventCall
    auto& gm = MatchState::of(engine());
    // The role is read once, before any handler runs, so a handler that changes isServer does not
    // affect the checks in this call.
    const bool observer = !isServer;

    auto placeCue = [&](const glm::vec3& p) {
        if (GameObject* c = cue.get()) c->transform().setPosition(p);
    };

    switch (code) {
    case EventCode::Strike:
        if (observer) onStrikeReceived(content);
        break;
    case EventCode::Snapshot:
        if (observer) onSnapshotReceived(content, false);
        break;
    case EventCode::FinalSnapshot:
        if (observer) onSnapshotReceived(content, true);
        break;
    case EventCode::CueRotation:
        if (observer) {
            // The pointer is null when the content holds another type, and the event is then
            // dropped.
            if (const auto* q = content.asRotation()) {
                if (GameObject* c = cue.get()) c->transform().setRotation(*q);
            }
        }
        break;
    case EventCode::CuePosition:
        if (observer) {
            if (const auto* v = content.asVector()) placeCue(*v);
        }
        break;
    case EventCode::TurnToReceiver:
        if (observer) {
            if (const auto* v = content.asVector()) {
                placeCue(*v);
                StartCoroutine(setMyTurn(true));
            }
        }
        break;
    case EventCode::ReplayAtRest:
        // The shot is judged only once the observer's replay has come to rest, so both tables have
        // played it out before a verdict is sent.
        if (isServer) checkShot();
        break;
    case EventCode::SpinMarker:
        if (observer) {
            if (const auto* v = content.asVector()) {
                if (SpinController* spin = spinController()) spin->changePositionOpponent(*v);
            }
        }
        break;
    case EventCode::ShooterKeepsTurn:
        if (observer) {
            if (const auto* v = content.asVector()) {
                placeCue(*v);
                // The shooter goes on, so this device stays the observer and sets up the
                // opponent's turn again.
                setOpponentTurn();
            }
        }
        break;
    case EventCode::FoulMessage:
        if (const auto* text = content.asText()) {
            if (GameObject* hand = ballHand.get()) hand->setActive(true);
            // Every foul that carries a message gives ball in hand. Only the two compared below
            // also re-spot the cue ball; after other fouls it stays where it lies.
            gm.hasCueInHand = true;
            if (*text == StaticStrings::invalidStrike) {
                getNewWhiteBallPosition(false);
            } else if (*text == StaticStrings::pottedCueBall) {
                getNewWhiteBallPosition(true);
            }
            // Has to follow the re-spot, or the hand would mark the old place.
            moveBallHandToCueBall();
            std::string shown = *text;
            // The text is written from the shooter's side, so here "You" becomes the opponent's
            // name.
            if (shown.find("You") != std::string::npos) shown = replaceAll(shown, "You", gm.nameOpponent);
            showMessage(shown);
            gm.faultMessage.clear();
        }
        break;
    case EventCode::CueBallPickedUpBeforeBreak:
        if (GameObject* limits = whiteBallLimits.get()) limits->setActive(true);
        hideAllControllers();
        break;
    case EventCode::CueBallMoved:
        if (const auto* v = content.asVector()) {
            if (Rigidbody* rb = myRigidbody.get()) rb->setPosition(*v);
            transform().setPosition(*v);
        }
        break;
    case EventCode::CueBallPutDown:
        if (GameObject* limits = whiteBallLimits.get()) limits->setActive(false);
        showAllControllers();
        break;
    case EventCode::CueBallPickedUp:
        hideAllControllers();
        break;
    case EventCode::FirstShotAdjudicated:
        // Also opens the whole table to OnPointerDrag, which until then keeps the cue ball behind
        // the head string.
        gm.ballsStruck = true;
        break;
    case EventCode::ReceiverLost:
        showGameOverBanner(true);
        gm.iWon = false;
        break;
    case EventCode::ReceiverWon:
        showGameOverBanner(false);
        gm.iWon = true;
        break;
    case EventCode::GroupsAssigned:
        if (observer) {
            // The value says whether this device owns the solids. A shooter who pots only solids
            // sends false, and this side takes the stripes. The second argument is false, so the
            // assignment is not sent back.
            if (const auto* b = content.asBoolean()) checkBallsTypes(false, false, *b);
        }
        break;
    case EventCode::PocketCalled:
        if (observer) {
            if (const auto* i = content.asInteger()) {
                showMessage(gm.nameOpponent + " " + StaticStrings::opponentCalledPocket);
                // The index comes from the other device, so it is checked against the list; the
                // message shows even when no marker fits.
                if (*i >= 0 && static_cast<size_t>(*i) < calledPockets.size()) {
                    if (GameObject* marker = calledPockets[static_cast<size_t>(*i)].get()) marker->setActive(true);
                }
            }
        }
        break;
    case EventCode::OpponentPausedMatch:
        onOpponentPaused();
        break;
    case EventCode::OpponentResumedMatch:
        onOpponentResumed();
        break;
    case EventCode::FriendRequest:
        // The friend-request dialog belongs to the invitation code; it plugs
        // in here when the match scene has one.
        if (onFriendRequest) onFriendRequest();
        break;
    default:
        break;  // not ours
    }
}

}  // namespace bs
