// The start-up shortcuts of the art code give the very pixels of the plain
// library forms: rounding to bytes like lround, the lattice cell like floor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scenes/art/canvas.h"

namespace {

// The forms the shortcuts replace.
uint8_t plainToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

float plainValueNoise(glm::vec2 p, float cell, uint32_t seed) {
    const glm::vec2 q = p / cell;
    const int ix = static_cast<int>(std::floor(q.x)), iy = static_cast<int>(std::floor(q.y));
    const float fx = q.x - ix, fy = q.y - iy;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = bs::art::hash01(ix, iy, seed), b = bs::art::hash01(ix + 1, iy, seed);
    const float c = bs::art::hash01(ix, iy + 1, seed), d = bs::art::hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

TEST(ArtShortcuts, BytesRoundLikeLround) {
    // Every half step between byte values, the floats just beside it, the
    // ends and values outside 0..1.
    for (int k = 0; k <= 255; ++k) {
        const float half = (k + 0.5f) / 255.f;
        for (float v : {k / 255.f, half, std::nextafter(half, 0.f), std::nextafter(half, 1.f)}) {
            SCOPED_TRACE(v);
            EXPECT_EQ(bs::art::Canvas::toByte(v), plainToByte(v));
        }
    }
    for (float v : {-1.f, -0.f, 0.f, 1.f, 1.5f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(bs::art::Canvas::toByte(v), plainToByte(v)) << v;
    EXPECT_EQ(bs::art::Canvas::toByte(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(ArtShortcuts, NoiseCellsMatchFloorOnBothSidesOfZero) {
    for (float cell : {1.5f, 2.f, 6.f, 9.f})
        for (float x = -40.f; x <= 40.f; x += 0.37f)
            for (float y : {-13.f, -3.f, -0.25f, 0.f, 0.5f, 7.f, 1200.f}) {
                const glm::vec2 p{x, y};
                ASSERT_EQ(bs::art::valueNoise(p, cell, 5u), plainValueNoise(p, cell, 5u)) << x << "," << y;
            }
    // Lattice points themselves (integer multiples of the cell).
    for (int i = -5; i <= 5; ++i)
        EXPECT_EQ(bs::art::valueNoise({i * 6.f, -i * 6.f}, 6.f, 9u), plainValueNoise({i * 6.f, -i * 6.f}, 6.f, 9u));
}

}  // namespace
