#pragma once
// PhysicsWorld: the standalone rigid-body world of the game, on Bullet. It
// needs nothing from the engine: bodies by generation-checked id, shapes,
// layers with a collision matrix, a fixed step, contact and trigger events,
// sphere sweeps, rays and point queries.
//
// Balls in play (dynamic spheres with FreezePositionZ) are not left to
// Bullet's contact solver, which zeroes restitution for slow impacts and
// overshoots on fast ones. Each step the world applies the cloth under them
// and resolves their ball-ball and ball-cushion impacts itself, in time order
// within the step (see ball_dynamics.h). Every other contact (a potted ball
// falling into its pocket and rolling down the return trough) is Bullet's.
//
// Single-threaded: call everything from one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/physics_settings.h"
#include "platform/physics/physics_types.h"

namespace bs::physics {

class PhysicsWorld {
public:
    explicit PhysicsWorld(PhysicsSettings settings = {});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    const PhysicsSettings& settings() const;

    // ---- bodies ------------------------------------------------------------
    /// Creates a body; it takes part from the next step. A mesh shape must be
    /// static (logged and made static otherwise).
    BodyId createBody(const BodyDesc& desc);
    /// Removes the body at once; its id reads invalid from now on. Pairs it was
    /// in end silently (no end events).
    void destroyBody(BodyId id);
    /// True while `id` names a live body.
    bool valid(BodyId id) const;
    /// A disabled body stays alive but leaves the simulation and every query.
    void setEnabled(BodyId id, bool enabled);
    bool enabled(BodyId id) const;
    std::size_t bodyCount() const;

    glm::vec3 position(BodyId id) const;
    glm::quat rotation(BodyId id) const;
    /// Teleports the body (no sweep, no contact response for the jump).
    void setPosition(BodyId id, glm::vec3 p);
    void setRotation(BodyId id, glm::quat q);

    glm::vec3 velocity(BodyId id) const;
    glm::vec3 angularVelocity(BodyId id) const;
    /// Sets the velocity (wakes the body; frozen axes are dropped).
    void setVelocity(BodyId id, glm::vec3 v);
    /// Sets the angular velocity in rad/s (wakes the body; capped at its maximum).
    void setAngularVelocity(BodyId id, glm::vec3 w);
    /// Instantaneous momentum change `impulse` applied at world `point`.
    void applyImpulseAtPoint(BodyId id, glm::vec3 impulse, glm::vec3 point);
    /// Force in world mass·units/s² applied during the next step only.
    void addForce(BodyId id, glm::vec3 force);

    float mass(BodyId id) const;
    void setMass(BodyId id, float mass);
    RigidbodyConstraints constraints(BodyId id) const;
    /// Freezing position z keeps the body at its current z from now on.
    void setConstraints(BodyId id, RigidbodyConstraints c);
    float maxAngularVelocity(BodyId id) const;
    void setMaxAngularVelocity(BodyId id, float w);
    void setUseGravity(BodyId id, bool on);
    /// Kinematic bodies move only when set; dynamic ones are simulated.
    void setKinematic(BodyId id, bool kinematic);
    bool isKinematic(BodyId id) const;
    void setMaterial(BodyId id, const MaterialDesc& m);
    int layer(BodyId id) const;
    void setLayer(BodyId id, int layer);
    bool isTrigger(BodyId id) const;
    void setTrigger(BodyId id, bool trigger);
    /// Replaces the body's shape (a sphere radius change, a new box size).
    void setShape(BodyId id, const ShapeDesc& shape);
    std::uint64_t userData(BodyId id) const;

    /// Stops the body at once and puts it to sleep until something wakes it.
    void sleep(BodyId id);
    void wakeUp(BodyId id);
    bool isSleeping(BodyId id) const;
    /// A dynamic sphere with z frozen: cloth and the billiard contact model apply.
    bool isBallInPlay(BodyId id) const;

    // ---- layers ------------------------------------------------------------
    /// Layers `a` and `b` (0..31) pass through each other when `ignore` is set.
    void ignoreLayerCollision(int a, int b, bool ignore = true);
    bool layersCollide(int a, int b) const;

    // ---- simulation --------------------------------------------------------
    /// Advances the world by `dt` seconds (one fixed step) and fills the event
    /// lists below with what started or ended during it.
    void step(float dt);
    /// Contacts that started in the last step, in a deterministic order.
    const std::vector<ContactEvent>& contactBegins() const;
    /// Pairs that stopped touching in the last step.
    const std::vector<ContactEvent>& contactEnds() const;
    /// Trigger entries and exits of the last step.
    const std::vector<TriggerEvent>& triggerEvents() const;
    /// Ball impacts resolved in the last step (for benchmarks and tests).
    int impactsLastStep() const;

    // ---- queries -------------------------------------------------------------
    /// Sweeps a sphere of `radius` from `origin` along unit `direction` up to
    /// `maxDistance`; returns the nearest hit on a body whose layer is in
    /// `layerMask`. Bodies the sphere already overlaps at `origin` are ignored.
    std::optional<SweepHit> sphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                       float maxDistance, std::uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide) const;
    /// Nearest hit of a ray; a ray starting inside a body does not hit it.
    std::optional<SweepHit> raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                    std::uint32_t layerMask = kAllLayers,
                                    QueryTriggers triggers = QueryTriggers::Collide) const;
    /// Bodies overlapping a sphere, in id order.
    std::vector<BodyId> overlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask = kAllLayers,
                                      QueryTriggers triggers = QueryTriggers::Collide) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bs::physics
