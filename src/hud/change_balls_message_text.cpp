/*
 * Swaps the sprite of the Image on its own object: a painter, when set, makes the picture for
 * either group; without one, solids shows the fixed picture and stripes changes nothing.
 */
#include "hud/change_balls_message_text.h"

#include "platform/engine/game_object.h"
#include "platform/engine/image.h"

namespace bs {

ChangeBallsMessageText::ChangeBallsMessageText() = default;

void ChangeBallsMessageText::changeSprite() {
    if (Image* image = gameObject().getComponent<Image>()) image->sprite = other;
}

void ChangeBallsMessageText::showGroup(bool solids, const std::string& words) {
    Image* image = gameObject().getComponent<Image>();
    if (!image) return;
    if (picture) {
        image->sprite = picture(solids, words);
    } else if (solids) {
        image->sprite = other;
    }
}

}  // namespace bs
