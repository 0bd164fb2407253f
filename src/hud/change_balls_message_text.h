#pragma once
// The ball-type message shown when the groups are assigned. Its own picture
// announces stripes; changeSprite switches it to the solids picture.

#include <functional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace bs {

class ChangeBallsMessageText : public Component {
public:
    ChangeBallsMessageText();

    Sprite other;  ///< the solids picture

    /// Shows `other` in the message's image.
    void changeSprite();
    /// Paints the message for a group with its own words; set by the scene.
    std::function<Sprite(bool solids, const std::string& words)> picture;
    /// Shows the message for `solids` with `words` ("PLAYER 2 IS STRIPES"),
    /// or the standard pictures when no painter is set.
    void showGroup(bool solids, const std::string& words);
};

}  // namespace bs
