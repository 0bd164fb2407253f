// The billiard model against measured pool physics, at the game's scale.
// Each row prints what it measured next to what the model or the published
// measurements expect, in SI units (1 world unit = 0.15 m).

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "pool_table.h"

namespace bs::physics {
namespace {

using namespace testing;
constexpr float kDt = 0.001f;
const PhysicsSettings kSettings{};
const float kG = 9.81f / 0.15f;
constexpr float kM = 0.15f;        // metres per unit
constexpr float kGm = 9.81f;       // m/s²
constexpr float kMaxTip = 0.0825f;  // the spin control's largest tip offset (units), 0.434 R

void printRow(const char* row, const char* measured, const char* expected) {
    std::printf("[ realism  ] %-44s measured %-28s expected %s\n", row, measured, expected);
}

// Runs until the ball's cloth slip is gone; returns false if it never rolls.
bool runUntilRolling(PhysicsWorld& w, BodyId b, int maxSteps = 5000) {
    for (int i = 0; i < maxSteps; ++i) {
        w.step(kDt);
        if (glm::length(slipOf(w, b)) < 1e-3f) return true;
    }
    return false;
}

TEST(BilliardRealism, CentreHitBallStartsRollingAtFiveSeventhsAfterTheClothsSlidingDistance) {
    // Cloth model: slip falls at 7/2·μs·g, so the ball rolls after
    // t = 2·v0/(7·μs·g), at 5/7·v0, having slid v0·t − μs·g·t²/2.
    for (float v0 : {1.5f, 2.0f, 3.75f, 5.0f, 5.625f, 8.0f}) {  // m/s
        PhysicsWorld w;
        const BodyId b = addBall(w, -4, 0);
        w.applyImpulseAtPoint(b, glm::vec3(v0 / kM * kMass, 0, 0), w.position(b));
        ASSERT_TRUE(runUntilRolling(w, b)) << v0;
        const float ratio = glm::length(w.velocity(b)) * kM / v0;
        const float slid = (w.position(b).x + 4) * kM;
        const float mug = kSettings.clothSlidingFriction * kGm;
        const float t = 2 * v0 / (7 * mug);
        const float model = v0 * t - 0.5f * mug * t * t;
        char row[64], got[64], want[64];
        std::snprintf(row, sizeof row, "slide to roll, centre hit %.2f m/s", v0);
        std::snprintf(got, sizeof got, "v/v0 %.4f, slid %.3f m", ratio, slid);
        std::snprintf(want, sizeof want, "v/v0 %.4f, slid %.3f m", 5.0f / 7.0f, model);
        printRow(row, got, want);
        EXPECT_NEAR(ratio, 5.0f / 7.0f, 0.01f * 5.0f / 7.0f) << v0 << " m/s";
        EXPECT_NEAR(slid, model, 0.03f * model) << v0 << " m/s";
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

    // A fast rolling ball loses speed at the same μr·g: one second at 5 m/s.
    PhysicsWorld w;
    const BodyId b = addBall(w, -5, 0);
    const glm::vec3 fast(5.0f / kM, 0, 0);
    w.setVelocity(b, fast);
    w.setAngularVelocity(b, rollingSpin(fast));
    for (int i = 0; i < 1000; ++i) w.step(kDt);
    const float lost = (fast.x - w.velocity(b).x) * kM;
    const float model = kSettings.clothRollingResistance * kGm * 1.0f;
    char got[64], want[64];
    std::snprintf(got, sizeof got, "%.4f m/s in 1 s", lost);
    std::snprintf(want, sizeof want, "%.4f m/s in 1 s", model);
    printRow("rolling deceleration at 5 m/s", got, want);
    EXPECT_NEAR(lost, model, 0.02f * model);
    EXPECT_NEAR(glm::length(slipOf(w, b)), 0.0f, 1e-3f);
}

TEST(BilliardRealism, ImpulseAboveCentreGivesSpinRatioTwoAndAHalfTimesHeightOverRadius) {
    struct Strike {
        float impulse, bOverR;
    };
    // Gentle taps, and full power (1.55, 11.6 m/s) with the tip at the spin
    // control's edge: about 440 rad/s, which no cap may clip.
    const float edge = kMaxTip / kR;
    const Strike cases[] = {{0.02f, -0.5f}, {0.02f, -0.25f}, {0.02f, 0.0f}, {0.02f, 0.25f},
                            {0.02f, 0.5f},  {1.55f, edge},   {1.55f, -edge}};
    for (const Strike& c : cases) {
        PhysicsWorld w;
        const BodyId b = addBall(w, 0, 0);
        // "Up" away from the cloth is -z.
        w.applyImpulseAtPoint(b, glm::vec3(c.impulse, 0, 0), w.position(b) + glm::vec3(0, 0, -c.bOverR * kR));
        const float v = w.velocity(b).x;
        const float rollSense = -w.angularVelocity(b).y;  // natural roll along +x is w.y = -v/R
        EXPECT_NEAR(v, c.impulse / kMass, 1e-4f * v);
        EXPECT_NEAR(kR * rollSense / v, 2.5f * c.bOverR, 0.01f) << "impulse " << c.impulse << " b/R " << c.bOverR;
        // The spin survives a step of cloth (the cloth takes under 0.2 rad/s of
        // it; no cap clips it at the end of the step either).
        w.step(kDt);
        EXPECT_NEAR(glm::length(w.angularVelocity(b)), std::fabs(rollSense), 1.0f) << "impulse " << c.impulse;
    }
    // Full side at full power: spin about the table normal.
    PhysicsWorld w;
    const BodyId b = addBall(w, 0, 0);
    w.applyImpulseAtPoint(b, glm::vec3(1.55f, 0, 0), w.position(b) + glm::vec3(0, kMaxTip, 0));
    const float side = std::fabs(w.angularVelocity(b).z);
    const float model = 2.5f * edge * (1.55f / kMass) / kR;
    char got[64], want[64];
    std::snprintf(got, sizeof got, "%.1f rad/s", side);
    std::snprintf(want, sizeof want, "%.1f rad/s", model);
    printRow("full power, full side: side spin", got, want);
    EXPECT_NEAR(side, model, 0.005f * model);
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

// Follow and draw: the cue ball arrives at a full-ball hit with natural roll
// (follow) or as much backspin (draw). The model: the impact leaves the cue
// ball (1 − e)/2 of its speed and its spin, less what the balls' friction
// takes at the contact (μ(v) = a + b·e^(−c·v) of the slip v = R·ω); then the
// cloth slides it to rolling and rolls it to rest. Returns how far, in
// metres, its centre moves on from where it struck (negative: drawn back).
float followOrDrawModel(float v, float spinSense) {
    const PhysicsSettings& s = kSettings;
    const float e = s.ballRestitution;
    const float vAfter = v * (1 - e) / 2;
    const float mu = s.ballFrictionA + s.ballFrictionB * std::exp(-s.ballFrictionC * v);
    // Vertical friction impulse μ·jn against 2 spins (z frozen: no linear part),
    // capped where it would stop the slip: jt = min(μ·jn, m·v/5).
    const float jn = (1 + e) / 2 * v;  // per unit mass
    const float jt = std::min(mu * jn, v / 5);
    const float rw = spinSense * (v - 2.5f * jt);  // R·ω after, roll sense
    const float mug = s.clothSlidingFriction * kGm, mur = s.clothRollingResistance * kGm;
    const float u0 = vAfter - rw;  // cloth slip along the line
    const float t = 2 * std::fabs(u0) / (7 * mug);
    const float slid = vAfter * t - 0.5f * std::copysign(mug, u0) * t * t;
    const float vRoll = vAfter - 2.0f / 7.0f * u0;
    return slid + std::copysign(vRoll * vRoll / (2 * mur), vRoll);
}

TEST(BilliardRealism, FollowAndDrawTravelAsTheClothModelSays) {
    for (float v : {1.0f, 2.5f, 5.0f}) {
        for (float sense : {1.0f, -1.0f}) {
            PhysicsWorld w;
            const BodyId obj = addBall(w, 0, 0);
            const BodyId cue = addBall(w, -2 * kR - 0.001f, 0);
            const glm::vec3 vel(v / kM, 0, 0);
            w.setVelocity(cue, vel);
            w.setAngularVelocity(cue, rollingSpin(vel) * sense);
            for (int i = 0; i < 120000 && !allAtRest(w, {cue}); ++i) w.step(kDt);
            ASSERT_TRUE(allAtRest(w, {cue})) << v;
            EXPECT_GT(glm::length(w.velocity(obj)), 0.0f);
            const float travelled = (w.position(cue).x + 2 * kR) * kM;
            const float model = followOrDrawModel(v, sense);
            char row[64], got[64], want[64];
            std::snprintf(row, sizeof row, "%s, full ball at %.1f m/s", sense > 0 ? "follow" : "draw", v);
            std::snprintf(got, sizeof got, "%+.3f m", travelled);
            std::snprintf(want, sizeof want, "%+.3f m", model);
            printRow(row, got, want);
            EXPECT_NEAR(travelled, model, 0.03f * std::fabs(model)) << row;
        }
    }
}

// A ball into the right-hand cushion (normal −x) at `speed` m/s, `angle`
// degrees from the normal and moving +y along it, with `roll` of natural roll
// (1 rolling, 0 stun) and side spin `side`·v/R. The nose touches the ball on
// its +x side, where spin ω_z moves the surface by ω_z·R along +y: running
// English (positive `side`) moves it against the ball's run along the
// cushion, so the nose pushes the ball on along it.
struct CushionShot {
    glm::vec3 in, out, final;
};

CushionShot cushionShot(float speed, float angle, float roll, float side) {
    PhysicsWorld w;
    addCushion(w, {kRight, -20, 0}, {kRight, 20, 0}, {-1, 0, 0});
    const float a = angle * kPi / 180;
    const glm::vec3 dir(std::cos(a), std::sin(a), 0);
    const glm::vec3 v = dir * (speed / kM);
    const BodyId b = addBall(w, kRight - kR - 0.01f * dir.x, -0.01f * dir.y);
    w.setVelocity(b, v);
    w.setAngularVelocity(b, rollingSpin(v) * roll + glm::vec3(0, 0, -side * glm::length(v) / kR));
    CushionShot r{};
    bool hit = false;
    for (int i = 0; i < 20000; ++i) {
        const glm::vec3 before = w.velocity(b);
        w.step(kDt);
        if (!hit && w.impactsLastStep() > 0) {
            hit = true;
            r.in = before;
            r.out = w.velocity(b);
        } else if (hit && glm::length(slipOf(w, b)) < 1e-3f) {
            break;
        }
    }
    r.final = w.velocity(b);
    EXPECT_TRUE(hit);
    return r;
}

// Published cushion measurements (Mathavan et al.) rebound between about 0.7
// and 0.9 of the normal speed, less the faster the ball comes in. (This
// replaces a check of one flat restitution, which real cushions do not have.)
TEST(BilliardRealism, CushionRestitutionFallsWithSpeedWithinTheMeasuredBand) {
    for (float roll : {0.0f, 1.0f}) {
        float previous = 1.0f;
        for (float speed : {0.5f, 2.0f, 6.0f}) {
            const CushionShot r = cushionShot(speed, 0.0f, roll, 0.0f);
            const float ratio = -r.out.x / r.in.x;
            char row[64], got[64], want[64];
            std::snprintf(row, sizeof row, "cushion restitution, %s %.1f m/s", roll > 0 ? "rolling" : "stun", speed);
            std::snprintf(got, sizeof got, "%.3f", ratio);
            std::snprintf(want, sizeof want, "0.70-0.90, below %.3f (rubber %.3f)", previous,
                          cushionRestitution(kSettings, speed));
            printRow(row, got, want);
            EXPECT_GE(ratio, 0.70f) << row;
            EXPECT_LE(ratio, 0.90f) << row;
            EXPECT_LT(ratio, previous) << row;
            previous = ratio;
        }
    }
}

// At 45° a player expects running English to widen the rebound and check
// English to narrow it by several degrees each, rolling or stunned.
TEST(BilliardRealism, EnglishWidensOrNarrowsTheFortyFiveDegreeRebound) {
    struct English {
        const char* name;
        float side;
    };
    const English englishes[] = {{"check", -1.0f}, {"none", 0.0f}, {"running", 1.0f}};
    for (float roll : {1.0f, 0.0f}) {
        for (float speed : {0.5f, 2.0f, 6.0f}) {
            float previousOut = 0, previousFinal = 0;
            for (const English& e : englishes) {
                const CushionShot r = cushionShot(speed, 45.0f, roll, e.side);
                const glm::vec3 normal(-1, 0, 0);
                const float out = angleBetween(r.out, normal), final = angleBetween(r.final, normal);
                char row[80], got[64], want[64];
                std::snprintf(row, sizeof row, "45 deg, %s %.1f m/s, %s English", roll > 0 ? "rolling" : "stun", speed,
                              e.name);
                std::snprintf(got, sizeof got, "off %.1f, rolling on %.1f deg", out, final);
                // Ordered at every speed; at least 3 degrees a step at 2 m/s.
                const float step = speed == 2.0f ? 3.0f : 0.0f;
                if (e.side < 0)
                    std::snprintf(want, sizeof want, "narrowest");
                else
                    std::snprintf(want, sizeof want, "off > %.1f, on > %.1f", previousOut + step,
                                  previousFinal + step);
                printRow(row, got, want);
                if (e.side >= 0) {
                    EXPECT_GT(out, previousOut + step) << row;
                    EXPECT_GT(final, previousFinal + step) << row;
                }
                previousOut = out;
                previousFinal = final;
            }
        }
    }
}

// The cushion impact on its own, over speeds from a creep to full power,
// angles up to a graze and spins well past what a cue gives: the ball always
// leaves the cushion, on the table, and never with more energy than it had.
TEST(BilliardRealism, CushionImpactNeverGainsEnergyWhateverTheSpin) {
    const glm::vec3 n(-1, 0, 0);
    const auto energy = [](const BallState& b) {
        return 0.5f * b.mass * glm::dot(b.v, b.v) + 0.2f * b.mass * b.radius * b.radius * glm::dot(b.w, b.w);
    };
    for (float speed : {0.02f, 0.5f, 3.0f, 11.6f})
        for (float angle : {0.0f, 30.0f, 60.0f, 85.0f})
            for (float roll : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f})
                for (float side : {-2.0f, 0.0f, 2.0f}) {
                    BallState b;
                    const float a = angle * kPi / 180;
                    b.v = glm::vec3(std::cos(a), std::sin(a), 0) * (speed / kM);
                    b.w = rollingSpin(b.v) * roll + glm::vec3(0, 0, side * glm::length(b.v) / kR);
                    const float before = energy(b);
                    const ImpactResult r = ballCushionImpact(b, n, kSettings);
                    ASSERT_TRUE(r.applied);
                    EXPECT_GT(r.normalImpulse, 0.0f);
                    EXPECT_LE(energy(b), before * (1 + 1e-5f))
                        << speed << " m/s, " << angle << " deg, roll " << roll << ", side " << side;
                    EXPECT_GE(glm::dot(b.v, n), 0.0f) << speed << " m/s, " << angle << " deg, roll " << roll;
                    EXPECT_EQ(b.v.z, 0.0f);
                }
    // A ball leaving the cushion is not hit again.
    BallState away;
    away.v = glm::vec3(-1, 0.5f, 0);
    EXPECT_FALSE(ballCushionImpact(away, n, kSettings).applied);
    EXPECT_EQ(away.v, glm::vec3(-1, 0.5f, 0));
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
