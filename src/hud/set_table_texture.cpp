/*
 * Puts the picture indexed by the match's table number on this object and on `downside`, once, in
 * Awake, so a later change of the number has no effect here.
 */
#include "hud/set_table_texture.h"

#include "match/match_state.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_renderer.h"

namespace bs {

void SetTableTexture::Awake() {
    const int table = MatchState::of(engine()).tableNumber;
    // Also catches an empty list; both pictures then stay as they were.
    if (table < 0 || table >= static_cast<int>(sprites.size())) {
        log::warn("no table picture for table", table);
        return;
    }
    if (SpriteRenderer* r = gameObject().getComponent<SpriteRenderer>()) r->sprite = sprites[table];
    if (GameObject* d = downside.get()) {
        if (SpriteRenderer* r = d->getComponent<SpriteRenderer>()) r->sprite = sprites[table];
    }
}

}  // namespace bs
