// Pictures made by the program: balls, table, cues, avatars and the HUD's
// pieces. Everything is painted once into a Canvas and kept for the process.

#include "scenes/art/art.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include "scenes/art/ball_face.h"
#include "scenes/art/canvas.h"
#include "scenes/art/stroke_font.h"
#include "table/table_geometry.h"

namespace bs::art {

namespace {

using glm::vec2;
using glm::vec3;
using glm::vec4;

// ---- Plumbing ------------------------------------------------------------------

std::shared_ptr<Texture> toTexture(Canvas&& c) {
    // The size is read before takeBytes() is called, because takeBytes() and the size would
    // otherwise be arguments of one call with no fixed order between them.
    const int w = c.width(), h = c.height();
    return std::make_shared<Texture>(w, h, c.takeBytes());
}

Sprite toSprite(const std::string& name, Canvas&& c, vec2 pivot, float pixelsPerUnit) {
    // Width and height must be taken before the canvas is moved into toTexture(); the source
    // rectangle then spans the whole texture.
    const int w = c.width(), h = c.height();
    Sprite s;
    s.texture = toTexture(std::move(c));
    s.rect = {0.f, 0.f, static_cast<float>(w), static_cast<float>(h)};
    s.pivot = pivot;
    s.pixelsPerUnit = pixelsPerUnit;
    s.name = name;
    return s;
}

// A function-local static is built on first use, so pictures can be asked for at any point of
// start-up. The mutex is recursive because makers run while it is held: a maker that asks for
// another cached picture locks it a second time on the same thread, which a plain mutex does not
// allow.
std::recursive_mutex& cacheMutex() {
    static std::recursive_mutex m;
    return m;
}

// Looks the key up and paints on a miss, all under the one lock that the caches share. Two threads
// asking for the same picture therefore get a single painting, but a hit in one cache also waits
// while a picture of another is being painted. The result is returned by value, and the copy is
// made before the lock is released.
template <class T, class Make>
T cached(std::map<std::string, T>& cache, const std::string& key, Make make) {
    std::lock_guard lock(cacheMutex());
    auto it = cache.find(key);
    // make() runs before the insertion, so if it throws the map gains no entry and the next
    // request paints again.
    if (it == cache.end()) it = cache.emplace(key, make()).first;
    return it->second;
}

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
// Alpha is left alone and nothing is clamped: a factor above 1 can push a channel past 1, so
// callers that add highlights afterwards clamp the sum themselves.
vec4 scaleRgb(vec4 c, float k) { return {glm::vec3(c) * k, c.a}; }

/// Paints `text` in the stroke font, centred on `centre` (pixels), cap
/// height `cap` px, stroke `weight` as a fraction of the cap height.
void drawText(Canvas& cv, std::string_view text, vec2 centre, float cap, float weight, vec4 colour,
              float outline = 0.f, vec4 outlineColour = {0, 0, 0, 1}) {
    // The font measures in cap heights, so multiplying by `cap` turns its widths and distances
    // into pixels.
    const StrokeFont& font = StrokeFont::get();
    const float w = font.width(text) * cap;
    // Half the width to the left and half a cap height down, since y grows downwards. On the
    // banner, a centre at y = 110 with a cap height of 78 puts the baseline at y = 149.
    const vec2 origin{centre.x - w * 0.5f, centre.y + cap * 0.5f};  // baseline-left, canvas y down
    // Converts a canvas point to font space (baseline-left origin, y up, cap height 1) and the
    // answer back to pixels, so that stroke weight and outline can be subtracted from it directly.
    auto dist = [&](vec2 p) {
        const vec2 g{(p.x - origin.x) / cap, (origin.y - p.y) / cap};
        return font.distance(text, g) * cap;
    };
    // The box leaves one cap height of room on the left, right and below, and one above the
    // capitals, because strokes and outline reach past the letter skeleton. With cap 78, weight
    // 0.2 and outline 5 they reach 7.8 + 5 = 12.8 px.
    const vec2 lo = origin - vec2(cap, cap * 2.f), hi = origin + vec2(w + cap, cap);
    // The outline is the same text drawn fatter, and must come first so the letters painted next
    // cover its middle and leave just the border.
    if (outline > 0.f)
        cv.fill(lo, hi, [&](vec2 p) { return dist(p) - cap * weight * 0.5f - outline; }, outlineColour);
    cv.fill(lo, hi, [&](vec2 p) { return dist(p) - cap * weight * 0.5f; }, colour);
}

// Lit sphere shading for flat ball pictures: `n` is the view-space normal
// (x right, y up, z towards the viewer).
vec4 litBall(vec4 albedo, vec3 n) {
    // The light stands to the upper left and in front of the picture. Every ball drawn through
    // this function shares it, so icons and the spin ball look lit alike.
    const vec3 light = glm::normalize(vec3(-0.45f, 0.55f, 0.75f));
    const float diffuse = std::max(0.f, glm::dot(n, light));
    // The half vector between the light and the viewer, who looks along z. The highlight peaks
    // where the normal matches it, and the exponent of 60 keeps the spot small.
    const vec3 h = glm::normalize(light + vec3(0, 0, 1));
    const float specular = std::pow(std::max(0.f, glm::dot(n, h)), 60.f);
    // Darkens towards the silhouette: a factor of 1 where the surface faces the viewer (n.z = 1),
    // down to 0.75 at the edge (n.z = 0).
    const float rim = 1.f - 0.25f * std::pow(1.f - n.z, 2.f);
    // The base term runs from 0.32 in shadow to 1.04 in full light, and the highlight adds up to
    // 0.9 of white, so the sum can pass 1 and is clamped below. Alpha is forced to 1; edge
    // coverage is left to the caller.
    vec3 c = vec3(albedo) * (0.32f + 0.72f * diffuse) * rim + vec3(0.9f * specular);
    return {glm::min(c, vec3(1.f)), 1.f};
}

// ---- Balls ---------------------------------------------------------------------

constexpr int kBallTexW = 512;
// Half the width, because the picture spans 360 degrees across and 180 degrees down. This gives a
// texel the same angle both ways: 2π/512 = π/256.
constexpr int kBallTexH = 256;

// Unwraps the ball's surface into a longitude and latitude picture. Each texel is turned into
// directions on the unit sphere and BallFace is asked for the colour there; no light is mixed in,
// unlike in paintBallIcon().
Canvas paintBallTexture(int number) {
    const BallFace face(number);
    Canvas cv(kBallTexW, kBallTexH);
    // The angle one texel covers, in radians, about 0.0123.
    const float texel = glm::two_pi<float>() / kBallTexW;
    // The sample directions are BallFace::directionAt(u, v), with the sines
    // and cosines of each sample column and row worked out once instead of
    // four times per sample.
    std::vector<float> sinPhi(2 * kBallTexW), cosPhi(2 * kBallTexW), sinTheta(2 * kBallTexH), cosTheta(2 * kBallTexH);
    // The tables hold two entries per column, at index 2 * x + i, for sample points a quarter and
    // three quarters of the way across the texel. Column 0 is sampled at 0.25 and 0.75.
    for (int x = 0; x < kBallTexW; ++x)
        for (int i = 0; i < 2; ++i) {
            const float u = (x + 0.25f + 0.5f * i) / kBallTexW;
            // Longitude runs from -π at the left edge to π at the right, so the middle of the
            // picture has phi 0 and faces -z, the side paintBallIcon() shows to the viewer.
            const float phi = (u - 0.5f) * glm::two_pi<float>();
            sinPhi[2 * x + i] = std::sin(phi);
            cosPhi[2 * x + i] = std::cos(phi);
        }
    for (int y = 0; y < kBallTexH; ++y)
        for (int i = 0; i < 2; ++i) {
            const float v = (y + 0.25f + 0.5f * i) / kBallTexH;
            // Latitude is +π/2 at the top row and -π/2 at the bottom, which puts +y at the top of
            // the picture.
            const float theta = (0.5f - v) * glm::pi<float>();
            sinTheta[2 * y + i] = std::sin(theta);
            cosTheta[2 * y + i] = std::cos(theta);
        }
    // 2x2 samples per pixel keep the digits and the band edge clean.
    for (int y = 0; y < kBallTexH; ++y) {
        for (int x = 0; x < kBallTexW; ++x) {
            vec4 acc{0.f};
            for (int s = 0; s < 4; ++s) {
                // The two bits of s pick the sample: the low bit the left or right column, the
                // high bit the upper or lower row. For s = 2 that is the left column of the lower
                // row.
                const size_t col = 2 * x + (s & 1), row = 2 * y + (s >> 1);
                // Already of unit length, since it is built from sines and cosines of the two
                // angles, so no normalising is needed.
                const vec3 d{cosTheta[row] * sinPhi[col], sinTheta[row], -cosTheta[row] * cosPhi[col]};
                // Half a texel is the spacing between neighbouring samples, hence the halved
                // width.
                acc += face.colour(d, texel * 0.5f);
            }
            cv.set(x, y, acc * 0.25f);
        }
    }
    return cv;
}

// Draws the ball as seen from the front. Each pixel inside the disc is lifted onto the unit sphere
// to get a normal, which both picks the colour from BallFace and drives the lighting in litBall().
Canvas paintBallIcon(int number, int size) {
    const BallFace face(number);
    Canvas cv(size, size);
    // One pixel is kept free around the disc so that its soft edge is not cut by the canvas; a 64
    // px icon has a radius of 31.
    const float r = size * 0.5f - 1.f;
    const vec2 c{size * 0.5f, size * 0.5f};
    const float texel = 1.f / r;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const vec2 p{x + 0.5f, y + 0.5f};
            const float d = glm::length(p - c) - r;
            // `d` is the signed distance to the rim in pixels. Coverage goes from 1 at half a
            // pixel inside, through 0.5 on the rim, to 0 at half a pixel outside.
            const float cover = clamp01(0.5f - d);
            if (cover <= 0.f) continue;
            vec2 q = (p - c) / r;
            // Pixels of the soft edge can have their centre just outside the disc. Pulling them
            // back to the rim keeps the normal at unit length.
            if (glm::length(q) > 1.f) q = glm::normalize(q);
            const float nz = std::sqrt(std::max(0.f, 1.f - glm::dot(q, q)));
            // Canvas y points down while the normal's y points up, hence the sign change.
            const vec3 n{q.x, -q.y, nz};
            // Local frame faces the viewer with -z; tilt a little so the
            // number sits slightly above centre, as a resting ball shows it.
            const vec3 local{n.x, n.y, -n.z};
            vec4 col = litBall(face.colour(local, texel), n);
            cv.blend(x, y, col, cover);
        }
    }
    return cv;
}

