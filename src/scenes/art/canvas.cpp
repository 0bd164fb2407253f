#include "scenes/art/canvas.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <glm/glm.hpp>

namespace bs::art {

namespace {
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}
}  // namespace

Canvas::Canvas(int width, int height, glm::vec4 fill)
    : width_(width), height_(height), px_(static_cast<size_t>(width) * height * 4) {
    assert(width > 0 && height > 0 && "canvas needs a positive size");
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) set(x, y, fill);
}

glm::vec4 Canvas::at(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_ && "pixel outside the canvas");
    const uint8_t* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

void Canvas::set(int x, int y, glm::vec4 c) {
    uint8_t* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a);
}

void Canvas::blend(int x, int y, glm::vec4 c, float alpha) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const float sa = std::clamp(c.a * alpha, 0.f, 1.f);
    if (sa <= 0.f) return;
    const glm::vec4 d = at(x, y);
    const float oa = sa + d.a * (1.f - sa);
    glm::vec3 rgb{0.f};
    if (oa > 0.f) rgb = (glm::vec3(c) * sa + glm::vec3(d) * d.a * (1.f - sa)) / oa;
    set(x, y, {rgb, oa});
}

void Canvas::fill(glm::vec2 lo, glm::vec2 hi, const Sdf& sdf, const Paint& paint, float softness) {
    const int x0 = std::max(0, static_cast<int>(std::floor(lo.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(lo.y)) - 1);
    const int x1 = std::min(width_, static_cast<int>(std::ceil(hi.x)) + 1);
    const int y1 = std::min(height_, static_cast<int>(std::ceil(hi.y)) + 1);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const glm::vec2 p{x + 0.5f, y + 0.5f};
            const float d = sdf(p);
            const float cover = std::clamp(0.5f - d / softness, 0.f, 1.f);
            if (cover > 0.f) blend(x, y, paint(p), cover);
        }
    }
}

void Canvas::fill(glm::vec2 lo, glm::vec2 hi, const Sdf& sdf, glm::vec4 colour, float softness) {
    fill(lo, hi, sdf, [colour](glm::vec2) { return colour; }, softness);
}

void Canvas::shade(const std::function<glm::vec4(glm::vec2, glm::vec4)>& fn) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) set(x, y, fn({x + 0.5f, y + 0.5f}, at(x, y)));
}

float sdCircle(glm::vec2 p, glm::vec2 centre, float radius) {
    return glm::length(p - centre) - radius;
}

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
    const float s = area > 0.f ? 1.f : -1.f;
    float d = -1e30f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const glm::vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const glm::vec2 e = glm::normalize(b - a);
        const glm::vec2 outward = glm::vec2(e.y, -e.x) * s;
        d = std::max(d, glm::dot(p - a, outward));
    }
    return d;
}

float hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777216.f;
}

float valueNoise(glm::vec2 p, float cell, uint32_t seed) {
    const glm::vec2 q = p / cell;
    const int ix = static_cast<int>(std::floor(q.x)), iy = static_cast<int>(std::floor(q.y));
    const float fx = q.x - ix, fy = q.y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

glm::vec4 mix(glm::vec4 a, glm::vec4 b, float t) { return a + (b - a) * t; }

glm::vec4 rgb(uint32_t hex, float a) {
    return {((hex >> 16) & 0xFF) / 255.f, ((hex >> 8) & 0xFF) / 255.f, (hex & 0xFF) / 255.f, a};
}

}  // namespace bs::art
