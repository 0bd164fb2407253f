// The strike (one impulse at a point of the cue ball), the snapshot stream
// that lets the other device replay the shot, and the shooter's handling of
// the moment every ball has come to rest.

#include <cmath>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "shot/cue_controller.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"
#include "table/table_geometry.h"

namespace bs {

glm::vec3 CueController::spinContactPoint(glm::vec3 ballPos, glm::vec3 aimDir, glm::vec3 spin) {
    // Side spin is an offset across the line of aim, in the table plane, so
    // it acts the same whichever way the cue points. Aiming along +x this is
    // the world y axis. The vertical offset (draw/follow) is always along z.
    glm::vec3 side(-aimDir.y, aimDir.x, 0.0f);
    if (side.x == 0.0f && side.y == 0.0f) side = glm::vec3(0.0f, 1.0f, 0.0f);
    return ballPos + side * spin.y + glm::vec3(0.0f, 0.0f, spin.z);
}

void CueController::shotMyTurn() {
    auto& gm = MatchState::of(engine());
    // A refused strike stays armed and fires as soon as it is allowed.
    if (!gm.opponentActive || gm.stopTimer || gm.matchPaused || phase_ != ShotPhase::Armed || !isServer) return;
    Rigidbody* rb = myRigidbody.get();
    if (!rb) return;

    phase_ = ShotPhase::Running;
    rb->setVelocity(glm::vec3(0.0f));

    const glm::vec3 pos = transform().position();
    glm::vec3 n(0.0f);
    if (GameObject* det = posDetector.get()) {
        glm::vec3 d = pos - det->transform().position();
        float len = glm::length(d);
        if (len > 0.00001f) n = glm::vec3(d.x / len, d.y / len, 0.0f);
    }
    if (ballCollideFirst) gameObject().setLayer(kFirstContactLayer);

    initShotPos = pos;
    circleShotPos = circle ? circle->transform().position() : pos;
    shotDirection = n;

    const float k = static_cast<float>(Profile::of(engine()).cuePower + 1) * 0.001f + 0.03f;
    const glm::vec3 F(n.x * static_cast<float>(steps_) * k, n.y * static_cast<float>(steps_) * k, 0.0f);

    if (!audioSources.empty()) {
        if (AudioSource* strike = audioSources.back().get()) {
            strike->volume = (std::fabs(F.x) + std::fabs(F.y) + std::fabs(F.z)) / 1.8f;
            strike->Play();
        }
    }
    if (GameControllerScript* hud = gameControllerScript.get()) hud->stopSound();

    const glm::vec3 P = spinContactPoint(pos, n, trickShotAdd);
    rb->AddForceAtPosition(F, P, ForceMode::Impulse);

    ballsInMovement = true;
    gm.hasCueInHand = false;
    gm.sides[gm.offlineMode && gm.offlinePlayerTurn == 2 ? 1 : 0].shots += 1;
    gm.pottedAtStrike = gm.solidPotted + gm.stripedPotted;
    raise(protocol::EventCode::Strike,
          protocol::EventContent(std::vector<glm::vec3>{F, P}));

    if (GameObject* tl = targetLine.get()) tl->setActive(false);
    gm.stopTimer = true;
}

void CueController::streamSnapshots() {
    if (!ballsInMovement) return;
    // The observer counts along while it replays, so the stream of its next
    // shot starts on the same step phase as the shooter's did.
    if (snapshotStep_ == 1 && isServer && shotInPlay()) sendData();
    snapshotStep_ = (snapshotStep_ + 1) % kSnapshotEvery;
}

BallSnapshot CueController::buildSnapshot() const {
    const auto& all = balls();
    BallSnapshot s;
    s.reserve(all.size() * 3);
    for (const auto& ball : all) {
        GameObject* b = ball.get();
        Rigidbody* body = b ? b->getComponent<Rigidbody>() : nullptr;
        if (!body) {
            s.insert(s.end(), 3, glm::vec3(0.0f));
            continue;
        }
        s.push_back(body->position());
        s.push_back(body->velocity());
        s.push_back(body->angularVelocity());
    }
    return s;
}

void CueController::sendData() {
    raise(protocol::EventCode::Snapshot, protocol::EventContent(buildSnapshot()));
}

bool CueController::allBallsAtRest() const {
    // One rule for "at rest": the rack script's, which ends every shot.
    const SpawnBallsScript* spawn = rack();
    return !spawn || spawn->allBallsAtRest();
}

}  // namespace bs
