#pragma once
// The physics facade game code uses: sweeps, rays, overlaps and the layer
// matrix, reached as physics::get(engine). install() adds the physics system
// to an engine; get() installs one with default settings on first use.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/physics/physics_settings.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/raycast_hit.h"

namespace bs {
class Collider;
class Engine;
}  // namespace bs

namespace bs::physics {

class PhysicsSystem;

class Physics {
public:
    explicit Physics(PhysicsSystem& system) : system_(system) {}

    /// Sweeps a sphere of `radius` from `origin` along `direction` up to
    /// `maxDistance` against the layers in `layerMask` (-1: all), triggers
    /// included. Colliders the sphere overlaps at its start are ignored.
    /// Fills `hit` and returns true on a hit.
    bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, RaycastHit& hit, float maxDistance,
                    int layerMask = -1);
    /// The nearest collider along a ray (a ray starting inside a collider does not hit it).
    bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit& hit, float maxDistance, int layerMask = -1);
    /// Colliders overlapping a sphere.
    std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask = -1);
    /// Layers a and b (0..31) stop (or resume) colliding with each other.
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;

    PhysicsSystem& system() { return system_; }

private:
    bool fill(const std::optional<SweepHit>& h, RaycastHit& hit) const;
    PhysicsSystem& system_;
};

/// Adds the physics system to `engine` (once; a second call returns the first system).
PhysicsSystem& install(Engine& engine, PhysicsSettings settings = {});
/// The engine's physics system, installed with default settings if missing.
PhysicsSystem& system(Engine& engine);
/// The facade of the engine's physics.
Physics& get(Engine& engine);

}  // namespace bs::physics
