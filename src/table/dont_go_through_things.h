#pragma once
// DontGoThroughThings: keeps a fast ball from passing through a cushion (or
// another ball) between two physics steps. Each step, when the ball moved more
// than its smallest half-extent since the last step, a sphere is swept along
// that move; if it hit something solid with another tag, the ball is put back
// where the sweep touched it.

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Rigidbody;

class DontGoThroughThings : public Component {
public:
    /// Layers the sweep can hit (bit n = layer n); all by default.
    std::uint32_t layerMask = 0xFFFFFFFFu;
    /// Kept for the scene's settings; the sweep uses the collider's radius.
    float skinWidth = 0.1f;

    void Awake() override;
    void FixedUpdate() override;
    /// Takes the ball's present position as its last one. Call after moving the
    /// ball by hand (re-spot, ball in hand, a corrected contact), so that move
    /// is not swept and undone at the first cushion on the way.
    void resetPosition();

    std::unique_ptr<Component> clone() const override {
        return std::make_unique<DontGoThroughThings>(*this);
    }

private:
    std::string myTag_;
    Ref<Rigidbody> rigid_;
    float radius_ = 0.0f;
    float minimumExtent_ = 0.0f;
    float sqrMinimumExtent_ = 0.0f;
    glm::vec3 previousPosition_{0.0f};
};

}  // namespace bs
