#include "platform/engine/canvas.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace bs {

float Canvas::scaleFactor() const {
    glm::ivec2 s = engine().screenSize();
    if (s.x <= 0 || s.y <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.f;
    // Blend width and height matching in log space, so 0.5 treats shrinking and growing alike.
    float lw = std::log2(float(s.x) / referenceResolution.x);
    float lh = std::log2(float(s.y) / referenceResolution.y);
    return std::exp2(lw + (lh - lw) * matchWidthOrHeight);
}

glm::vec2 Canvas::size() const {
    glm::ivec2 s = engine().screenSize();
    float k = scaleFactor();
    return {float(s.x) / k, float(s.y) / k};
}

}  // namespace bs