// ---- Table ---------------------------------------------------------------------

struct TableStyle {
    // Colours are 0xRRGGBB values that paintTable() passes through rgb().
    uint32_t cloth;
    // The two wood colours are the ends between which the grain is mixed: `wood` the light one,
    // `woodDark` the dark one.
    uint32_t wood;
    uint32_t woodDark;
};

// Indexed directly by paintTable(), so the index must be in range. tableSprite() wraps its number
// with this array's size, and rows can be appended if the size in the type is raised too.
constexpr std::array<TableStyle, 8> kTableStyles{{
    {0x1F7A3A, 0x6A3C1C, 0x3A1E0C},  // 0 / offline: classic green, walnut
    {0x1C5EA8, 0x5A3418, 0x2C170A},  // 1 tournament blue
    {0x9C2431, 0x3B2414, 0x1A0E06},  // 2 burgundy on dark oak
    {0x5B3B8E, 0x2E2A2C, 0x121012},  // 3 purple on black lacquer
    {0x10807C, 0x7C4E28, 0x432410},  // 4 teal on light oak
    {0x4B5866, 0x5C2E1A, 0x2E140A},  // 5 slate grey on mahogany
    {0xB8682C, 0x3C2616, 0x1C1008},  // 6 tan on espresso
    {0x25282C, 0x7A1E1E, 0x3A0A0A},  // 7 black cloth, red rails
}};

// The picture spans the frame and the ball-return trough on the right.
constexpr float kTableLeft = table::kRailOuterLeft - 0.08f;
constexpr float kTableRight = table::kTroughOuterWallX + 0.22f;
constexpr float kTableBottom = table::kTroughEndY - 0.20f;
constexpr float kTableTop = table::kRailOuterTop + 0.08f;
// Pixels per world unit. The painting, the sprite's pivot and its scale all use this value, which
// is what keeps the picture aligned with the table geometry.
constexpr float kTablePpu = 110.f;

