/*
 * Provides an RGBA value type with tinting, blending, conversions and named constants, all usable
 * from the header alone. Channels are plain floats that the constructors and operators store as
 * given; only the blend factor of lerp is clamped.
 */
#pragma once

#include <glm/glm.hpp>

namespace bs {

/// Linear RGBA, each 0..1.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

    /// Same colour with alpha `alpha`.
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    /// Component-wise product (tinting).
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // Compares the floats exactly, so a colour reached through arithmetic may differ from a
    // constant that looks the same.
    constexpr bool operator==(const Color&) const = default;
    glm::vec4 vec4() const { return {r, g, b, a}; }
    static Color fromVec4(glm::vec4 v) { return {v.x, v.y, v.z, v.w}; }
    /// 0..255 channels.
    static constexpr Color fromBytes(int r, int g, int b, int a = 255) {
        // Bytes 255, 128, 0 become 1, about 0.502 and 0; the alpha default of 255 gives 1.
        return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    }
    /// Linear blend, t in [0, 1].
    static Color lerp(const Color& x, const Color& y, float t);

    static const Color white, black, red, green, blue, yellow, cyan, magenta, gray, grey, clear;
};

// The constants are defined out here because Color is still incomplete inside its own body, where
// a constexpr member of that type could not be initialised.
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 0.92156863f, 0.015686275f, 1};
inline constexpr Color Color::cyan{0, 1, 1, 1};
inline constexpr Color Color::magenta{1, 0, 1, 1};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

inline Color Color::lerp(const Color& x, const Color& y, float t) {
    // A factor of 1.5 therefore returns y, not a colour beyond it.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

}  // namespace bs
