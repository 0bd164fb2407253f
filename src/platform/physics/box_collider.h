#pragma once

#include "platform/physics/collider.h"

namespace bs {

/// An axis-aligned box in the object's frame. World size = size × lossy scale.
class BoxCollider : public Collider {
public:
    glm::vec3 size{1.0f};    ///< full edge lengths, local units
    glm::vec3 center{0.0f};  ///< local offset of the box's centre

    BoxCollider() = default;
    physics::ShapeDesc shapeDesc(glm::vec3 scale) const override;
    std::array<float, 8> shapeKey(glm::vec3 scale) const override;
    std::unique_ptr<Component> clone() const override;
};

}  // namespace bs
