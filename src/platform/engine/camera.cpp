#include "platform/engine/camera.h"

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

glm::vec3 Camera::screenToWorldPoint(glm::vec3 sp) const {
    glm::ivec2 s = engine().screenSize();
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    float nx = s.x > 0 ? sp.x / float(s.x) : 0.5f;
    float ny = s.y > 0 ? sp.y / float(s.y) : 0.5f;
    return {c.x + (nx - 0.5f) * 2.f * halfW, c.y + (0.5f - ny) * 2.f * halfH, c.z + sp.z};
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 w) const {
    glm::ivec2 s = engine().screenSize();
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    float nx = halfW > 0 ? (w.x - c.x) / (2.f * halfW) + 0.5f : 0.5f;
    float ny = halfH > 0 ? 0.5f - (w.y - c.y) / (2.f * halfH) : 0.5f;
    return {nx * float(s.x), ny * float(s.y), w.z - c.z};
}

glm::vec4 Camera::visibleWorldRect() const {
    glm::vec3 c = transform().position();
    float halfH = orthographicSize, halfW = orthographicSize * aspect();
    return {c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH};
}

}  // namespace bs