// Paints from back to front: trough, lip shadow, wooden frame, cloth bed, cushions with their
// shadows, diamonds, pockets, spots. Later layers deliberately cover parts of earlier ones, so
// changing the order changes the picture. `style` must be a valid index into kTableStyles.
Canvas paintTable(int style) {
    const TableStyle& st = kTableStyles[static_cast<size_t>(style)];
    // Rounded up so that a fractional last column or row is kept and not cut off.
    const int w = static_cast<int>(std::ceil((kTableRight - kTableLeft) * kTablePpu));
    const int h = static_cast<int>(std::ceil((kTableTop - kTableBottom) * kTablePpu));
    Canvas cv(w, h);
    // World y points up and canvas y down, so the top of the world range lands on row 0. A
    // rectangle's world top-left corner therefore becomes its low pixel corner, and its
    // bottom-right the high one.
    auto px = [](vec2 world) { return vec2((world.x - kTableLeft) * kTablePpu, (kTableTop - world.y) * kTablePpu); };
    auto world = [](vec2 p) { return vec2(p.x / kTablePpu + kTableLeft, kTableTop - p.y / kTablePpu); };
    const float u = kTablePpu;  // pixels per world unit
    // A fixed seed per style makes the grain and the cloth come out the same on each run while
    // differing between tables.
    const uint32_t seed = 1000u + static_cast<uint32_t>(style);

    const vec4 cloth = rgb(st.cloth);
    const vec4 wood = rgb(st.wood), woodDark = rgb(st.woodDark);
    const vec2 centre = px(table::kTableCentre);

    // Wood grain runs along each rail; `along` picks the rail's direction.
    auto woodAt = [&](vec2 p, bool alongX) {
        // Squeezing the coordinate along the rail to 0.08 stretches the noise 12.5 times in that
        // direction, which turns blobs into long fibres. q.y is then the position across the rail.
        const vec2 q = alongX ? vec2(p.x * 0.08f, p.y) : vec2(p.y * 0.08f, p.x);
        const float grain = valueNoise(q, 6.f, seed) * 0.6f + valueNoise(q, 2.f, seed + 7) * 0.4f;
        // Stripes across the rail's width, bent by the noise so they do not run perfectly
        // straight.
        const float streak = 0.5f + 0.5f * std::sin(q.y * 0.9f + grain * 9.f);
        // The three weights add up to 1, so with noise and streak at their full value of 1 the
        // result is the pure light wood colour, and with no grain it stays 35% of the way there.
        return mix(woodDark, wood, 0.35f + 0.5f * streak * grain + 0.15f * grain);
    };

    // Ball-return trough beside the foot rail: a wooden box with a dark channel.
    {
        // The box begins 0.4 units inside the frame's right edge. The frame is painted later and
        // hides that overlap, so no gap can show between the two.
        const vec2 lo = px({table::kRailOuterRight - 0.4f, table::kTroughTopY + 0.25f});
        const vec2 hi = px({kTableRight - 0.02f, kTableBottom + 0.02f});
        cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 0.18f * u); },
                [&](vec2 p) { return scaleRgb(woodAt(p, false), 0.8f); });
        const vec2 clo = px({table::kRailOuterRight - 0.4f, table::kTroughTopY});
        const vec2 chi = px({table::kTroughOuterWallX, table::kTroughEndY});
        cv.fill(clo, chi, [&](vec2 p) { return sdRoundRect(p, clo, chi, 0.12f * u); }, [&](vec2 p) {
            const float t = clamp01((p.x - clo.x) / (chi.x - clo.x));
            // A shallow curve across the channel: brightness 0.10 at both walls and 0.20 in the
            // middle, which reads as a rounded trough.
            const float shade = 0.10f + 0.10f * std::sin(t * glm::pi<float>());
            return vec4(vec3(shade * 0.9f, shade * 0.85f, shade * 0.8f), 1.f);
        });
    }

    // Frame: a rounded wooden rectangle with a dark outer lip.
    const vec2 outerLo = px({table::kRailOuterLeft, table::kRailOuterTop});
    const vec2 outerHi = px({table::kRailOuterRight, table::kRailOuterBottom});
    const float outerR = 0.42f * u;
    // The inner rectangle runs along the backs of the cushions, not their noses, so the cloth
    // continues underneath them and the wood begins where they end.
    const vec2 innerLo = px({table::kHeadCushionX - table::kCushionWidth, table::kTopCushionY + table::kCushionWidth});
    const vec2 innerHi = px({table::kFootCushionX + table::kCushionWidth, table::kBottomCushionY - table::kCushionWidth});
    auto frameSd = [&](vec2 p) { return sdRoundRect(p, outerLo, outerHi, outerR); };
    auto bedSd = [&](vec2 p) { return sdRoundRect(p, innerLo, innerHi, 2.f); };
    // An opaque fill covers a pixel whole where its distance is -0.5 or less,
    // and then the pixel no longer depends on what lay under it: the layers
    // below skip those pixels (the wood under the cloth bed, the lip shadow
    // under the wood), which halves the work without changing a pixel.
    constexpr float kWhollyCovered = -0.5f;
    // A distance this large makes a fill leave the pixel as it is; the distance functions below
    // use it to mask areas out.
    constexpr float kOutside = 1e9f;
    // Reaches 3 px beyond the frame on each side, with the corner radius grown by the same 3 px so
    // that the lip stays evenly wide round the corners.
    cv.fill(outerLo - vec2(3), outerHi + vec2(3),
            [&](vec2 p) {
                if (frameSd(p) <= kWhollyCovered) return kOutside;
                return sdRoundRect(p, outerLo - vec2(3), outerHi + vec2(3), outerR + 3);
            },
            vec4(0, 0, 0, 0.45f), 6.f);
    // Pixels on the rim of the bed must still get wood, because the cloth covers them just partly
    // and blends with what lies below.
    auto frameOutsideBed = [&](vec2 p) { return bedSd(p) <= kWhollyCovered ? kOutside : frameSd(p); };
    cv.fill(outerLo, outerHi, frameOutsideBed, [&](vec2 p) {
        // Which rail: compare the distances to the long and the short sides.
        const float dx = std::min(p.x - outerLo.x, outerHi.x - p.x);
        const float dy = std::min(p.y - outerLo.y, outerHi.y - p.y);
        // When the nearest edge is the top or the bottom, the pixel belongs to a long rail and the
        // grain runs along x. At the corners the choice flips where the two distances are equal,
        // which draws a mitred joint.
        vec4 c = woodAt(p, dy < dx);
        // Rounded top of the rail: light on the middle of its width,
        // darker toward the outer edge and the cushion.
        const float railW = innerLo.x - outerLo.x;
        // 0 at the outer edge of the frame and 1 where the cushion begins.
        const float t = clamp01(std::min(dx, dy) / railW);
        // Brightness starts at 0.78, peaks at 1.12 a little before the middle (t about 0.43) and
        // is back at 0.78 from t about 0.87 on, since the sine's argument is capped at π.
        const float bevel = 0.78f + 0.34f * std::sin(glm::pi<float>() * std::min(1.f, t * 1.15f));
        c = scaleRgb(c, bevel);
        // Varnish: a soft streak of light along the upper-left rails.
        const float gloss = std::exp(-std::pow((t - 0.35f) * 6.f, 2.f)) * 0.18f;
        return vec4(glm::min(vec3(c) + vec3(gloss), vec3(1.f)), 1.f);
    });

    // The cloth bed under and between the cushions, lit by a lamp over the
    // middle of the table.
    auto clothAt = [&](vec2 p, float extraShade) {
        // Scales the offset from the centre to an ellipse wider than the bed. Halfway along a
        // short side, q.x is 0.5 / 0.62 = 0.81 and the lamp factor about 0.91; in the corners the
        // cap is reached and it stays at 0.80.
        const vec2 q = (p - centre) / vec2((innerHi.x - innerLo.x) * 0.62f, (innerHi.y - innerLo.y) * 0.75f);
        const float lamp = 1.12f - 0.32f * std::min(1.f, glm::dot(q, q));
        // Fine and coarse noise together vary the cloth by a few percent, enough to keep it from
        // looking flat.
        const float nap = 0.96f + 0.05f * valueNoise(p, 1.5f, seed + 3) + 0.03f * valueNoise(p, 9.f, seed + 5);
        return scaleRgb(cloth, lamp * nap * extraShade);
    };
    cv.fill(innerLo, innerHi, bedSd, [&](vec2 p) { return clothAt(p, 1.f); });

    // Cushions: cloth-covered rubber, lit on the nose.
    for (const table::CushionOutline& cu : table::kCushions) {
        std::vector<vec2> poly;
        // Starting from opposite extremes lets the first point set both corners of the bounding
        // box.
        vec2 lo{1e9f}, hi{-1e9f};
        for (vec2 wp : cu.points) {
            poly.push_back(px(wp));
            lo = glm::min(lo, poly.back());
            hi = glm::max(hi, poly.back());
        }
        const vec2 noseA = poly[0];
        // The cushion's normal with its y reversed for the canvas. It points from the nose towards
        // the playing area, and the depth below as well as the shadow are measured along it.
        const vec2 inward{cu.normal.x, -cu.normal.y};
        cv.fill(lo, hi, [&](vec2 p) { return sdConvex(p, poly); }, [&](vec2 p) {
            const float depth = glm::dot(noseA - p, inward) / (table::kCushionWidth * u);  // 0 nose, 1 back
            // Brightest on the nose, at 0.66 + 0.16 + 0.30 = 1.12, and falling to about 0.66 at
            // the back. The exponential term fades within the first fraction of the width: at
            // depth 0.1 it adds just 0.03.
            const float k = 0.66f + 0.16f * (1.f - depth) + 0.30f * std::exp(-depth * 22.f);
            // Using the bed's own cloth function carries the lamp light and the nap across the
            // cushion without a visible break.
            return clothAt(p, k);
        });
        // Shadow the cushion throws on the bed just inside its nose.
        const vec2 a = px(cu.points[0]), b = px(cu.points[1]);
        // The nose runs between the outline's first two points, so those must stay first in
        // kCushions. The margin of 22 px leaves room for the 7.7 px shadow band and its soft edge.
        const vec2 slo = glm::min(a, b) - vec2(0.2f * u), shi = glm::max(a, b) + vec2(0.2f * u);
        cv.fill(slo, shi,
                [&](vec2 p) {
                    const float s = glm::dot(p - a, inward);
                    const vec2 t = glm::normalize(b - a);
                    const float along = glm::dot(p - a, t);
                    // Cuts the shadow off past both ends of the nose and behind it, so it neither
                    // spills into the pocket mouths nor darkens the cushion itself.
                    if (along < 0.f || along > glm::length(b - a) || s < 0.f) return 1e9f;
                    return s - 0.07f * u;
                },
                [&](vec2 p) {
                    const float s = glm::dot(p - a, inward) / (0.07f * u);
                    // Darkest against the nose, at 0.38, and fading linearly to nothing where the
                    // band ends.
                    return vec4(0, 0, 0, 0.38f * (1.f - clamp01(s)));
                },
                4.f);
    }

    // Diamonds on the rails: three between pockets on every rail.
    {
        // The middle line of each rail: half a rail's width beyond the back of the cushion.
        const float railMidX0 = table::kHeadCushionX - table::kCushionWidth - table::kRailWidth * 0.5f;
        const float railMidX1 = table::kFootCushionX + table::kCushionWidth + table::kRailWidth * 0.5f;
        const float railMidY0 = table::kBottomCushionY - table::kCushionWidth - table::kRailWidth * 0.5f;
        const float railMidY1 = table::kTopCushionY + table::kCushionWidth + table::kRailWidth * 0.5f;
        const float L = table::kFootCushionX - table::kHeadCushionX;
        const float W = table::kTopCushionY - table::kBottomCushionY;
        std::vector<vec2> spots;
        for (int k = 1; k < 8; ++k) {
            // The long rails are divided into eighths and the fourth mark is left out, as it is
            // the midpoint where the side pocket sits. That leaves six marks per long rail; the
            // short rails get three, at the quarters.
            if (k == 4) continue;
            const float x = table::kHeadCushionX + L * k / 8.f;
            spots.push_back({x, railMidY0});
            spots.push_back({x, railMidY1});
        }
        for (int k = 1; k < 4; ++k) {
            const float y = table::kBottomCushionY + W * k / 4.f;
            spots.push_back({railMidX0, y});
            spots.push_back({railMidX1, y});
        }
        const float r = 0.075f * u;
        for (vec2 s : spots) {
            const vec2 c = px(s);
            auto sd = [&](vec2 p) {
                const vec2 q = glm::abs(p - c);
                // A rhombus: the edge lies where |x| + 0.75 |y| = r. With r = 8.25 px that gives
                // 8.25 px to the sides and 11 px up and down.
                return (q.x + q.y * 0.75f) - r;
            };
            // A copy moved 1.5 px down and painted first, which leaves a thin shadow under the
            // lower edges of the inlay.
            cv.fill(c - vec2(r * 2), c + vec2(r * 2), [&](vec2 p) { return sd(p - vec2(0, -1.5f)); },
                    vec4(0, 0, 0, 0.5f), 2.f);
            cv.fill(c - vec2(r * 2), c + vec2(r * 2), sd, [&](vec2 p) {
                const float t = clamp01((p.y - c.y + r) / (2 * r));
                return mix(rgb(0xFFFDF4), rgb(0xC9C2B0), t);
            });
        }
    }

    // Pockets: a leather liner on the wood and the dark hole.
    for (const table::Pocket& pk : table::kPockets) {
        // Pockets come after rails, cushions and cloth because they cut through all three. The
        // liner disc is painted first and the hole over it, leaving a visible ring 0.10 units (11
        // px) wide.
        const vec2 c = px(pk.centre);
        const float hr = pk.holeRadius * u;
        const float lr = hr + 0.10f * u;
        // The liner only shows on the rail, so keep it outside the cloth.
        cv.fill(c - vec2(lr + 2), c + vec2(lr + 2), [&](vec2 p) { return sdCircle(p, c, lr); }, [&](vec2 p) {
            const vec2 q = (p - c) / lr;
            // Lightens the liner towards the upper left, in keeping with the light on the balls.
            // Both signs are negative because left and up are the negative canvas directions.
            const float light = 0.55f + 0.35f * clamp01(-q.x * 0.5f - q.y * 0.6f + 0.5f);
            return vec4(vec3(0.16f, 0.11f, 0.08f) * light, 1.f);
        });
        cv.fill(c - vec2(hr + 2), c + vec2(hr + 2), [&](vec2 p) { return sdCircle(p, c, hr); }, [&](vec2 p) {
            const float t = glm::length(p - c) / hr;
            // The cube keeps the hole almost black over most of its area and lifts it near the
            // rim: 0.015 in the centre, 0.085 at the edge.
            return vec4(vec3(0.015f + 0.07f * t * t * t), 1.f);
        });
    }

    // Spots: the head spot and the foot spot, faint on the cloth.
    for (vec2 s : {table::kHeadSpot, table::kFootSpot}) {
        // The spot's radius is 0.035 × 110 = 3.85 px, so a box of 6 px to each side holds it with
        // its soft edge.
        const vec2 c = px(s);
        cv.fill(c - vec2(6), c + vec2(6), [&](vec2 p) { return sdCircle(p, c, 0.035f * u); },
                vec4(1, 1, 1, 0.45f));
    }
    (void)world;
    return cv;
}

