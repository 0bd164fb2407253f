/*
 * Turns a sphere's own radius into a world radius.
 */
#include "platform/engine/sphere_renderer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"

namespace bs {

float SphereRenderer::worldRadius() const {
    glm::vec3 s = transform().lossyScale();
    // Scale (1, -2, 1) turns radius 0.19 into 0.38; abs lets a mirrored axis count by its length.
    return radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

}  // namespace bs
