#include "hud/you_win_message_change_sprite.h"

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"

namespace bs {

YouWinMessageChangeSprite::YouWinMessageChangeSprite() {
    BS_METHOD(YouWinMessageChangeSprite, loadWinnerScene);
}

void YouWinMessageChangeSprite::changeSprite() {
    if (Image* image = gameObject().getComponent<Image>()) image->sprite = other;
}

void YouWinMessageChangeSprite::loadWinnerScene() {
    // Online and offline alike the game-over screen follows: it names the
    // winner and the reason, and offers another match or the menu.
    engine().loadScene("WinnerScene");
}

}  // namespace bs
