#pragma once

#include <glm/glm.hpp>

namespace bs {

/// One pointer callback's data.
struct PointerEvent {
    /// Screen position in pixels, origin top-left, y down.
    glm::vec2 screen{0.f};
    /// The screen position projected into the world through the main camera (z = 0 plane).
    glm::vec3 world{0.f};
    /// Screen movement since the previous frame, pixels.
    glm::vec2 delta{0.f};
    /// 0 for the mouse / first finger.
    int pointerId = 0;
};

}  // namespace bs