// ---- Cues ----------------------------------------------------------------------

struct CueStyle {
    // Main colour of the front half of the butt, darkened and lightened a little by noise.
    uint32_t forearm;
    uint32_t inlay;
    uint32_t wrap;
    uint32_t butt;
    // Used for the joint collar and for the narrow bands at both ends of the wrap.
    uint32_t ring;
};

// Indexed directly by paintCue(); cueSprite() brings its number into range first.
constexpr std::array<CueStyle, 8> kCueStyles{{
    {0x6B3A1E, 0xF2E6C8, 0x1A1A1A, 0x2A160C, 0xE8E8E8},  // 0 house cue
    {0x15151A, 0xD9B44A, 0x202020, 0x15151A, 0xD9B44A},  // 1 black and gold
    {0x8C1B1B, 0xF5F5F5, 0x2A0A0A, 0x5A0E0E, 0xF5F5F5},  // 2 red
    {0x1E3F8C, 0xBFD7FF, 0x0E1A33, 0x12285A, 0xBFD7FF},  // 3 blue
    {0x2E6B30, 0xE5D27A, 0x10240F, 0x1C4A1E, 0xE5D27A},  // 4 green
    {0x4B2A6B, 0x9EE6FF, 0x1A0F26, 0x33184D, 0x9EE6FF},  // 5 violet
    {0xC77A2A, 0x2A1608, 0x3A2410, 0x7A4212, 0x2A1608},  // 6 amber
    {0xD9D9DE, 0x2B6CD4, 0x30343A, 0xA8AAB2, 0x2B6CD4},  // 7 silver
}};

constexpr int kCueW = 1000;
constexpr int kCueH = 26;
// Makes the 1000 px picture 9 world units long, whatever kCueW is set to.
constexpr float kCuePpu = kCueW / 9.0f;

// Works out each pixel by its position along the cue, which selects the material, and by its
// position across it, which gives the lighting of a round stick. The butt is on the left and the
// tip on the right.
Canvas paintCue(int index) {
    const CueStyle& st = kCueStyles[static_cast<size_t>(index)];
    Canvas cv(kCueW, kCueH);
    const float mid = kCueH * 0.5f;
    // Radius tapers from butt (left) to tip (right).
    auto radius = [&](float x) { return mid * (1.0f - 0.55f * x / kCueW) - 0.5f; };
    const float tipLen = 10.f, ferruleLen = 24.f;
    // The section boundaries are fractions of the length: wrap from 80 px, forearm from 270 px,
    // shaft from 500 px. The tip and the ferrule have fixed lengths in pixels.
    const float shaftStart = kCueW * 0.5f;
    const float forearmStart = kCueW * 0.27f;
    const float wrapStart = kCueW * 0.08f;
    const uint32_t seed = 200u + static_cast<uint32_t>(index);
    for (int y = 0; y < kCueH; ++y) {
        for (int x = 0; x < kCueW; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float r = radius(fx);
            const float d = std::abs(fy - mid) - r;
            float cover = clamp01(0.5f - d);
            // Softens the flat end of the tip: the last column has its centre at 999.5 and gets
            // half coverage.
            if (fx > kCueW - 1.f) cover *= clamp01(kCueW - fx);
            if (cover <= 0.f) continue;
            const float t = (fy - mid) / r;  // -1 top .. 1 bottom
            vec4 base;
            // The sections are tested from the tip backwards, so each branch needs just its lower
            // bound. Reordering them would let a wide section swallow the narrower ones in front
            // of it.
            if (fx > kCueW - tipLen) {
                base = rgb(0x3E7FC4);  // chalked tip
            } else if (fx > kCueW - tipLen - ferruleLen) {
                base = rgb(0xF4F1EA);  // ferrule
            } else if (fx > shaftStart) {
                const float g = valueNoise({fx * 0.05f, fy}, 3.f, seed);
                base = mix(rgb(0xE9CF9E), rgb(0xD8B77C), g);  // maple shaft
            } else if (fx > shaftStart - 8.f) {
                base = rgb(st.ring);  // joint collar
            } else if (fx > forearmStart) {
                // Forearm with four long points of inlay.
                const float s = (fx - forearmStart) / (shaftStart - 8.f - forearmStart);
                // The inlay's half-width as a share of the cue's radius. It tapers evenly towards
                // the joint: 0.9 at the wrap, 0.45 halfway, and cut off at 98% of the forearm.
                const float pointHalf = (1.f - s) * 0.9f;
                const bool inPoint = std::abs(t) < pointHalf && s < 0.98f;
                const float g = valueNoise({fx * 0.08f, fy}, 2.f, seed + 1);
                base = inPoint ? rgb(st.inlay) : scaleRgb(rgb(st.forearm), 0.85f + 0.3f * g);
            } else if (fx > wrapStart) {
                const bool band = fx < wrapStart + 6.f || fx > forearmStart - 6.f;
                // Adding a multiple of t slants the thread lines slightly across the stick.
                const float weave = 0.5f + 0.5f * std::sin(fx * 1.6f + t * 3.f);
                base = band ? rgb(st.ring) : scaleRgb(rgb(st.wrap), 0.8f + 0.4f * weave);
            } else if (fx > 10.f) {
                base = rgb(st.butt);
            } else {
                base = rgb(0x101010);  // rubber bumper
            }
            // Cylinder lighting: light from above.
            const float nUp = -t;
            // The square root is how far the round surface faces the viewer. The brightness is 1.0
            // on the middle line, 0.70 at the top edge and 0.40 at the bottom. Edge pixels can
            // have |t| slightly above 1, so the root's argument is kept from going negative.
            const float lit = 0.55f + 0.45f * std::sqrt(std::max(0.f, 1.f - t * t)) + 0.15f * nUp;
            // A soft stripe of light running the length of the cue, centred a bit above the middle
            // line at t = -0.45.
            const float specular = std::exp(-std::pow((t + 0.45f) * 4.f, 2.f)) * 0.35f;
            vec4 c = scaleRgb(base, lit);
            c = vec4(glm::min(vec3(c) + vec3(specular), vec3(1.f)), 1.f);
            cv.blend(x, y, c, cover);
        }
    }
    return cv;
}

