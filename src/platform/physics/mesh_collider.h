#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/collider.h"

namespace bs {

/// Triangles (static colliders only) or, with `convex`, the convex hull of the
/// points: cushions with jaws cut at the pockets, the trough's slopes.
class MeshCollider : public Collider {
public:
    MeshCollider() = default;

    /// Sets the mesh in local units; `indices` hold three per triangle (ignored when convex).
    void setMesh(std::vector<glm::vec3> points, std::vector<std::uint32_t> indices, bool convex);
    const std::vector<glm::vec3>& points() const { return points_; }
    const std::vector<std::uint32_t>& indices() const { return indices_; }
    bool convex() const { return convex_; }

    physics::ShapeDesc shapeDesc(glm::vec3 scale) const override;
    std::array<float, 8> shapeKey(glm::vec3 scale) const override;
    std::unique_ptr<Component> clone() const override;

private:
    std::vector<glm::vec3> points_;
    std::vector<std::uint32_t> indices_;
    bool convex_ = false;
    std::uint32_t version_ = 0;
};

}  // namespace bs
