/*
 * Shows the match opponent's friend request and, when it is accepted, passes that opponent's id to
 * the addFriend hook. The id comes from the opponentId hook at that moment, not from the stored
 * senderID. The dialog closes without waiting for the hook's callback, which hides the add-friend
 * button.
 */
#include "online/invitation_listener2.h"

#include "match/match_state.h"
#include "menu/add_friend_panel.h"
#include "menu/check_if_player_is_friend.h"
#include "menu/friends_state.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"

namespace bs::online {

void InvitationListener2::Awake() {
    if (!animator) animator = Ref<GameObject>::from(&gameObject());
}

void InvitationListener2::play(const char* state) {
    if (!animator) return;
    if (auto* a = animator->getComponent<Animator>(); a && a->hasState(state)) a->Play(state);
}

void InvitationListener2::showInvitationDialog(const std::string&, const std::string& id, const std::string& room) {
    if (rejectButton) rejectButton->setActive(true);
    if (acceptButton) acceptButton->setActive(true);
    if (okButton) okButton->setActive(false);
    senderID = id;
    roomName = room;
    type = "invited";
    if (text)
        if (auto* t = text->getComponent<Text>())
            t->text = MatchState::of(engine()).nameOpponent + " want to add you to Friends";
    play("InvitationDialogShow");
}

void InvitationListener2::accept() {
    auto& hooks = FriendsState::of(engine());
    const std::string other = hooks.opponentId ? hooks.opponentId() : std::string();
    // With either hook unset or an empty id nobody is added, yet the dialog still closes.
    if (hooks.addFriend && !other.empty())
        hooks.addFriend(other, [e = &engine()] {
            // Looked up when the callback runs, so a panel that is gone by then is simply skipped;
            // only the engine has to outlive the request.
            auto* check = e->findObjectOfType<CheckIfPlayerIsFriend>(true);
            if (check) hideAddFriendButton(check->AddFriendButton.get(), check->mainObject.get());
        });
    play("InvitationDialogHide");
}

// The answer is ignored: closing this way adds nobody and sends nothing.
void InvitationListener2::hideDialog(const std::string&) { play("InvitationDialogHide"); }

}  // namespace bs::online
