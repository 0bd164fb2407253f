#include "platform/frontend/view_layout.h"

#include <algorithm>
#include <cmath>

namespace bs {

ViewLayout::ViewLayout(glm::ivec2 windowPx, glm::ivec2 drawablePx)
    : window_(glm::max(windowPx, glm::ivec2(1))), drawable_(glm::max(drawablePx, glm::ivec2(1))) {
    const float aspect = float(drawable_.x) / float(drawable_.y);
    int w = drawable_.x, h = drawable_.y;
    if (aspect > kMaxAspect) w = std::max(1, static_cast<int>(std::lround(h * kMaxAspect)));
    viewport_ = {(drawable_.x - w) / 2, (drawable_.y - h) / 2, w, h};
}

glm::vec2 ViewLayout::windowToViewport(glm::vec2 windowPos) const {
    const glm::vec2 scale = glm::vec2(drawable_) / glm::vec2(window_);
    return windowPos * scale - glm::vec2(viewport_.x, viewport_.y);
}

glm::vec2 ViewLayout::touchToViewport(glm::vec2 normalised) const {
    return normalised * glm::vec2(drawable_) - glm::vec2(viewport_.x, viewport_.y);
}

glm::vec2 ViewLayout::worldToViewport(glm::vec3 world, glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx) {
    const float ppu = viewportPx.y / (2.f * orthoSize);
    return {viewportPx.x * 0.5f + (world.x - cameraPos.x) * ppu, viewportPx.y * 0.5f - (world.y - cameraPos.y) * ppu};
}

glm::vec4 ViewLayout::visibleWorld(glm::vec3 cameraPos, float orthoSize, glm::ivec2 viewportPx) {
    const float halfW = orthoSize * float(viewportPx.x) / float(std::max(1, viewportPx.y));
    return {cameraPos.x - halfW, cameraPos.y - orthoSize, cameraPos.x + halfW, cameraPos.y + orthoSize};
}

}  // namespace bs