// ---- Avatars -------------------------------------------------------------------

Canvas paintAvatar(int index) {
    // Expects a non-negative index, as it is used with % to pick from this table; avatarSprite()
    // passes 0 to 29.
    constexpr uint32_t bg[10] = {0x2B6CD4, 0xD4472B, 0x2BA86C, 0x8E44AD, 0xE6A23C,
                                 0x16A0A0, 0xC2185B, 0x5D6D7E, 0x7CB342, 0x3949AB};
    constexpr uint32_t skin[5] = {0xF2D0B5, 0xE0AC8A, 0xC68642, 0x8D5524, 0xF7E0C8};
    constexpr uint32_t hair[6] = {0x2B1B0E, 0x5A3820, 0xD9B36A, 0x111111, 0x8A3B12, 0x9A9A9A};
    constexpr uint32_t shirt[6] = {0xFFFFFF, 0x222A35, 0xF2C94C, 0x1B5E20, 0x6A1B9A, 0xB71C1C};
    const int n = 128;
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    // Unsigned multiplication wraps, so this scrambles the index the same way on each run.
    // Separate groups of its bits choose skin, hair, shirt and hair style: index 1 gives skin 0,
    // hair 1, shirt 1 and style 0, while index 0 takes the first entry of each.
    const uint32_t h = static_cast<uint32_t>(index) * 2654435761u;
    const vec4 back = rgb(bg[index % 10]);
    const vec4 sk = rgb(skin[(h >> 4) % 5]);
    const vec4 hr = rgb(hair[(h >> 8) % 6]);
    const vec4 sh = rgb(shirt[(h >> 12) % 6]);
    // The round frame, with a radius of 63 px. Taking the maximum with another distance clips that
    // shape to it, as the shoulders do: their circle is centred below the canvas and shows just
    // its top.
    auto inside = [&](vec2 p) { return sdCircle(p, c, n * 0.5f - 1.f); };
    cv.fill({0, 0}, {float(n), float(n)}, inside, [&](vec2 p) {
        return mix(scaleRgb(back, 1.15f), scaleRgb(back, 0.75f), p.y / n);
    });
    // Shoulders, clipped to the round frame.
    cv.fill({0, 0}, {float(n), float(n)},
            [&](vec2 p) { return std::max(inside(p), sdCircle(p, {c.x, n * 1.08f}, n * 0.45f)); },
            [&](vec2 p) { return scaleRgb(sh, 1.f - 0.3f * (p.y / n)); });
    // Neck and head.
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdRoundRect(p, {c.x - 9, 70}, {c.x + 9, 92}, 6); },
            scaleRgb(sk, 0.85f));
    // Painted after the neck, so the chin covers the neck's upper end.
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, {c.x, 54}, 25); }, [&](vec2 p) {
        // Shades from 1.05 on the left of the face to 0.85 on the right.
        return scaleRgb(sk, 1.05f - 0.2f * clamp01((p.x - c.x + 25) / 50.f));
    });
    // Hair: a cap on the upper half of the head.
    const int style = static_cast<int>((h >> 16) % 3);
    cv.fill({0, 0}, {float(n), float(n)},
            [&](vec2 p) {
                // Slightly larger than the head and centred 4 px higher, so the hair stands out
                // over the skull.
                const float cap = sdCircle(p, {c.x, 50}, 27);
                // Keeps what lies above a line: straight at y = 44 for style 0 and y = 48 for
                // style 2, while style 1 starts at y = 40 in the middle and drops towards the
                // temples.
                const float cut = style == 0 ? (p.y - 44.f) : style == 1 ? (p.y - 40.f - 0.15f * std::abs(p.x - c.x)) : (p.y - 48.f);
                return std::max(cap, cut);
            },
            hr);
    // Eyes.
    for (float ex : {c.x - 9.f, c.x + 9.f})
        cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, {ex, 56}, 2.6f); }, rgb(0x1A1A1A));
    // Smile.
    cv.fill({0, 0}, {float(n), float(n)},
            [&](vec2 p) {
                // A ring 3 px thick with a radius of 11 px. The next line keeps just the part
                // below y = 66, which leaves the lower arc as the mouth.
                const float ring = std::abs(sdCircle(p, {c.x, 60}, 11)) - 1.5f;
                return std::max(ring, 66.f - p.y);
            },
            rgb(0x7A2E2E));
    return cv;
}

// ---- UI pieces -----------------------------------------------------------------

const vec4 kWhite{1, 1, 1, 1};
const vec4 kGold = rgb(0xF2C14E);
const vec4 kPanelDark = rgb(0x101820, 0.88f);

Canvas paintCircle(int n, float thickness /*0 = filled*/, vec4 colour) {
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    const float r = n * 0.5f - 1.f;
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) {
        const float d = sdCircle(p, c, r);
        // Negative just between the rim and `thickness` pixels inside it, so a ring grows inwards
        // and never leaves the canvas. With n = 128 and thickness 6 it covers radii 57 to 63.
        return thickness > 0.f ? std::max(d, -d - thickness) : d;
    }, colour);
    return cv;
}

Canvas paintRoundPanel(int w, int h, float radius, vec4 top, vec4 bottom, vec4 border, float borderW) {
    Canvas cv(w, h);
    const vec2 lo{1, 1}, hi{w - 1.f, h - 1.f};
    // The border is a full plate in the border colour; the smaller plate painted over it leaves
    // its edge showing.
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, radius); }, border);
    const vec2 ilo = lo + vec2(borderW), ihi = hi - vec2(borderW);
    // The inner radius shrinks by the border's width so both corners share a centre and the border
    // stays evenly wide. It is held at 1 or more for borders thicker than the radius.
    cv.fill(ilo, ihi, [&](vec2 p) { return sdRoundRect(p, ilo, ihi, std::max(1.f, radius - borderW)); },
            [&](vec2 p) { return mix(top, bottom, clamp01(p.y / h)); });
    return cv;
}

Canvas paintPowerBar() {
    const int w = 64, h = 420;
    Canvas cv = paintRoundPanel(w, h, 22, rgb(0x1B242E, 0.92f), rgb(0x0B1016, 0.92f), rgb(0x8A96A3), 3);
    // Inner channel where the fill shows, and tick marks.
    const vec2 lo{14, 14}, hi{w - 14.f, h - 14.f};
    // The channel measures 36 by 392 px with a corner radius of 12, exactly the shape of
    // paintPowerFill(). Change one and the other must follow, or the fill no longer fits.
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 12); }, rgb(0x05080B));
    for (int k = 1; k < 10; ++k) {
        // Nine marks that split the channel into tenths, 39.2 px apart. They sit in the strip to
        // its left.
        const float y = lo.y + (hi.y - lo.y) * k / 10.f;
        cv.fill({4, y - 2}, {14, y + 2}, [&](vec2 p) { return sdSegment(p, {5, y}, {12, y}, 0.9f); },
                rgb(0xC9D1D9, 0.8f));
    }
    return cv;
}

Canvas paintPowerFill() {
    const int w = 36, h = 392;
    Canvas cv(w, h);
    const vec2 lo{0, 0}, hi{float(w), float(h)};
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 12); }, [&](vec2 p) {
        // The handle is pulled down from the top: green at the top (soft)
        // through yellow to red at the bottom (hard).
        const float t = p.y / h;
        // Both halves meet in the same yellow at t = 0.5, so there is no visible step between
        // them.
        vec4 c = t < 0.5f ? mix(rgb(0x2ECC40), rgb(0xFFDC00), t * 2.f) : mix(rgb(0xFFDC00), rgb(0xFF2D1E), (t - 0.5f) * 2.f);
        // The brightest line lies at 35% of the width; the square darkens to both sides of it,
        // down to about 0.59 at the right edge, which makes the fill look round.
        const float sx = (p.x / w - 0.35f);
        return scaleRgb(c, 1.1f - 1.2f * sx * sx);
    });
    return cv;
}

