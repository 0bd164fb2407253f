#include "hud/change_balls_message_text.h"

#include "platform/engine/game_object.h"
#include "platform/engine/image.h"

namespace bs {

ChangeBallsMessageText::ChangeBallsMessageText() { BS_METHOD(ChangeBallsMessageText, changeSprite); }

void ChangeBallsMessageText::changeSprite() {
    if (Image* image = gameObject().getComponent<Image>()) image->sprite = other;
}

}  // namespace bs
