#pragma once
// Rigidbody: makes its object's collider a simulated body. Position and
// rotation flow from the body to the Transform after every physics step;
// moving the Transform (or calling setPosition) teleports the body.
//
// Setting up the table (src/scenes):
//
//   Ball in play — one object per ball, radius 0.19 units at z = -0.24:
//     auto& col = ball.addComponent<SphereCollider>(); col.radius = 0.19f;
//     auto& rb = ball.addComponent<Rigidbody>();
//     rb.mass = 0.02f;                      // full power (1.55) starts it at 77.5 units/s
//     // rb.maxAngularVelocity: leave the default (physics::kDefaultMaxAngularVelocity);
//     // any cap must stay above every spin a strike can give (>= 450 rad/s)
//     rb.constraints = RigidbodyConstraints::FreezePositionZ;
//   A dynamic sphere with z frozen is "in play": the cloth (sliding, rolling,
//   spin decay) and the billiard impacts apply to it, never Bullet's contact
//   response. Put the object balls on their own layer (e.g. 9) so that
//   ignoreLayerCollision(11, 9) lets the cue ball on layer 11 pass through
//   them but not through the cushions. Potting: clear `constraints`
//   (RigidbodyConstraints::None) and set the z velocity; the ball then falls
//   under gravity (+z) and Bullet resolves it against the pocket cup and the
//   trough with the colliders' PhysicMaterial.
//
//   Cushion — a static collider (no Rigidbody), tagged "bumper": a
//   MeshCollider with convex = true over the cushion's outline extruded from
//   above the balls down to the cloth (upright faces: the nose height of the
//   billiard model is built in), or a BoxCollider for straight runs.
//
//   Pocket — a SphereCollider with isTrigger = true (tag "Pot<n>") centred at
//   the ball height: OnTriggerEnter fires once when a ball's centre comes within
//   trigger radius + ball radius.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/physics/force_mode.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody_constraints.h"

namespace bs {

namespace physics {
class PhysicsSystem;
}

class Rigidbody : public Component {
public:
    // Plain settings, read at every physics step and before every call below.
    float mass = 1.0f;                 ///< world mass units (> 0)
    float maxAngularVelocity = physics::kDefaultMaxAngularVelocity;  ///< rad/s cap on the angular speed
    bool useGravity = true;
    bool isKinematic = false;          ///< moved only through the Transform / setPosition
    RigidbodyConstraints constraints = RigidbodyConstraints::None;

    Rigidbody() = default;

    /// World position and rotation of the body (the Transform's when not simulated).
    glm::vec3 position() const;
    glm::quat rotation() const;
    /// Teleports the body and the Transform.
    void setPosition(glm::vec3 p);
    void setRotation(glm::quat q);
    /// Velocity in world units/s; frozen axes are dropped; wakes the body.
    glm::vec3 velocity() const;
    void setVelocity(glm::vec3 v);
    /// Angular velocity in rad/s; capped at maxAngularVelocity; wakes the body.
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(glm::vec3 w);

    /// Force or impulse through the centre of mass.
    void AddForce(glm::vec3 f, ForceMode mode = ForceMode::Force);
    /// Force or impulse at a world point (an off-centre strike gives spin).
    void AddForceAtPosition(glm::vec3 f, glm::vec3 point, ForceMode mode = ForceMode::Force);

    /// Stops the body at once; it sleeps until hit, pushed or given a velocity.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    std::unique_ptr<Component> clone() const override;

protected:
    Rigidbody(const Rigidbody& o)
        : Component(o), mass(o.mass), maxAngularVelocity(o.maxAngularVelocity), useGravity(o.useGravity),
          isKinematic(o.isKinematic), constraints(o.constraints) {}

private:
    friend class physics::PhysicsSystem;
    // The body while registered (set by the physics system), else null.
    physics::PhysicsSystem* system_ = nullptr;
    physics::BodyId body_{};
    // Velocities asked for before the body exists.
    glm::vec3 pendingVelocity_{0.0f};
    glm::vec3 pendingAngular_{0.0f};
    bool live() const;
};

}  // namespace bs
