#pragma once
// The win/lose banner of the match. Its own picture is the winning one;
// changeSprite shows the losing one. The end of its animation
// ("YouWinMessageAnimation") calls loadWinnerScene, which leaves the match:
// online to the game-over scene, offline straight back to the menu.

#include "platform/engine/component.h"
#include "platform/engine/sprite.h"

namespace bs {

class YouWinMessageChangeSprite : public Component {
public:
    YouWinMessageChangeSprite();

    Sprite other;  ///< the losing picture

    /// Shows `other` in the banner's image.
    void changeSprite();
    /// Leaves the match scene ("WinnerScene" online, "Menu" offline).
    void loadWinnerScene();
};

}  // namespace bs
