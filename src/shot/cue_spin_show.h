#pragma once
// The small spin icon of the HUD: pressing it opens the large spin ball.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Animator;
class CueController;
class GameObject;
struct PointerEvent;

class CueSpinShow : public Component {
public:
    Ref<GameObject> bigCueSpin;  ///< the large spin ball ("cueSpinBallBig")
    Ref<GameObject> blackRect;   ///< its dark background
    Ref<Animator> anim;          ///< of bigCueSpin: "CueSpinFade" shows it
    Ref<Animator> anim2;         ///< of blackRect: "ChangeAlpha" shows it
    Ref<CueController> cueControllerScript;  ///< found on "WhiteBall"

    void Awake() override;
    /// Opens the large ball, only for the player at the table before his strike.
    void OnPointerDown(const PointerEvent& e) override;
};

}  // namespace bs
