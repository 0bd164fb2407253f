/*
 * Looks up the shared tray once on creation and later asks it to close the gap left by this ball;
 * without a tray, the request does nothing.
 */
#include "hud/ball_ui_controller.h"

#include "hud/potted_balls_tray.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace bs {

BallUIController::BallUIController() { BS_METHOD(BallUIController, moveOthersAfterPot); }

void BallUIController::Awake() {
    if (GameObject* o = engine().find("PotedBallsGUI")) {
        tray = Ref<PottedBallsTray>::from(o->getComponent<PottedBallsTray>());
    }
}

void BallUIController::moveOthersAfterPot() {
    PottedBallsTray* t = tray.get();
    if (!t) return;
    // Index 0 is a real slot, so only a negative index, the unset state, takes the call without an
    // argument.
    if (ballIndex >= 0) {
        t->moveOtherBalls(ballIndex);
    } else {
        t->moveOtherBalls();
    }
}

}  // namespace bs
