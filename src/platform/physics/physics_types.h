#pragma once
// Value types of the standalone physics world: body handles, shape and body
// descriptions, contact and trigger events, sweep results. Nothing here
// depends on Bullet or on the engine.

#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/rigidbody_constraints.h"

namespace bs::physics {

/// Generation-checked handle to a body of a PhysicsWorld. A handle to a
/// destroyed body stays invalid even after its slot is reused.
struct BodyId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 is never a live generation: the default id is null
    bool isNull() const { return generation == 0; }
    friend bool operator==(BodyId a, BodyId b) = default;
};

enum class BodyType {
    Static,     ///< never moves on its own (cushions, rails, pocket triggers)
    Dynamic,    ///< moved by the simulation (balls)
    Kinematic,  ///< moved only by setPosition/setRotation; pushes dynamics
};

enum class ShapeKind {
    Sphere,
    Box,
    ConvexHull,    ///< convex hull of `points`
    TriangleMesh,  ///< static triangles `points` indexed by `indices` (3 per triangle)
};

/// A collision shape in the body's local frame, offset by `center`.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Sphere;
    float radius = 0.5f;                     ///< Sphere
    glm::vec3 halfExtents{0.5f};             ///< Box
    std::vector<glm::vec3> points;           ///< ConvexHull, TriangleMesh
    std::vector<std::uint32_t> indices;      ///< TriangleMesh
    glm::vec3 center{0.0f};                  ///< local offset of the shape

    static ShapeDesc sphere(float r, glm::vec3 c = glm::vec3(0.0f)) {
        ShapeDesc s;
        s.kind = ShapeKind::Sphere;
        s.radius = r;
        s.center = c;
        return s;
    }
    static ShapeDesc box(glm::vec3 half, glm::vec3 c = glm::vec3(0.0f)) {
        ShapeDesc s;
        s.kind = ShapeKind::Box;
        s.halfExtents = half;
        s.center = c;
        return s;
    }
    static ShapeDesc convexHull(std::vector<glm::vec3> pts) {
        ShapeDesc s;
        s.kind = ShapeKind::ConvexHull;
        s.points = std::move(pts);
        return s;
    }
    static ShapeDesc triangleMesh(std::vector<glm::vec3> pts, std::vector<std::uint32_t> idx) {
        ShapeDesc s;
        s.kind = ShapeKind::TriangleMesh;
        s.points = std::move(pts);
        s.indices = std::move(idx);
        return s;
    }
};

/// Surface properties used when Bullet resolves a contact (potted balls in
/// the pocket and the return trough; both sides' values are multiplied).
/// Balls in play use the billiard model of PhysicsSettings instead.
struct MaterialDesc {
    float bounciness = 0.0f;
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
};

/// Default cap on a body's angular speed, rad/s. Full power with the tip at the
/// edge of the spin control spins a 57 mm ball at about 450 rad/s, a stronger
/// cue a little more; the cap sits well above that and only stops a runaway value.
inline constexpr float kDefaultMaxAngularVelocity = 1000.0f;

struct BodyDesc {
    BodyType type = BodyType::Static;
    ShapeDesc shape;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float mass = 1.0f;  ///< world mass units; dynamic bodies only
    MaterialDesc material;
    bool isTrigger = false;  ///< reports enter/exit, never pushes
    int layer = 0;           ///< 0..31, see PhysicsWorld::ignoreLayerCollision
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    bool useGravity = true;
    float maxAngularVelocity = kDefaultMaxAngularVelocity;  ///< rad/s cap on the angular speed
    std::uint64_t userData = 0;       ///< opaque to the world (the engine glue keeps its collider here)
};

/// A pair of bodies started touching during the last step. `normal` points
/// from b towards a; `relativeVelocity` is a's velocity minus b's just before
/// the contact (world units/s).
struct ContactEvent {
    BodyId a, b;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 relativeVelocity{0.0f};
};

/// A body entered (or left) a trigger during the last step.
struct TriggerEvent {
    BodyId trigger;
    BodyId other;
    bool enter = true;
};

/// Nearest hit of a sweep or ray.
struct SweepHit {
    BodyId body;
    float distance = 0.0f;    ///< how far the sphere/ray travelled (world units)
    glm::vec3 point{0.0f};    ///< contact point on the hit surface
    glm::vec3 normal{0.0f};   ///< surface normal at the hit, towards the caster
};

/// Whether queries report trigger colliders.
enum class QueryTriggers { Collide, Ignore };

/// Bit mask of layers a query sees; all layers by default.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

}  // namespace bs::physics
