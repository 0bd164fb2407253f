#pragma once

#include <glm/vec3.hpp>

namespace bs {
class Collider;
class GameObject;
}  // namespace bs

namespace bs::physics {

/// Nearest hit of a ray or sphere sweep. Pointers are valid until the end of the frame.
struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    float distance = 0.0f;   ///< travel of the ray/sphere to the hit (world units)
    glm::vec3 point{0.0f};   ///< contact point on the hit surface
    glm::vec3 normal{0.0f};  ///< surface normal at the hit, towards the caster
};

}  // namespace bs::physics
