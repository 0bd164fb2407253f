// The engine glue: components to bodies, transforms, callbacks, the facade.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace bs {
namespace {

// Runs a headless engine with physics installed and checks that game objects, their colliders and
// rigidbodies stay in step with the simulation. The fixture builds tagged balls, cushions and
// trigger pockets, each with a Recorder that logs the callbacks its object receives. A test
// creates its objects, runs one frame before it touches their bodies, then sets velocities or
// impulses, runs more frames and reads back transforms, logs or queries. Each test gets its own
// engine, so no objects or ignored layer pairs carry over.
constexpr float kR = 0.19f, kZ = -0.24f;

// Writes down every physics callback its object gets.
class Recorder : public Component {
public:
    std::vector<std::string> collisions, enters, exits;
    // Each collision overwrites this, so it holds the normal of the latest one only, while the tag
    // lists keep the full history in order.
    glm::vec3 lastNormal{0.0f};
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c.gameObject->tag());
        lastNormal = c.normal;
        EXPECT_EQ(c.collider->gameObject().tag(), c.gameObject->tag());
    }
    void OnTriggerEnter(Collider& other) override { enters.push_back(other.tag()); }
    void OnTriggerExit(Collider& other) override { exits.push_back(other.tag()); }
};

class PhysicsSystemTest : public ::testing::Test {
protected:
    PhysicsSystemTest() : engine(settings()) { physics::install(engine); }
    // Static because the constructor calls it to build engine, before any member exists.
    static EngineSettings settings() {
        EngineSettings s;
        s.headless = true;
        s.randomSeed = 1;
        return s;
    }
    // The default layer 9 is the one the queries below select with 1 << 9; tests that must tell
    // the cue ball apart pass 8 or 11.
    GameObject& ball(const std::string& tag, float x, float y, int layer = 9) {
        auto& g = engine.createObject(tag);
        g.setTag(tag);
        g.setLayer(layer);
        g.transform().setPosition(glm::vec3(x, y, kZ));
        g.addComponent<SphereCollider>().radius = kR;
        auto& rb = g.addComponent<Rigidbody>();
        rb.mass = 0.02f;
        rb.maxAngularVelocity = 150.0f;
        rb.constraints = RigidbodyConstraints::FreezePositionZ;
        g.addComponent<Recorder>();
        return g;
    }
    // x is the face that a ball coming from the left meets: the box is 0.3 thick and centred 0.15
    // further on, so cushionAt(3) spans x from 3.0 to 3.3.
    GameObject& cushionAt(float x) {
        auto& g = engine.createObject("cushion");
        g.setTag("bumper");
        g.transform().setPosition(glm::vec3(x + 0.15f, 0, kZ));
        g.addComponent<BoxCollider>().size = glm::vec3(0.3f, 8.0f, 1.0f);
        g.addComponent<Recorder>();
        return g;
    }
    GameObject& pocketAt(float x, float y) {
        auto& g = engine.createObject("pocket");
        g.setTag("Pot1");
        g.transform().setPosition(glm::vec3(x, y, kZ));
        auto& c = g.addComponent<SphereCollider>();
        c.radius = 0.24f;
        c.isTrigger = true;
        g.addComponent<Recorder>();
        return g;
    }
    // Simulated time is n / 60 seconds, so 60 frames are one second whatever the real clock says.
    void frames(int n) { engine.runFrames(n, 1.0f / 60.0f); }
    Engine engine;
};

