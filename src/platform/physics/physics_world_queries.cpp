// PhysicsWorld: sphere sweeps, rays and overlap queries.

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "platform/physics/physics_world_impl.h"

namespace bs::physics {
namespace {

// Answers spatial questions about the Bullet world: sphere sweeps, rays and sphere overlaps. Each
// query rejects unusable input first, builds a collector around a layer mask and trigger choice,
// lets Bullet run the test, and turns slot indices back into ids. The collectors replace Bullet's
// own group and mask check with one shared filter: the body must be in the world, pass the trigger
// choice and have its layer's bit set in the mask. The sweep runs an overlap test first and hands
// the result to its collector as a skip list.
bool passes(const BodySlot& s, std::uint32_t mask, QueryTriggers triggers) {
    if (!s.inWorld) return false;
    if (s.isTrigger && triggers == QueryTriggers::Ignore) return false;
    return (mask >> s.layer) & 1u;
}

// Everything a probe sphere overlaps (penetration deeper than `depth`).
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    OverlapCollector(const PhysicsWorld::Impl& w, const btCollisionObject* probe, std::uint32_t mask,
                     QueryTriggers t, float depth)
        : world(w), probe(probe), mask(mask), triggers(t), depth(depth) {}
    // Asked before the narrowphase, so rejected bodies cost no contact work. The probe has no
    // slot, so it must be turned away before its index is used.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == probe) return false;
        return passes(*world.slots[PhysicsWorld::Impl::indexOf(o)], mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Distance is negative when the shapes overlap. With a depth of -1e-4, a contact at
        // -0.00005 is dropped and one at -0.001 is kept.
        if (cp.getDistance() > depth) return 0;
        // Bullet may pass the pair in either order, so the probe is told apart by its address.
        const btCollisionObject* o = w0->getCollisionObject() == probe ? w1->getCollisionObject()
                                                                       : w0->getCollisionObject();
        // Called per contact point, so a body with several points is listed several times.
        hits.push_back(PhysicsWorld::Impl::indexOf(o));
        return 0;
    }
    const PhysicsWorld::Impl& world;
    const btCollisionObject* probe;
    std::uint32_t mask;
    QueryTriggers triggers;
    float depth;
    std::vector<std::uint32_t> hits;
};

struct SweepCollector : btCollisionWorld::ClosestConvexResultCallback {
    SweepCollector(const PhysicsWorld::Impl& w, const btVector3& from, const btVector3& to, std::uint32_t mask,
                   QueryTriggers t, const std::vector<std::uint32_t>& skip)
        : ClosestConvexResultCallback(from, to), world(w), mask(mask), triggers(t), skip(skip) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const std::uint32_t i = PhysicsWorld::Impl::indexOf(o);
        // A linear search copes with the unsorted, repeated indices the overlap test leaves.
        if (std::find(skip.begin(), skip.end(), i) != skip.end()) return false;
        return passes(*world.slots[i], mask, triggers);
    }
    const PhysicsWorld::Impl& world;
    std::uint32_t mask;
    QueryTriggers triggers;
    // Held by reference, so the caller's list must outlive the sweep.
    const std::vector<std::uint32_t>& skip;
};

// The base class keeps the nearest hit; this adds only the choice of bodies that may count.
struct RayCollector : btCollisionWorld::ClosestRayResultCallback {
    RayCollector(const PhysicsWorld::Impl& w, const btVector3& from, const btVector3& to, std::uint32_t mask,
                 QueryTriggers t)
        : ClosestRayResultCallback(from, to), world(w), mask(mask), triggers(t) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return passes(*world.slots[PhysicsWorld::Impl::indexOf(o)], mask, triggers);
    }
    const PhysicsWorld::Impl& world;
    std::uint32_t mask;
    QueryTriggers triggers;
};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

std::optional<SweepHit> PhysicsWorld::sphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                 float maxDistance, std::uint32_t layerMask,
                                                 QueryTriggers triggers) const {
    const float dirLen = glm::length(direction);
    // The negated comparisons also reject NaN. An infinite distance is refused because the sweep
    // needs a finite end point.
    if (!(radius > 0.0f) || !(maxDistance > 0.0f) || !(dirLen > 1e-9f) || !finite(origin) ||
        !finite(direction) || !std::isfinite(maxDistance))
        return std::nullopt;
    const glm::vec3 dir = direction / dirLen;
    Impl& w = *impl_;
    btSphereShape sphere(radius);

    // Bodies the sphere already overlaps at its start are not hits (the cue
    // ball sweeping from its own centre, a ball frozen against it).
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(origin)));
    // Gathers every layer and triggers too, whatever the caller asked for; the sweep applies the
    // caller's own filter later. A body overlapping by less than 1e-4 stays a possible hit.
    OverlapCollector overlaps(w, &probe, kAllLayers, QueryTriggers::Collide, -1e-4f);
    w.world->contactTest(&probe, overlaps);

    const btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    SweepCollector cb(w, from, to, layerMask, triggers, overlaps.hits);
    w.world->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), cb, 0.0f);
    if (!cb.hasHit() || !cb.m_hitCollisionObject) return std::nullopt;
    SweepHit hit;
    hit.body = w.idOf(Impl::indexOf(cb.m_hitCollisionObject));
    // The sweep is maxDistance long because dir has unit length, so a fraction of 0.25 over 8
    // units gives 2. This is the travel of the sphere's centre, not the distance to the contact
    // point.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.point = toGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(toGlm(cb.m_hitNormalWorld));
    return hit;
}

std::optional<SweepHit> PhysicsWorld::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                              std::uint32_t layerMask, QueryTriggers triggers) const {
    const float dirLen = glm::length(direction);
    if (!(maxDistance > 0.0f) || !(dirLen > 1e-9f) || !finite(origin) || !finite(direction) ||
        !std::isfinite(maxDistance))
        return std::nullopt;
    // Unit length keeps distances in world units whatever the caller's vector: (0, 3, 0) with
    // maxDistance 5 ends 5 units away, not 15.
    const glm::vec3 dir = direction / dirLen;
    Impl& w = *impl_;
    const btVector3 from = toBt(origin), to = toBt(origin + dir * maxDistance);
    RayCollector cb(w, from, to, layerMask, triggers);
    w.world->rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.m_collisionObject) return std::nullopt;
    SweepHit hit;
    hit.body = w.idOf(Impl::indexOf(cb.m_collisionObject));
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.point = toGlm(cb.m_hitPointWorld);
    hit.normal = toGlm(cb.m_hitNormalWorld);
    return hit;
}

std::vector<BodyId> PhysicsWorld::overlapSphere(glm::vec3 center, float radius, std::uint32_t layerMask,
                                                QueryTriggers triggers) const {
    std::vector<BodyId> out;
    if (!(radius > 0.0f) || !finite(center)) return out;
    Impl& w = *impl_;
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
    OverlapCollector cb(w, &probe, layerMask, triggers, 0.0f);
    w.world->contactTest(&probe, cb);
    // Sorting puts equal indices side by side, as unique needs, and gives id order: hits 4, 2, 4
    // become 2, 4.
    std::sort(cb.hits.begin(), cb.hits.end());
    cb.hits.erase(std::unique(cb.hits.begin(), cb.hits.end()), cb.hits.end());
    for (std::uint32_t i : cb.hits) out.push_back(w.idOf(i));
    return out;
}

}  // namespace bs::physics
