/*
 * Draws all its numbers from one generator state that each draw advances, so a repeated seed gives
 * repeated results only if the calls come in the same order.
 */
#include "platform/engine/random.h"

#include <cmath>

namespace bs {

Random::Random() {
    std::random_device rd;
    uint64_t s = (uint64_t(rd()) << 32) ^ uint64_t(rd());
    gen_.seed(s);
}

float Random::value() {
    // 24 random bits give every float in [0, 1) on an even grid, never 1.
    return float(gen_() >> 40) * (1.0f / 16777216.0f);
}

float Random::range(float a, float b) {
    if (b < a) std::swap(a, b);
    return a + (b - a) * value();
}

int Random::range(int a, int bExclusive) {
    if (bExclusive <= a) return a;
    std::uniform_int_distribution<int> d(a, bExclusive - 1);
    return d(gen_);
}

glm::vec2 Random::insideUnitCircle() {
    // The square root spreads points evenly by area; a plain value() would crowd the centre.
    float r = std::sqrt(value());
    float t = value() * 6.28318530718f;
    return {r * std::cos(t), r * std::sin(t)};
}

glm::vec3 Random::onUnitSphere() {
    // Equal slices of z cover equal areas of a sphere, so the poles don't bunch.
    float z = range(-1.f, 1.f);
    float t = value() * 6.28318530718f;
    float r = std::sqrt(std::max(0.f, 1 - z * z));
    return {r * std::cos(t), r * std::sin(t), z};
}

}  // namespace bs
