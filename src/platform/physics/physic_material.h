#pragma once
// Surface of a collider where Bullet resolves the contact (potted balls in a
// pocket cup and the return trough). Balls in play ignore it: their impacts
// use the billiard model of PhysicsSettings.

#include <string>

namespace bs {

struct PhysicMaterial {
    std::string name;
    float bounciness = 0.0f;       ///< 0..1; the two sides' values are multiplied
    float dynamicFriction = 0.6f;  ///< the two sides' values are multiplied
    float staticFriction = 0.6f;
    friend bool operator==(const PhysicMaterial&, const PhysicMaterial&) = default;
};

}  // namespace bs
