#include "hud/tall_canvas_fit.h"

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs {

void TallCanvasFit::Awake() {
    if (!gameObject().getComponent<Canvas>()) log::error("TallCanvasFit", "on an object without a canvas");
    apply();
}

void TallCanvasFit::Update() { apply(); }

void TallCanvasFit::apply() {
    Canvas* canvas = gameObject().getComponent<Canvas>();
    if (!canvas) return;
    const glm::ivec2 s = engine().screenSize();
    if (s.x <= 0 || s.y <= 0) return;  // minimised: keep the last fit
    canvas->matchWidthOrHeight = s.y > s.x ? 0.0f : wideMatch;
}

}  // namespace bs
