#pragma once
// The one shared uniform generator of an engine (std::mt19937_64). Seeded
// from std::random_device unless a seed is set.

#include <cstdint>
#include <random>

#include <glm/glm.hpp>

namespace bs {

class Random {
public:
    /// Unseeded: draws a seed from std::random_device.
    Random();
    explicit Random(uint64_t seed) { this->seed(seed); }

    void seed(uint64_t s) { gen_.seed(s); }
    /// Uniform in [0, 1).
    float value();
    /// Uniform float in [a, b] (a <= b; swapped if not).
    float range(float a, float b);
    /// Uniform int in [a, bExclusive); returns a when the range is empty.
    int range(int a, int bExclusive);
    /// Uniform point inside the unit disc.
    glm::vec2 insideUnitCircle();
    /// Uniform point on the unit sphere.
    glm::vec3 onUnitSphere();

    std::mt19937_64& generator() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace bs
