#pragma once
// Fits the match camera to the screen: the same width of table is seen on
// any screen shape, the height follows the aspect.

#include <glm/vec2.hpp>

#include "platform/engine/component.h"

namespace bs {

class CameraAdjustSize : public Component {
public:
    /// Half the visible width divided by 0.7 (world units): 13 shows 18.2 units.
    float widthToBeSeen = 13.0f;

    /// Orthographic half-height that shows 2 × 0.7 × widthToBeSeen world
    /// units across a screen of `screenPx` pixels.
    float orthographicSizeFor(glm::ivec2 screenPx) const;

    void Awake() override;
    /// Refits when the window changes size.
    void Update() override;

private:
    void fit();
    glm::ivec2 fittedFor_{0, 0};
};

}  // namespace bs
