#include "scenes/art/ball_face.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include "scenes/art/canvas.h"
#include "scenes/art/stroke_font.h"

namespace bs::art {

namespace {

constexpr uint32_t kBallColours[8] = {
    0xF6F1E4,  // cue ball: warm ivory
    0xF4BE12,  // 1 yellow
    0x1748A6,  // 2 blue
    0xD3232C,  // 3 red
    0x5A2C8C,  // 4 purple
    0xF06A16,  // 5 orange
    0x0E7A3F,  // 6 green
    0x7B1D24,  // 7 maroon
};
const glm::vec4 kIvory = rgb(0xF6F1E4);
const glm::vec4 kInk = rgb(0x111111);

float smoothCover(float dist, float soft) { return std::clamp(0.5f - dist / soft, 0.f, 1.f); }

// Edges: the dots' angular radius, the half-width of the stripe band, and
// the softness of each edge in texels.
constexpr float kDotRadius = 0.11f;
constexpr float kBandHalfWidthDeg = 36.f;
constexpr float kEdgeSoftness = 1.5f;
// Safety margin (radians) on the skip limits, far above the error of the
// angle functions, so a skipped sample is one whose cover is exactly 0 or 1.
constexpr float kLimitMargin = 0.01f;

float discRadiusOf(int number) { return glm::radians(number == 8 ? 30.f : 27.f); }

}  // namespace

BallFace::BallFace(int number) : number_(number) {
    assert(number >= 0 && number <= 15 && "ball numbers run from 0 to 15");
    if (number == 8)
        base_ = rgb(0x141414);
    else
        base_ = rgb(kBallColours[number > 8 ? number - 8 : number]);
    label_ = std::to_string(number);
    labelWidth_ = StrokeFont::get().width(label_, 0.12f);
    labelBox_ = StrokeFont::get().bounds(label_, 0.12f);
}

void BallFace::prepareLimits(float texel) const {
    if (texel == limitsTexel_) return;
    limitsTexel_ = texel;
    const float halfSoft = 0.5f * texel * kEdgeSoftness;
    dotCosLimit_ = std::cos(kDotRadius + halfSoft + kLimitMargin);
    discCosLimit_ = std::cos(discRadiusOf(number_) + halfSoft + kLimitMargin);
    const float band = glm::radians(kBandHalfWidthDeg);
    bandSinInner_ = std::sin(std::max(0.f, band - halfSoft - kLimitMargin));
    bandSinOuter_ = std::sin(band + halfSoft + kLimitMargin);
}

glm::vec3 BallFace::directionAt(float u, float v) {
    const float phi = (u - 0.5f) * glm::two_pi<float>();
    const float theta = (0.5f - v) * glm::pi<float>();
    return {std::cos(theta) * std::sin(phi), std::sin(theta), -std::cos(theta) * std::cos(phi)};
}

void BallFace::uvOf(glm::vec3 d, float& u, float& v) {
    const float theta = std::asin(std::clamp(d.y, -1.f, 1.f));
    const float phi = std::atan2(d.x, -d.z);
    u = phi / glm::two_pi<float>() + 0.5f;
    if (u >= 1.f) u -= 1.f;
    v = 0.5f - theta / glm::pi<float>();
}

glm::vec4 BallFace::colour(glm::vec3 d, float texel) const {
    prepareLimits(texel);
    if (number_ == 0) {
        // The cue ball carries six small red dots so its spin can be read.
        static const glm::vec3 dots[6] = {
            glm::normalize(glm::vec3(0, 0, -1)),          glm::normalize(glm::vec3(0, 0, 1)),
            glm::normalize(glm::vec3(1, 0, 0)),           glm::normalize(glm::vec3(-1, 0, 0)),
            glm::normalize(glm::vec3(0.5f, 0.7071f, 0.5f)), glm::normalize(glm::vec3(-0.5f, -0.7071f, -0.5f))};
        glm::vec4 c = kIvory;
        for (const glm::vec3& dot : dots) {
            const float cosAng = glm::dot(d, dot);
            if (cosAng < dotCosLimit_) continue;  // too far for any of the dot to show
            const float ang = std::acos(std::clamp(cosAng, -1.f, 1.f));
            c = mix(c, rgb(0xC8202A), smoothCover(ang - kDotRadius, texel * kEdgeSoftness));
        }
        return c;
    }
    glm::vec4 c = base_;
    if (striped()) {
        // White caps above and below a band 2 x 36 degrees wide.
        const float s = std::abs(d.y);
        if (s > bandSinOuter_) {
            c = mix(base_, kIvory, 1.f);
        } else if (s >= bandSinInner_) {
            const float lat = std::asin(std::clamp(d.y, -1.f, 1.f));
            c = mix(base_, kIvory, smoothCover(glm::radians(kBandHalfWidthDeg) - std::abs(lat), texel * kEdgeSoftness));
        }
    }
    // Number discs facing -z and +z.
    const float discRadius = discRadiusOf(number_);
    const StrokeFont& font = StrokeFont::get();
    for (int side = 0; side < 2; ++side) {
        const glm::vec3 centre{0.f, 0.f, side == 0 ? -1.f : 1.f};
        const float cosAng = glm::dot(d, centre);
        if (cosAng <= 0.f || cosAng < discCosLimit_) continue;
        const float ang = std::acos(std::clamp(cosAng, -1.f, 1.f));
        const float inDisc = smoothCover(ang - discRadius, texel * kEdgeSoftness);
        if (inDisc <= 0.f) continue;
        c = mix(c, kIvory, inDisc);
        // Gnomonic projection onto the disc's tangent plane, x to the right
        // as seen when the disc faces the camera.
        const glm::vec3 east = side == 0 ? glm::vec3(1, 0, 0) : glm::vec3(-1, 0, 0);
        glm::vec2 p{glm::dot(d, east) / cosAng, d.y / cosAng};
        const float cap = 0.40f;  // cap height in tangent units
        const float w = labelWidth_ * cap;
        const glm::vec2 g = (p + glm::vec2(w * 0.5f, cap * 0.5f)) / cap;
        // The ink reaches 0.11 glyph units round the strokes plus its soft
        // edge; well beyond that box the ink's cover is exactly 0.
        const glm::vec2 outside = glm::max(glm::max(glm::vec2(labelBox_.x, labelBox_.y) - g, g - glm::vec2(labelBox_.z, labelBox_.w)),
                                           glm::vec2(0.f));
        const float reach = 0.11f + 0.6f * texel / cap + kLimitMargin;
        if (glm::dot(outside, outside) > reach * reach) continue;
        const float dist = (font.distance(label_, g, 0.12f) - 0.11f) * cap;  // tangent units
        c = mix(c, kInk, smoothCover(dist, texel * 1.2f));
    }
    return c;
}

}  // namespace bs::art
