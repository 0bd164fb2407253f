#pragma once
// The match's small menu: add the opponent as a friend (room event 192 asks
// the other side to accept), show and hide the menu.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class AddFriendPanel : public Component {
public:
    Ref<GameObject> menuObject;  ///< carries the Animator of the small menu

    void AddFriend();
    void showMenu();
    void hideMenu();

private:
    void play(const char* state);
};

/// Height of the small menu once its add-friend button is gone.
inline constexpr float kSmallMenuHeightWithoutAddFriend = 260.f;

/// Hides the add-friend button and shortens the small menu (width kept).
void hideAddFriendButton(GameObject* addFriendButton, GameObject* smallMenu);

}  // namespace bs
