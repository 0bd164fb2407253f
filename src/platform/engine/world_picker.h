#pragma once
// Hook for pointer hits on world objects that have no sprite (colliders).
// The physics layer registers one with Engine::addWorldPicker.

#include <optional>

#include <glm/glm.hpp>

namespace bs {

class GameObject;

struct WorldHit {
    GameObject* gameObject = nullptr;
    /// Distance from the ray origin along the ray (world units); the nearest hit wins.
    float distance = 0;
};

class WorldPicker {
public:
    virtual ~WorldPicker() = default;
    /// The nearest object hit by the ray (origin, unit direction), active objects only.
    virtual std::optional<WorldHit> pick(glm::vec3 origin, glm::vec3 direction) = 0;
};

}  // namespace bs
