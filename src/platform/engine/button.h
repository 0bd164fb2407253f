#pragma once
// A clickable UI object: press and release on it (while interactable) invokes onClick.

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/pointer_event.h"

namespace bs {

enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

class Button : public Component {
public:
    bool interactable = true;
    Event<> onClick;
    /// Tints the frontend applies to the object's graphic per state.
    Color normalColor = Color::white;
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    SelectionState state() const;
    /// Tint for the current state.
    Color stateColor() const;
    /// Clicks as if pressed and released on it (tests): nothing when not interactable or inactive.
    void click();

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerEnter(const PointerEvent&) override { hovered_ = true; }
    void OnPointerExit(const PointerEvent&) override { hovered_ = false; }
    /// Copies come with the listeners added so far (a copied list entry usually replaces them).
    std::unique_ptr<Component> clone() const override {
        auto b = std::make_unique<Button>(*this);
        b->pressed_ = b->hovered_ = false;
        return b;
    }
    void OnDisable() override {
        pressed_ = false;
        hovered_ = false;
    }

private:
    bool pressed_ = false;
    bool hovered_ = false;
};

}  // namespace bs
