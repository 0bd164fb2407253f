/*
 * Computes a sprite's drawn size and the upright world box around it, which also serves as the hit
 * test. A rotated sprite is therefore hit in the box's empty corners too.
 */
#include "platform/engine/sprite_renderer.h"

#include <cmath>

#include "platform/engine/game_object.h"

namespace bs {

glm::vec2 SpriteRenderer::worldSize() const {
    // Both parts must be positive; (5, 0) falls back to the sprite's own size.
    glm::vec2 base = (size.x > 0 && size.y > 0) ? size : sprite.worldSize();
    glm::vec3 s = transform().lossyScale();
    return {base.x * std::abs(s.x), base.y * std::abs(s.y)};
}

glm::vec4 SpriteRenderer::bounds() const {
    glm::vec2 sz = worldSize();
    glm::vec3 p = transform().position();
    // Pivot offset: the sprite's pivot sits on the object's position.
    glm::vec2 pv = sprite.pivot;
    // Mirroring moves the pivot to the other side: pivot x 0 becomes 1, so a sprite 2 wide spans
    // -2..0 instead of 0..2.
    if (flipX) pv.x = 1 - pv.x;
    if (flipY) pv.y = 1 - pv.y;
    glm::vec2 corners[4] = {{-pv.x * sz.x, -pv.y * sz.y},
                            {(1 - pv.x) * sz.x, -pv.y * sz.y},
                            {-pv.x * sz.x, (1 - pv.y) * sz.y},
                            {(1 - pv.x) * sz.x, (1 - pv.y) * sz.y}};
    glm::vec3 r = transform().right();
    glm::vec3 u = transform().up();
    glm::vec2 mn{1e30f}, mx{-1e30f};
    for (auto& c : corners) {
        // Turns the corner about the pivot using the x and y parts of the right and up directions.
        glm::vec2 w{p.x + c.x * r.x + c.y * u.x, p.y + c.x * r.y + c.y * u.y};
        mn = glm::min(mn, w);
        mx = glm::max(mx, w);
    }
    return {mn.x, mn.y, mx.x, mx.y};
}

bool SpriteRenderer::containsWorldPoint(glm::vec2 p) const {
    glm::vec4 b = bounds();
    return p.x >= b.x && p.x <= b.z && p.y >= b.y && p.y <= b.w;
}

}  // namespace bs