Canvas paintPowerHandle() {
    // A short cue butt the player drags along the bar.
    const int w = 96, h = 40;
    Canvas cv(w, h);
    cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return sdRoundRect(p, {4, 6}, {w - 4.f, h - 6.f}, 13); },
            [&](vec2 p) {
                const float t = (p.y - 6.f) / (h - 12.f);
                const float lit = 0.6f + 0.5f * std::sin(glm::pi<float>() * clamp01(t));
                // Left to right: a dark bumper up to x = 20, a pale ring up to 30, then wood.
                vec4 base = p.x < 20.f ? rgb(0x111111) : p.x < 30.f ? rgb(0xE8E8E8) : rgb(0x6B3A1E);
                return scaleRgb(base, lit);
            });
    for (float x : {50.f, 60.f, 70.f})
        cv.fill({x - 3, 10}, {x + 3, h - 10.f}, [&](vec2 p) { return sdSegment(p, {x, 13}, {x, h - 13.f}, 1.2f); },
                rgb(0xF2E6C8, 0.8f));
    return cv;
}

Canvas paintSpinBall() {
    const int n = 160;
    Canvas cv = paintBallIcon(0, n);
    // Replace the cue-ball dots with a clean white ball and an aiming cross.
    Canvas plain(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    const float r = n * 0.5f - 2.f;
    plain.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, c, r); }, [&](vec2 p) {
        vec2 q = (p - c) / r;
        const float nz = std::sqrt(std::max(0.f, 1.f - glm::dot(q, q)));
        // The same lifting of a disc onto a sphere as in paintBallIcon(), with y reversed for the
        // normal, but with one plain colour in place of a BallFace.
        return litBall(rgb(0xF6F1E4), {q.x, -q.y, nz});
    });
    // A horizontal and a vertical line, each reaching 80% of the radius to both sides of the
    // centre.
    for (int k = 0; k < 2; ++k) {
        const vec2 a = k == 0 ? vec2(c.x - r * 0.8f, c.y) : vec2(c.x, c.y - r * 0.8f);
        const vec2 b = k == 0 ? vec2(c.x + r * 0.8f, c.y) : vec2(c.x, c.y + r * 0.8f);
        plain.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdSegment(p, a, b, 1.f); }, rgb(0x9AA4AE, 0.6f));
    }
    plain.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return std::abs(sdCircle(p, c, r * 0.5f)) - 0.8f; },
               rgb(0x9AA4AE, 0.5f));
    (void)cv;
    return plain;
}

Canvas paintBubble() {
    const int w = 480, h = 150;
    Canvas cv(w, h);
    const vec2 lo{4, 4}, hi{w - 4.f, h - 34.f};
    auto body = [&](vec2 p) {
        const float box = sdRoundRect(p, lo, hi, 34);
        // The tail begins 10 px above the lower edge of the box, so the two shapes overlap.
        const float tail = sdConvex(p, {{70, hi.y - 10}, {120, hi.y - 10}, {58, h - 4.f}});
        // The minimum of two distances is the union of the shapes. Shadow and gradient then treat
        // bubble and tail as one body with no seam between them.
        return std::min(box, tail);
    };
    // Subtracting an offset from the point moves the shape by that offset, here 3 px down for the
    // shadow.
    cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return body(p - vec2(0, 3)); }, vec4(0, 0, 0, 0.35f), 4.f);
    cv.fill({0, 0}, {float(w), float(h)}, body, [&](vec2 p) { return mix(rgb(0xFFFFFF), rgb(0xE4EAF0), p.y / h); });
    return cv;
}

// A hint plate: a dark rounded panel with a gold rim and, for side 'l' or
// 'r', a pointer on that side.
Canvas paintHint(char side) {
    const int w = 360, h = 100;
    Canvas cv(w, h);
    const float tip = 22.f;
    // The side with the pointer gives up 22 px of width to it, so the canvas keeps its size for
    // all variants. Any character other than 'l' and 'r' yields a plain plate.
    const vec2 lo{side == 'l' ? tip + 2.f : 4.f, 6}, hi{side == 'r' ? w - tip - 2.f : w - 4.f, h - 6.f};
    auto body = [&](vec2 p) {
        float d = sdRoundRect(p, lo, hi, 22);
        const float cy = h * 0.5f;
        if (side == 'l') d = std::min(d, sdConvex(p, {{lo.x + 6, cy - 18}, {lo.x + 6, cy + 18}, {2, cy}}));
        if (side == 'r') d = std::min(d, sdConvex(p, {{hi.x - 6, cy - 18}, {w - 2.f, cy}, {hi.x - 6, cy + 18}}));
        return d;
    };
    cv.fill({0, 0}, {float(w), float(h)}, body, rgb(0xF2C14E));
    // Adding 3 to the distance shrinks the shape by 3 px all round, pointer included, and leaves
    // that much of the gold plate visible as a rim.
    cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return body(p) + 3.f; },
            [&](vec2 p) { return mix(rgb(0x17323A, 0.95f), rgb(0x0C1A20, 0.95f), p.y / h); });
    return cv;
}

// The fine-aim wheel seen edge on: ridges across a rolling cylinder in a
// dark frame, with a chevron at each end. `phase` (0..1) rolls the ridges
// through one period.
Canvas paintFineAim(float phase) {
    const int w = 96, h = 200;
    Canvas cv = paintRoundPanel(w, h, 24, rgb(0x1B242E, 0.92f), rgb(0x0B1016, 0.92f), rgb(0x8A96A3), 3);
    const vec2 lo{14, 40}, hi{w - 14.f, h - 40.f};
    const float period = 12.f;
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 10); }, [&](vec2 p) {
        // Across the cylinder the light falls off towards both ends.
        const float t = (p.y - lo.y) / (hi.y - lo.y) * 2.f - 1.f;
        const float light = std::sqrt(std::max(0.f, 1.f - t * t));
        // The position within one ridge period, from 0 to 1. A larger phase moves the ridges up:
        // 0.25 shifts them by 3 of the 12 px. Phase 1 looks like phase 0, so stepping through the
        // pictures rolls without a jump.
        const float u = std::fmod((p.y - lo.y) / period + phase, 1.f);
        const float ridge = u < 0.3f ? 1.f : 0.45f;
        return scaleRgb(rgb(0xB8C4CF), 0.25f + 0.75f * light * ridge);
    });
    for (int end = 0; end < 2; ++end) {
        const float y = end == 0 ? 22.f : h - 22.f;
        // Turns the chevrons outwards. At the upper end y is 22 and dir is -1, so the tip lies at
        // 17 and the wings at 27; at the lower end it is the other way round.
        const float dir = end == 0 ? -1.f : 1.f;
        cv.fill({0, y - 12}, {float(w), y + 12}, [&](vec2 p) {
            return std::min(sdSegment(p, {w * 0.5f - 12, y - 5 * dir}, {w * 0.5f, y + 5 * dir}, 2.5f),
                            sdSegment(p, {w * 0.5f, y + 5 * dir}, {w * 0.5f + 12, y - 5 * dir}, 2.5f));
        }, rgb(0xF2C14E));
    }
    return cv;
}

