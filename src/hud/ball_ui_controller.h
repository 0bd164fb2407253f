#pragma once
// One ball of the potted-balls tray. The end of its pot animation
// ("PotedBallsGUIAnimation") calls moveOthersAfterPot, which closes the gap
// it leaves in the tray.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class PottedBallsTray;

class BallUIController : public Component {
public:
    BallUIController();

    Ref<PottedBallsTray> tray;  ///< found on "PotedBallsGUI" on creation
    /// This ball's tray index (number - 1), set by the tray when it builds the ball.
    int ballIndex = -1;

    /// Closes the gap this ball leaves. Uses the ball's own index, so two
    /// balls potted in quick succession each close their own gap.
    void moveOthersAfterPot();

    void Awake() override;
};

}  // namespace bs
