/*
 * Switches the canvas between its own scaling and the tall reference by screen shape, again on
 * each Update, so a turned or resized screen is followed.
 */
#include "hud/tall_canvas_fit.h"

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs {

void TallCanvasFit::Awake() {
    Canvas* canvas = gameObject().getComponent<Canvas>();
    if (!canvas) {
        log::error("TallCanvasFit", "on an object without a canvas");
        return;
    }
    // Read before the first apply, which may overwrite both values; the wide layout is restored
    // from these copies.
    wideReference_ = canvas->referenceResolution;
    wideMatch_ = canvas->matchWidthOrHeight;
    apply();
}

void TallCanvasFit::Update() { apply(); }

void TallCanvasFit::apply() {
    Canvas* canvas = gameObject().getComponent<Canvas>();
    if (!canvas) return;
    const glm::ivec2 s = engine().screenSize();
    if (s.x <= 0 || s.y <= 0) return;  // minimised: keep the last fit
    if (s.y <= s.x) {
        canvas->referenceResolution = wideReference_;
        canvas->matchWidthOrHeight = wideMatch_;
        return;
    }
    // Whichever side of the reference meets the screen first sets the scale.
    const bool narrower = float(s.x) * tallReference.y < float(s.y) * tallReference.x;
    canvas->referenceResolution = tallReference;
    // 0 scales by width, 1 by height: at 1080×2400, 1080·1280 = 1382400 is below 2400·720 =
    // 1728000, so width decides.
    canvas->matchWidthOrHeight = narrower ? 0.0f : 1.0f;
}

}  // namespace bs
