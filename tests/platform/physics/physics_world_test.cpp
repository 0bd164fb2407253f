// The standalone world: impulses, frozen z, ids, events, layers, sweeps.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/physics/physics_world.h"
#include "pool_table.h"

namespace bs::physics {
namespace {

using namespace testing;
// Tests PhysicsWorld directly, without engine objects, in fixed steps of one millisecond. Each
// test fills a world with balls, and where needed cushions or a trigger, sets them moving, then
// steps it and reads state through body ids. Contact and trigger events are read after every step,
// because the lists describe the latest step only; totals are summed by the tests. The query tests
// share a fixture whose bodies are placed so that overlap, distance and layer each decide a
// result.
constexpr float kDt = 0.001f;

// Counts the contacts between two bodies that began in the latest step. An event may name the pair
// in either order, so both are matched.
int countBegins(const PhysicsWorld& w, BodyId a, BodyId b) {
    int n = 0;
    for (const ContactEvent& e : w.contactBegins())
        if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) ++n;
    return n;
}

TEST(PhysicsWorld, ImpulseChangesVelocityByImpulseOverMassAndZStaysFrozen) {
    PhysicsWorld w;
    const BodyId ball = addBall(w, 0, 0);
    const glm::vec3 j(0.3f, -0.1f, 0.7f);  // the z part goes into the cloth
    w.applyImpulseAtPoint(ball, j, w.position(ball));
    const glm::vec3 v = w.velocity(ball);
    // Impulse over mass: 0.3 / 0.02 = 15 along x and -0.1 / 0.02 = -5 along y. The z part would
    // give 35 but is dropped entirely.
    EXPECT_NEAR(v.x, j.x / kMass, 1e-4f);
    EXPECT_NEAR(v.y, j.y / kMass, 1e-4f);
    EXPECT_EQ(v.z, 0.0f);
    for (int i = 0; i < 500; ++i) {
        w.step(kDt);
        // Compared exactly, because a frozen axis must not drift even by rounding.
        ASSERT_EQ(w.position(ball).z, kZ) << "step " << i;
    }
    // Clearing the constraints lets gravity (+z) take the ball away.
    w.setConstraints(ball, RigidbodyConstraints::None);
    EXPECT_FALSE(w.isBallInPlay(ball));
    for (int i = 0; i < 100; ++i) w.step(kDt);
    // From rest, 0.1 s of falling covers 0.1 only if the acceleration is about 20 or more.
    EXPECT_GT(w.position(ball).z, kZ + 0.1f);
}

TEST(PhysicsWorld, IdsAreGenerationChecked) {
    PhysicsWorld w;
    const BodyId a = addBall(w, 0, 0);
    EXPECT_TRUE(w.valid(a));
    w.destroyBody(a);
    EXPECT_FALSE(w.valid(a));
    const BodyId b = addBall(w, 1, 0);  // reuses the slot
    // The same index with a different generation is what lets the world tell the old id from the
    // new one.
    EXPECT_EQ(b.index, a.index);
    EXPECT_FALSE(w.valid(a));
    EXPECT_TRUE(w.valid(b));
    EXPECT_EQ(w.position(a), glm::vec3(0.0f));  // reads of a dead id are neutral
    w.setVelocity(a, glm::vec3(5, 0, 0));     // and writes do nothing
    // The write through the dead id must not land on the ball that now occupies its slot.
    EXPECT_EQ(w.velocity(b), glm::vec3(0.0f));
    EXPECT_FALSE(w.valid(BodyId{}));
}

TEST(PhysicsWorld, SleepStopsABallAndAnImpactWakesIt) {
    PhysicsWorld w;
    const BodyId a = addBall(w, 0, 0);
    const BodyId b = addBall(w, 1, 0);
    w.setVelocity(b, glm::vec3(1, 0, 0));
    // The order matters: sleeping after the velocity is set must wipe it out.
    w.sleep(b);
    EXPECT_TRUE(w.isSleeping(b));
    EXPECT_EQ(w.velocity(b), glm::vec3(0.0f));
    w.setVelocity(a, glm::vec3(10, 0, 0));
    for (int i = 0; i < 200; ++i) w.step(kDt);
    EXPECT_FALSE(w.isSleeping(b));
    // Equal masses meeting head on pass nearly all the speed to the struck ball.
    EXPECT_GT(w.velocity(b).x, 5.0f);
}

TEST(PhysicsWorld, ABallComingToRestFallsAsleep) {
    PhysicsWorld w;
    const BodyId a = addBall(w, 0, 0);
    w.setVelocity(a, glm::vec3(0.5f, 0, 0));
    // Stops as soon as the ball sleeps; three simulated seconds is the limit.
    for (int i = 0; i < 3000 && !w.isSleeping(a); ++i) w.step(kDt);
    EXPECT_TRUE(w.isSleeping(a));
    EXPECT_TRUE(allAtRest(w, {a}));
}

TEST(PhysicsWorld, CollisionEnterFiresOncePerContactStart) {
    PhysicsWorld w;
    const auto table = addTable(w);
    // addTable returns top, bottom, left, right, so index 3 is the right cushion.
    const BodyId right = table[3];
    const BodyId cue = addBall(w, 0, 0);
    const BodyId obj = addBall(w, 0.5f, 0);
    // Nearly a stun shot: the cue ball all but stops and the object ball runs on alone.
    w.setVelocity(cue, glm::vec3(6, 0, 0));
    int ballBegins = 0, cushionBegins = 0, ends = 0;
    glm::vec3 normal{0}, rel{0};
    for (int i = 0; i < 4000; ++i) {
        w.step(kDt);
        const int nb = countBegins(w, cue, obj);
        // Captures only the first impact, so a later contact could not replace the values checked
        // at the end.
        if (nb && !ballBegins) {
            for (const ContactEvent& e : w.contactBegins())
                if (e.a == cue || e.b == cue) {
                    // The normal and relative velocity are given with respect to body a. Flipping
                    // both when the cue ball is b makes the checks independent of the order in the
                    // pair.
                    normal = e.a == cue ? e.normal : -e.normal;
                    rel = e.a == cue ? e.relativeVelocity : -e.relativeVelocity;
                }
        }
        ballBegins += nb;
        cushionBegins += countBegins(w, obj, right);
        for (const ContactEvent& e : w.contactEnds())
            if ((e.a == cue && e.b == obj) || (e.a == obj && e.b == cue)) ++ends;
    }
    EXPECT_EQ(ballBegins, 1);
    EXPECT_EQ(ends, 1);
    // The object ball runs into the right cushion, once.
    EXPECT_EQ(cushionBegins, 1);
    EXPECT_NEAR(normal.x, -1.0f, 1e-3f);  // from the object ball towards the cue ball
    EXPECT_GT(rel.x, 5.0f);               // cue minus object, just before the impact
}

TEST(PhysicsWorld, BallsPlacedTouchingStartOneContactAndNoMore) {
    PhysicsWorld w;
    const BodyId a = addBall(w, 0, 0);
    // Centres exactly two radii apart: the surfaces touch without overlapping, where rounding
    // could make a contact flicker on and off.
    const BodyId b = addBall(w, 2 * kR, 0);
    int begins = 0;
    for (int i = 0; i < 200; ++i) {
        w.step(kDt);
        begins += countBegins(w, a, b);
        EXPECT_TRUE(w.contactEnds().empty());
    }
    EXPECT_EQ(begins, 1);
}

TEST(PhysicsWorld, BallRolledIntoAPocketTriggerEntersOnce) {
    PhysicsWorld w;
    BodyDesc pocket;
    pocket.type = BodyType::Static;
    pocket.isTrigger = true;
    pocket.shape = ShapeDesc::sphere(0.24f);
    pocket.position = glm::vec3(3, 0, kZ);
    const BodyId pot = w.createBody(pocket);
    const BodyId ball = addBall(w, 0, 0);
    w.setVelocity(ball, glm::vec3(8, 0, 0));
    // Starting with the spin of pure rolling, here 8 / 0.19 = 42 about -y, spares the ball the
    // speed it would lose while sliding.
    w.setAngularVelocity(ball, rollingSpin(glm::vec3(8, 0, 0)));
    int enters = 0, exits = 0;
    float enterX = 0;
    for (int i = 0; i < 2000; ++i) {
        w.step(kDt);
        for (const TriggerEvent& e : w.triggerEvents()) {
            ASSERT_EQ(e.trigger, pot);
            ASSERT_EQ(e.other, ball);
            if (e.enter) {
                ++enters;
                enterX = w.position(ball).x;
            } else {
                ++exits;
            }
        }
    }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);  // it rolled on through
    // The enter comes at first touch of the surfaces, 3 - 0.24 - 0.19 = 2.57. One step moves the
    // ball up to 0.008, which the tolerance has to cover.
    EXPECT_NEAR(enterX, 3 - 0.24f - kR, 0.02f);
    // A trigger never pushes.
    EXPECT_GT(w.position(ball).x, 4.0f);
}

