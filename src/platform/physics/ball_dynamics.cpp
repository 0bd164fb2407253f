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

float cushionRestitution(const PhysicsSettings& s, float normalSpeedMetres) {
    const float v = std::max(0.0f, normalSpeedMetres);
    const float fade = std::exp(-v / std::max(s.cushionRestitutionSpeed, 1e-6f));
    return s.cushionRestitutionFast + (s.cushionRestitutionSlow - s.cushionRestitutionFast) * fade;
}

namespace {

// Friction impulse of at most `limit` against the tangential slip `slip` of the
// contact at `r`, never more than what stops that slip. Returns the impulse.
glm::vec3 slipFriction(const BallState& b, glm::vec3 slip, glm::vec3 r, float limit) {
    const float len = glm::length(slip);
    if (len <= 1e-9f || limit <= 0.0f) return glm::vec3(0.0f);
    const glm::vec3 t = slip / len;
    const float k = inverseMassAlong(b, t, r);
    return -t * std::min(limit, len / k);
}

}  // namespace

ImpactResult ballCushionImpact(BallState& b, glm::vec3 n, const PhysicsSettings& s) {
    ImpactResult res;
    const float vn0 = glm::dot(b.v, n);
    if (vn0 >= 0.0f) return res;

    // Nose height above the ball's centre: h = (2·height − 1)·R, h = R·sinθ.
    const float sinT = std::clamp(2.0f * s.cushionContactHeight - 1.0f, -0.99f, 0.99f);
    const float cosT = std::sqrt(1.0f - sinT * sinT);
    const glm::vec3 rI = b.radius * (-cosT * n + sinT * kUp);  // nose contact from the centre
    const glm::vec3 nI = -rI / b.radius;                        // nose push on the ball
    const glm::vec3 rC = kDown * b.radius;                      // cloth contact from the centre

    // The impact is integrated over the nose's normal impulse P (Mathavan,
    // Jackson and Parkin 2010). Each slice dP pushes the ball away from the
    // cushion and down into the cloth; the cloth pushes back up (it keeps the
    // ball on the table), and both contacts grip with Coulomb friction against
    // their own slip, so the nose and the cloth each turn spin into motion and
    // back. Compression ends when the nose stops closing; the rebound goes on
    // until the nose has given back e² of the work it took (Stronge's energetic
    // restitution), which can never add energy however the friction turned.
    const float e = cushionRestitution(s, -vn0 * s.metresPerUnit);
    const int steps = std::max(8, s.cushionImpactSteps);
    const float dP = b.mass * -vn0 / cosT / static_cast<float>(steps);
    const float muI = s.cushionFriction, muC = s.clothSlidingFriction;
    float workIn = 0.0f, workOut = 0.0f, total = 0.0f;
    bool compressing = true;
    // Friction can stretch either phase; the bound only stops a runaway loop.
    for (int i = 0; i < 8 * steps; ++i) {
        const float closing0 = glm::dot(b.v, nI);  // < 0 while the nose closes
        float slice = dP;
        if (!compressing && closing0 > 0.0f) {
            // Last slice of the rebound: give back exactly the work still owed.
            const float owed = e * e * workIn - workOut;
            if (owed <= 0.0f) break;
            slice = std::min(dP, owed / closing0);
        }

        // Nose: normal push and friction against the nose's slip.
        glm::vec3 uI = b.v + glm::cross(b.w, rI);
        uI -= nI * glm::dot(uI, nI);
        const glm::vec3 jI = nI * slice + slipFriction(b, uI, rI, muI * slice);
        applyImpulse(b, jI, rI);
        // Cloth: takes the downward part of the nose impulse, grips with it.
        const float press = glm::dot(jI, kDown);
        if (press > 0.0f) applyImpulse(b, slipFriction(b, clothSlip(b), rC, muC * press), rC);

        total += slice;
        const float closing1 = glm::dot(b.v, nI);
        const float work = slice * 0.5f * (closing0 + closing1);
        if (compressing) {
            workIn -= std::min(work, 0.0f);
            workOut += std::max(work, 0.0f);
            if (closing1 >= 0.0f) compressing = false;
        } else {
            workOut += work;
            if (workOut >= e * e * workIn) break;
        }
    }
    res.applied = true;
    res.normalImpulse = total;
    return res;
}

}  // namespace bs::physics
