/*
 * Turns pointer events into clicks and picks the tint that matches the button's state.
 */
#include "platform/engine/button.h"

#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"

namespace bs {

// The order of the tests is the priority: a button both hovered and pressed reports Pressed, and a
// disabled one reports Disabled whatever the pointer does.
SelectionState Button::state() const {
    if (!interactable) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Button::stateColor() const {
    switch (state()) {
        case SelectionState::Normal: return normalColor;
        case SelectionState::Highlighted: return highlightedColor;
        case SelectionState::Pressed: return pressedColor;
        case SelectionState::Disabled: return disabledColor;
    }
    return normalColor;
}

void Button::click() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.invoke();
}

void Button::OnPointerDown(const PointerEvent&) { pressed_ = interactable; }

void Button::OnPointerUp(const PointerEvent& e) {
    // The press is cleared before any return, so a release outside the button also ends it.
    bool was = pressed_;
    pressed_ = false;
    if (!was || !interactable) return;
    // A click is a release over the button that was pressed.
    auto* rt = gameObject().getComponent<RectTransform>();
    // Without a RectTransform there is no area to test, and the release counts wherever it lands.
    if (rt && !rt->contains(e.screen)) return;
    onClick.invoke();
}

}  // namespace bs
