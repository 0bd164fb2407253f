/*
 * Copies the main camera's background colour into this object's sprite once, at start, with alpha
 * forced to 1; a later background change is not followed.
 */
#include "shot/cue_hide_set_color.h"

#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sprite_renderer.h"

namespace bs {

void CueHideSetColor::Start() {
    SpriteRenderer* picture = gameObject().getComponent<SpriteRenderer>();
    Camera* camera = engine().mainCamera();
    if (!picture || !camera) return;
    Color c = camera->backgroundColor;
    c.a = 1.0f;
    picture->color = c;
}

}  // namespace bs
