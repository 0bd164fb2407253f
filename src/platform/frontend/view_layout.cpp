/*
 * Fits the picture into the drawable and converts window, touch and world positions to viewport
 * pixels, whose origin is the picture's top-left corner. The constructor fixes the layout, so a
 * resized window needs a new object; the camera functions are static and take the viewport size
 * instead.
 */
#include "platform/frontend/view_layout.h"

#include <algorithm>
#include <cmath>

namespace bs {

ViewLayout::ViewLayout(glm::ivec2 windowPx, glm::ivec2 drawablePx)
    : window_(glm::max(windowPx, glm::ivec2(1))), drawable_(glm::max(drawablePx, glm::ivec2(1))) {
    const float aspect = float(drawable_.x) / float(drawable_.y);
    int w = drawable_.x, h = drawable_.y;
    // Height is kept and only width is cut: 3200×1000 gives w = 2400 and bars of 400 on both
    // sides.
    if (aspect > kMaxAspect) w = std::max(1, static_cast<int>(std::lround(h * kMaxAspect)));
    viewport_ = {(drawable_.x - w) / 2, (drawable_.y - h) / 2, w, h};
}

// Positions over the bars are not clamped: left of the picture x is negative, right of it x is at
// least the viewport's width.
glm::vec2 ViewLayout::windowToViewport(glm::vec2 windowPos) const {
    const glm::vec2 scale = glm::vec2(drawable_) / glm::vec2(window_);
    return windowPos * scale - glm::vec2(viewport_.x, viewport_.y);
}

glm::vec2 ViewLayout::touchToViewport(glm::vec2 normalised) const {
    return normalised * glm::vec2(drawable_) - glm::vec2(viewport_.x, viewport_.y);
}

glm::vec2 ViewLayout::worldToViewport(glm::vec3 world, glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx,
                                      float rollDegrees) {
    // Pixels per world unit: 1000 pixels high with orthoSize 5 gives 100. orthoSize must not be
    // zero.
    const float ppu = viewportPx.y / (2.f * orthoSize);
    glm::vec2 d{world.x - cameraPos.x, world.y - cameraPos.y};
    if (rollDegrees != 0.f) {
        const float a = rollDegrees * 3.14159265358979f / 180.f, c = std::cos(a), s = std::sin(a);
        d = {c * d.x - s * d.y, s * d.x + c * d.y};
    }
    // World y points up but pixel rows run down, hence the minus.
    return {viewportPx.x * 0.5f + d.x * ppu, viewportPx.y * 0.5f - d.y * ppu};
}

glm::vec4 ViewLayout::visibleWorld(glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx, float rollDegrees) {
    float halfW = orthoSize * float(viewportPx.x) / float(std::max(1, viewportPx.y));
    float halfH = orthoSize;
    if (rollDegrees != 0.f) {
        const float a = rollDegrees * 3.14159265358979f / 180.f;
        const float c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
        // Half extents of the box around the turned rect; at 90 degrees width and height trade
        // places.
        const float w = c * halfW + s * halfH, h = s * halfW + c * halfH;
        halfW = w;
        halfH = h;
    }
    return {cameraPos.x - halfW, cameraPos.y - halfH, cameraPos.x + halfW, cameraPos.y + halfH};
}

}  // namespace bs
