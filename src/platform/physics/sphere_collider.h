#pragma once

#include "platform/physics/collider.h"

namespace bs {

/// A sphere. World radius = radius × the object's lossy scale along x.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;        ///< local units
    glm::vec3 center{0.0f};     ///< local offset of the sphere's centre

    SphereCollider() = default;
    physics::ShapeDesc shapeDesc(glm::vec3 scale) const override;
    std::array<float, 8> shapeKey(glm::vec3 scale) const override;
    std::unique_ptr<Component> clone() const override;
};

}  // namespace bs