TEST(PhysicsWorld, Layer11PassesThroughBallsAndLayer8Collides) {
    struct Case {
        int cueLayer;
        bool passes;
    };
    for (Case c : {Case{11, true}, Case{8, false}}) {
        PhysicsWorld w;
        w.ignoreLayerCollision(11, 9);
        const auto table = addTable(w);
        const BodyId cue = addBall(w, 0, 0, c.cueLayer);
        const BodyId obj = addBall(w, 1, 0, 9);
        w.setVelocity(cue, glm::vec3(5, 0, 0));
        for (int i = 0; i < 500; ++i) w.step(kDt);
        if (c.passes) {
            // Beyond 1 + 2 * 0.19 = 1.38 the cue ball is completely clear of the other ball.
            EXPECT_GT(w.position(cue).x, 1.4f) << "layer " << c.cueLayer;
            // Exact zero: a pair on ignored layers must not exchange the slightest push.
            EXPECT_EQ(w.velocity(obj), glm::vec3(0.0f));
        } else {
            EXPECT_LT(w.position(cue).x, 1.0f) << "layer " << c.cueLayer;
            EXPECT_GT(w.velocity(obj).x, 1.5f);
        }
    }
}

TEST(PhysicsWorld, ChangingTheLayerMidShotStartsColliding) {
    PhysicsWorld w;
    w.ignoreLayerCollision(11, 9);
    const auto table = addTable(w);
    const BodyId cue = addBall(w, 0, 0, 11);
    const BodyId obj = addBall(w, 0.5f, 0, 9);
    w.setVelocity(cue, glm::vec3(2, 0, 0));
    // The gap between the surfaces is 0.5 - 0.38 = 0.12 and the cue ball travels nearly 0.2.
    for (int i = 0; i < 100; ++i) w.step(kDt);  // overlapping now, passing through
    EXPECT_EQ(w.velocity(obj), glm::vec3(0.0f));
    // Separated by 0.01 before the layer changes, so the balls collide by moving together and are
    // not pushed out of an overlap.
    w.setPosition(cue, glm::vec3(0.5f - 2 * kR - 0.01f, 0, kZ));
    w.setLayer(cue, 8);
    for (int i = 0; i < 50; ++i) w.step(kDt);
    EXPECT_GT(w.velocity(obj).x, 0.5f);
    // Layer 11 still bounces off cushions.
    PhysicsWorld w2;
    // Only the pair 11 and 9 is ignored, and the cushions are on layer 0.
    w2.ignoreLayerCollision(11, 9);
    addTable(w2);
    const BodyId c2 = addBall(w2, kRight - 1, 0, 11);
    w2.setVelocity(c2, glm::vec3(5, 0, 0));
    // The ball meets the cushion after 1 - 0.19 = 0.81, well within 0.4 s at 5 units per second.
    for (int i = 0; i < 400; ++i) w2.step(kDt);
    EXPECT_LT(w2.velocity(c2).x, 0.0f);
}

