// The observer's replay: it buffers the shooter's snapshots, starts 20
// snapshots behind, and between two applied snapshots lets its own physics
// carry the balls.

#include <cmath>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "platform/engine/audio_source.h"
#include "platform/engine/game_object.h"
#include "platform/physics/rigidbody.h"
#include "shot/cue_controller.h"

namespace bs {

// Plays the shooter's shot back on the observer from a queue of snapshots. onStrikeReceived resets
// the queue, onSnapshotReceived fills it and sets startMovement once enough have arrived, and
// shotOpponentTurn then takes them off the front at a fixed pace. The first call after the start
// only plays the strike sound. An empty queue ends the replay.
void CueController::shotOpponentTurn() {
    if (!startMovement) return;
    if (!firstShotDone) {
        // The observer hears the strike when its replay starts.
        firstShotDone = true;
        const glm::vec3 F = multiFirstShotPower;
        if (!audioSources.empty()) {
            if (AudioSource* strike = audioSources.back().get()) {
                // Volume follows the strike's strength: a power of (0.9, 0, 0) gives 0.5.
                strike->volume = (std::fabs(F.x) + std::fabs(F.y) + std::fabs(F.z)) / 1.8f;
                strike->Play();
            }
        }
        if (GameControllerScript* hud = gameControllerScript.get()) hud->stopSound();
        return;
    }
    if (fixedCounter == 1) {
        if (multiplayerDataArray.empty()) {
            startMovement = false;
        } else {
            BallSnapshot s = std::move(multiplayerDataArray.front());
            multiplayerDataArray.erase(multiplayerDataArray.begin());
            // Once this device has become the shooter the buffer only drains.
            if (!isServer) applySnapshot(s);
        }
    }
    // The counter wraps, so one snapshot is taken in every kSnapshotEvery counted calls, when it
    // stands at 1.
    if (canCount) fixedCounter = (fixedCounter + 1) % kSnapshotEvery;
}

void CueController::applySnapshot(const BallSnapshot& snapshot) {
    const auto& all = balls();
    // Each ball takes three vectors: position, velocity, angular velocity. Ball 2 reads entries 6,
    // 7 and 8, and an incomplete group at the end is ignored.
    const size_t triples = snapshot.size() / 3;
    for (size_t k = 0; k < triples && k < all.size(); ++k) {
        GameObject* b = all[k].get();
        Rigidbody* body = b ? b->getComponent<Rigidbody>() : nullptr;
        // A missing ball is skipped without shifting the entries of those after it.
        if (!body) continue;
        body->setVelocity(snapshot[3 * k + 1]);
        body->setAngularVelocity(snapshot[3 * k + 2]);
        body->setPosition(snapshot[3 * k]);
    }
}

void CueController::onStrikeReceived(const protocol::EventContent& content) {
    const auto* arr = content.asVectorArray();
    if (!arr || arr->size() < 2) return;
    multiFirstShotPower = (*arr)[0];
    multiFirstShotDirection = (*arr)[1];
    firstShotDone = false;
    multiplayerDataArray.clear();
}

void CueController::onSnapshotReceived(const protocol::EventContent& content, bool final) {
    const auto* arr = content.asVectorArray();
    if (!arr) return;
    if (final) {
        // Reset here so the next shot counts its buffer from zero.
        counterFixPositionMulti = 0;
        multiplayerDataArray.push_back(*arr);
        return;
    }
    multiplayerDataArray.push_back(*arr);
    ++counterFixPositionMulti;
    MatchState::of(engine()).stopTimer = true;
    // Tested for equality so the start runs once per shot, not again with each later snapshot.
    if (counterFixPositionMulti == kReplayBuffer) {
        startMovement = true;
        opponentShotStart = true;
        setCueVisible(false);
        if (GameObject* tl = targetLine.get()) tl->setActive(false);
        canCount = true;
        ballsInMovement = true;
    }
}

}  // namespace bs
