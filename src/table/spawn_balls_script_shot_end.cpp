// SpawnBallsScript's part of the shot flow: the snapshot stream's step
// counter (every physics step) and the detection of the end of a shot (every
// frame), on the shooter and on the observer. The cue controller owns the
// shot itself; this part watches the balls and tells it when they stopped.

#include "config/game_manager.h"
#include "config/match_event_sender.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "protocol/event_code.h"
#include "protocol/event_content.h"
#include "shot/cue_controller.h"
#include "table/spawn_balls_script.h"

namespace bs {

void SpawnBallsScript::FixedUpdate() {
    CueController* cc = cueControllerScript.get();
    if (!cc || !cc->ballsInMovement) return;
    // One snapshot every 16 physics steps while the shot runs.
    if (a == 1 && cc->canRun && cc->isServer) cc->sendData();
    a = (a + 1) % CueController::kSnapshotEvery;
}

void SpawnBallsScript::Update() {
    CueController* cc = cueControllerScript.get();
    if (!cc) return;
    const GameManager& gm = GameManager::Instance();

    // The observer: report once its replay has come to rest.
    if (!cc->isServer && cc->opponentShotStart) {
        if (allBallsAtRest() && updatesCount > 10) {
            cc->opponentShotStart = false;
            raiseMatchEvent(protocol::EventCode::ReplayAtRest);
            updatesCount = 0;
            cc->isServer = false;
        }
        ++updatesCount;
    }
    updateCount = (updateCount + 1) % 10;

    // The shooter: every tenth frame, once the observer reported rest (or on
    // one device), end the shot when every ball in play has stopped.
    if (!(cc->opponentBallsStoped || gm.offlineMode) || updateCount != 0 || !cc->dataSent) return;
    if (!allBallsAtRest()) return;

    cc->ballsInMovement = false;
    cc->canRun = false;
    a = 2;
    cc->dataSent = false;
    if (GameObject* cue = cc->cue.get()) {
        const glm::vec3 p = cue->transform().position();
        const glm::vec3 b = cc->transform().position();
        cue->transform().setPosition(glm::vec3(b.x, b.y, p.z));
    }
    cc->Invoke("showLines", 0.1f);
    cc->shotMyTurnDone = false;
    dd = cc->buildSnapshot();
    raiseMatchEvent(protocol::EventCode::FinalSnapshot, protocol::EventContent(dd));
    dd.clear();
    if (gm.offlineMode) cc->setTurnOffline(true);
}

}  // namespace bs
