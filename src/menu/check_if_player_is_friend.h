#pragma once
// The match's small menu shows the add-friend button only while the
// opponent is not a friend yet: checked once when the match scene is made.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class GameObject;

class CheckIfPlayerIsFriend : public Component {
public:
    Ref<GameObject> AddFriendButton;
    Ref<GameObject> mainObject;  ///< the small menu panel (a RectTransform)

    void Awake() override;
};

}  // namespace bs
