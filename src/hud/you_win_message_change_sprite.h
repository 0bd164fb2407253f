#pragma once
// The win/lose banner of the match. Its own picture is the winning one;
// changeSprite shows the losing one. The end of its animation
// ("YouWinMessageAnimation") calls loadWinnerScene, which leaves the match
// for the game-over scene ("WinnerScene").

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace bs {

class YouWinMessageChangeSprite : public Component {
public:
    YouWinMessageChangeSprite();

    Sprite other;  ///< the losing picture

    /// Shows `other` in the banner's image.
    void changeSprite();
    /// Leaves the match scene for "WinnerScene".
    void loadWinnerScene();
};

}  // namespace bs
