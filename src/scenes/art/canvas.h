#pragma once
// A small RGBA drawing surface the art code paints on: shapes are given as
// signed distance functions, so every edge comes out anti-aliased, and the
// result is plain bytes that any texture can take.

#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

namespace bs::art {

/// Straight (not premultiplied) RGBA canvas, row 0 at the top. Colours are
/// linear floats 0..1 while drawing and stored as 8-bit per channel.
class Canvas {
public:
    Canvas(int width, int height, glm::vec4 fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }

    /// Colour at pixel (x, y); both must be inside the canvas.
    glm::vec4 at(int x, int y) const;
    void set(int x, int y, glm::vec4 c);
    /// Source-over blend of `c` with extra coverage `alpha` (0..1).
    void blend(int x, int y, glm::vec4 c, float alpha = 1.f);

    /// Signed distance (pixels, negative inside) at a pixel centre.
    using Sdf = std::function<float(glm::vec2)>;
    /// Colour at a pixel centre.
    using Paint = std::function<glm::vec4(glm::vec2)>;

    /// Blends `paint` over every pixel inside `sdf`, with a one-pixel soft
    /// edge, limited to the box [lo, hi) in pixels.
    void fill(glm::vec2 lo, glm::vec2 hi, const Sdf& sdf, const Paint& paint, float softness = 1.f);
    /// Same, one colour.
    void fill(glm::vec2 lo, glm::vec2 hi, const Sdf& sdf, glm::vec4 colour, float softness = 1.f);

    /// Replaces every pixel by `fn(pixel centre, old colour)`.
    void shade(const std::function<glm::vec4(glm::vec2, glm::vec4)>& fn);

    /// Rows top to bottom, 4 bytes per pixel (R, G, B, A).
    const std::vector<uint8_t>& bytes() const { return px_; }
    std::vector<uint8_t> takeBytes() { return std::move(px_); }

private:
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

/// Deterministic value noise in [0, 1) on a lattice of `cell` pixels.
float valueNoise(glm::vec2 p, float cell, uint32_t seed);
/// Hash of two ints and a seed to [0, 1).
float hash01(int x, int y, uint32_t seed);

glm::vec4 mix(glm::vec4 a, glm::vec4 b, float t);
/// Colour from 0xRRGGBB and an alpha.
glm::vec4 rgb(uint32_t hex, float a = 1.f);

}  // namespace bs::art
