// PhysicsWorld: bodies, shapes, layers and their Bullet objects.

#include <algorithm>
#include <cassert>
#include <cmath>

#include <spdlog/spdlog.h>

#include "platform/physics/physics_world_impl.h"

namespace bs::physics {

// ---- Bullet plumbing ----------------------------------------------------------

BilliardDispatcher::BilliardDispatcher(btCollisionConfiguration* c, PhysicsWorld::Impl& o)
    : btCollisionDispatcher(c), owner(o) {}

// Bullet calls this when a collision algorithm needs a contact cache for a pair. The base class
// allocates the manifold and sets its usual breaking threshold, and the distance is widened
// afterwards because the base call would overwrite an earlier change. Points farther apart than
// the threshold are dropped from a manifold.
btPersistentManifold* BilliardDispatcher::getNewManifold(const btCollisionObject* b0,
                                                         const btCollisionObject* b1) {
    btPersistentManifold* m = btCollisionDispatcher::getNewManifold(b0, b1);
    // A ball in play must see a cushion before it reaches it: keep contact
    // points out to the look-ahead distance.
    // Query probes carry no slot.
    const auto ball = [&](const btCollisionObject* o) {
        // Bullet objects start with user index -1, so the sign test must come first: it keeps
        // slotOf from looking up a slot for an object that has none.
        return o->getUserIndex() >= 0 && owner.slotOf(o).ballInPlay;
    };
    if (ball(b0) || ball(b1))
        m->setContactBreakingThreshold(owner.settings.contactLookahead);
    return m;
}

// Bullet asks this filter instead of comparing its own group and mask bits. A pair needs at least
// one dynamic body, so a kinematic body produces no pair with a static or another kinematic one,
// and two triggers do not see each other. Both objects must already carry their slot index when
// they enter the broadphase.
bool LayerFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const BodySlot& a = owner_.slotOf(o0);
    const BodySlot& b = owner_.slotOf(o1);
    if (a.type != BodyType::Dynamic && b.type != BodyType::Dynamic) return false;
    if (a.isTrigger && b.isTrigger) return false;
    // Row a.layer holds one bit for each layer it may touch. For layers 3 and 5, row 3 is shifted
    // right by 5 and the lowest bit is the answer. The order of the two proxies does not matter
    // because ignoreLayerCollision keeps the matrix symmetric.
    return (owner_.layerMatrix[static_cast<std::size_t>(a.layer)] >> b.layer) & 1u;
}

namespace {

// Bullet's default near callback, with two changes for balls in play: their
// ball-ball pairs are ours entirely (no narrowphase), and their other pairs
// start each step from a fresh manifold (a rolling sphere's old points mean
// nothing) that reaches out to the look-ahead distance.
void billiardNearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    // The cast holds because the Impl constructor installs this callback on a BilliardDispatcher.
    auto& disp = static_cast<BilliardDispatcher&>(d);
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    const BodySlot& s0 = disp.owner.slotOf(o0);
    const BodySlot& s1 = disp.owner.slotOf(o1);
    const bool ball = s0.ballInPlay || s1.ballInPlay;
    // One ball in play is enough to skip the pair, so a dynamic centred sphere that is no longer
    // in play is also left out of Bullet's narrowphase when it meets one that is. Returning here
    // means no algorithm and no manifold are created for the pair.
    if (ball && s0.sphereRadius > 0 && s1.sphereRadius > 0 && s0.type == BodyType::Dynamic &&
        s1.type == BodyType::Dynamic)
        return;
    if (!d.needsCollision(o0, o1)) return;

    btCollisionObjectWrapper w0(nullptr, o0->getCollisionShape(), o0, o0->getWorldTransform(), -1, -1);
    btCollisionObjectWrapper w1(nullptr, o1->getCollisionShape(), o1, o1->getWorldTransform(), -1, -1);
    // The algorithm is stored in the pair and reused on later steps, so its manifolds persist too.
    // That is why they have to be emptied explicitly below for balls.
    if (!pair.m_algorithm) pair.m_algorithm = d.findAlgorithm(&w0, &w1, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    if (!pair.m_algorithm) return;
    btManifoldResult result(&w0, &w1);
    // Clearing must come before processCollision, which fills the manifolds again from the current
    // transforms. Pairs with a trigger are cleared as well but do not get the additional reach in
    // the result object.
    if (ball) {
        btManifoldArray manifolds;
        pair.m_algorithm->getAllContactManifolds(manifolds);
        for (int i = 0; i < manifolds.size(); ++i) manifolds[i]->clearManifold();
        if (!s0.isTrigger && !s1.isTrigger)
            result.m_closestPointDistanceThreshold = disp.owner.settings.contactLookahead;
    }
    pair.m_algorithm->processCollision(&w0, &w1, info, &result);
}

btTransform makeTransform(glm::vec3 p, glm::quat q) { return btTransform(toBt(q), toBt(p)); }

}  // namespace

