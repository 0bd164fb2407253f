#pragma once
// The dark background behind the large spin ball. While it is shown its box
// collider catches presses, so a touch beside the ball does not aim the cue;
// the background's own animations switch the collider on and off.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class BoxCollider;
struct PointerEvent;

class CueSpinBackgroundController : public Component {
public:
    CueSpinBackgroundController();

    Ref<BoxCollider> coll;  ///< its own box collider

    void enableCollider();
    void disableCollider();

    void Awake() override;
    /// A press on the background is taken here and does nothing else.
    void OnPointerDown(const PointerEvent& e) override;
};

}  // namespace bs
