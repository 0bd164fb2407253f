/*
 * Converts between screen pixels and world units for an orthographic view. Both point conversions
 * go through offsets from the screen's centre, with y up, and turn them by the roll in opposite
 * directions, so a change to one needs the matching change in the other.
 */
#include "platform/engine/camera.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace bs {

float Camera::aspect() const {
    glm::ivec2 s = engine().screenSize();
    return s.y > 0 ? float(s.x) / float(s.y) : 1.f;
}

float Camera::pixelsPerUnit() const {
    glm::ivec2 s = engine().screenSize();
    return orthographicSize > 0 ? float(s.y) / (2.f * orthographicSize) : 1.f;
}

namespace {
glm::vec2 turned(glm::vec2 v, float degrees) {
    if (degrees == 0.f) return v;
    const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
    return {c * v.x - s * v.y, s * v.x + c * v.y};
}
}  // namespace

glm::vec2 Camera::screenToWorldVector(glm::vec2 v) const { return turned(v, -roll); }
glm::vec2 Camera::worldToScreenVector(glm::vec2 v) const { return turned(v, roll); }

// On a 1000×500 screen with size 5, the half extents are 10 and 5. Pixel (750, 125) lies at (5,
// 2.5) from the centre; a roll of 90 turns that into (2.5, -5) in the world.
glm::vec3 Camera::screenToWorldPoint(glm::vec3 sp) const {
    glm::ivec2 s = engine().screenSize();
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    float nx = s.x > 0 ? sp.x / float(s.x) : 0.5f;
    float ny = s.y > 0 ? sp.y / float(s.y) : 0.5f;
    const glm::vec2 w = screenToWorldVector({(nx - 0.5f) * 2.f * halfW, (0.5f - ny) * 2.f * halfH});
    return {c.x + w.x, c.y + w.y, c.z + sp.z};
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 w) const {
    glm::ivec2 s = engine().screenSize();
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    const glm::vec2 v = worldToScreenVector({w.x - c.x, w.y - c.y});
    float nx = halfW > 0 ? v.x / (2.f * halfW) + 0.5f : 0.5f;
    float ny = halfH > 0 ? 0.5f - v.y / (2.f * halfH) : 0.5f;
    return {nx * float(s.x), ny * float(s.y), w.z - c.z};
}

glm::vec4 Camera::visibleWorldRect() const {
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    // The screen's corners through the roll; their bounding box.
    const glm::vec2 a = glm::abs(screenToWorldVector({halfW, halfH})), b = glm::abs(screenToWorldVector({halfW, -halfH}));
    // Two corners are enough, as the other two are their negatives. Half extents of 10 by 5 at a
    // roll of 90 give a box of 5 by 10.
    const glm::vec2 half = glm::max(a, b);
    return {c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y};
}

}  // namespace bs
