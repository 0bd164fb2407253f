#pragma once
// How the match's own buttons (the pause menu, the game-over screen) are
// dressed so their white labels read: the art's green button shaded deeper,
// and the red one for what cannot be taken back.

#include "platform/engine/button.h"
#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"

namespace bs::scenes::ui {

/// Tint of a quieter button (a switch, Menu, Close): the same depth in teal.
inline constexpr Color kButtonShadeQuiet{0.56f, 0.68f, 0.80f, 1.0f};

/// Gives `b` the red button picture, for what cannot be taken back.
inline Button& dangerous(Button& b) {
    if (Image* i = b.gameObject().getComponent<Image>()) {
        i->sprite = art::uiSprite("button_danger");
        i->color = Color::white;
    }
    return b;
}

}  // namespace bs::scenes::ui
