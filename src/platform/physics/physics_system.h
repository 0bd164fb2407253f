#pragma once
// PhysicsSystem: the physics world inside the engine. It steps the world at
// every fixed step, keeps bodies and Transforms in step, and delivers
// OnCollisionEnter / OnTriggerEnter / OnTriggerExit to every component of
// both objects after the step. Colliders and rigid bodies register
// themselves when enabled on an active object. Owned by the Engine (added
// with physics::install); main thread only.

#include <array>
#include <memory>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/fixed_step_system.h"
#include "platform/engine/ref.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_world.h"

namespace bs {
class Collider;
class Engine;
class GameObject;
class Rigidbody;
}  // namespace bs

namespace bs::physics {

class Physics;

class PhysicsSystem : public FixedStepSystem {
public:
    explicit PhysicsSystem(PhysicsSettings settings = {});
    ~PhysicsSystem() override;

    void attach(Engine& engine) override;
    void step(float fixedDt) override;

    PhysicsWorld& world() { return world_; }
    const PhysicsWorld& world() const { return world_; }
    Physics& facade() { return *facade_; }

    /// Called by colliders and rigid bodies as they are enabled/disabled.
    void addCollider(Collider& c);
    void removeCollider(Collider& c);
    void rigidbodyChanged(Rigidbody& rb);
    /// Pushes a rigid body's plain fields (mass, constraints, ...) to its body now.
    void syncRigidbody(Rigidbody& rb);

    /// The collider of a body id (nullptr when gone).
    Collider* colliderOf(BodyId id) const;
    /// The current transform → body, body → transform syncs (for tests and the facade).
    void pullTransforms();

private:
    struct Entry {
        Ref<Collider> collider;
        Collider* raw = nullptr;
        Ref<Rigidbody> rigidbody;
        BodyId id;
        glm::vec3 lastPos{0.0f};
        glm::quat lastRot{1, 0, 0, 0};
        std::array<float, 8> shapeKey{};
        bool isTrigger = false;
        PhysicMaterial material;
        int layer = 0;
        // Rigidbody fields as last pushed.
        float mass = 0, maxAngular = 0;
        bool useGravity = true, kinematic = false;
        RigidbodyConstraints constraints = RigidbodyConstraints::None;
    };

    Entry* entryOf(const Collider& c);
    void createBody(Entry& e);
    void destroyBody(Entry& e);
    void syncEntry(Entry& e);
    void pushTransforms();
    void deliverEvents();

    PhysicsWorld world_;
    Engine* engine_ = nullptr;
    std::unique_ptr<Physics> facade_;
    std::vector<Entry> entries_;             ///< by body slot index
    std::vector<BodyId> order_;              ///< live bodies in creation order
};

}  // namespace bs::physics
