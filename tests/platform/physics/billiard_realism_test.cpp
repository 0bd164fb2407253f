// The billiard model against measured pool physics, at the game's scale.

#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "pool_table.h"

namespace bs::physics {
namespace {

using namespace testing;
constexpr float kDt = 0.001f;
const PhysicsSettings kSettings{};
const float kG = 9.81f / 0.15f;

// Runs until the ball's cloth slip is gone; returns false if it never rolls.
bool runUntilRolling(PhysicsWorld& w, BodyId b, int maxSteps = 5000) {
    for (int i = 0; i < maxSteps; ++i) {
        w.step(kDt);
        if (glm::length(slipOf(w, b)) < 1e-3f) return true;
    }
    return false;
}

TEST(BilliardRealism, CentreHitBallStartsRollingAtFiveSevenths) {
    // Below the 150 rad/s cap (rolling under about 28 units/s), where it binds.
    for (float j : {0.2f, 0.5f, 0.75f}) {
        PhysicsWorld w;
        const BodyId b = addBall(w, -4, 0);
        w.applyImpulseAtPoint(b, glm::vec3(j, 0, 0), w.position(b));
        const float v0 = j / kMass;
        ASSERT_TRUE(runUntilRolling(w, b)) << j;
        EXPECT_NEAR(glm::length(w.velocity(b)) / v0, 5.0f / 7.0f, 0.01f) << "impulse " << j;
    }
}

TEST(BilliardRealism, RollingBallDeceleratesAtRollingResistanceSoTwiceTheSpeedGoesFourTimesAsFar) {
    const auto rollDistance = [](float v) {
        PhysicsWorld w;
        const BodyId b = addBall(w, -5, 0);
        w.setVelocity(b, glm::vec3(v, 0, 0));
        w.setAngularVelocity(b, rollingSpin(glm::vec3(v, 0, 0)));
        for (int i = 0; i < 60000 && !allAtRest(w, {b}); ++i) w.step(kDt);
        EXPECT_TRUE(allAtRest(w, {b}));
        return w.position(b).x + 5;
    };
    const float v = 3.0f;
    const float d1 = rollDistance(v), d2 = rollDistance(2 * v);
    EXPECT_NEAR(d1, v * v / (2 * kSettings.clothRollingResistance * kG), 0.02f * d1);
    EXPECT_NEAR(d2 / d1, 4.0f, 0.05f);
}

TEST(BilliardRealism, ImpulseAboveCentreGivesSpinRatioTwoAndAHalfTimesHeightOverRadius) {
    for (float bOverR : {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f}) {
        PhysicsWorld w;
        const BodyId b = addBall(w, 0, 0);
        const float j = 0.02f;
        // "Up" away from the cloth is -z.
        w.applyImpulseAtPoint(b, glm::vec3(j, 0, 0), w.position(b) + glm::vec3(0, 0, -bOverR * kR));
        const float v = w.velocity(b).x;
        const float rollSense = -w.angularVelocity(b).y;  // natural roll along +x is w.y = -v/R
        EXPECT_NEAR(v, j / kMass, 1e-4f);
        EXPECT_NEAR(kR * rollSense / v, 2.5f * bOverR, 0.01f) << "b/R " << bOverR;
    }
}

// The cue ball arrives at the object ball at `speed` along +x with spin
// `rollFraction` of natural roll (1 rolling, 0 stun, negative draw), hitting
// it with ball-hit `fraction` (1 full, 0.5 half-ball). Returns the cue ball's
// direction right after the impact, its final direction once rolling again,
// and the object ball's direction.
struct CutResult {
    glm::vec3 cueAfter, cueFinal, object, lineOfCentres;
};

CutResult cutShot(float fraction, float rollFraction, float speed = 13.3f, float dt = kDt, float gap = 0.005f) {
    PhysicsWorld w;
    const float offset = 2 * kR * (1 - fraction);
    const BodyId obj = addBall(w, 0, 0);
    const float cx = -std::sqrt(4 * kR * kR - offset * offset) - gap;
    const BodyId cue = addBall(w, cx, offset);
    const glm::vec3 v(speed, 0, 0);
    w.setVelocity(cue, v);
    w.setAngularVelocity(cue, rollingSpin(v) * rollFraction);
    CutResult r{};
    bool hit = false;
    for (int i = 0; i < 20000; ++i) {
        const glm::vec3 cuePos = w.position(cue);
        w.step(dt);
        if (!hit && glm::length(w.velocity(obj)) > 0) {
            hit = true;
            r.cueAfter = w.velocity(cue);
            r.object = w.velocity(obj);
            r.lineOfCentres = w.position(obj) - cuePos;
            w.step(dt);
            if (glm::length(slipOf(w, cue)) < 1e-3f) break;  // rolled at once
            continue;
        }
        if (hit && glm::length(slipOf(w, cue)) < 1e-3f) break;
    }
    r.cueFinal = w.velocity(cue);
    EXPECT_TRUE(hit);
    return r;
}

TEST(BilliardRealism, StunShotAtThirtyDegreeCutLeavesAtRightAngles) {
    const CutResult r = cutShot(0.5f, 0.0f);
    EXPECT_NEAR(angleBetween(glm::vec3(1, 0, 0), r.lineOfCentres), 30.0f, 0.5f);
    // The object ball leaves close to the line of centres (a little throw).
    EXPECT_NEAR(angleBetween(r.lineOfCentres, r.object), 0.0f, 4.0f);
    EXPECT_NEAR(angleBetween(r.cueAfter, r.lineOfCentres), 87.0f, 2.0f);
    // Between the two paths: about a right angle, less the throw.
    EXPECT_NEAR(angleBetween(r.cueAfter, r.object), 90.0f, 6.0f);
    EXPECT_NEAR(angleBetween(r.cueFinal, r.object), 90.0f, 6.0f);
}

struct DeflectionCase {
    const char* name;
    float fraction;
    float rollFraction;
    float minDeg, maxDeg;
};

TEST(BilliardRealism, CueBallDeflectionFollowsTheThirtyDegreeRuleAndDrawShots) {
    const DeflectionCase cases[] = {
        {"rolling 3/4-ball", 0.75f, 1.0f, 25.0f, 35.0f},
        {"rolling 1/2-ball", 0.50f, 1.0f, 25.0f, 35.0f},
        {"rolling 1/4-ball", 0.25f, 1.0f, 25.0f, 35.0f},
        // Friction between the balls takes a little of the draw, so a few
        // degrees less than the frictionless 58, 90 and 128.
        {"draw 1/4-ball", 0.25f, -0.625f, 52.0f, 64.0f},
        {"draw 1/2-ball", 0.50f, -0.625f, 84.0f, 96.0f},
        {"draw 3/4-ball", 0.75f, -0.625f, 121.0f, 135.0f},
    };
    for (const DeflectionCase& c : cases) {
        const CutResult r = cutShot(c.fraction, c.rollFraction);
        const float deflection = angleBetween(glm::vec3(1, 0, 0), r.cueFinal);
        EXPECT_GE(deflection, c.minDeg) << c.name;
        EXPECT_LE(deflection, c.maxDeg) << c.name;
    }
}

TEST(BilliardRealism, CushionAtNormalIncidenceReturnsItsRestitution) {
    for (float speed : {2.0f, 13.0f, 60.0f}) {
        PhysicsWorld w;
        addTable(w);
        // Close to the cushion, so the cloth has no time to give it roll.
        const BodyId b = addBall(w, kRight - kR - 0.002f, 0);
        w.setVelocity(b, glm::vec3(speed, 0, 0));
        float before = 0, after = 0;
        for (int i = 0; i < 200; ++i) {
            const float v = w.velocity(b).x;
            w.step(kDt);
            if (w.impactsLastStep() > 0) {
                before = v;
                after = w.velocity(b).x;
                break;
            }
        }
        ASSERT_GT(before, 0) << speed;
        EXPECT_NEAR(-after / before, kSettings.cushionRestitution, 0.02f) << "speed " << speed;
    }
}

TEST(BilliardRealism, SideSpinDecaysLinearly) {
    PhysicsWorld w;
    const BodyId b = addBall(w, 0, 0);
    w.setAngularVelocity(b, glm::vec3(0, 0, 20));
    for (int i = 0; i < 1000; ++i) w.step(kDt);
    const float decel = 2.5f * kSettings.clothSpinFactor * kSettings.gravityMetres;
    EXPECT_NEAR(w.angularVelocity(b).z, 20 - decel, 0.05f);
    for (int i = 0; i < 2000; ++i) w.step(kDt);
    EXPECT_EQ(w.angularVelocity(b).z, 0.0f);
}

// A full-power break on a closed table: no ball through a cushion, the
// energy only ever goes down after the strike, everything comes to rest.
TEST(BilliardRealism, FullPowerBreakKeepsEveryBallOnTheTableAndNeverGainsEnergy) {
    PhysicsWorld w;
    addTable(w);
    std::vector<BodyId> balls{addBall(w, -2.9f, -0.69f)};
    for (BodyId b : addRack(w, 2.77f, -0.69f)) balls.push_back(b);
    w.applyImpulseAtPoint(balls[0], glm::vec3(1.55f, 0, 0), w.position(balls[0]));
    EXPECT_NEAR(glm::length(w.velocity(balls[0])), 77.5f, 0.01f);
    float energy = kineticEnergy(w, balls);
    int steps = 0;
    for (; steps < 60000 && !allAtRest(w, balls); ++steps) {
        w.step(kDt);
        const float e = kineticEnergy(w, balls);
        ASSERT_LE(e, energy * (1 + 1e-5f) + 1e-9f) << "step " << steps;
        energy = e;
        for (BodyId b : balls) {
            const glm::vec3 p = w.position(b);
            ASSERT_TRUE(p.x > kLeft + kR - 0.02f && p.x < kRight - kR + 0.02f && p.y > kBottom + kR - 0.02f &&
                        p.y < kTop - kR + 0.02f)
                << "ball " << b.index << " at " << p.x << "," << p.y << " step " << steps;
            ASSERT_EQ(p.z, kZ);
        }
    }
    EXPECT_TRUE(allAtRest(w, balls)) << "after " << steps << " steps";
}

TEST(BilliardRealism, ObjectBallDirectionDoesNotDependOnTheStepRate) {
    // A fast cut from far away: each step moves the cue ball a third of its
    // radius at 500 Hz, so an impact found late would throw the angle off.
    std::vector<float> angles;
    for (float hz : {500.0f, 1000.0f, 2000.0f}) {
        const CutResult r = cutShot(0.4f, 0.0f, 70.0f, 1.0f / hz, 1.37f);
        angles.push_back(degrees(std::atan2(r.object.y, r.object.x)));
    }
    EXPECT_NEAR(angles[0], angles[1], 0.1f);
    EXPECT_NEAR(angles[2], angles[1], 0.1f);
}

}  // namespace
}  // namespace bs::physics