TEST_F(PhysicsSystemTest, BodiesMoveTheirTransformsAndTeleportWithThem) {
    GameObject& b = ball("WhiteBall", 0, 0);
    frames(1);
    auto* rb = b.getComponent<Rigidbody>();
    rb->setVelocity(glm::vec3(3, 1, 4));  // z is frozen
    frames(10);
    const glm::vec3 p = b.transform().position();
    // Ten frames are 1/6 s, so without losses the ball would reach x = 0.5 and y = 0.17; the lower
    // bounds leave room for slowing on the cloth.
    EXPECT_GT(p.x, 0.3f);
    EXPECT_GT(p.y, 0.1f);
    EXPECT_EQ(p.z, kZ);
    EXPECT_EQ(rb->position(), p);
    // Moving the Transform moves the body.
    b.transform().setPosition(glm::vec3(-3, -1, kZ));
    // Sleeping drops the remaining velocity, so the next frame cannot carry the ball off the new
    // spot and the exact comparison holds.
    rb->Sleep();
    frames(1);
    EXPECT_EQ(rb->position(), glm::vec3(-3, -1, kZ));
    EXPECT_TRUE(rb->IsSleeping());
}

TEST_F(PhysicsSystemTest, CollisionAndTriggerCallbacksReachBothObjectsOnce) {
    GameObject& cue = ball("WhiteBall", 0, 0);
    GameObject& obj = ball("Ball1", 1, 0);
    GameObject& cushion = cushionAt(3);
    GameObject& pocket = pocketAt(-2, 0);
    frames(1);
    // 0.15 over a mass of 0.02 gives 7.5 units per second, and pushing through the centre adds no
    // spin. The balls touch once the cue ball has covered 1 - 2 * 0.19 = 0.62.
    cue.getComponent<Rigidbody>()->AddForceAtPosition(glm::vec3(0.15f, 0, 0), cue.transform().position(),
                                                      ForceMode::Impulse);
    frames(60);
    auto* rc = cue.getComponent<Recorder>();
    auto* ro = obj.getComponent<Recorder>();
    auto* rk = cushion.getComponent<Recorder>();
    ASSERT_FALSE(rc->collisions.empty());
    EXPECT_EQ(rc->collisions.front(), "Ball1");
    EXPECT_EQ(ro->collisions.front(), "WhiteBall");
    EXPECT_NEAR(rc->lastNormal.x, -1.0f, 1e-3f);  // from the object ball towards the cue ball
    EXPECT_EQ(std::count(ro->collisions.begin(), ro->collisions.end(), "bumper"), 1);
    // Comparing the whole list also proves that the cue ball never reached the cushion in this
    // second.
    EXPECT_EQ(rk->collisions, std::vector<std::string>{"Ball1"});

    // The pocket: roll the cue ball back through it.
    cue.getComponent<Rigidbody>()->setVelocity(glm::vec3(-6, 0, 0));
    // 40 frames at 6 units per second cover at most 4 units, enough to cross the pocket at x = -2.
    // Comparing whole lists below catches a repeated enter as well as a missing one.
    frames(40);
    EXPECT_EQ(pocket.getComponent<Recorder>()->enters, std::vector<std::string>{"WhiteBall"});
    EXPECT_EQ(rc->enters, std::vector<std::string>{"Pot1"});
}

TEST_F(PhysicsSystemTest, SphereCastFindsCollidersAndSkipsTheCaster) {
    GameObject& cue = ball("WhiteBall", 0, 0, 8);
    ball("Ball1", 2, 0);
    frames(1);
    physics::RaycastHit hit;
    auto& phys = physics::get(engine);
    // The caster sits on layer 8, outside the mask, and the sweep also starts inside it.
    ASSERT_TRUE(phys.SphereCast(cue.transform().position(), kR, glm::vec3(1, 0, 0), hit, 10.0f, 1 << 9));
    EXPECT_EQ(hit.gameObject->tag(), "Ball1");
    EXPECT_EQ(hit.collider, hit.gameObject->getComponent<SphereCollider>());
    // The sweep stops when the surfaces touch, with the centres two radii apart: 2 - 0.38 = 1.62.
    EXPECT_NEAR(hit.distance, 2 - 2 * kR, 2e-3f);
    EXPECT_FALSE(phys.SphereCast(cue.transform().position(), kR, glm::vec3(1, 0, 0), hit, 10.0f, 1 << 10));
    EXPECT_EQ(phys.OverlapSphere(glm::vec3(0, 0, kZ), 0.01f).size(), 1u);
}

