#pragma once
// FakeShadowController: a drop shadow that follows its ball, 0.04 behind it
// and 0.04 further from the table's centre, until the ball leaves play; then
// the shadow goes away for the rest of the match.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class TableBall;

class FakeShadowController : public Component {
public:
    /// Scene object copied as this ball's shadow (usually an inactive sprite).
    Ref<GameObject> shadowTemplate;
    /// This ball's shadow (a copy of the template) once awake.
    Ref<GameObject> shadow;
    /// The scene object "Table".
    Ref<GameObject> table;

    void Awake() override;
    /// Every frame, after the physics steps, so the shadow keeps up with a fast ball.
    void LateUpdate() override;

    std::unique_ptr<Component> clone() const override {
        return std::make_unique<FakeShadowController>(*this);
    }

private:
    Ref<TableBall> ball_;
};

}  // namespace bs
