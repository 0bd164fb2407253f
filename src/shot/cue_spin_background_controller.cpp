/*
 * Registers the collider's on and off switches by name and keeps the box collider they act on.
 * With no collider found, both switches do nothing.
 */
#include "shot/cue_spin_background_controller.h"

#include "platform/engine/game_object.h"
#include "platform/physics/box_collider.h"

namespace bs {

CueSpinBackgroundController::CueSpinBackgroundController() {
    BS_METHOD(CueSpinBackgroundController, enableCollider);
    BS_METHOD(CueSpinBackgroundController, disableCollider);
}

void CueSpinBackgroundController::Awake() {
    // A collider assigned beforehand is kept; an empty reference is filled from this object.
    if (!coll) coll = Ref<BoxCollider>::from(gameObject().getComponent<BoxCollider>());
}

void CueSpinBackgroundController::enableCollider() {
    if (BoxCollider* c = coll.get()) c->setEnabled(true);
}

void CueSpinBackgroundController::disableCollider() {
    if (BoxCollider* c = coll.get()) c->setEnabled(false);
}

void CueSpinBackgroundController::OnPointerDown(const PointerEvent&) {}

}  // namespace bs
