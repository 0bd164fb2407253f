#pragma once
// The ball-type message shown when the groups are assigned. Its own picture
// announces stripes; changeSprite switches it to the solids picture.

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace bs {

class ChangeBallsMessageText : public Component {
public:
    ChangeBallsMessageText();

    Sprite other;  ///< the solids picture

    /// Shows `other` in the message's image.
    void changeSprite();
};

}  // namespace bs
