#pragma once
// The billiard contact model, on plain values: cloth friction under a ball in
// play, ball-against-ball and ball-against-cushion impulses. The world calls
// these for every dynamic sphere whose z position is frozen; they know
// nothing of Bullet, so they can be checked against measured pool physics on
// their own.
//
// Frame: the table is the x-y plane, the cloth touches a ball at +z (+z is
// "down"), so "up" away from the cloth is -z.

#include <glm/vec3.hpp>

#include "platform/physics/physics_settings.h"

namespace bs::physics {

/// Velocity state of one ball: what the contact model reads and writes.
struct BallState {
    glm::vec3 v{0.0f};  ///< linear velocity, world units/s
    glm::vec3 w{0.0f};  ///< angular velocity, rad/s
    float mass = 0.02f;
    float radius = 0.19f;
    bool freezeZ = true;  ///< the cloth takes every z impulse (ball in play)
};

/// What a contact did, for the contact event.
struct ImpactResult {
    bool applied = false;       ///< false: the bodies were not approaching
    float normalImpulse = 0.0f; ///< along the contact normal (world mass·units/s)
};

/// Cloth under a ball in play for `dt` seconds: sliding friction against the
/// contact point's slip (snapping to exact rolling when the slip would cross
/// zero), then constant rolling resistance once rolling, then linear decay of
/// the spin about the table normal. Never increases the ball's energy.
void clothStep(BallState& b, const PhysicsSettings& s, float dt);

/// Slip velocity of the ball's contact point on the cloth (horizontal).
glm::vec3 clothSlip(const BallState& b);

/// Ball a against ball b. `n` is the unit normal from a's centre towards b's.
/// Restitution and speed-dependent friction of PhysicsSettings.
ImpactResult ballBallImpact(BallState& a, BallState& b, glm::vec3 n, const PhysicsSettings& s);

/// A ball against a cushion. `n` is the horizontal unit normal of the cushion
/// face, pointing into the table (towards the ball). The nose touches the ball
/// above its centre, so its push has a downward part the cloth takes; the
/// impact is integrated through its normal impulse with friction at both the
/// nose and the cloth, and the rebound's restitution falls with the impact
/// speed (cushionRestitution). Never adds energy.
ImpactResult ballCushionImpact(BallState& b, glm::vec3 n, const PhysicsSettings& s);

/// Energetic restitution of the cushion rubber for an impact at normal speed
/// `normalSpeedMetres` (m/s).
float cushionRestitution(const PhysicsSettings& s, float normalSpeedMetres);

/// World-unit gravity magnitude of the settings.
float gravityMagnitude(const PhysicsSettings& s);

}  // namespace bs::physics