Canvas paintBanner(bool win) {
    const int w = 900, h = 240;
    Canvas cv(w, h);
    const vec4 a = win ? rgb(0xF7D26A) : rgb(0x9AA3AD);
    const vec4 b = win ? rgb(0xB07A1C) : rgb(0x4A525B);
    const vec4 ribbonEnd = win ? rgb(0x8E1B1B) : rgb(0x2A3038);
    // Ribbon tails behind the plate.
    for (int side = 0; side < 2; ++side) {
        std::vector<vec2> poly = side == 0
            ? std::vector<vec2>{{10, 70}, {150, 70}, {150, 200}, {10, 200}, {50, 135}}
            : std::vector<vec2>{{w - 10.f, 70}, {w - 50.f, 135}, {w - 10.f, 200}, {w - 150.f, 200}, {w - 150.f, 70}};
        // The notched tail is not convex: draw it as the box minus the notch.
        const std::vector<vec2> boxPoly = side == 0 ? std::vector<vec2>{{10, 70}, {150, 70}, {150, 200}, {10, 200}}
                                                    : std::vector<vec2>{{w - 150.f, 70}, {w - 10.f, 70}, {w - 10.f, 200}, {w - 150.f, 200}};
        // Starts 1 px outside the tail's edge so that cutting it away leaves no thin line there.
        const std::vector<vec2> notch = side == 0 ? std::vector<vec2>{{9, 69}, {50, 135}, {9, 201}}
                                                  : std::vector<vec2>{{w - 9.f, 69}, {w - 9.f, 201}, {w - 50.f, 135}};
        // The maximum with a negated distance subtracts a shape: inside the box and outside the
        // notch.
        cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return std::max(sdConvex(p, boxPoly), -sdConvex(p, notch)); },
                [&](vec2 p) { return scaleRgb(ribbonEnd, 1.f - 0.3f * p.y / h); });
        (void)poly;
    }
    // The plate begins at x = 90 while the tails reach in to x = 150, so it must be painted after
    // them to cover their inner ends.
    const vec2 lo{90, 30}, hi{w - 90.f, h - 50.f};
    cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return sdRoundRect(p - vec2(0, 6), lo, hi, 40); },
            vec4(0, 0, 0, 0.4f), 8.f);
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 40); }, [&](vec2 p) {
        const float t = (p.y - lo.y) / (hi.y - lo.y);
        return mix(a, b, t);
    });
    const vec2 ilo = lo + vec2(10), ihi = hi - vec2(10);
    // The absolute value turns the filled shape into a line along its edge, here 2 px to either
    // side.
    cv.fill(lo, hi, [&](vec2 p) { return std::abs(sdRoundRect(p, ilo, ihi, 30)) - 2.f; }, vec4(1, 1, 1, 0.55f));
    drawText(cv, win ? "YOU WIN!" : "YOU LOSE", {w * 0.5f, (lo.y + hi.y) * 0.5f}, 78, 0.2f,
             win ? rgb(0xFFFFFF) : rgb(0xF2F4F6), 5.f, win ? rgb(0x6B3F00) : rgb(0x1C2126));
    return cv;
}

Canvas paintBallsMessage(bool solids, const std::string& words = {}) {
    const int w = 640, h = 120;
    Canvas cv = paintRoundPanel(w, h, 30, rgb(0x1E2A36, 0.94f), rgb(0x0E151C, 0.94f), kGold, 3);
    const std::string shown = !words.empty() ? words : solids ? "YOU ARE SOLIDS" : "YOU ARE STRIPES";
    // The text moves 40 px to the right to make room for the ball. Texts longer than 16 bytes get
    // smaller letters; both built-in ones are shorter and use 40.
    drawText(cv, shown, {w * 0.5f + 40.f, h * 0.5f}, shown.size() > 16 ? 34 : 40, 0.2f, kWhite);
    // A ball of the group beside the words.
    Canvas icon = paintBallIcon(solids ? 3 : 11, 80);
    // Copies the 80 px icon pixel by pixel; 20 px from the top centres it in the 120 px plate.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const vec4 c = icon.at(x, y);
            cv.blend(x + 28, y + 20, c, 1.f);
        }
    return cv;
}

Canvas paintLimits() {
    // The kitchen behind the head string: a light wash with a dashed edge on
    // the head string side. Laid out 1 px per 0.01 world units.
    const float L = table::kHeadStringX - table::kHeadCushionX;
    // Together with L, this takes the size from the table geometry, so the area follows any change
    // of the cushions or the head string.
    const float H = table::kTopCushionY - table::kBottomCushionY;
    const int w = static_cast<int>(L * 100.f), h = static_cast<int>(H * 100.f);
    Canvas cv(w, h, vec4(1, 1, 1, 0.07f));
    for (int y = 0; y < h; ++y) {
        // Stripes of 18 rows on and 18 off, starting with one that is on.
        const bool dash = (y / 18) % 2 == 0;
        // The last five columns are the head string side, because the head string lies at a larger
        // x than the head cushion. set() is used so the dash takes exactly this colour and does
        // not mix with the wash.
        for (int x = w - 5; x < w; ++x)
            if (dash) cv.set(x, y, vec4(1, 1, 1, 0.75f));
    }
    return cv;
}

Canvas paintBallInHand() {
    // Four arrows round a ring: "you may move the cue ball".
    const int n = 128;
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return std::abs(sdCircle(p, c, 30)) - 3.f; }, kWhite);
    for (int k = 0; k < 4; ++k) {
        const float a = k * glm::half_pi<float>();
        // `side` is `dir` turned by a right angle; together they let one triangle serve all four
        // directions.
        const vec2 dir{std::cos(a), std::sin(a)}, side{-dir.y, dir.x};
        // The tips end 60 px from the centre, inside the 64 px half-width, and the bases at 42 px
        // stay clear of the ring, which ends at 33 px.
        const vec2 tip = c + dir * 60.f, base = c + dir * 42.f;
        cv.fill({0, 0}, {float(n), float(n)},
                [&](vec2 p) { return sdConvex(p, {tip, base + side * 12.f, base - side * 12.f}); }, kWhite);
    }
    return cv;
}

Canvas paintPocketButton() {
    const int n = 96;
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, c, 44); }, rgb(0xFFFFFF, 0.18f));
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return std::abs(sdCircle(p, c, 42)) - 2.5f; }, rgb(0xFFFFFF, 0.9f));
    // A downward arrow into the pocket.
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdSegment(p, {c.x, 24}, {c.x, 60}, 4); }, kWhite);
    // The head starts at y = 54, above the end of the shaft at y = 60, so the two join without a
    // gap.
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdConvex(p, {{c.x, 74}, {c.x - 16, 54}, {c.x + 16, 54}}); }, kWhite);
    return cv;
}

Canvas paintPocketMarker() {
    const int n = 96;
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, c, 46); }, [&](vec2 p) {
        const float t = glm::length(p - c) / 46.f;
        // The glow is clear in the centre and strongest at the rim (alpha 0.55), so the pocket
        // underneath stays visible.
        return vec4(1.f, 0.85f, 0.2f, 0.55f * t * t);
    });
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return std::abs(sdCircle(p, c, 38)) - 3.5f; }, rgb(0xFFD84A));
    return cv;
}

Canvas paintTray() {
    const int w = 760, h = 64;
    Canvas cv = paintRoundPanel(w, h, 32, rgb(0x0D1319, 0.85f), rgb(0x1C2630, 0.85f), rgb(0x5E6C79, 0.9f), 2);
    const vec2 lo{14, 12}, hi{w - 14.f, h - 12.f};
    // The radius of 20 is half the groove's height of 40 px, which gives it fully round ends, like
    // the plate around it with 32 of 64.
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 20); }, rgb(0x05080B, 0.9f));
    return cv;
}

/// A pill button: its shadow, a top-to-bottom gradient and a gloss.
Canvas paintButton(vec4 shadow = rgb(0x0A3D1A), vec4 top = rgb(0x6FDC6A), vec4 bottom = rgb(0x1F9A3A)) {
    const int w = 320, h = 96;
    Canvas cv(w, h);
    const vec2 lo{4, 4}, hi{w - 4.f, h - 8.f};
    // The body stops 8 px above the bottom of the canvas, which leaves room for this shadow, 4 px
    // lower.
    cv.fill({0, 0}, {float(w), float(h)}, [&](vec2 p) { return sdRoundRect(p - vec2(0, 4), lo, hi, 28); }, shadow, 2.f);
    cv.fill(lo, hi, [&](vec2 p) { return sdRoundRect(p, lo, hi, 28); }, [&](vec2 p) {
        return mix(top, bottom, clamp01((p.y - lo.y) / (hi.y - lo.y)));
    });
    const vec2 glo{14, 10}, ghi{w - 14.f, h * 0.45f};
    cv.fill(glo, ghi, [&](vec2 p) { return sdRoundRect(p, glo, ghi, 20); }, vec4(1, 1, 1, 0.18f));
    return cv;
}

Canvas paintLineDot() {
    const int n = 32;
    Canvas cv(n, n);
    const vec2 c{n * 0.5f, n * 0.5f};
    cv.fill({0, 0}, {float(n), float(n)}, [&](vec2 p) { return sdCircle(p, c, 15); }, [&](vec2 p) {
        const float t = glm::length(p - c) / 15.f;
        // Opacity falls with the square of the distance, from 1 in the centre to 0 at the edge, so
        // the dot has no hard outline.
        return vec4(1, 1, 1, 1.f - t * t);
    });
    return cv;
}

