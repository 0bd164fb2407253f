#pragma once
// The layout rect of a UI object, relative to the rect of its nearest ancestor
// with a RectTransform (or to the canvas). Units are canvas units, y up,
// origin at the canvas's bottom-left, as a UI designer lays them out.

#include <glm/glm.hpp>

#include "platform/engine/component.h"

namespace bs {

class Canvas;

class RectTransform : public Component {
public:
    /// Anchors in the parent rect (0..1). Equal anchors pin a point; different ones stretch.
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    /// Pivot in this rect (0..1).
    glm::vec2 pivot{0.5f, 0.5f};
    /// Pivot offset from the anchor reference point, canvas units.
    glm::vec2 anchoredPosition{0.f};
    /// Size beyond the anchors' span, canvas units (the size itself for pinned anchors).
    glm::vec2 sizeDelta{100.f, 100.f};

    /// Sets anchors, pivot and offsets in one go.
    void set(glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot, glm::vec2 pos, glm::vec2 size);
    /// Stretch to fill the parent with the given insets (canvas units).
    void stretch(float left = 0, float bottom = 0, float right = 0, float top = 0);

    /// Rect in canvas units: x, y (bottom-left), width, height, before the object's scale.
    glm::vec4 rect() const;
    /// Rect in canvas units including the objects' scales (about each pivot): x, y, w, h.
    glm::vec4 worldRect() const;
    /// worldRect() in screen pixels, origin top-left, y down: x, y (top-left), w, h.
    glm::vec4 screenRect() const;
    /// True when the screen point (pixels, top-left origin) lies inside screenRect().
    bool contains(glm::vec2 screenPoint) const;
    /// Screen point → canvas units.
    glm::vec2 screenToCanvas(glm::vec2 screenPoint) const;
    /// The canvas this rect lays out in, nullptr when not under a canvas.
    Canvas* canvas() const;

    std::unique_ptr<Component> clone() const override { return std::make_unique<RectTransform>(*this); }
};

}  // namespace bs
