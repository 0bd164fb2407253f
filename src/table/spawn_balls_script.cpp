/*
 * Builds the set of balls at Awake and answers whether they have stopped. setUp fills parallel
 * lists indexed by ball number, with the cue ball at 0, then either racks the object balls and
 * sends their positions or takes the positions held in MatchState. placeReceivedRack needs those
 * lists, so it can run only after setUp has filled them. allBallsAtRest walks the same lists and
 * changes nothing.
 */
#include "table/spawn_balls_script.h"

#include <glm/geometric.hpp>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "protocol/event_code.h"
#include "table/ball_tag.h"
#include "table/table_ball.h"
#include "table/rack_slots.h"
#include "table/table_geometry.h"

namespace bs {

namespace {
// Balls at rest: the squared lengths of velocity and angular velocity below this.
constexpr float kRestSqr = 9.9999994e-11f;
}  // namespace

void SpawnBallsScript::Awake() { setUp(); }

void SpawnBallsScript::setUp() {
    MatchState& gm = MatchState::of(engine());
    GameObject* white = whiteBallObject.get();
    GameObject* tmpl = ballTemplate.get();
    // Returning here leaves the lists unfilled, which placeReceivedRack checks for.
    if (!white || !tmpl) {
        log::error("rack not built, missing", !white ? "whiteBallObject" : "ballTemplate");
        return;
    }
    // (The screen is kept awake by the frontend for the whole session.)

    balls.assign(kBallCount, nullptr);
    meshRenderers.assign(kBallCount, nullptr);
    rigidbodies.assign(kBallCount, nullptr);
    ballScripts.assign(kBallCount, nullptr);

    // Fills one index in all four lists together, because later code reads ball, body and script
    // by the same number.
    auto registerBall = [&](int index, GameObject& ball) {
        balls[index] = ball.ref();
        meshRenderers[index] = Ref<SphereRenderer>::from(ball.getComponent<SphereRenderer>());
        rigidbodies[index] = Ref<Rigidbody>::from(ball.getComponent<Rigidbody>());
        ballScripts[index] = Ref<TableBall>::from(ball.getComponent<TableBall>());
        if (Rigidbody* rb = rigidbodies[index].get()) rb->maxAngularVelocity = table::kMaxAngularVelocity;
    };

    white->setTag(std::string(kWhiteBallTag));
    registerBall(0, *white);

    const auto* sphere = tmpl->getComponent<SphereCollider>();
    // The collider's radius is in local units, so the template's x scale turns it into the size
    // used for slot spacing; 0.19 stands in when there is no sphere collider.
    const float radius = (sphere ? sphere->radius : 0.19f) * tmpl->transform().localScale().x;
    const glm::vec3 apex = tmpl->transform().position();

    // The room owner racks; so does an offline game, which has nobody to wait for.
    const bool racks = gm.roomOwner || gm.offlineMode;
    RackSlots slots;
    initPositions.assign(15, glm::vec3(0.0f));
    // Number order matters: each takeFor shortens the list, and the slot rule counts from its end.
    for (int n = 1; n <= 15; ++n) {
        GameObject& ball = engine().instantiate(*tmpl);
        ball.setName(ballTag(n));
        ball.setTag(ballTag(n));
        if (SphereRenderer* r = ball.getComponent<SphereRenderer>()) {
            // A ball beyond the end of texturesArray keeps the texture it was copied with.
            if (n - 1 < static_cast<int>(texturesArray.size())) r->texture = texturesArray[n - 1];
        }
        if (racks) {
            auto draw = [this](int bound) { return engine().random().range(0, bound); };
            const glm::vec3 p = RackSlots::position(slots.takeFor(n, draw), apex, radius);
            ball.transform().setPosition(p);
            initPositions[n - 1] = p;
            ball.setActive(true);
        } else {
            // Stays inactive until placeReceivedRack gives it a position, and is passed over by
            // allBallsAtRest until then.
            ball.setActive(false);
        }
        registerBall(n, ball);
    }

    if (racks) {
        if (!gm.offlineMode) {
            // Delivery is the room's job; nothing is resent.
            raiseMatchEvent(engine(), protocol::EventCode::Rack, protocol::EventContent(initPositions));
        }
    } else {
        placeReceivedRack();
    }
}

void SpawnBallsScript::placeReceivedRack() {
    MatchState& gm = MatchState::of(engine());
    if (balls.size() < kBallCount) {
        log::error("rack placement before the balls exist", static_cast<int>(balls.size()));
        return;
    }
    // Checked before the first move, so a short list leaves the rack untouched rather than half
    // placed.
    if (gm.initPositions.size() < 15) {
        // The match flow loads this scene only once the rack arrived.
        log::error("rack positions missing", static_cast<int>(gm.initPositions.size()));
        return;
    }
    for (int i = 0; i < 15; ++i) {
        GameObject* ball = balls[i + 1].get();
        if (!ball) continue;
        ball->transform().setPosition(gm.initPositions[i]);
        // Recorded here as well, so initPositions describes the rack on both devices.
        initPositions[i] = gm.initPositions[i];
        ball->setActive(true);
    }
}

bool SpawnBallsScript::allBallsAtRest() const {
    for (std::size_t i = 0; i < balls.size() && i < ballScripts.size() && i < rigidbodies.size(); ++i) {
        const GameObject* ball = balls[i].get();
        const TableBall* lz = ballScripts[i].get();
        const Rigidbody* rb = rigidbodies[i].get();
        // A potted ball has ballActive false, so one still falling or rolling down the trough does
        // not hold up the end of the shot.
        if (!ball || !ball->activeInHierarchy() || !rb || (lz && !lz->ballActive)) continue;
        // TableBall puts slow balls to sleep at far coarser limits than kRestSqr, so this test can
        // settle a ball before its speeds are compared.
        if (rb->IsSleeping()) continue;
        const glm::vec3 v = rb->velocity();
        const glm::vec3 w = rb->angularVelocity();
        // Squared lengths spare the square root; the limit corresponds to a speed of about
        // 0.00001. One moving ball settles the answer.
        if (glm::dot(v, v) >= kRestSqr || glm::dot(w, w) >= kRestSqr) return false;
    }
    return true;
}

}  // namespace bs
