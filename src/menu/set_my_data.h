#pragma once
// The own side of the waiting screen: the player's name and picture, and the
// screen's back button. MatchPlayer() opens the screen for a new search.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class ControlAvatars;
class GameObject;

class SetMyData : public Component {
public:
    Ref<GameObject> myName;    ///< carries a Text
    Ref<GameObject> myAvatar;  ///< carries an Image
    Ref<GameObject> backButton;
    Ref<ControlAvatars> controlAvatars;

    /// Shows the own name and picture, then resets the waiting screen.
    void MatchPlayer();
    void setBackButton(bool visible);
};

}  // namespace bs
