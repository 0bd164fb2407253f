#pragma once
// The potted-balls tray: once the groups are known it shows the balls each
// player still has to pot, the group of the player named at build time on
// the left (-x) and the other group on the right, both packed against a gap in
// the middle. A later pot plays that ball's animation; when it ends, the balls
// beyond it move one place in to close the gap.

#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/sprite.h"

namespace bs {

class GameObject;
class Transform;

class PottedBallsTray : public Component {
public:
    /// Builds one tray ball under `parent`: a sprite renderer, an animator with
    /// "PotedBallsGUIAnimation" (ending in moveOthersAfterPot) and a
    /// BallUIController. Set by the scene; the tray copies one ball per call.
    using TrayBallBuilder = std::function<GameObject&(Engine&, Transform* parent)>;

    /// Distance between two neighbouring tray balls (world units).
    static constexpr float kSpacing = 0.5f;

    TrayBallBuilder trayBallTemplate;
    Ref<GameObject> parent;       ///< "PotedBallsGUI", found on creation
    std::vector<Sprite> sprite;   ///< 15 pictures; entry n-1 shows ball n
    float addPos = 2.3f;          ///< centre to the inner end of each group (world units)
    /// The 15 tray balls by index (ball number - 1); index 7 stays empty.
    /// Empty until the tray is shown.
    std::vector<Ref<GameObject>> balls;
    bool ownSolid = false;        ///< the group laid out on the -x side is the solids
    int pottedBallNumber = 0;      ///< index of the last ball reported potted
    Ref<GameObject> ballsTypeMessage;  ///< "BallsMessageAnimation", ChangeBallsMessageText
    std::vector<int> removedBallsSolid;    ///< indices 0-6 potted before the tray was shown
    std::vector<int> removedBallsStriped;  ///< indices 8-14 potted before the tray was shown
    int cc = 0;                   ///< placement counter while building

    /// Builds and shows the tray with the solids on the -x side when `ownSolid`.
    void showPottedBalls(bool ownSolid);
    /// Ball with index `i` (number - 1) was potted.
    void hidePottedBall(int i);
    /// Closes the gap left by the last ball reported potted.
    void moveOtherBalls();
    /// Closes the gap left by the ball with index `k`.
    void moveOtherBalls(int k);
    void setOwnSolid(bool solid) { ownSolid = solid; }

    /// True once showPottedBalls has built the tray.
    bool shown() const { return !balls.empty(); }

    void Awake() override;
    /// Listens to every ball of the match for the moment it leaves play.
    void Start() override;

private:
    void addTrayBall(int index, int pictureIndex);
    float slotX(int index) const;
};

}  // namespace bs
