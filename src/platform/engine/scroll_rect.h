#pragma once
// A viewport over a larger content rect, dragged with the pointer.

#include <glm/glm.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/pointer_event.h"

namespace bs {

class RectTransform;

class ScrollRect : public Component {
public:
    /// The moved rect (a child of the viewport), not owned.
    Ref<RectTransform> content;
    /// The clipping rect; nullptr uses this object's own rect.
    Ref<RectTransform> viewport;
    bool horizontal = false;
    bool vertical = true;
    /// Frontends clip children to the viewport.
    bool mask = true;
    /// Scroll per wheel notch, canvas units.
    float scrollSensitivity = 30.f;
    Event<glm::vec2> onValueChanged;

    /// (0, 0) = bottom-left of the content visible, (1, 1) = top-right (y: 1 = top).
    glm::vec2 normalizedPosition() const;
    void setNormalizedPosition(glm::vec2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float v);
    /// Scrolls by a wheel amount (notches, + = up).
    void scroll(float notches);

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent&) override {}

private:
    RectTransform* viewRect() const;
    void clampContent();
    glm::vec2 lastPointer_{0.f};
};

}  // namespace bs