// Maps a sprite name to its painter, pivot and scale. uiSprite() calls it once per name and keeps
// the result. The pixels-per-unit value sets the size in the world: 128 px at 128 is 1 unit wide,
// 160 px at 100 is 1.6 units.
Sprite makeUiSprite(std::string_view name) {
    const std::string n(name);
    const vec2 mid{0.5f, 0.5f};
    if (name == "white") return toSprite(n, Canvas(4, 4, kWhite), mid, 100.f);
    if (name == "circle") return toSprite(n, paintCircle(128, 0.f, kWhite), mid, 128.f);
    if (name == "ring") return toSprite(n, paintCircle(128, 6.f, kWhite), mid, 128.f);
    // Scaled so that the circle's picture is exactly one ball diameter wide.
    if (name == "aim_circle") return toSprite(n, paintCircle(128, 8.f, kWhite), mid, 128.f / (2 * table::kBallRadius));
    if (name == "clock_ring") return toSprite(n, paintCircle(160, 12.f, kWhite), mid, 100.f);
    if (name == "avatar_frame") {
        // The ring's inner radius is 73 - 8 = 65 px, just outside the avatar's disc of 63 px. Both
        // sprites use 100 pixels per unit, so the frame fits round the avatar without scaling.
        Canvas cv = paintCircle(148, 8.f, kGold);
        return toSprite(n, std::move(cv), mid, 100.f);
    }
    if (name == "line_dot") return toSprite(n, paintLineDot(), mid, 100.f);
    if (name == "power_bar") return toSprite(n, paintPowerBar(), mid, 100.f);
    if (name == "power_fill") return toSprite(n, paintPowerFill(), {0.5f, 1.f}, 100.f);  // hangs from its top
    if (name == "power_handle") return toSprite(n, paintPowerHandle(), mid, 100.f);
    if (name == "spin_ball") return toSprite(n, paintSpinBall(), mid, 100.f);
    if (name == "spin_dot") return toSprite(n, paintCircle(28, 0.f, rgb(0xE0262E)), mid, 100.f);
    if (name == "pocket_button") return toSprite(n, paintPocketButton(), mid, 100.f);
    if (name == "pocket_marker") return toSprite(n, paintPocketMarker(), mid, 100.f);
    // Sized to 1.1 world units across.
    if (name == "ball_in_hand") return toSprite(n, paintBallInHand(), mid, 128.f / 1.1f);
    if (name == "limits") return toSprite(n, paintLimits(), mid, 100.f);
    if (name == "bubble") return toSprite(n, paintBubble(), mid, 100.f);
    if (name == "banner_win") return toSprite(n, paintBanner(true), mid, 100.f);
    if (name == "banner_lose") return toSprite(n, paintBanner(false), mid, 100.f);
    if (name == "tray") return toSprite(n, paintTray(), mid, 100.f);
    if (name == "panel")
        return toSprite(n, paintRoundPanel(256, 256, 24, rgb(0x1A2430, 0.94f), rgb(0x0C1218, 0.94f), rgb(0x4C5A68), 2), mid, 100.f);
    if (name == "prize_panel")  // the "panel" look, painted at the prize plate's own 5:1 shape
        return toSprite(n, paintRoundPanel(260, 52, 14, rgb(0x1A2430, 0.94f), rgb(0x0C1218, 0.94f), rgb(0x4C5A68), 2), mid, 100.f);
    if (name == "button") return toSprite(n, paintButton(), mid, 100.f);
    // What cannot be taken back (removing a friend): the red of the lose
    // banner and the spin dot instead of the green of going on.
    if (name == "button_danger")
        return toSprite(n, paintButton(rgb(0x4A0F0C), rgb(0xF0766B), rgb(0xB8281F)), mid, 100.f);
    if (name == "hint") return toSprite(n, paintHint('-'), mid, 100.f);
    if (name == "hint_left") return toSprite(n, paintHint('l'), mid, 100.f);
    if (name == "hint_right") return toSprite(n, paintHint('r'), mid, 100.f);
    // The length is tested before name[9] is read, so a bare "fine_aim_" is never indexed past its
    // end. The digits 0 to 3 give phases 0, 0.25, 0.5 and 0.75.
    if (name.starts_with("fine_aim_") && name.size() == 10 && name[9] >= '0' && name[9] <= '3')
        return toSprite(n, paintFineAim(float(name[9] - '0') / 4.f), mid, 100.f);
    if (name == "solids_message") return toSprite(n, paintBallsMessage(true), mid, 100.f);
    if (name == "stripes_message") return toSprite(n, paintBallsMessage(false), mid, 100.f);
    // Debug builds stop here. With assertions compiled out, an unknown name yields a plain white
    // square.
    assert(false && "unknown UI sprite name");
    return toSprite("white", Canvas(4, 4, kWhite), mid, 100.f);
}

// In C++ the remainder takes the sign of the dividend, so a plain % would give a negative index
// for a negative v. For v = -1 and n = 8: -1, then 7, then 7. n must be positive.
int wrap(int v, int n) { return ((v % n) + n) % n; }

}  // namespace

// ---- Public API -----------------------------------------------------------------

std::shared_ptr<Texture> ballTexture(int number) {
    assert(number >= 0 && number <= 15 && "ball numbers run from 0 to 15");
    static std::map<std::string, std::shared_ptr<Texture>> cache;
    // Each public function has its own map, so equal keys such as "3" for a ball and for a table
    // cannot clash.
    return cached(cache, std::to_string(number), [&] {
        return toTexture(paintBallTexture(number));
    });
}

Sprite ballIcon(int number) {
    assert(number >= 0 && number <= 15 && "ball numbers run from 0 to 15");
    static std::map<std::string, Sprite> cache;
    return cached(cache, std::to_string(number), [&] {
        // 64 px across one ball diameter.
        return toSprite("ball_icon" + std::to_string(number), paintBallIcon(number, 64), {0.5f, 0.5f},
                        64.f / (2 * table::kBallRadius));
    });
}

Sprite tableSprite(int tableNumber) {
    // Wrapping comes before the lookup, so numbers that share a style also share one cached
    // picture: table 8 and table 0 are the same entry.
    const int style = wrap(tableNumber, static_cast<int>(kTableStyles.size()));
    static std::map<std::string, Sprite> cache;
    return cached(cache, std::to_string(style), [&] {
        Canvas cv = paintTable(style);
        const float w = static_cast<float>(cv.width()), h = static_cast<float>(cv.height());
        // Pivot at the world origin so the sprite lines up with the geometry.
        const vec2 pivot{(0.f - kTableLeft) * kTablePpu / w, (0.f - kTableBottom) * kTablePpu / h};
        // The pivot is a fraction of the actual canvas size, measured from the left and the
        // bottom. The size is read before the canvas is moved away here.
        return toSprite("table" + std::to_string(style), std::move(cv), pivot, kTablePpu);
    });
}

Sprite cueSprite(int cueIndex) {
    const int style = wrap(cueIndex, static_cast<int>(kCueStyles.size()));
    static std::map<std::string, Sprite> cache;
    return cached(cache, std::to_string(style), [&] {
        // The pivot is the middle of the right edge, the tip, so placing the sprite places the tip
        // and turning it swings the butt round.
        return toSprite("cue" + std::to_string(style), paintCue(style), {1.f, 0.5f}, kCuePpu);
    });
}

Sprite avatarSprite(int index) {
    // Thirty avatars: the ten backgrounds each appear three times, with the other features varied
    // by the hash in paintAvatar().
    const int i = wrap(index, 30);
    static std::map<std::string, Sprite> cache;
    return cached(cache, std::to_string(i), [&] {
        return toSprite("avatar" + std::to_string(i), paintAvatar(i), {0.5f, 0.5f}, 100.f);
    });
}

Sprite uiSprite(std::string_view name) {
    static std::map<std::string, Sprite> cache;
    // The key is an owned copy, while the maker may use the view itself because it runs before
    // this call returns.
    return cached(cache, std::string(name), [&] { return makeUiSprite(name); });
}

Sprite ballsMessageSprite(bool solids, const std::string& words) {
    static std::map<std::string, Sprite> cache;
    // The group is part of the key because the same words are shown with a different ball for
    // solids and stripes. Each distinct text keeps its own picture for the life of the process.
    const std::string key = std::string(solids ? "solids:" : "stripes:") + words;
    return cached(cache, key, [&] {
        return toSprite("balls_message " + key, paintBallsMessage(solids, words), vec2(0.5f, 0.5f), 100.f);
    });
}

}  // namespace bs::art