class SphereCastTest : public ::testing::Test {
protected:
    // Must stay the first member: the initialisers below add bodies to it, and members are built
    // in the order they are declared.
    PhysicsWorld w;
    BodyId overlapped = addBall(w, 0.1f, 0.0f, 9);  // overlaps the sweep's start
    // Slightly off the sweep's axis, so the expected distance depends on the true sphere geometry.
    BodyId nearBall = addBall(w, 2.0f, 0.05f, 9);
    BodyId farBall = addBall(w, 4.0f, 0.0f, 10);
    std::vector<BodyId> table = addTable(w);
};

TEST_F(SphereCastTest, ReturnsTheNearestHitAndIgnoresStartOverlaps) {
    const auto hit = w.sphereCast(glm::vec3(0, 0, kZ), kR, glm::vec3(1, 0, 0), 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, nearBall);
    // Centres 2R apart at first touch: travel = 2 - sqrt((2R)^2 - 0.05^2).
    const float expected = 2.0f - std::sqrt(4 * kR * kR - 0.05f * 0.05f);
    EXPECT_NEAR(hit->distance, expected, 2e-3f);
    EXPECT_NEAR(glm::length(hit->point - w.position(nearBall)), kR, 2e-3f);
    // The normal points from the hit ball back towards the caster; here x is -0.377 / 0.38 =
    // -0.99.
    EXPECT_LT(hit->normal.x, -0.9f);
}

