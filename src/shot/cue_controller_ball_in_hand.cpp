// Moving the cue ball by hand: the re-spot after certain fouls, and the
// player with ball in hand dragging it (behind the head string until the
// first shot has been adjudicated). The other device sees the drag live.

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "table/table_geometry.h"
#include "table/dont_go_through_things.h"
#include "shot/cue_controller.h"
#include "table/dont_go_through_things.h"
#include "table/table_ball.h"

namespace bs {

namespace {

using table::kBallZ;
using table::kDragMaxX;
using table::kDragMaxY;
using table::kDragMinX;
using table::kDragMinY;
using table::kHeadStringX;
using table::kRespotLineY;
constexpr float kHeadSpotX = table::kHeadSpot.x;

bool nearAnyObjectBall(const std::vector<Ref<GameObject>>& balls, glm::vec2 p, float clearance) {
    for (size_t i = 1; i < balls.size() && i <= 15; ++i) {
        GameObject* b = balls[i].get();
        if (!b) continue;
        glm::vec3 q = b->transform().position();
        float dx = q.x - p.x;
        float dy = q.y - p.y;
        if (std::sqrt(dx * dx + dy * dy) < clearance) return true;
    }
    return false;
}

}  // namespace

glm::vec2 CueController::clampDragTarget(glm::vec2 p, bool ballsStruck) {
    const float maxX = ballsStruck ? kDragMaxX : kHeadStringX;
    return glm::vec2(std::clamp(p.x, kDragMinX, maxX), std::clamp(p.y, kDragMinY, kDragMaxY));
}

void CueController::getNewWhiteBallPosition(bool center) {
    Rigidbody* rb = myRigidbody.get();
    if (!rb) rb = gameObject().getComponent<Rigidbody>();
    if (!rb) return;
    rb->setVelocity(glm::vec3(0.0f));
    rb->setAngularVelocity(glm::vec3(0.0f));
    rb->constraints = RigidbodyConstraints::FreezePositionZ;
    rb->maxAngularVelocity = table::kMaxAngularVelocity;

    float x = center ? 0.0f : kHeadSpotX;
    // Step toward the breaking cushion until no object ball is in the way.
    // Potted balls lie off the table and never block. The bound only guards
    // against a table so full that no spot is left on the line.
    for (int guard = 0; guard < 200 && nearAnyObjectBall(balls(), glm::vec2(x, kRespotLineY), kBallClearance); ++guard)
        x -= 0.1f;

    const glm::vec3 spot(x, kRespotLineY, kBallZ);
    rb->setPosition(spot);
    transform().setPosition(spot);
    if (auto* lz = gameObject().getComponent<TableBall>()) lz->ballActive = true;
    gameObject().setActive(true);
    moveBallHandToCueBall();
    rb->setPosition(spot);
    transform().setPosition(spot);
    movedByHand();
    if (auto* lz = gameObject().getComponent<TableBall>()) lz->CancelInvoke();  // its pending drop-out calls
}

void CueController::movedByHand() {
    if (auto* guard = gameObject().getComponent<DontGoThroughThings>()) guard->resetPosition();
}

void CueController::OnPointerDown(const PointerEvent&) {
    auto& gm = MatchState::of(engine());
    if (!gm.hasCueInHand || !isServer || ballsInMovement) return;
    draggingWhiteBall_ = true;
    if (GameObject* hand = ballHand.get()) hand->setActive(false);
    hideAllControllers();
    movingWhiteBall = true;
    if (!gm.ballsStruck) {
        if (GameObject* limits = whiteBallLimits.get()) limits->setActive(true);
        raise(protocol::EventCode::CueBallPickedUpBeforeBreak,
              protocol::EventContent(std::int32_t{1}));
    } else {
        raise(protocol::EventCode::CueBallPickedUp, protocol::EventContent(std::int32_t{1}));
    }
}

void CueController::OnPointerDrag(const PointerEvent& e) {
    auto& gm = MatchState::of(engine());
    if (!gm.hasCueInHand || !isServer || !draggingWhiteBall_) return;
    // The cue ball cannot be dropped onto another ball.
    if (nearAnyObjectBall(balls(), glm::vec2(e.world.x, e.world.y), kBallClearance)) return;
    const glm::vec3 here = transform().position();
    glm::vec2 p = clampDragTarget(glm::vec2(e.world.x, e.world.y), gm.ballsStruck);
    const glm::vec3 target(p.x, p.y, here.z);
    if (Rigidbody* rb = myRigidbody.get()) rb->setPosition(target);
    transform().setPosition(target);
    movedByHand();
    raise(protocol::EventCode::CueBallMoved, protocol::EventContent(target));
}

void CueController::OnPointerUp(const PointerEvent&) {
    auto& gm = MatchState::of(engine());
    if (!gm.hasCueInHand || !draggingWhiteBall_) return;
    draggingWhiteBall_ = false;
    showAllControllers();
    movingWhiteBall = false;
    if (GameObject* limits = whiteBallLimits.get()) limits->setActive(false);
    raise(protocol::EventCode::CueBallPutDown, protocol::EventContent(std::int32_t{1}));
}

}  // namespace bs