// Construction order follows the dependencies: the dispatcher needs the configuration, and the
// world needs the dispatcher, broadphase and solver. Bullet keeps plain pointers to these objects
// and to the filter, while Impl owns them, so they have to stay alive as long as the world uses
// them.
PhysicsWorld::Impl::Impl(PhysicsSettings s) : settings(s) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<BilliardDispatcher>(config.get(), *this);
    dispatcher->setNearCallback(&billiardNearCallback);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<BilliardDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                    config.get(), *this);
    filter = std::make_unique<LayerFilter>(*this);
    world->getPairCache()->setOverlapFilterCallback(filter.get());
    world->setGravity(toBt(settings.gravity));
    // All 32 rows start with all 32 bits set, so every layer collides with every other until
    // ignoreLayerCollision clears a bit.
    layerMatrix.fill(0xFFFFFFFFu);
}

// The world holds plain pointers to bodies owned by the slots, so the bodies are taken out while
// both sides still exist.
PhysicsWorld::Impl::~Impl() {
    for (auto& s : slots)
        if (s && s->inWorld) world->removeRigidBody(s->body.get());
}

// Resolves a handle, or returns nullptr for the null id, an index past the end, a dead slot or an
// old generation. If slot 4 had generation 1 and was destroyed, it now has generation 2, so the
// handle {4, 1} fails even when the slot holds a new body. Slots are allocated one by one, so the
// pointer survives growth of the slot list.
BodySlot* PhysicsWorld::Impl::slot(BodyId id) {
    if (id.generation == 0 || id.index >= slots.size()) return nullptr;
    BodySlot* s = slots[id.index].get();
    return (s->alive && s->generation == id.generation) ? s : nullptr;
}

const BodySlot* PhysicsWorld::Impl::slot(BodyId id) const {
    return const_cast<Impl*>(this)->slot(id);
}

// Builds s.shape from s.shapeDesc. The old body must be gone before this runs, because a
// btRigidBody points at its shape without owning it; rebuild resets the body first for that
// reason. Helper objects the shape points to are kept in the slot so that they live as long as it
// does.
void PhysicsWorld::Impl::buildShape(BodySlot& s) {
    const ShapeDesc& d = s.shapeDesc;
    s.childShape.reset();
    s.meshData.reset();
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
    case ShapeKind::Sphere:
        // Zero or negative sizes are raised to 0.0001 so that Bullet gets a shape with some
        // volume.
        shape = std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
        break;
    case ShapeKind::Box:
        shape = std::make_unique<btBoxShape>(toBt(glm::max(d.halfExtents, glm::vec3(1e-4f))));
        break;
    case ShapeKind::ConvexHull: {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false skips the bounds update for each point; recalcLocalAabb then does it once
        // for the whole hull.
        for (glm::vec3 p : d.points) hull->addPoint(toBt(p), false);
        hull->recalcLocalAabb();
        // Bullet grows a hull by its margin; keep cushion faces where they are drawn.
        hull->setMargin(0.001f);
        shape = std::move(hull);
        break;
    }
    case ShapeKind::TriangleMesh: {
        s.meshVertices.clear();
        for (glm::vec3 p : d.points) {
            s.meshVertices.push_back(p.x);
            s.meshVertices.push_back(p.y);
            s.meshVertices.push_back(p.z);
        }
        s.meshIndices.assign(d.indices.begin(), d.indices.end());
        // Integer division ignores an incomplete last triangle: 7 indices give 2 triangles and the
        // seventh index is unused.
        const int tris = static_cast<int>(s.meshIndices.size() / 3);
        if (tris == 0 || d.points.empty()) {
            spdlog::error("physics: triangle mesh without triangles; using a tiny box");
            // The fallback still gives the body a valid shape, so the caller receives a working
            // handle.
            shape = std::make_unique<btBoxShape>(btVector3(1e-3f, 1e-3f, 1e-3f));
            break;
        }
        // Bullet reads these arrays in place and does not copy them. The strides are three ints
        // per triangle and three btScalar values per vertex, so the two slot vectors must not be
        // resized or changed while the mesh shape exists.
        s.meshData = std::make_unique<btTriangleIndexVertexArray>(
            tris, s.meshIndices.data(), 3 * static_cast<int>(sizeof(int)), static_cast<int>(d.points.size()),
            s.meshVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
        shape = std::make_unique<btBvhTriangleMeshShape>(s.meshData.get(), true);
        break;
    }
    }
    // Bullet centres a primitive on the body origin, so an offset needs a compound with one child
    // placed at d.center. The compound refers to the child without owning it, hence childShape.
    // The body origin itself does not move.
    if (d.center != glm::vec3(0.0f)) {
        auto compound = std::make_unique<btCompoundShape>(false, 1);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(d.center)), shape.get());
        s.childShape = std::move(shape);
        s.shape = std::move(compound);
    } else {
        s.shape = std::move(shape);
    }
    // A non-zero sphereRadius marks a sphere centred on its body. A sphere of radius 0.5 with an
    // offset gets 0 here and is therefore never a ball in play.
    s.sphereRadius = (d.kind == ShapeKind::Sphere && d.center == glm::vec3(0.0f)) ? d.radius : 0.0f;
}

