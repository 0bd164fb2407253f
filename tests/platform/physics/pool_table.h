#pragma once
// Test helpers: balls in play and a plain rectangular table of cushions
// (upright prisms) at the game's scale, built on a standalone PhysicsWorld.

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/ball_dynamics.h"
#include "platform/physics/physics_world.h"

namespace bs::physics::testing {

inline constexpr float kR = 0.19f;
inline constexpr float kMass = 0.02f;
inline constexpr float kZ = -0.24f;
inline constexpr float kPi = 3.14159265358979f;
// Cushion noses of the test table.
inline constexpr float kLeft = -5.355f, kRight = 5.393f, kBottom = -3.288f, kTop = 1.995f;

inline BodyDesc ballDesc(glm::vec3 p, int layer = 9) {
    BodyDesc d;
    d.type = BodyType::Dynamic;
    d.shape = ShapeDesc::sphere(kR);
    d.position = glm::vec3(p.x, p.y, kZ);
    d.mass = kMass;
    d.layer = layer;
    d.constraints = RigidbodyConstraints::FreezePositionZ;
    return d;
}

inline BodyId addBall(PhysicsWorld& w, float x, float y, int layer = 9) {
    return w.createBody(ballDesc(glm::vec3(x, y, kZ), layer));
}

/// Upright cushion prism between nose points a and b, `depth` deep away from
/// `into` (the unit normal into the table).
inline BodyId addCushion(PhysicsWorld& w, glm::vec3 a, glm::vec3 b, glm::vec3 into, float depth = 0.3f) {
    std::vector<glm::vec3> pts;
    const glm::vec3 back = -into * depth;
    for (float z : {kZ - 0.3f, kZ + kR}) {
        pts.push_back(glm::vec3(a.x, a.y, z));
        pts.push_back(glm::vec3(b.x, b.y, z));
        pts.push_back(glm::vec3(a.x + back.x, a.y + back.y, z));
        pts.push_back(glm::vec3(b.x + back.x, b.y + back.y, z));
    }
    BodyDesc d;
    d.type = BodyType::Static;
    d.shape = ShapeDesc::convexHull(pts);
    return w.createBody(d);
}

/// Four closed cushions around the playing area (no pockets).
inline std::vector<BodyId> addTable(PhysicsWorld& w) {
    const float e = 0.5f;  // overlap at the corners so nothing slips between
    return {addCushion(w, {kLeft - e, kTop, 0}, {kRight + e, kTop, 0}, {0, -1, 0}),
            addCushion(w, {kLeft - e, kBottom, 0}, {kRight + e, kBottom, 0}, {0, 1, 0}),
            addCushion(w, {kLeft, kBottom - e, 0}, {kLeft, kTop + e, 0}, {1, 0, 0}),
            addCushion(w, {kRight, kBottom - e, 0}, {kRight, kTop + e, 0}, {-1, 0, 0})};
}

/// Angular velocity of exact rolling for velocity v (cloth at +z).
inline glm::vec3 rollingSpin(glm::vec3 v) { return glm::vec3(v.y / kR, -v.x / kR, 0.0f); }

inline glm::vec3 slipOf(const PhysicsWorld& w, BodyId b) {
    BallState s;
    s.v = w.velocity(b);
    s.w = w.angularVelocity(b);
    s.radius = kR;
    s.mass = kMass;
    return clothSlip(s);
}

inline float kineticEnergy(const PhysicsWorld& w, const std::vector<BodyId>& balls) {
    float e = 0;
    for (BodyId b : balls) {
        const glm::vec3 v = w.velocity(b), om = w.angularVelocity(b);
        e += 0.5f * kMass * glm::dot(v, v) + 0.5f * 0.4f * kMass * kR * kR * glm::dot(om, om);
    }
    return e;
}

inline float degrees(float rad) { return rad * 180.0f / kPi; }

/// Angle between two vectors in the table plane, degrees in [0, 180].
inline float angleBetween(glm::vec3 a, glm::vec3 b) {
    a.z = b.z = 0;
    const float c = glm::dot(glm::normalize(a), glm::normalize(b));
    return degrees(std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))));
}

/// The rack of the game: apex at (ax, ay), rows 1.8R apart along +x. Returns 15 balls.
inline std::vector<BodyId> addRack(PhysicsWorld& w, float ax, float ay) {
    std::vector<BodyId> out;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col <= row; ++col)
            out.push_back(addBall(w, ax + 1.8f * kR * row, ay + kR * row - 2 * kR * col));
    return out;
}

inline bool allAtRest(const PhysicsWorld& w, const std::vector<BodyId>& balls) {
    for (BodyId b : balls) {
        const glm::vec3 v = w.velocity(b), om = w.angularVelocity(b);
        if (glm::dot(v, v) >= 9.9999994e-11f || glm::dot(om, om) >= 9.9999994e-11f) return false;
    }
    return true;
}

}  // namespace bs::physics::testing
