#include "platform/physics/ball_dynamics.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace bs::physics {
namespace {

constexpr glm::vec3 kDown{0.0f, 0.0f, 1.0f};  // towards the cloth
constexpr glm::vec3 kUp{0.0f, 0.0f, -1.0f};  // away from the cloth, towards the camera

// Solid sphere: I = 2/5 m R².
float inertia(const BallState& b) { return 0.4f * b.mass * b.radius * b.radius; }

glm::vec3 linearPart(const BallState& b, glm::vec3 impulse) {
    if (b.freezeZ) impulse.z = 0.0f;
    return impulse;
}

// Applies `impulse` at `r` (relative to the centre) to the ball.
void applyImpulse(BallState& b, glm::vec3 impulse, glm::vec3 r) {
    b.v += linearPart(b, impulse) / b.mass;
    b.w += glm::cross(r, impulse) / inertia(b);
}

// Inverse effective mass of the ball for an impulse along unit `t` at `r`
// (r perpendicular to t for a sphere's surface point: the angular term is 1/(0.4 m)).
float inverseMassAlong(const BallState& b, glm::vec3 t, glm::vec3 r) {
    const glm::vec3 lin = linearPart(b, t);
    const glm::vec3 rxt = glm::cross(r, t);
    return glm::dot(lin, t) / b.mass + glm::dot(rxt, rxt) / inertia(b);
}

}  // namespace

float gravityMagnitude(const PhysicsSettings& s) { return glm::length(s.gravity); }

glm::vec3 clothSlip(const BallState& b) {
    glm::vec3 u = b.v + glm::cross(b.w, kDown * b.radius);
    u.z = 0.0f;
    return u;
}

void clothStep(BallState& b, const PhysicsSettings& s, float dt) {
    const float g = gravityMagnitude(s);
    const glm::vec3 rc = kDown * b.radius;

    // Sliding: friction μs·m·g·dt against the slip, or exactly what stops it.
    const glm::vec3 u = clothSlip(b);
    const float uLen = glm::length(u);
    const float maxJ = s.clothSlidingFriction * b.mass * g * dt;
    const float toRoll = (2.0f / 7.0f) * b.mass * uLen;
    bool rolling = true;
    if (uLen > 0.0f) {
        if (toRoll <= maxJ) {
            applyImpulse(b, -u * ((2.0f / 7.0f) * b.mass), rc);
        } else {
            applyImpulse(b, -u * (maxJ / uLen), rc);
            rolling = false;
        }
    }

    if (rolling) {
        // Rolling resistance: constant deceleration, spin kept at exact roll.
        glm::vec3 v(b.v.x, b.v.y, 0.0f);
        const float speed = glm::length(v);
        if (speed > 0.0f) {
            const float next = std::max(0.0f, speed - s.clothRollingResistance * g * dt);
            v *= next / speed;
        }
        b.v.x = v.x;
        b.v.y = v.y;
        // Exact roll: v + w x (R z) = 0  =>  w_xy = (v x z) / R.
        b.w.x = v.y / b.radius;
        b.w.y = -v.x / b.radius;
    }

    // Spin about the table normal: linear decay to zero.
    const float spinDecel = 2.5f * s.clothSpinFactor * s.gravityMetres;
    const float dw = spinDecel * dt;
    if (std::fabs(b.w.z) <= dw)
        b.w.z = 0.0f;
    else
        b.w.z -= std::copysign(dw, b.w.z);
}

ImpactResult ballBallImpact(BallState& a, BallState& b, glm::vec3 n, const PhysicsSettings& s) {
    ImpactResult res;
    const float approach = glm::dot(a.v - b.v, n);
    if (approach <= 0.0f) return res;

    // Normal impulse with restitution.
    const float invMassN = glm::dot(linearPart(a, n), n) / a.mass + glm::dot(linearPart(b, n), n) / b.mass;
    if (invMassN <= 0.0f) return res;
    const float jn = (1.0f + s.ballRestitution) * approach / invMassN;
    a.v -= linearPart(a, n * jn) / a.mass;
    b.v += linearPart(b, n * jn) / b.mass;
    res.applied = true;
    res.normalImpulse = jn;

    // Friction at the contact point, speed-dependent, capped at no-slip.
    const glm::vec3 ra = n * a.radius;
    const glm::vec3 rb = -n * b.radius;
    const glm::vec3 u = (a.v + glm::cross(a.w, ra)) - (b.v + glm::cross(b.w, rb));
    const glm::vec3 slip = u - n * glm::dot(u, n);
    const float slipLen = glm::length(slip);
    if (slipLen <= 1e-9f) return res;
    const glm::vec3 t = slip / slipLen;
    const float slipMetres = slipLen * s.metresPerUnit;
    const float mu = s.ballFrictionA + s.ballFrictionB * std::exp(-s.ballFrictionC * slipMetres);
    const float k = inverseMassAlong(a, t, ra) + inverseMassAlong(b, t, rb);
    const float jt = std::min(mu * jn, slipLen / k);
    applyImpulse(a, -t * jt, ra);
    applyImpulse(b, t * jt, rb);
    return res;
}

ImpactResult ballCushionImpact(BallState& b, glm::vec3 n, const PhysicsSettings& s) {
    ImpactResult res;
    const float vn = glm::dot(b.v, n);
    if (vn >= 0.0f) return res;

    // Nose height above the ball's centre: h = (2·height − 1)·R, h = R·sinθ.
    const float sinT = std::clamp(2.0f * s.cushionContactHeight - 1.0f, -0.99f, 0.99f);
    const float cosT = std::sqrt(1.0f - sinT * sinT);
    const glm::vec3 r = b.radius * (-cosT * n + sinT * kUp);  // nose contact point from the centre
    const glm::vec3 N = -r / b.radius;                        // normal impulse direction on the ball

    // The horizontal part of the normal impulse gives exactly the restitution;
    // its vertical part presses the ball into the cloth.
    const float jh = (1.0f + s.cushionRestitution) * b.mass * (-vn);
    const float jn = jh / cosT;
    b.v += n * (jh / b.mass);
    res.applied = true;
    res.normalImpulse = jn;

    // Friction at the nose against the sliding of the contact point along the
    // cushion and from the ball's spin (the approach itself is no slip).
    glm::vec3 vt = b.v - n * glm::dot(b.v, n);
    vt.z = 0.0f;
    glm::vec3 u = vt + glm::cross(b.w, r);
    u -= N * glm::dot(u, N);
    const float uLen = glm::length(u);
    if (uLen > 1e-9f) {
        const glm::vec3 t = u / uLen;
        const float k = inverseMassAlong(b, t, r);
        const float jt = std::min(s.cushionFriction * jn, uLen / k);
        applyImpulse(b, -t * jt, r);
    }
    // The vertical parts of both impulses go into the cloth (z is frozen); the
    // cloth's own grip is left to the next cloth step, so a ball without spin
    // leaves a cushion at exactly its restitution.
    return res;
}

}  // namespace bs::physics
