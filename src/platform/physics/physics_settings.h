#pragma once
// Tuning of the physics world: scale, gravity and the billiard contact model.
// Every coefficient here is a plain setting; the defaults are measured pool
// values (cloth, cushions, ball-ball friction) at the game's world scale.

#include <glm/vec3.hpp>

namespace bs::physics {

struct PhysicsSettings {
    /// Metres per world unit. A 57 mm ball is radius 0.19 units at 0.15 m/unit.
    float metresPerUnit = 0.15f;
    /// Gravity in world units/s². The cloth lies on the +z side of the balls,
    /// so +z is "down": a potted ball with cleared constraints falls away.
    glm::vec3 gravity{0.0f, 0.0f, 9.81f / 0.15f};
    /// Standard gravity in m/s², used where a coefficient is defined in metres.
    float gravityMetres = 9.81f;

    // ---- cloth (applied each step to every ball in play) ------------------
    /// Sliding friction between ball and cloth (deceleration μs·g while sliding).
    float clothSlidingFriction = 0.2f;
    /// Rolling resistance (constant deceleration μr·g once the ball rolls).
    float clothRollingResistance = 0.01f;
    /// Spin about the table normal decays linearly at 5·μsp·g/(2R), with
    /// μsp = clothSpinFactor·R and R in metres.
    float clothSpinFactor = 0.444f;

    // ---- ball against ball ----------------------------------------------
    float ballRestitution = 0.95f;
    /// Ball-ball friction μ = a + b·exp(-c·v), v the sliding speed at the contact in m/s,
    /// capped at the impulse that stops the sliding.
    float ballFrictionA = 0.00995f;
    float ballFrictionB = 0.108f;
    float ballFrictionC = 1.088f;

    // ---- ball against cushion -------------------------------------------
    // The impact is integrated through its normal impulse with slip at both the
    // cushion nose and the cloth (after Mathavan, Jackson and Parkin 2010). The
    // rubber's energetic restitution falls with the normal impact speed v (m/s):
    //   e(v) = fast + (slow - fast) * exp(-v / cushionRestitutionSpeed)
    // The friction of both contacts takes about a tenth more, so a ball leaves
    // at 0.85 of its normal speed at 0.5 m/s, 0.80 at 2 m/s, 0.74 at 6 m/s.
    float cushionRestitutionSlow = 0.98f;
    float cushionRestitutionFast = 0.80f;
    float cushionRestitutionSpeed = 3.0f;
    /// Friction between the ball and the cushion nose (cloth over rubber). With
    /// 0.3 running and check English move a 45° rebound by about ten degrees
    /// each way, as on a real table; below about 0.25 a rolling ball's topspin
    /// takes so much of the nose's grip that check English hardly shows.
    float cushionFriction = 0.3f;
    /// Height of the cushion nose above the cloth, as a fraction of a ball's diameter.
    float cushionContactHeight = 0.64f;
    /// Impulse steps of one cushion impact's compression (the rebound takes
    /// about as many again).
    int cushionImpactSteps = 64;

    // ---- contact bookkeeping --------------------------------------------
    /// Separation (world units) below which two colliders start touching
    /// without an impact (e.g. placed against each other).
    float touchDistance = 1.0e-4f;
    /// Separation below which a touching pair stays in contact (hysteresis, so
    /// a ball rolling along a cushion does not "hit" it every step).
    float stayDistance = 0.01f;
    /// How far ahead (world units) Bullet reports contacts of balls in play, so
    /// impacts inside one step are found before they happen. Must exceed the
    /// distance a ball travels in one step at full speed.
    float contactLookahead = 0.25f;
    /// Most impacts resolved within one step (a break needs a few dozen).
    int maxImpactsPerStep = 256;
};

}  // namespace bs::physics
