/*
 * Scales a screen to its parent's width, rechecking after each frame's updates but touching the
 * objects only when the scale changes.
 */
#include "menu/shrink_to_width.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"

namespace bs {

void ShrinkToWidth::Start() {
    // Original font sizes are recorded once, before any scaling, so repeated resizes start from
    // them and rounding errors do not add up.
    for (Text* t : gameObject().getComponentsInChildren<Text>(true)) fonts_.emplace_back(Ref<Text>::from(t), t->fontSize);
    LateUpdate();
}

void ShrinkToWidth::LateUpdate() {
    const glm::ivec2 screen = engine().screenSize();
    if (screen.x <= 0 || screen.y <= 0) return;  // minimised: keep the last size
    const Transform* parent = transform().parent();
    const RectTransform* area = parent ? parent->gameObject().getComponent<RectTransform>() : nullptr;
    if (!area) return;
    const float width = area->rect().z;
    // With layoutWidth 1280, a parent 960 wide gives 0.75, and a font of 30 becomes 22.5, rounded
    // to 23. The scale never falls below 0.1.
    const float s = screen.y > screen.x || width >= layoutWidth ? 1.0f : std::max(0.1f, width / layoutWidth);
    if (s != applied_) apply(s);
}

void ShrinkToWidth::apply(float s) {
    applied_ = s;
    transform().setLocalScale({s, s, 1.0f});
    // Lettering is sized in canvas units, not by the rect's scale.
    for (const auto& [text, size] : fonts_)
        if (Text* t = text.get()) t->fontSize = std::max(1, int(float(size) * s + 0.5f));
}

}  // namespace bs
