#pragma once
// Root of a screen-space UI. Layout runs in canvas units: the screen scaled so
// that a 1280×720 reference fits, matching width and height half-and-half.

#include <glm/glm.hpp>

#include "platform/engine/component.h"

namespace bs {

class Canvas : public Component {
public:
    glm::vec2 referenceResolution{1280.f, 720.f};
    /// 0 = match width, 1 = match height.
    float matchWidthOrHeight = 0.5f;
    /// Canvases with higher order draw on top and get the pointer first.
    int sortingOrder = 0;

    /// Screen pixels per canvas unit at the engine's current screen size.
    float scaleFactor() const;
    /// Canvas size in canvas units (screen size / scaleFactor).
    glm::vec2 size() const;

    std::unique_ptr<Component> clone() const override { return std::make_unique<Canvas>(*this); }
};

}  // namespace bs
