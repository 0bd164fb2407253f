// The collider components: registration and their shapes.

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace bs {

// A disabled Rigidbody counts as none, which makes the collider static.
// PhysicsSystem::rigidbodyChanged compares this result with the stored body to decide on a
// rebuild.
Rigidbody* Collider::attachedRigidbody() const {
    Rigidbody* rb = getComponent<Rigidbody>();
    return (rb && rb->enabled()) ? rb : nullptr;
}

// May install the physics system with default settings, so custom settings must be installed
// before the first collider is enabled.
void Collider::OnEnable() { physics::system(engine()).addCollider(*this); }
void Collider::OnDisable() {
    // Never installs a system on the way out.
    if (auto* s = engine().getSystem<physics::PhysicsSystem>()) s->removeCollider(*this);
}

physics::ShapeDesc SphereCollider::shapeDesc(glm::vec3 scale) const {
    // Only scale.x sizes the sphere, and its sign is dropped; the centre scales per axis and keeps
    // its sign.
    return physics::ShapeDesc::sphere(radius * std::fabs(scale.x), center * scale);
}

std::array<float, 8> SphereCollider::shapeKey(glm::vec3 scale) const {
    // The leading number keeps the collider kinds apart. PhysicsSystem::syncEntry replaces the
    // shape only when the key changes, so every value that shapeDesc() reads must be reflected
    // here.
    return {1.0f, radius * std::fabs(scale.x), center.x * scale.x, center.y * scale.y, center.z * scale.z, 0, 0, 0};
}

// The copy constructor of Collider leaves body_ at its default, so a clone starts unregistered.
std::unique_ptr<Component> SphereCollider::clone() const { return std::unique_ptr<Component>(new SphereCollider(*this)); }

physics::ShapeDesc BoxCollider::shapeDesc(glm::vec3 scale) const {
    // The box is described by half extents: an edge of 2 at scale -3 gives |-6| * 0.5 = 3.
    return physics::ShapeDesc::box(glm::abs(size * scale) * 0.5f, center * scale);
}

std::array<float, 8> BoxCollider::shapeKey(glm::vec3 scale) const {
    const glm::vec3 s = size * scale, c = center * scale;
    return {2.0f, s.x, s.y, s.z, c.x, c.y, c.z, 0};
}

std::unique_ptr<Component> BoxCollider::clone() const { return std::unique_ptr<Component>(new BoxCollider(*this)); }

void MeshCollider::setMesh(std::vector<glm::vec3> points, std::vector<std::uint32_t> indices, bool convex) {
    points_ = std::move(points);
    indices_ = std::move(indices);
    convex_ = convex;
    // Stands for the mesh contents in shapeKey(); without the bump, new points at the same scale
    // would go unnoticed.
    ++version_;
}

physics::ShapeDesc MeshCollider::shapeDesc(glm::vec3 scale) const {
    std::vector<glm::vec3> pts;
    pts.reserve(points_.size());
    for (glm::vec3 p : points_) pts.push_back(p * scale);
    if (convex_) return physics::ShapeDesc::convexHull(std::move(pts));
    return physics::ShapeDesc::triangleMesh(std::move(pts), indices_);
}

std::array<float, 8> MeshCollider::shapeKey(glm::vec3 scale) const {
    return {3.0f, static_cast<float>(version_), convex_ ? 1.0f : 0.0f, scale.x, scale.y, scale.z, 0, 0};
}

std::unique_ptr<Component> MeshCollider::clone() const { return std::unique_ptr<Component>(new MeshCollider(*this)); }

}  // namespace bs
