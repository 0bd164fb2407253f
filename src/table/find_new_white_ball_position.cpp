/*
 * Runs a search spread over frames: findNewPosition freezes the cue ball's motion and sets the
 * probe on its starting spot, the trigger callbacks keep the overlap flag, and Update reads that
 * flag to move the probe on or to put the ball down. Between frames the state is just findNew,
 * triggerCollides and newPos.
 */
#include "table/find_new_white_ball_position.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "table/table_geometry.h"
#include "table/table_ball.h"

namespace bs {

namespace {

Rigidbody* cueBallBody(Engine& engine) {
    GameObject* white = engine.findWithTag("WhiteBall");
    return white ? white->getComponent<Rigidbody>() : nullptr;
}

bool isBall(const Collider& c) {
    const GameObject* o = &c.gameObject();
    // A substring test, so "WhiteBall" matches as well as numbered ball tags.
    return o && o->tag().find("Ball") != std::string::npos;
}

}  // namespace

void FindNewWhiteBallPosition::findNewPosition() {
    if (Rigidbody* rb = cueBallBody(engine())) {
        rb->setVelocity(glm::vec3(0.0f));
        rb->setAngularVelocity(glm::vec3(0.0f));
        rb->constraints = RigidbodyConstraints::FreezePositionZ;
    }
    newPos = glm::vec3(0.0f, table::kRespotLineY, table::kBallZ);
    transform().setPosition(newPos);
    findNew = true;
}

void FindNewWhiteBallPosition::Update() {
    if (!findNew) return;
    if (triggerCollides) {
        // One step per blocked frame: after three of them x is -0.3, while y and z keep their
        // starting values.
        newPos.x -= 0.1f;
        transform().setPosition(newPos);
        return;
    }
    // Cleared before the lookup, so a missing cue ball ends the search too.
    findNew = false;
    GameObject* white = engine().findWithTag("WhiteBall");
    if (!white) return;
    if (Rigidbody* rb = white->getComponent<Rigidbody>()) rb->setPosition(newPos);
    white->transform().setPosition(newPos);
    if (auto* lz = white->getComponent<TableBall>()) lz->ballActive = true;
    white->setActive(true);
    if (GameObject* hand = ballHand.get()) {
        glm::vec3 h = hand->transform().position();
        // The marker keeps its own z and follows in x and y.
        hand->transform().setPosition(glm::vec3(newPos.x, newPos.y, h.z));
    }
}

void FindNewWhiteBallPosition::OnTriggerEnter(Collider& other) {
    if (isBall(other)) triggerCollides = true;
}

void FindNewWhiteBallPosition::OnTriggerExit(Collider& other) {
    if (isBall(other)) triggerCollides = false;
}

}  // namespace bs
