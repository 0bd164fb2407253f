/*
 * Fills a new canvas, rewrites its pixels, turns stored bytes back into floats, and measures how
 * far a point lies from simple shapes. The distance functions give pixels, negative inside, and
 * Canvas::fill turns that number into edge coverage before blending. They hold no state, so they
 * can be called in any order.
 */
#include "scenes/art/canvas.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include <glm/glm.hpp>

namespace bs::art {

Canvas::Canvas(int width, int height, glm::vec4 fill)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height * 4) {
    assert(width > 0 && height > 0 && "canvas needs a positive size");
    const uint8_t c[4] = {toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a)};
    for (size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = c[0];
        px_[i + 1] = c[1];
        px_[i + 2] = c[2];
        px_[i + 3] = c[3];
    }
}

// Built on first use, then shared by every canvas; at() looks up each channel here instead of
// dividing.
const float* Canvas::byteToFloat() {
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<float>(i) / 255.f;
        return t;
    }();
    return table.data();
}

void Canvas::shade(const std::function<glm::vec4(glm::vec2, glm::vec4)>& fn) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) set(x, y, fn({x + 0.5f, y + 0.5f}, at(x, y)));
}

float sdCircle(glm::vec2 p, glm::vec2 centre, float radius) {
    return glm::length(p - centre) - radius;
}

// Measures to a box shrunk by the radius, then takes the radius off again, which rounds the
// corners. Box (0,0) to (10,6) with radius 2 has half (3,1); its centre gives -1 - 2 = -3.
float sdRoundRect(glm::vec2 p, glm::vec2 lo, glm::vec2 hi, float radius) {
    const glm::vec2 c = (lo + hi) * 0.5f;
    const glm::vec2 half = (hi - lo) * 0.5f - glm::vec2(radius);
    const glm::vec2 q = glm::abs(p - c) - half;
    return glm::length(glm::max(q, glm::vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - radius;
}

float sdSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float halfWidth) {
    const glm::vec2 pa = p - a, ba = b - a;
    const float len2 = glm::dot(ba, ba);
    const float h = len2 > 0.f ? std::clamp(glm::dot(pa, ba) / len2, 0.f, 1.f) : 0.f;
    return glm::length(pa - ba * h) - halfWidth;
}

float sdConvex(glm::vec2 p, const std::vector<glm::vec2>& poly) {
    assert(poly.size() >= 3 && "a polygon needs three corners");
    // Orientation decides which side of each edge is inside.
    float area = 0.f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    // The sum is twice the signed area; its sign turns the edge normals outward for either
    // winding.
    const float s = area > 0.f ? 1.f : -1.f;
    float d = -1e30f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        // Neighbouring corners must differ: a zero-length edge has no direction.
        const glm::vec2 e = glm::normalize(b - a);
        const glm::vec2 outward = glm::vec2(e.y, -e.x) * s;
        d = std::max(d, glm::dot(p - a, outward));
    }
    return d;
}

glm::vec4 rgb(uint32_t hex, float a) {
    return {((hex >> 16) & 0xFF) / 255.f, ((hex >> 8) & 0xFF) / 255.f, (hex & 0xFF) / 255.f, a};
}

}  // namespace bs::art
