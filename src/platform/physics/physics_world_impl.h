#pragma once
// Internals of PhysicsWorld shared by its source files (bodies, step,
// queries). Bullet types live here and in the .cpp files only.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/physics_world.h"

namespace bs::physics {

inline btVector3 toBt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
inline glm::vec3 toGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline btQuaternion toBt(glm::quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::quat toGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

/// One slot of the world: a body and what the billiard model needs of it.
struct BodySlot {
    std::uint32_t generation = 1;
    bool alive = false;
    bool inWorld = false;  ///< added to the Bullet world (alive and enabled)
    bool enabled = true;
    BodyType type = BodyType::Static;
    bool isTrigger = false;
    int layer = 0;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    bool useGravity = true;
    float mass = 1.0f;
    float maxAngularVelocity = kDefaultMaxAngularVelocity;
    float frozenZ = 0.0f;
    MaterialDesc material;
    std::uint64_t userData = 0;
    ShapeDesc shapeDesc;
    /// Dynamic sphere centred on the body with z frozen: ours to simulate.
    bool ballInPlay = false;
    float sphereRadius = 0.0f;  ///< radius when the shape is a centred sphere, else 0

    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::vector<btScalar> meshVertices;
    std::vector<int> meshIndices;
    std::unique_ptr<btCollisionShape> childShape;  ///< the real shape when wrapped in a compound
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btRigidBody> body;
};


/// Bullet's world with the billiard model spliced into each step.
class BilliardDynamicsWorld : public btDiscreteDynamicsWorld {
public:
    BilliardDynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                          btCollisionConfiguration* c, PhysicsWorld::Impl& owner)
        : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}

protected:
    void internalSingleStepSimulation(btScalar timeStep) override;
    void predictUnconstraintMotion(btScalar timeStep) override;

private:
    PhysicsWorld::Impl& owner_;
};

/// Dispatcher that lets contacts of balls in play be reported ahead of time.
class BilliardDispatcher : public btCollisionDispatcher {
public:
    BilliardDispatcher(btCollisionConfiguration* c, PhysicsWorld::Impl& owner);
    btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override;
    PhysicsWorld::Impl& owner;
};

/// Broadphase filter: layers and the collision matrix; no static-static pairs.
class LayerFilter : public btOverlapFilterCallback {
public:
    explicit LayerFilter(PhysicsWorld::Impl& owner) : owner_(owner) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

private:
    PhysicsWorld::Impl& owner_;
};

/// A possible impact of a ball in play with a flat face, found by Bullet's
/// narrowphase at the start of the step (face point and normal into the table).
struct FaceContact {
    std::uint32_t ball;
    std::uint32_t other;
    glm::vec3 point;
    glm::vec3 normal;
};

/// What the world learnt of a touching pair during the step.
struct TouchInfo {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  ///< from the higher slot index towards the lower
    glm::vec3 relativeVelocity{0.0f};
};

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsSettings s);
    ~Impl();

    PhysicsSettings settings;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<BilliardDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<LayerFilter> filter;
    std::unique_ptr<BilliardDynamicsWorld> world;

    std::vector<std::unique_ptr<BodySlot>> slots;
    std::vector<std::uint32_t> freeSlots;
    std::size_t liveCount = 0;
    std::array<std::uint32_t, 32> layerMatrix{};  ///< bit b of row a: layers a and b collide

    // Step scratch, kept to avoid allocations.
    std::vector<FaceContact> faces;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ballPairs;
    std::vector<std::uint32_t> stepBalls;
    std::vector<int> moverIndex;  ///< per slot: index into the step's movers, or -1
    std::unordered_map<std::uint64_t, TouchInfo> touchedNow;
    std::vector<std::uint64_t> touching;      ///< sorted pair keys touching after the last step
    std::vector<std::uint64_t> touchingNext;
    int impacts = 0;

    std::vector<ContactEvent> begins;
    std::vector<ContactEvent> ends;
    std::vector<TriggerEvent> triggers;

    // ---- helpers ----
    BodySlot* slot(BodyId id);
    const BodySlot* slot(BodyId id) const;
    BodyId idOf(std::uint32_t index) const { return BodyId{index, slots[index]->generation}; }
    static std::uint32_t indexOf(const btCollisionObject* o) {
        return static_cast<std::uint32_t>(o->getUserIndex());
    }
    BodySlot& slotOf(const btCollisionObject* o) { return *slots[indexOf(o)]; }
    void buildShape(BodySlot& s);
    void buildBody(BodySlot& s, const btTransform& xf, btVector3 v, btVector3 w);
    void addToWorld(BodySlot& s);
    void removeFromWorld(BodySlot& s);
    void rebuild(BodySlot& s);
    void applyConstraints(BodySlot& s);
    void refreshBallFlag(BodySlot& s);
    void refreshProxy(BodySlot& s);
    void forgetPairs(std::uint32_t index);

    // ---- step (physics_world_step.cpp) ----
    void beforeDetection(float dt);
    void resolveBallContacts(float dt);
    void afterIntegration();
    void collectEvents();
};

/// Pair key of two slot indices, order-independent.
inline std::uint64_t pairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

}  // namespace bs::physics
