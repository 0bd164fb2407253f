/*
 * Compares the body's position at each physics step with the one stored at the step before, and
 * sweeps a sphere between them when the gap is large. `previousPosition_` links the steps: Awake
 * sets it, FixedUpdate renews it, and resetPosition overwrites it after a deliberate move.
 */
#include "table/dont_go_through_things.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace bs {

void DontGoThroughThings::Awake() {
    myTag_ = tag();
    rigid_ = Ref<Rigidbody>::from(getComponent<Rigidbody>());
    auto* sphere = getComponent<SphereCollider>();
    if (!rigid_ || !sphere) return;  // nothing to guard
    const glm::vec3 scale = transform().lossyScale();
    radius_ = sphere->radius * scale.x;
    previousPosition_ = rigid_->position();
    // A sphere's bounds are a cube: its smallest half-size is the world radius.
    minimumExtent_ = std::min({sphere->radius * scale.x, sphere->radius * scale.y,
                               sphere->radius * scale.z});
    sqrMinimumExtent_ = minimumExtent_ * minimumExtent_;
}

void DontGoThroughThings::FixedUpdate() {
    Rigidbody* rb = rigid_.get();
    if (!rb) return;
    const glm::vec3 position = rb->position();
    const glm::vec3 d = position - previousPosition_;
    const float sqrMove = glm::dot(d, d);
    // Comparing squares spares the root on steps too short to need a sweep.
    if (sqrMove > sqrMinimumExtent_) {
        const float move = std::sqrt(sqrMove);
        const glm::vec3 dir = move > 0.00001f ? d / move : glm::vec3(0.0f);
        physics::RaycastHit hit{};
        if (physics::get(engine()).SphereCast(previousPosition_, radius_, dir, hit, move, static_cast<int>(layerMask)) &&
            hit.gameObject && hit.gameObject->tag() != myTag_ && hit.collider && !hit.collider->isTrigger) {
            // Only the position is corrected here; the velocity is left alone.
            rb->setPosition(previousPosition_ + dir * hit.distance);
        }
    }
    // Read again from the body, because the correction above may have moved it; the next sweep
    // must start from where the ball really is.
    previousPosition_ = rb->position();
}

void DontGoThroughThings::resetPosition() {
    if (Rigidbody* rb = rigid_.get()) previousPosition_ = rb->position();
}

}  // namespace bs
