#pragma once
// What OnCollisionEnter receives: the other side of a contact that started
// during the last physics step.

#include <glm/vec3.hpp>

namespace bs {

class Collider;
class GameObject;
class Rigidbody;

/// Valid during the callback only (pointers may not outlive the frame).
struct Collision {
    Collider* collider = nullptr;      ///< the other collider
    GameObject* gameObject = nullptr;  ///< the other collider's object
    Rigidbody* rigidbody = nullptr;    ///< the other side's body, nullptr for static colliders
    glm::vec3 relativeVelocity{0.0f};  ///< this side's velocity minus the other's, just before contact
    glm::vec3 point{0.0f};             ///< world contact point
    glm::vec3 normal{0.0f};            ///< unit, from the other collider towards this one
};

}  // namespace bs
