/*
 * Plays the small menu's animations and sends a friend request in two ways: as a match event to
 * the opponent and through the addFriend hook. When the hook reports back, the add-friend button
 * is hidden and the menu shortened.
 */
#include "menu/add_friend_panel.h"

#include "match/match_event_sender.h"
#include "match/match_state.h"
#include "menu/check_if_player_is_friend.h"
#include "menu/friends_state.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"

namespace bs {

void hideAddFriendButton(GameObject* addFriendButton, GameObject* smallMenu) {
    if (addFriendButton) addFriendButton->setActive(false);
    if (smallMenu)
        if (auto* r = smallMenu->getComponent<RectTransform>()) r->sizeDelta.y = kSmallMenuHeightWithoutAddFriend;
}

void AddFriendPanel::play(const char* state) {
    if (!menuObject) return;
    // An animator without the state is left as it is.
    if (auto* a = menuObject->getComponent<Animator>(); a && a->hasState(state)) a->Play(state);
}

void AddFriendPanel::showMenu() { play("ShowMenuAnimation"); }
void AddFriendPanel::hideMenu() { play("hideMenuAnimation"); }

void AddFriendPanel::AddFriend() {
    play("hideMenuAnimation");
    // The menu has already been told to close, so offline the button still does that much.
    if (MatchState::of(engine()).offlineMode) return;
    protocol::EventContent one = std::int32_t{1};
    raiseMatchEvent(engine(), protocol::EventCode::FriendRequest, one);
    auto& hooks = FriendsState::of(engine());
    if (!hooks.addFriend || !hooks.opponentId) return;
    const std::string opponent = hooks.opponentId();
    if (opponent.empty()) return;
    // Captures the engine and not this panel, and looks the button up when called, so the panel
    // may be gone by then.
    hooks.addFriend(opponent, [e = &engine()] {
        auto* check = e->findObjectOfType<CheckIfPlayerIsFriend>(true);
        if (check) hideAddFriendButton(check->AddFriendButton.get(), check->mainObject.get());
    });
}

}  // namespace bs
