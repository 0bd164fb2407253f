/*
 * Overwrites the object's world rotation with the identity quaternion, once per LateUpdate.
 */
#include "table/lock_hand_rotation.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/transform.h"

namespace bs {

void lockHandRotation::LateUpdate() { transform().setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f)); }

}  // namespace bs