// A ball in play is a dynamic, non-trigger, centred sphere whose Z position is frozen. The flag
// uses sphereRadius, so buildShape has to run before it, and it must be refreshed whenever the
// type, trigger flag, shape or constraints change. Releasing Z hands the sphere over to Bullet's
// solver.
void PhysicsWorld::Impl::refreshBallFlag(BodySlot& s) {
    s.ballInPlay = s.type == BodyType::Dynamic && !s.isTrigger && s.sphereRadius > 0.0f &&
                   hasConstraint(s.constraints, RigidbodyConstraints::FreezePositionZ);
}

// Derives the Bullet side of a slot from its type, trigger flag and constraints: motion factors,
// ball flag, collision flags and sleep thresholds. It can be repeated at will, and it needs an
// existing body whose transform is already set.
void PhysicsWorld::Impl::applyConstraints(BodySlot& s) {
    btRigidBody* b = s.body.get();
    const auto has = [&](RigidbodyConstraints f) { return hasConstraint(s.constraints, f); };
    b->setLinearFactor(btVector3(has(RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                                 has(RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                                 has(RigidbodyConstraints::FreezePositionZ) ? 0 : 1));
    b->setAngularFactor(btVector3(has(RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                                  has(RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                                  has(RigidbodyConstraints::FreezeRotationZ) ? 0 : 1));
    // The factors scale later impulses and forces but leave existing velocity alone, so motion
    // along newly frozen axes is removed here. With Z frozen, a velocity of (1, 2, 3) becomes (1,
    // 2, 0).
    btVector3 v = b->getLinearVelocity() * b->getLinearFactor();
    b->setLinearVelocity(v);
    b->setAngularVelocity(b->getAngularVelocity() * b->getAngularFactor());
    // The current height becomes the height to hold; setPosition updates it when a Z-frozen body
    // is moved.
    s.frozenZ = b->getWorldTransform().getOrigin().z();
    refreshBallFlag(s);

    // Both flags are cleared first so that a body which stops being a trigger, a ball in play or
    // kinematic loses the old behaviour. Other flags, such as Bullet's static flag, are kept.
    int flags = b->getCollisionFlags() & ~(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                           btCollisionObject::CF_KINEMATIC_OBJECT);
    // Balls in play and triggers are never pushed by Bullet's solver.
    if (s.isTrigger || s.ballInPlay) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (s.type == BodyType::Kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b->setCollisionFlags(flags);
    // Bullet's own test asks for a speed below the threshold, which is never true for zero, so
    // Bullet does not put a slowly rolling ball to sleep.
    if (s.ballInPlay)
        b->setSleepingThresholds(0.0f, 0.0f);  // the world sleeps them at exact rest
    else
        b->setSleepingThresholds(0.1f, 0.2f);
    // Bullet does not leave this state through setActivationState. A body that turns dynamic again
    // gets a fresh btRigidBody from rebuild, which starts without it.
    if (s.type == BodyType::Kinematic) b->setActivationState(DISABLE_DEACTIVATION);
}

// Creates the btRigidBody from the slot, which must already have its shape. Static and kinematic
// bodies get mass 0, which Bullet takes as immovable by forces, and the passed velocities are
// dropped for them. The caller still has to set the user index and pointer, apply the constraints
// and add the body to the world.
void PhysicsWorld::Impl::buildBody(BodySlot& s, const btTransform& xf, btVector3 v, btVector3 w) {
    const bool dynamic = s.type == BodyType::Dynamic;
    btVector3 inertia(0, 0, 0);
    const float m = dynamic ? std::max(s.mass, 1e-6f) : 0.0f;
    if (dynamic) s.shape->calculateLocalInertia(m, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(m, nullptr, s.shape.get(), inertia);
    // There is no motion state, so the start transform is given here and the pose is later read
    // straight from the body.
    info.m_startWorldTransform = xf;
    info.m_linearDamping = 0;
    info.m_angularDamping = 0;
    info.m_restitution = s.material.bounciness;
    info.m_friction = s.material.dynamicFriction;
    s.body = std::make_unique<btRigidBody>(info);
    if (dynamic) {
        s.body->setLinearVelocity(v);
        s.body->setAngularVelocity(w);
    }
    // Spheres and boxes feel no gyroscopic torque worth its cost.
    s.body->setFlags(s.body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
    if (!s.useGravity) s.body->setFlags(s.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

// Does nothing for a body that is already in the world, dead or disabled. The user index must be
// set before this call, because adding the body can run LayerFilter, which finds the slot through
// it.
void PhysicsWorld::Impl::addToWorld(BodySlot& s) {
    if (s.inWorld || !s.alive || !s.enabled) return;
    // The group is the layer's bit, for example 8 for layer 3, and the mask accepts every group.
    // Which layers form pairs is decided by LayerFilter.
    world->addRigidBody(s.body.get(), 1 << s.layer, -1);
    if (!s.useGravity) s.body->setGravity(btVector3(0, 0, 0));
    s.inWorld = true;
}

void PhysicsWorld::Impl::removeFromWorld(BodySlot& s) {
    if (!s.inWorld) return;
    world->removeRigidBody(s.body.get());
    s.inWorld = false;
}

// A key packs two slot indices, one in the upper and one in the lower 32 bits: 0x0000000200000005
// joins slots 2 and 5 and is removed for either. Keys carry no generation, so without this a new
// body in a reused slot would inherit the old one's pairs.
void PhysicsWorld::Impl::forgetPairs(std::uint32_t index) {
    const auto mentions = [index](std::uint64_t k) {
        return static_cast<std::uint32_t>(k >> 32) == index || static_cast<std::uint32_t>(k) == index;
    };
    touching.erase(std::remove_if(touching.begin(), touching.end(), mentions), touching.end());
}

// Order matters: the state is read first, then the body leaves the world, is destroyed, and only
// then is its shape replaced. The handle stays valid since slot and generation are unchanged, and
// touching pairs are kept.
void PhysicsWorld::Impl::rebuild(BodySlot& s) {
    // Shapes, mass and body type are fixed in a btRigidBody: make a new one
    // with the old state.
    const std::uint32_t index = static_cast<std::uint32_t>(s.body->getUserIndex());
    const btTransform xf = s.body->getWorldTransform();
    const btVector3 v = s.body->getLinearVelocity();
    const btVector3 w = s.body->getAngularVelocity();
    const bool sleeping = s.body->getActivationState() == ISLAND_SLEEPING;
    const bool wasIn = s.inWorld;
    removeFromWorld(s);
    s.body.reset();
    buildShape(s);
    buildBody(s, xf, v, w);
    s.body->setUserIndex(static_cast<int>(index));
    s.body->setUserPointer(&s);
    // Factors and flags belong to the btRigidBody, so the new one needs them again before it
    // enters the world.
    applyConstraints(s);
    if (wasIn) addToWorld(s);
    // A new body starts awake. Restoring sleep keeps a shape change from setting a resting body in
    // motion.
    if (sleeping && s.type == BodyType::Dynamic) s.body->setActivationState(ISLAND_SLEEPING);
}

// Drops the body's cached pairs and finds them again under the current filter rules. Bullet
// destroys the proxy and creates a new one with the group of the old, so the new layer bit must be
// written before the refresh.
void PhysicsWorld::Impl::refreshProxy(BodySlot& s) {
    if (!s.inWorld) return;
    btBroadphaseProxy* proxy = s.body->getBroadphaseHandle();
    if (proxy) proxy->m_collisionFilterGroup = 1 << s.layer;
    world->refreshBroadphaseProxy(s.body.get());
}

// ---- public API ---------------------------------------------------------------

PhysicsWorld::PhysicsWorld(PhysicsSettings settings) : impl_(std::make_unique<Impl>(settings)) {}
PhysicsWorld::~PhysicsWorld() = default;

const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings; }

// Reuses the most recently freed slot or appends one. The build order is fixed: shape, body, slot
// index, constraints, then world. The slot's generation is left alone, since destroyBody has
// already advanced it for a reused slot.
BodyId PhysicsWorld::createBody(const BodyDesc& desc) {
    Impl& w = *impl_;
    std::uint32_t index;
    if (!w.freeSlots.empty()) {
        index = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(w.slots.size());
        w.slots.push_back(std::make_unique<BodySlot>());
    }
    BodySlot& s = *w.slots[index];
    s.alive = true;
    s.enabled = true;
    s.inWorld = false;
    s.type = desc.type;
    if (desc.shape.kind == ShapeKind::TriangleMesh && desc.type != BodyType::Static) {
        spdlog::warn("physics: triangle meshes can only be static; body made static");
        s.type = BodyType::Static;
    }
    s.isTrigger = desc.isTrigger;
    // Out-of-range layers are clamped here, so -1 becomes 0 and 40 becomes 31. This keeps the bit
    // shifts and the matrix index valid.
    s.layer = std::clamp(desc.layer, 0, 31);
    s.constraints = desc.constraints;
    s.useGravity = desc.useGravity;
    s.mass = desc.mass;
    s.maxAngularVelocity = desc.maxAngularVelocity;
    s.material = desc.material;
    s.userData = desc.userData;
    s.shapeDesc = desc.shape;
    w.buildShape(s);
    w.buildBody(s, makeTransform(desc.position, desc.rotation), btVector3(0, 0, 0), btVector3(0, 0, 0));
    s.body->setUserIndex(static_cast<int>(index));
    s.body->setUserPointer(&s);
    w.applyConstraints(s);
    w.addToWorld(s);
    ++w.liveCount;
    return BodyId{index, s.generation};
}

// The body leaves the world before it is freed, and is freed before the shape it points to. A
// stale handle only logs a warning, so destroying twice does not harm the slot's next user.
void PhysicsWorld::destroyBody(BodyId id) {
    Impl& w = *impl_;
    BodySlot* s = w.slot(id);
    if (!s) {
        spdlog::warn("physics: destroyBody on a dead body {}", id.index);
        return;
    }
    w.removeFromWorld(*s);
    s->body.reset();
    s->shape.reset();
    s->childShape.reset();
    s->meshData.reset();
    s->alive = false;
    ++s->generation;
    // Generation 0 means the null id, so a counter that wraps from 4294967295 skips to 1.
    if (s->generation == 0) s->generation = 1;
    w.forgetPairs(id.index);
    w.freeSlots.push_back(id.index);
    --w.liveCount;
}

bool PhysicsWorld::valid(BodyId id) const { return impl_->slot(id) != nullptr; }
std::size_t PhysicsWorld::bodyCount() const { return impl_->liveCount; }

// A disabled body keeps its handle, pose and settings and can still be changed, but it is outside
// the Bullet world. Its touching pairs are dropped on disabling, and enabling wakes it.
void PhysicsWorld::setEnabled(BodyId id, bool on) {
    BodySlot* s = impl_->slot(id);
    if (!s || s->enabled == on) return;
    s->enabled = on;
    if (on) {
        impl_->addToWorld(*s);
        s->body->activate(true);
    } else {
        impl_->removeFromWorld(*s);
        impl_->forgetPairs(id.index);
    }
}

bool PhysicsWorld::enabled(BodyId id) const {
    const BodySlot* s = impl_->slot(id);
    return s && s->enabled;
}

// Looks up the slot as s and returns from the calling method when the handle is dead. Setters thus
// ignore a dead body silently, and getters return the neutral value given. Void methods pass an
// empty argument, which expands to a plain return.
#define BS_BODY_OR(ret)                   \
    BodySlot* s = impl_->slot(id);        \
    if (!s) {                             \
        return ret;                       \
    }
#define BS_CBODY_OR(ret)                  \
    const BodySlot* s = impl_->slot(id);  \
    if (!s) {                             \
        return ret;                       \
    }

// This is the body's origin, which differs from the middle of the shape when the shape has a
// centre offset.
glm::vec3 PhysicsWorld::position(BodyId id) const {
    BS_CBODY_OR(glm::vec3(0.0f));
    return toGlm(s->body->getWorldTransform().getOrigin());
}

glm::quat PhysicsWorld::rotation(BodyId id) const {
    BS_CBODY_OR(glm::quat(1, 0, 0, 0));
    return toGlm(s->body->getWorldTransform().getRotation());
}

// Teleports the body without changing its velocity or waking it.
void PhysicsWorld::setPosition(BodyId id, glm::vec3 p) {
    BS_BODY_OR();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        spdlog::error("physics: setPosition with a non-finite position ignored");
        return;
    }
    btTransform xf = s->body->getWorldTransform();
    xf.setOrigin(toBt(p));
    s->body->setWorldTransform(xf);
    s->body->setInterpolationWorldTransform(xf);
    // The held height has to follow the move; otherwise it would still name the place the body
    // came from.
    if (hasConstraint(s->constraints, RigidbodyConstraints::FreezePositionZ)) s->frozenZ = p.z;
    // Refreshes the bounds now, so the broadphase knows the new place before the next step.
    if (s->inWorld) impl_->world->updateSingleAabb(s->body.get());
}

void PhysicsWorld::setRotation(BodyId id, glm::quat q) {
    BS_BODY_OR();
    btTransform xf = s->body->getWorldTransform();
    // Normalising accepts a scaled quaternion: (2, 0, 0, 0) becomes (1, 0, 0, 0).
    xf.setRotation(toBt(glm::normalize(q)));
    s->body->setWorldTransform(xf);
    s->body->setInterpolationWorldTransform(xf);
    if (s->inWorld) impl_->world->updateSingleAabb(s->body.get());
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
    BS_CBODY_OR(glm::vec3(0.0f));
    return toGlm(s->body->getLinearVelocity());
}

glm::vec3 PhysicsWorld::angularVelocity(BodyId id) const {
    BS_CBODY_OR(glm::vec3(0.0f));
    return toGlm(s->body->getAngularVelocity());
}

void PhysicsWorld::setVelocity(BodyId id, glm::vec3 v) {
    BS_BODY_OR();
    if (s->type != BodyType::Dynamic) return;
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        spdlog::error("physics: setVelocity with a non-finite velocity ignored");
        return;
    }
    // Components along frozen axes are zeroed, since setting a velocity directly would bypass the
    // linear factor.
    s->body->setLinearVelocity(toBt(v) * s->body->getLinearFactor());
    // Setting zero leaves a sleeping body asleep.
    if (v != glm::vec3(0.0f)) s->body->activate(true);
}

void PhysicsWorld::setAngularVelocity(BodyId id, glm::vec3 w) {
    BS_BODY_OR();
    if (s->type != BodyType::Dynamic) return;
    if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) {
        spdlog::error("physics: setAngularVelocity with a non-finite value ignored");
        return;
    }
    btVector3 bw = toBt(w) * s->body->getAngularFactor();
    const float len = bw.length();
    // Scales the whole vector so the spin axis is kept: with a cap of 1000, a spin of 2000 is
    // multiplied by 0.5. The length is taken after frozen axes are removed, so they do not count
    // towards the cap.
    if (len > s->maxAngularVelocity && len > 0) bw *= s->maxAngularVelocity / len;
    s->body->setAngularVelocity(bw);
    if (w != glm::vec3(0.0f)) s->body->activate(true);
}

void PhysicsWorld::applyImpulseAtPoint(BodyId id, glm::vec3 impulse, glm::vec3 point) {
    BS_BODY_OR();
    if (s->type != BodyType::Dynamic) return;
    if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y) || !std::isfinite(impulse.z) ||
        !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) {
        spdlog::error("physics: non-finite impulse ignored");
        return;
    }
    // The point is in world space. Bullet wants the lever arm from the body's origin, and an
    // impulse whose line misses the origin also adds spin.
    const btVector3 rel = toBt(point) - s->body->getWorldTransform().getOrigin();
    s->body->activate(true);
    s->body->applyImpulse(toBt(impulse), rel);
    // applyImpulse changes the spin directly, so the cap from setAngularVelocity has to be applied
    // again.
    btVector3 w = s->body->getAngularVelocity();
    const float len = w.length();
    if (len > s->maxAngularVelocity && len > 0) s->body->setAngularVelocity(w * (s->maxAngularVelocity / len));
}

// The force goes into Bullet's accumulator and acts at the next integration; the velocity is
// unchanged when this returns.
void PhysicsWorld::addForce(BodyId id, glm::vec3 force) {
    BS_BODY_OR();
    if (s->type != BodyType::Dynamic) return;
    s->body->activate(true);
    s->body->applyCentralForce(toBt(force));
}

// Returns the stored mass, also for static and kinematic bodies, which have mass 0 inside Bullet.
float PhysicsWorld::mass(BodyId id) const {
    BS_CBODY_OR(0.0f);
    return s->mass;
}

void PhysicsWorld::setMass(BodyId id, float m) {
    BS_BODY_OR();
    // The negated comparison also rejects NaN, for which m > 0 is false.
    if (!(m > 0.0f) || !std::isfinite(m)) {
        spdlog::error("physics: mass must be positive, got {}", m);
        return;
    }
    if (s->mass == m) return;
    s->mass = m;
    // For other types the value is just stored, and buildBody uses it if a kinematic body becomes
    // dynamic.
    if (s->type == BodyType::Dynamic) {
        btVector3 inertia(0, 0, 0);
        s->shape->calculateLocalInertia(m, inertia);
        s->body->setMassProps(m, inertia);
        s->body->updateInertiaTensor();
        impl_->applyConstraints(*s);  // setMassProps resets nothing else, but keeps factors consistent
    }
}

RigidbodyConstraints PhysicsWorld::constraints(BodyId id) const {
    BS_CBODY_OR(RigidbodyConstraints::None);
    return s->constraints;
}

// Changing FreezePositionZ on a centred dynamic sphere can switch it in or out of play, so the
// ball flag is compared before and after.
void PhysicsWorld::setConstraints(BodyId id, RigidbodyConstraints c) {
    BS_BODY_OR();
    if (s->constraints == c) return;
    const bool wasBall = s->ballInPlay;
    s->constraints = c;
    impl_->applyConstraints(*s);
    if (wasBall != s->ballInPlay) {
        // Its pairs change hands between our model and Bullet's solver.
        impl_->refreshProxy(*s);
        s->body->activate(true);
    }
}

float PhysicsWorld::maxAngularVelocity(BodyId id) const {
    BS_CBODY_OR(0.0f);
    return s->maxAngularVelocity;
}

// Negative values become 0. The new cap applies to later spin changes; the current spin is not
// reduced here.
void PhysicsWorld::setMaxAngularVelocity(BodyId id, float w) {
    BS_BODY_OR();
    s->maxAngularVelocity = std::max(0.0f, w);
}

void PhysicsWorld::setUseGravity(BodyId id, bool on) {
    BS_BODY_OR();
    if (s->useGravity == on) return;
    s->useGravity = on;
    int flags = s->body->getFlags();
    if (on)
        flags &= ~BT_DISABLE_WORLD_GRAVITY;
    else
        flags |= BT_DISABLE_WORLD_GRAVITY;
    // The flag keeps Bullet from assigning world gravity when the body is added again, while
    // setGravity changes the acceleration it has now. Both are needed.
    s->body->setFlags(flags);
    s->body->setGravity(on ? impl_->world->getGravity() : btVector3(0, 0, 0));
}

// Static bodies stay static. Switching needs a rebuild because Bullet's mass is 0 for kinematic
// bodies, and the current velocity is dropped when a body becomes kinematic.
void PhysicsWorld::setKinematic(BodyId id, bool kinematic) {
    BS_BODY_OR();
    if (s->type == BodyType::Static) return;
    const BodyType t = kinematic ? BodyType::Kinematic : BodyType::Dynamic;
    if (s->type == t) return;
    s->type = t;
    impl_->rebuild(*s);
}

bool PhysicsWorld::isKinematic(BodyId id) const {
    BS_CBODY_OR(false);
    return s->type == BodyType::Kinematic;
}

// Bullet has a single sliding friction value per body, so dynamicFriction is passed on and
// staticFriction is just stored.
void PhysicsWorld::setMaterial(BodyId id, const MaterialDesc& m) {
    BS_BODY_OR();
    s->material = m;
    s->body->setRestitution(m.bounciness);
    s->body->setFriction(m.dynamicFriction);
}

int PhysicsWorld::layer(BodyId id) const {
    BS_CBODY_OR(0);
    return s->layer;
}

// Unlike createBody, which clamps, this rejects a bad layer and keeps the old one.
void PhysicsWorld::setLayer(BodyId id, int layer) {
    BS_BODY_OR();
    if (layer < 0 || layer > 31) {
        spdlog::error("physics: layer {} out of range 0..31", layer);
        return;
    }
    if (s->layer == layer) return;
    s->layer = layer;
    impl_->refreshProxy(*s);
}

bool PhysicsWorld::isTrigger(BodyId id) const {
    BS_CBODY_OR(false);
    return s->isTrigger;
}

// A trigger has no contact response and cannot be a ball in play, so both are derived again. The
// pairs are refreshed because two triggers are filtered out.
void PhysicsWorld::setTrigger(BodyId id, bool trigger) {
    BS_BODY_OR();
    if (s->isTrigger == trigger) return;
    s->isTrigger = trigger;
    impl_->applyConstraints(*s);
    impl_->refreshProxy(*s);
}

// The rebuild also recomputes inertia and the ball flag; pose, velocity, sleep state and handle
// carry over for a dynamic body.
void PhysicsWorld::setShape(BodyId id, const ShapeDesc& shape) {
    BS_BODY_OR();
    if (shape.kind == ShapeKind::TriangleMesh && s->type != BodyType::Static) {
        spdlog::warn("physics: triangle meshes can only be static; shape unchanged");
        return;
    }
    s->shapeDesc = shape;
    impl_->rebuild(*s);
}

std::uint64_t PhysicsWorld::userData(BodyId id) const {
    BS_CBODY_OR(0);
    return s->userData;
}

// Velocities are cleared first so that waking the body later does not resume its old motion.
void PhysicsWorld::sleep(BodyId id) {
    BS_BODY_OR();
    if (s->type != BodyType::Dynamic) return;
    s->body->setLinearVelocity(btVector3(0, 0, 0));
    s->body->setAngularVelocity(btVector3(0, 0, 0));
    s->body->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::wakeUp(BodyId id) {
    BS_BODY_OR();
    s->body->activate(true);
}

bool PhysicsWorld::isSleeping(BodyId id) const {
    BS_CBODY_OR(false);
    return s->type == BodyType::Dynamic && s->body->getActivationState() == ISLAND_SLEEPING;
}

bool PhysicsWorld::isBallInPlay(BodyId id) const {
    BS_CBODY_OR(false);
    return s->ballInPlay;
}

// Both directions are written: ignoring layers 2 and 5 clears bit 5 of row 2 and bit 2 of row 5.
// Refreshing the dynamic bodies on these layers is enough, since a pair always has a dynamic
// member.
void PhysicsWorld::ignoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        spdlog::error("physics: ignoreLayerCollision with a layer out of 0..31");
        return;
    }
    auto& m = impl_->layerMatrix;
    const auto set = [&](int r, int c) {
        if (ignore)
            m[static_cast<std::size_t>(r)] &= ~(1u << c);
        else
            m[static_cast<std::size_t>(r)] |= (1u << c);
    };
    set(a, b);
    set(b, a);
    // Pairs already found must be filtered again.
    for (auto& s : impl_->slots)
        if (s && s->inWorld && (s->layer == a || s->layer == b) && s->type == BodyType::Dynamic)
            impl_->refreshProxy(*s);
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (impl_->layerMatrix[static_cast<std::size_t>(a)] >> b) & 1u;
}

// These accessors return references to the world's own lists, so a caller that needs to keep
// events must copy them.
const std::vector<ContactEvent>& PhysicsWorld::contactBegins() const { return impl_->begins; }
const std::vector<ContactEvent>& PhysicsWorld::contactEnds() const { return impl_->ends; }
const std::vector<TriggerEvent>& PhysicsWorld::triggerEvents() const { return impl_->triggers; }
int PhysicsWorld::impactsLastStep() const { return impl_->impacts; }

}  // namespace bs::physics
