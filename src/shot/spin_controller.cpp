/*
 * Turns a drag on the large ball's dot into the cue controller's `trickShotAdd` and mirrors it on
 * the small dot. A press stores the reference positions, each drag measures against them, and the
 * release closes the control through hideController. The dots keep their place after closing;
 * resetPositions centres them and clears the spin. Presses and drags do nothing unless the cue
 * controller's `isServer` is set.
 */
#include "shot/spin_controller.h"

#include <cmath>

#include "match/match_event_sender.h"
#include "platform/engine/animator.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/box_collider.h"
#include "shot/cue_controller.h"

namespace bs {

SpinController::SpinController() {
}

void SpinController::Awake() {
    if (GameObject* c = circle2.get()) initialPosStart = c->transform().localPosition();
    if (GameObject* c = circle1.get()) localPosInit = c->transform().localPosition();
    anim = Ref<Animator>::from(gameObject().getComponent<Animator>());
    if (GameObject* white = engine().find("WhiteBall")) {
        cueControllerScript = Ref<CueController>::from(white->getComponent<CueController>());
    }
    if (GameObject* rect = blackRect.get()) {
        anim2 = Ref<Animator>::from(rect->getComponent<Animator>());
        rectCollider = Ref<BoxCollider>::from(rect->getComponent<BoxCollider>());
    }
}

void SpinController::OnPointerDown(const PointerEvent&) {
    CueController* cc = cueControllerScript.get();
    if (!cc || !cc->isServer) return;
    GameObject* c1 = circle1.get();
    GameObject* c2 = circle2.get();
    if (!c1 || !c2) return;
    // These two positions are a pair taken at the same moment, so that the small dot can be moved
    // by exactly the distance the large one travels. hideController clears the flag, and the next
    // press takes them again from wherever the dots then stand.
    if (!firstTouchDone) {
        firstTouchDone = true;
        initialPos = c1->transform().position();
        initialPosCircle2 = c2->transform().localPosition();
    }
    // Taken once and not renewed when the control closes: a later press may find the dot off
    // centre, and the rim must still be measured from the first position.
    if (!fT) {
        fT = true;
        centerStart = c1->transform().position();
    }
    mouseDown = true;
}

void SpinController::OnPointerDrag(const PointerEvent& e) { dragTo(e.world); }

void SpinController::dragTo(glm::vec3 w) {
    CueController* cc = cueControllerScript.get();
    GameObject* c1 = circle1.get();
    GameObject* c2 = circle2.get();
    if (!cc || !cc->isServer || !mouseDown || !c1 || !c2) return;

    // The dot stays on the ball: pulled back onto the rim when dragged beyond it.
    const glm::vec3 c1Pos = c1->transform().position();
    const float dx = w.x - centerStart.x;
    const float dy = w.y - centerStart.y;
    const float dz = c1Pos.z - centerStart.z;
    // With the centre at (0, 0), a pointer at (3, 4) is 5 away and is pulled back to (0.99, 1.32),
    // which is 1.65 out in the same direction.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > kMaxOffset) {
        const float len = std::sqrt(dx * dx + dy * dy);
        // The test above also counts depth, so it can pass with almost no offset in x and y;
        // dividing by that length would break the direction.
        if (len < 0.00001f) {
            w.x = centerStart.x;
            w.y = centerStart.y;
        } else {
            w.x = centerStart.x + dx / len * kMaxOffset;
            w.y = centerStart.y + dy / len * kMaxOffset;
        }
    }
    c1->transform().setPosition(glm::vec3(w.x, w.y, c1Pos.z));
    const glm::vec3 local(w.x - initialPos.x + initialPosCircle2.x, w.y - initialPos.y + initialPosCircle2.y,
                          initialPosCircle2.z);
    c2->transform().setLocalPosition(local);
    raiseMatchEvent(engine(), protocol::EventCode::SpinMarker, local);
    // Spin is read as the player sees the ball: up is follow, right is side,
    // also when a tall window turns the picture.
    glm::vec2 offset(local.x - initialPosStart.x, local.y - initialPosStart.y);
    if (const Camera* cam = engine().mainCamera()) offset = cam->worldToScreenVector(offset);
    // The divisor is negative, so the shift runs against the dot: an offset of 1.65 gives -0.0825.
    cc->trickShotAdd = glm::vec3(0.0f, offset.x / kOffsetDivisor, offset.y / kOffsetDivisor);
}

void SpinController::OnPointerUp(const PointerEvent&) { hideController(); }

void SpinController::hideController() {
    CueController* cc = cueControllerScript.get();
    // `spinShowed` makes a second call harmless, so the fade-out animations are not started again.
    if (!cc || !cc->spinShowed) return;
    mouseDown = false;
    firstTouchDone = false;
    cc->spinShowed = false;
    if (Animator* a = anim.get()) a->Play("CueSpinFadeOut");
    if (Animator* a = anim2.get()) a->Play("ChangeAlphaBackwards");
    if (BoxCollider* box = rectCollider.get()) box->setEnabled(false);
}

void SpinController::resetPositions() {
    if (GameObject* c = circle1.get()) c->transform().setLocalPosition(localPosInit);
    if (GameObject* c = circle2.get()) c->transform().setLocalPosition(initialPosStart);
    if (CueController* cc = cueControllerScript.get()) cc->trickShotAdd = glm::vec3(0.0f);
}

// Places the dots only; `trickShotAdd` is left as it was.
void SpinController::changePositionOpponent(glm::vec3 pos) {
    if (GameObject* c = circle1.get()) c->transform().setLocalPosition(pos);
    if (GameObject* c = circle2.get()) c->transform().setLocalPosition(pos);
}

}  // namespace bs
