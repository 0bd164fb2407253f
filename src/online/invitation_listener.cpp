/*
 * Shows the challenge dialog and turns the player's answer into a chat message and, if the game
 * goes ahead, a room join. showInvitationDialog stores the sender, room and type, and hideDialog
 * reads them back to tell which side of the challenge is answering. Scene objects, the chat and
 * its screen hooks may be absent; the steps that need them are then skipped.
 */
#include "online/invitation_listener.h"

#include "match/match_state.h"
#include "online/invitation_message.h"
#include "online/online_chat.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"

namespace bs::online {

namespace {
void setActive(const Ref<GameObject>& o, bool on) {
    if (o) o->setActive(on);
}
void setText(const Ref<GameObject>& o, const std::string& s) {
    if (!o) return;
    if (auto* t = o->getComponent<Text>()) t->text = s;
}
}  // namespace

void InvitationListener::Awake() {
    if (!animator) animator = Ref<GameObject>::from(&gameObject());
}

OnlineChat* InvitationListener::chat() { return engine().findObjectOfType<OnlineChat>(true); }

std::string InvitationListener::line() const {
    if (!text) return {};
    auto* t = text->getComponent<Text>();
    return t ? t->text : std::string();
}

void InvitationListener::play(const char* state) {
    if (!animator) return;
    // A state the Animator lacks is passed over, so the dialog's data and messages work without
    // the animation.
    if (auto* a = animator->getComponent<Animator>(); a && a->hasState(state)) a->Play(state);
}

void InvitationListener::showInvitationDialog(int dialogType, const std::string& name, const std::string& id,
                                              const std::string& room) {
    // An unknown type leaves the current dialog and its stored sender untouched.
    if (dialogType < 0 || dialogType > 2) return;
    setText(payoutCoinsText, std::to_string(MatchState::of(engine()).payoutCoins));
    // A refusal (type 1) is news without a choice, so it gets the OK button alone.
    const bool answerButtons = dialogType != 1;
    setActive(rejectButton, answerButtons);
    setActive(acceptButton, answerButtons);
    setActive(okButton, !answerButtons);
    if (dialogType == 0) {
        senderID = id, roomName = room, type = "invited";
        setText(text, name + " invited you to game");
    } else if (dialogType == 2) {
        senderID = id, roomName = room, type = "accepted";
        setText(text, name + " accepted your invitation");
    } else {
        setText(text, name + " can't play right now");
    }
    play("InvitationDialogShow");
}

void InvitationListener::hideDialog(const std::string& answer) {
    auto* c = chat();
    const std::string me = Profile::of(engine()).name;
    // Exactly the stake is enough: at a stake of 500, 500 coins pass, while with 499 an "accepted"
    // answer is sent as a refusal or withdrawal and the not-enough-coins screen is asked for.
    const bool enough = Profile::of(engine()).coinsCount >= MatchState::of(engine()).payoutCoins;
    auto send = [&](InvitationKind kind) {
        if (c) c->sendInvitation(senderID, {kind, roomName, me});
    };
    if (answer == "accepted" || answer == "rejected") {
        const bool accept = answer == "accepted";
        // The challenged player's side: the acceptance goes out first, then this player enters the
        // challenge room and waits there.
        if (type == "invited") {
            if (accept && enough) {
                send(InvitationKind::Accept);
                if (c) c->joinChallengeRoom(roomName);
                if (c && c->showWaitingScreen) c->showWaitingScreen();
            } else {
                send(InvitationKind::Refuse);
                if (accept && c && c->showNotEnoughCoins) c->showNotEnoughCoins();
            }
        } else if (type == "accepted") {
            // The challenger's side, after the friend has accepted: Go confirms the game and this
            // player joins the same room by name. The coins are checked here too, and a shortfall
            // or a "rejected" answer sends Withdraw.
            if (accept && enough) {
                send(InvitationKind::Go);
                if (c && c->showWaitingScreen) c->showWaitingScreen();
                if (c) c->joinRoomByName(roomName);
            } else {
                send(InvitationKind::Withdraw);
                if (accept && c && c->showNotEnoughCoins) c->showNotEnoughCoins();
            }
        }
    }
    play("InvitationDialogHide");
}

}  // namespace bs::online
