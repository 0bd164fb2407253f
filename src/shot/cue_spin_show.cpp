/*
 * Opens the large spin ball by starting one animation on the ball and one on its background. Awake
 * looks up both animators and the cue controller once, so bigCueSpin and blackRect must be set
 * before it runs. Without a controller a press does nothing.
 */
#include "shot/cue_spin_show.h"

#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "shot/cue_controller.h"

namespace bs {

void CueSpinShow::Awake() {
    if (GameObject* big = bigCueSpin.get()) anim = Ref<Animator>::from(big->getComponent<Animator>());
    if (GameObject* rect = blackRect.get()) anim2 = Ref<Animator>::from(rect->getComponent<Animator>());
    if (GameObject* white = engine().find("WhiteBall")) {
        cueControllerScript = Ref<CueController>::from(white->getComponent<CueController>());
    }
}

void CueSpinShow::OnPointerDown(const PointerEvent&) {
    CueController* cc = cueControllerScript.get();
    if (!cc || !cc->isServer || cc->shotInPlay()) return;
    cc->spinShowed = true;  // stops the aiming while the ball is open
    if (Animator* a = anim.get()) a->Play("CueSpinFade");
    if (Animator* a = anim2.get()) a->Play("ChangeAlpha");
}

}  // namespace bs
