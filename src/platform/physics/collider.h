#pragma once
// Base of the colliders. A collider on an object with an enabled Rigidbody is
// that body's shape (one collider per body); without one it is a static
// collider (cushions, rails, the trough). With isTrigger set it never pushes
// and reports OnTriggerEnter/OnTriggerExit instead (pockets). The object's
// layer is the collider's layer. Colliders join the physics world when they
// are enabled on an active object and leave it when disabled or destroyed.

#include <array>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_types.h"

namespace bs {

class Rigidbody;
namespace physics {
class PhysicsSystem;
}

class Collider : public Component {
public:
    /// Reports triggers instead of pushing. Read at every physics step.
    bool isTrigger = false;
    /// Used where Bullet resolves the contact (see PhysicMaterial). Read at every step.
    PhysicMaterial material;

    /// The Rigidbody this collider moves with (same object), nullptr if static.
    Rigidbody* attachedRigidbody() const;

    /// The shape in world size for the object's scale (`scale` = lossy scale).
    virtual physics::ShapeDesc shapeDesc(glm::vec3 scale) const = 0;
    /// Small summary of the shape to notice changes cheaply at every step.
    virtual std::array<float, 8> shapeKey(glm::vec3 scale) const = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
    Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), material(o.material) {}

private:
    friend class physics::PhysicsSystem;
    physics::BodyId body_{};  ///< set while registered with the physics system
};

}  // namespace bs
