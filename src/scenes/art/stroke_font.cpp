/*
 * Describes characters as polylines and lays out text by walking them from left to right. The
 * constructor fills a table indexed by character code, which is only read afterwards, and glyph()
 * is the one lookup that width(), distance() and bounds() share. distance() and bounds() move
 * along by the same advance and tracking, so their results match when both get the same text and
 * tracking.
 */
#include "scenes/art/stroke_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <glm/glm.hpp>

namespace bs::art {

namespace {

using Line = std::vector<glm::vec2>;

// Elliptic arc from angle a0 to a1 (degrees, counter-clockwise positive).
Line arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    Line l;
    // One piece for each full 10 degrees, at least 4: the top of '2' runs from 165 to -35, so 200
    // degrees give 20 pieces and 21 points.
    const int n = std::max(4, static_cast<int>(std::abs(a1 - a0) / 10.f));
    for (int i = 0; i <= n; ++i) {
        const float a = glm::radians(a0 + (a1 - a0) * i / n);
        l.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return l;
}

// The gap between the last point of a and the first of b becomes a straight piece, since
// distance() links neighbouring points. In '2' this draws the diagonal.
Line join(Line a, const Line& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

float segDist(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 pa = p - a, ba = b - a;
    const float len2 = glm::dot(ba, ba);
    // Clamping keeps the nearest point on the segment, which gives strokes their round ends. Two
    // equal points would divide by zero, so h is 0 and the distance is to a.
    const float h = len2 > 0.f ? std::clamp(glm::dot(pa, ba) / len2, 0.f, 1.f) : 0.f;
    return glm::length(pa - ba * h);
}

}  // namespace

const StrokeFont& StrokeFont::get() {
    static const StrokeFont font;
    return font;
}

// Codes that get no glyph below keep an empty stroke list, which is how glyph() tells that they
// are missing.
StrokeFont::StrokeFont() : glyphs_(128) {
    auto g = [this](char c, float adv, std::vector<Line> s) {
        glyphs_[static_cast<unsigned char>(c)] = Glyph{adv, std::move(s)};
    };
    // Digits: 0.6 wide.
    g('0', 0.6f, {arc(0.3f, 0.5f, 0.3f, 0.5f, 0, 360)});
    g('1', 0.6f, {{{0.1f, 0.78f}, {0.34f, 1.f}, {0.34f, 0.f}}});
    g('2', 0.6f, {join(arc(0.3f, 0.7f, 0.28f, 0.3f, 165, -35), Line{{0.f, 0.f}, {0.6f, 0.f}})});
    g('3', 0.6f, {join(arc(0.29f, 0.75f, 0.26f, 0.25f, 155, -90), arc(0.29f, 0.26f, 0.3f, 0.26f, 90, -155))});
    g('4', 0.62f, {{{0.46f, 0.f}, {0.46f, 1.f}, {0.f, 0.3f}, {0.62f, 0.3f}}});
    g('5', 0.6f, {join(Line{{0.55f, 1.f}, {0.1f, 1.f}, {0.06f, 0.56f}}, arc(0.3f, 0.33f, 0.3f, 0.33f, 125, -150))});
    g('6', 0.6f, {arc(0.3f, 0.5f, 0.3f, 0.5f, 55, 190), arc(0.3f, 0.31f, 0.3f, 0.31f, 0, 360)});
    g('7', 0.6f, {{{0.f, 1.f}, {0.6f, 1.f}, {0.18f, 0.f}}});
    g('8', 0.6f, {arc(0.3f, 0.76f, 0.25f, 0.24f, 0, 360), arc(0.3f, 0.27f, 0.3f, 0.27f, 0, 360)});
    g('9', 0.6f, {arc(0.3f, 0.69f, 0.3f, 0.31f, 0, 360), arc(0.3f, 0.5f, 0.3f, 0.5f, -125, 10)});
    // Letters.
    g('A', 0.7f, {{{0.f, 0.f}, {0.35f, 1.f}, {0.7f, 0.f}}, {{0.12f, 0.33f}, {0.58f, 0.33f}}});
    // One unbroken stroke: the upper bowl ends at y 0.76 - 0.24 = 0.52, runs to the stem and back
    // at that height, then the lower bowl starts at 0.26 + 0.26 = 0.52.
    g('B', 0.6f, {join(join(Line{{0.f, 0.f}, {0.f, 1.f}, {0.3f, 1.f}}, arc(0.3f, 0.76f, 0.24f, 0.24f, 90, -90)),
                       join(Line{{0.f, 0.52f}, {0.3f, 0.52f}}, join(arc(0.3f, 0.26f, 0.28f, 0.26f, 90, -90), Line{{0.f, 0.f}})))});
    g('C', 0.62f, {arc(0.36f, 0.5f, 0.36f, 0.5f, 45, 315)});
    g('D', 0.64f, {join(Line{{0.f, 0.f}, {0.f, 1.f}, {0.18f, 1.f}}, join(arc(0.18f, 0.5f, 0.46f, 0.5f, 90, -90), Line{{0.f, 0.f}}))});
    g('E', 0.55f, {{{0.55f, 1.f}, {0.f, 1.f}, {0.f, 0.f}, {0.55f, 0.f}}, {{0.f, 0.52f}, {0.45f, 0.52f}}});
    g('F', 0.55f, {{{0.55f, 1.f}, {0.f, 1.f}, {0.f, 0.f}}, {{0.f, 0.52f}, {0.45f, 0.52f}}});
    g('G', 0.66f, {join(arc(0.36f, 0.5f, 0.36f, 0.5f, 45, 330), Line{{0.66f, 0.45f}, {0.4f, 0.45f}})});
    g('H', 0.62f, {{{0.f, 0.f}, {0.f, 1.f}}, {{0.62f, 0.f}, {0.62f, 1.f}}, {{0.f, 0.52f}, {0.62f, 0.52f}}});
    // A single upright has no width, so the gap to the next letter is tracking alone.
    g('I', 0.f, {{{0.f, 0.f}, {0.f, 1.f}}});
    g('J', 0.5f, {join(Line{{0.5f, 1.f}, {0.5f, 0.25f}}, arc(0.25f, 0.25f, 0.25f, 0.25f, 0, -180))});
    g('K', 0.6f, {{{0.f, 0.f}, {0.f, 1.f}}, {{0.6f, 1.f}, {0.f, 0.4f}}, {{0.18f, 0.58f}, {0.6f, 0.f}}});
    g('L', 0.5f, {{{0.f, 1.f}, {0.f, 0.f}, {0.5f, 0.f}}});
    g('M', 0.78f, {{{0.f, 0.f}, {0.f, 1.f}, {0.39f, 0.3f}, {0.78f, 1.f}, {0.78f, 0.f}}});
    g('N', 0.64f, {{{0.f, 0.f}, {0.f, 1.f}, {0.64f, 0.f}, {0.64f, 1.f}}});
    g('O', 0.74f, {arc(0.37f, 0.5f, 0.37f, 0.5f, 0, 360)});
    g('P', 0.58f, {join(join(Line{{0.f, 0.f}, {0.f, 1.f}, {0.3f, 1.f}}, arc(0.3f, 0.73f, 0.27f, 0.27f, 90, -90)), Line{{0.f, 0.46f}})});
    g('Q', 0.74f, {arc(0.37f, 0.5f, 0.37f, 0.5f, 0, 360), {{0.45f, 0.25f}, {0.76f, -0.05f}}});
    g('R', 0.6f, {join(join(Line{{0.f, 0.f}, {0.f, 1.f}, {0.3f, 1.f}}, arc(0.3f, 0.74f, 0.26f, 0.26f, 90, -90)), Line{{0.f, 0.48f}}),
                  {{0.28f, 0.48f}, {0.6f, 0.f}}});
    g('S', 0.58f, {join(arc(0.29f, 0.75f, 0.27f, 0.25f, 20, 270), arc(0.29f, 0.26f, 0.29f, 0.26f, 90, -160))});
    g('T', 0.6f, {{{0.f, 1.f}, {0.6f, 1.f}}, {{0.3f, 1.f}, {0.3f, 0.f}}});
    g('U', 0.62f, {join(join(Line{{0.f, 1.f}, {0.f, 0.31f}}, arc(0.31f, 0.31f, 0.31f, 0.31f, 180, 360)), Line{{0.62f, 1.f}})});
    g('V', 0.68f, {{{0.f, 1.f}, {0.34f, 0.f}, {0.68f, 1.f}}});
    g('W', 0.92f, {{{0.f, 1.f}, {0.22f, 0.f}, {0.46f, 0.75f}, {0.7f, 0.f}, {0.92f, 1.f}}});
    g('X', 0.62f, {{{0.f, 1.f}, {0.62f, 0.f}}, {{0.f, 0.f}, {0.62f, 1.f}}});
    g('Y', 0.66f, {{{0.f, 1.f}, {0.33f, 0.5f}, {0.66f, 1.f}}, {{0.33f, 0.5f}, {0.33f, 0.f}}});
    g('Z', 0.6f, {{{0.f, 1.f}, {0.6f, 1.f}, {0.f, 0.f}, {0.6f, 0.f}}});
    g(' ', 0.35f, {});
    g('!', 0.f, {{{0.f, 1.f}, {0.f, 0.35f}}, {{0.f, 0.02f}, {0.f, 0.f}}});
    g('.', 0.f, {{{0.f, 0.02f}, {0.f, 0.f}}});
    g(',', 0.1f, {{{0.1f, 0.05f}, {0.f, -0.15f}}});
    g('\'', 0.f, {{{0.f, 1.f}, {0.f, 0.75f}}});
    g('-', 0.4f, {{{0.f, 0.45f}, {0.4f, 0.45f}}});
}

const StrokeFont::Glyph* StrokeFont::glyph(char c) const {
    const unsigned char u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= glyphs_.size()) return nullptr;
    const Glyph& gl = glyphs_[u];
    // A space has no strokes yet counts as a glyph, so it still moves the text on by its 0.35.
    if (gl.strokes.empty() && u != ' ') return nullptr;
    return &gl;
}

bool StrokeFont::has(char c) const { return glyph(c) != nullptr; }

float StrokeFont::width(std::string_view text, float tracking) const {
    float w = 0.f;
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* gl = glyph(text[i]);
        w += gl ? gl->advance : 0.f;
        // Tracking goes between characters, not after the last: "10" is 0.6 + 0.18 + 0.6 = 1.38
        // wide.
        if (i + 1 < text.size()) w += tracking;
    }
    return w;
}

