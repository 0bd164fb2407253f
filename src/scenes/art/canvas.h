#pragma once
// A small RGBA drawing surface the art code paints on: shapes are given as
// signed distance functions, so every edge comes out anti-aliased, and the
// result is plain bytes that any texture can take.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>

namespace bs::art {

/// Straight (not premultiplied) RGBA canvas, row 0 at the top. Colours are
/// linear floats 0..1 while drawing and stored as 8-bit per channel.
///
/// The per-pixel paths (set, at, blend, fill) are inline templates: the table
/// picture alone runs them about a million times, and a call through
/// std::function per pixel was most of the program's start-up.
class Canvas {
public:
    Canvas(int width, int height, glm::vec4 fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }

    /// Colour at pixel (x, y); both must be inside the canvas.
    glm::vec4 at(int x, int y) const {
        assert(x >= 0 && y >= 0 && x < width_ && y < height_ && "pixel outside the canvas");
        const uint8_t* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
        const float* f = byteToFloat();
        return {f[p[0]], f[p[1]], f[p[2]], f[p[3]]};
    }
    void set(int x, int y, glm::vec4 c) {
        uint8_t* p = &px_[(static_cast<size_t>(y) * width_ + x) * 4];
        p[0] = toByte(c.r);
        p[1] = toByte(c.g);
        p[2] = toByte(c.b);
        p[3] = toByte(c.a);
    }
    /// Source-over blend of `c` with extra coverage `alpha` (0..1).
    void blend(int x, int y, glm::vec4 c, float alpha = 1.f) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        const float sa = std::clamp(c.a * alpha, 0.f, 1.f);
        if (sa <= 0.f) return;
        const glm::vec4 d = at(x, y);
        const float oa = sa + d.a * (1.f - sa);
        glm::vec3 rgb{0.f};
        if (oa > 0.f) rgb = (glm::vec3(c) * sa + glm::vec3(d) * d.a * (1.f - sa)) / oa;
        set(x, y, {rgb, oa});
    }

    /// Signed distance (pixels, negative inside) at a pixel centre.
    using Sdf = std::function<float(glm::vec2)>;
    /// Colour at a pixel centre.
    using Paint = std::function<glm::vec4(glm::vec2)>;

    /// Blends `paint` (colour at a pixel centre) over every pixel inside
    /// `sdf` (signed distance in pixels, negative inside), with a one-pixel
    /// soft edge, limited to the box [lo, hi) in pixels.
    template <class SdfFn, class PaintFn>
        requires std::is_invocable_r_v<glm::vec4, PaintFn&, glm::vec2>
    void fill(glm::vec2 lo, glm::vec2 hi, SdfFn&& sdf, PaintFn&& paint, float softness = 1.f) {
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
    /// Same, one colour.
    template <class SdfFn>
    void fill(glm::vec2 lo, glm::vec2 hi, SdfFn&& sdf, glm::vec4 colour, float softness = 1.f) {
        fill(lo, hi, sdf, [colour](glm::vec2) { return colour; }, softness);
    }

    /// Replaces every pixel by `fn(pixel centre, old colour)`.
    void shade(const std::function<glm::vec4(glm::vec2, glm::vec4)>& fn);

    /// Rows top to bottom, 4 bytes per pixel (R, G, B, A).
    const std::vector<uint8_t>& bytes() const { return px_; }
    std::vector<uint8_t> takeBytes() { return std::move(px_); }

    /// 0..1 to a byte, rounding half away from zero (as lround does).
    static uint8_t toByte(float v) {
        const float scaled = std::clamp(v, 0.f, 1.f) * 255.f;
        // The sum is exact in double, so truncating it rounds the float
        // exactly like lround; NaN (not >= 0) gives 0 as lround's cast did.
        return scaled >= 0.f ? static_cast<uint8_t>(static_cast<int>(static_cast<double>(scaled) + 0.5)) : 0;
    }

private:
    /// byte / 255 for every byte value.
    static const float* byteToFloat();

    int width_;
    int height_;
    std::vector<uint8_t> px_;
};

// Distance helpers (pixels): negative inside.
float sdCircle(glm::vec2 p, glm::vec2 centre, float radius);
float sdRoundRect(glm::vec2 p, glm::vec2 lo, glm::vec2 hi, float radius);
float sdSegment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float halfWidth);
/// Convex polygon given counter-clockwise or clockwise; exact inside, a close
/// bound outside (enough for edge smoothing).
float sdConvex(glm::vec2 p, const std::vector<glm::vec2>& poly);

/// Hash of two ints and a seed to [0, 1).
inline float hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / 16777216.f;
}

/// Deterministic value noise in [0, 1) on a lattice of `cell` pixels.
inline float valueNoise(glm::vec2 p, float cell, uint32_t seed) {
    const glm::vec2 q = p / cell;
    // floor for the lattice cell, without a library call per sample.
    int ix = static_cast<int>(q.x), iy = static_cast<int>(q.y);
    if (q.x < static_cast<float>(ix)) --ix;
    if (q.y < static_cast<float>(iy)) --iy;
    const float fx = q.x - ix, fy = q.y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

inline glm::vec4 mix(glm::vec4 a, glm::vec4 b, float t) { return a + (b - a) * t; }
/// Colour from 0xRRGGBB and an alpha.
glm::vec4 rgb(uint32_t hex, float a = 1.f);

}  // namespace bs::art
