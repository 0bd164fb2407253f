#include "hud/change_balls_message_text.h"

#include "platform/engine/game_object.h"
#include "platform/engine/image.h"

namespace bs {

ChangeBallsMessageText::ChangeBallsMessageText() = default;

void ChangeBallsMessageText::changeSprite() {
    if (Image* image = gameObject().getComponent<Image>()) image->sprite = other;
}

}  // namespace bs