TEST_F(SphereCastTest, LayerMaskAndRangeSelectTheHit) {
    const glm::vec3 o(0, 0, kZ), dir(1, 0, 0);
    // Layer 10 holds only the far ball, so the nearer one in the path must be passed over.
    const auto far = w.sphereCast(o, kR, dir, 10.0f, 1u << 10);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->body, farBall);
    const auto cushion = w.sphereCast(o, kR, dir, 10.0f, 1u << 0);
    ASSERT_TRUE(cushion);
    EXPECT_EQ(cushion->body, table[3]);
    EXPECT_NEAR(cushion->distance, kRight - kR, 3e-3f);
    // The near ball needs 1.62 of travel, and the overlapping ball on the same layer does not
    // count as a hit.
    EXPECT_FALSE(w.sphereCast(o, kR, dir, 1.0f, 1u << 9));  // too short to reach
    EXPECT_FALSE(w.sphereCast(o, kR, glm::vec3(0), 10.0f));  // no direction
}

TEST_F(SphereCastTest, RaycastAndOverlapSphere) {
    const auto hit = w.raycast(glm::vec3(2.0f, 0.05f, -10.0f), glm::vec3(0, 0, 1), 20.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->body, nearBall);
    // The ray runs along +z through the ball's centre and enters at z = -0.24 - 0.19 = -0.43,
    // which is 9.57 from its start.
    EXPECT_NEAR(hit->distance, 10.0f + kZ - kR, 2e-3f);
    // Unlike a sweep, an overlap query does report the ball already there: its centre is 0.1 away,
    // within 0.05 + 0.19.
    const auto near = w.overlapSphere(glm::vec3(0, 0, kZ), 0.05f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], overlapped);
}

// Same inputs, same world: bit-identical states.
TEST(PhysicsWorld, IsDeterministic) {
    // Builds a fresh world on each call, so the two runs share nothing and any difference comes
    // from the simulation itself.
    const auto run = [] {
        PhysicsWorld w;
        addTable(w);
        std::vector<BodyId> balls{addBall(w, -2.9f, -0.69f)};
        for (BodyId b : addRack(w, 2.77f, -0.69f)) balls.push_back(b);
        // Pushing off centre adds spin to a speed of 77.5, so the break exercises spin and many
        // ball and cushion contacts, where a varying order of work would show up.
        w.applyImpulseAtPoint(balls[0], glm::vec3(1.55f, 0.02f, 0), w.position(balls[0]) + glm::vec3(0, 0.05f, -0.05f));
        for (int i = 0; i < 3000; ++i) w.step(kDt);
        std::vector<float> state;
        for (BodyId b : balls)
            for (glm::vec3 v : {w.position(b), w.velocity(b), w.angularVelocity(b)})
                state.insert(state.end(), {v.x, v.y, v.z});
        return state;
    };
    const auto a = run(), b = run();
    // Must hold before the memcmp, which reads a.size() floats from both buffers.
    ASSERT_EQ(a.size(), b.size());
    // Compares bits, not values, so even 0.0 against -0.0 counts as a difference.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace bs::physics
