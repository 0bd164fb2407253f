// SpawnBallsScript's part of the shot flow: every frame it looks at the balls
// and tells the owner of the shot when they have stopped, on the observer
// (its replay at rest) and on the shooter (the end of its shot). The shot
// itself, its snapshot stream and what follows the rest belong to the owner.

#include "platform/engine/game_object.h"
#include "table/shot_flow.h"
#include "table/spawn_balls_script.h"

namespace bs {

ShotFlow* SpawnBallsScript::shotFlow() const {
    GameObject* white = whiteBallObject.get();
    return white ? white->getComponent<ShotFlow>() : nullptr;
}

void SpawnBallsScript::Update() {
    ShotFlow* flow = shotFlow();
    if (!flow) return;

    // The observer: report once its replay has come to rest.
    if (!flow->isShooter() && flow->replayRunning()) {
        if (allBallsAtRest() && replayFrames_ > 10) {
            flow->onReplayAtRest();
            replayFrames_ = 0;
        }
        ++replayFrames_;
    }
    restCheckFrame_ = (restCheckFrame_ + 1) % 10;

    // The shooter: every tenth frame, end the shot when every ball in play
    // has stopped (online, once the observer reported its replay at rest).
    if (restCheckFrame_ != 0 || !flow->awaitingRest()) return;
    if (allBallsAtRest()) flow->onBallsAtRest();
}

}  // namespace bs
