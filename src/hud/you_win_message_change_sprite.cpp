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
    MatchState& gm = MatchState::of(engine());
    if (!gm.offlineMode) {
        engine().loadScene("WinnerScene");
        return;
    }
    // A practice game on one device pays nothing: back to the menu. (The room
    // flow's own owner flag and background timeout belong to the online
    // session, which an offline game does not use.)
    gm.roomOwner = false;
    gm.resetAllData();
    engine().loadScene("Menu");
}

}  // namespace bs
