#pragma once
// lockHandRotation: keeps the ball-in-hand marker upright whatever the object
// it hangs on does (its world rotation is reset every frame).

#include "platform/engine/component.h"

namespace bs {

class lockHandRotation : public Component {
public:
    void LateUpdate() override;
    std::unique_ptr<Component> clone() const override {
        return std::make_unique<lockHandRotation>(*this);
    }
};

}  // namespace bs
