/*
 * Flips a switch when a press is released inside its rect, then shows or hides the graphic and
 * tells listeners.
 */
#include "platform/engine/toggle.h"

#include "platform/engine/game_object.h"
#include "platform/engine/graphic.h"
#include "platform/engine/rect_transform.h"

namespace bs {

void Toggle::setIsOn(bool on, bool silently) {
    if (on_ == on) return;
    // Set before the event fires, so a listener calling isOn() sees the new state.
    on_ = on;
    if (Graphic* g = graphic.get()) g->gameObject().setActive(on);
    if (!silently) onValueChanged.invoke(on);
}

void Toggle::OnPointerUp(const PointerEvent& e) {
    bool was = pressed_;
    // Cleared before the checks, so a release that is refused still ends the press.
    pressed_ = false;
    if (!was || !interactable) return;
    auto* rt = gameObject().getComponent<RectTransform>();
    if (rt && !rt->contains(e.screen)) return;
    setIsOn(!on_);
}

}  // namespace bs