TEST_F(PhysicsSystemTest, DeactivatedObjectsLeaveTheWorldAndComeBack) {
    ball("WhiteBall", 0, 0);
    GameObject& obj = ball("Ball1", 2, 0);
    frames(1);
    physics::RaycastHit hit;
    auto& phys = physics::get(engine);
    const glm::vec3 o(0, 0, kZ), d(1, 0, 0);
    ASSERT_TRUE(phys.SphereCast(o, kR, d, hit, 10.0f));
    obj.setActive(false);
    // No frame runs after setActive, so the change has to reach queries at once. The miss also
    // shows that the white ball, which surrounds the start of the sweep and is not masked out
    // here, is not reported.
    EXPECT_FALSE(phys.SphereCast(o, kR, d, hit, 10.0f));
    obj.setActive(true);
    EXPECT_TRUE(phys.SphereCast(o, kR, d, hit, 10.0f));
}

TEST_F(PhysicsSystemTest, InstantiatedBallsAreSimulated) {
    GameObject& tmpl = ball("Ball", 0, 0);
    frames(1);
    GameObject& copy = engine.instantiate(tmpl, glm::vec3(1, 1, kZ), glm::quat(1, 0, 0, 0));
    frames(1);
    auto* rb = copy.getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(copy.getComponent<SphereCollider>(), nullptr);
    EXPECT_FLOAT_EQ(rb->maxAngularVelocity, 150.0f);
    rb->setVelocity(glm::vec3(2, 0, 0));
    frames(5);
    // Five frames at 2 units per second add at most 0.17 to the starting x of 1. The template must
    // stay put, which shows that the copy has a body of its own.
    EXPECT_GT(copy.transform().position().x, 1.05f);
    EXPECT_EQ(tmpl.transform().position(), glm::vec3(0, 0, kZ));
}

TEST_F(PhysicsSystemTest, APottedBallWithClearedConstraintsFallsAway) {
    GameObject& b = ball("Ball3", 0, 0);
    frames(1);
    auto* rb = b.getComponent<Rigidbody>();
    rb->constraints = RigidbodyConstraints::None;
    glm::vec3 v = rb->velocity();
    rb->setVelocity(glm::vec3(v.x, v.y, 5));
    // Read before any frame runs: with the constraints cleared, the z part is no longer dropped
    // when the velocity is set.
    EXPECT_EQ(rb->velocity().z, 5.0f);
    frames(30);
    // Half a second at 5 units per second is already 2.5, before gravity along +z adds to it.
    EXPECT_GT(b.transform().position().z, kZ + 2.0f);
}

TEST_F(PhysicsSystemTest, LayerElevenPassesThroughObjectBallsUntilPutBackOnEight) {
    physics::get(engine).IgnoreLayerCollision(11, 9);
    GameObject& cue = ball("WhiteBall", 0, 0, 11);
    GameObject& obj = ball("Ball1", 1, 0, 9);
    frames(1);
    cue.getComponent<Rigidbody>()->setVelocity(glm::vec3(4, 0, 0));
    // The cue ball covers at most 4 * 10 / 60 = 0.67, just past the 0.62 where the surfaces would
    // meet.
    frames(10);
    EXPECT_EQ(obj.getComponent<Rigidbody>()->velocity(), glm::vec3(0.0f));
    // Moved back to leave a gap of 0.01 before the layer changes, so that contact starts from a
    // clean approach and not from an overlap. The ball's remaining speed closes the gap.
    cue.getComponent<Rigidbody>()->setPosition(glm::vec3(1 - 2 * kR - 0.01f, 0, kZ));
    cue.setLayer(8);
    frames(5);
    EXPECT_GT(obj.getComponent<Rigidbody>()->velocity().x, 0.5f);
}

}  // namespace
}  // namespace bs