float StrokeFont::distance(std::string_view text, glm::vec2 p, float tracking) const {
    // Stays at 1e9 when no glyph is near enough to be measured, so the result is a true distance
    // only close to the strokes.
    float best = 1e9f;
    float x = 0.f;
    for (char c : text) {
        const Glyph* gl = glyph(c);
        if (!gl) continue;
        // Skip glyphs that are plainly too far to matter.
        if (p.x > x - 1.f && p.x < x + gl->advance + 1.f) {
            // Moves p into the glyph's own space. In "10" with tracking 0.18 the '0' starts at x =
            // 0.78, so p.x = 1.08 becomes 0.3, the middle of the zero.
            const glm::vec2 q = p - glm::vec2(x, 0.f);
            for (const Line& l : gl->strokes) {
                if (l.size() == 1) best = std::min(best, glm::length(q - l[0]));
                for (size_t i = 0; i + 1 < l.size(); ++i) best = std::min(best, segDist(q, l[i], l[i + 1]));
            }
        }
        x += gl->advance + tracking;
    }
    return best;
}

glm::vec4 StrokeFont::bounds(std::string_view text, float tracking) const {
    // Starts inside out so that the first point sets all four sides.
    glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
    float x = 0.f;
    for (char c : text) {
        const Glyph* gl = glyph(c);
        if (!gl) continue;
        for (const Line& l : gl->strokes)
            for (glm::vec2 q : l) {
                // End points are enough, since a straight piece cannot leave the box of its ends.
                // Half the stroke width must be added for the drawn shape.
                const glm::vec2 p = q + glm::vec2(x, 0.f);
                box = {std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.z, p.x), std::max(box.w, p.y)};
            }
        x += gl->advance + tracking;
    }
    return box;
}

}  // namespace bs::art
