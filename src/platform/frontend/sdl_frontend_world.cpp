// Drawing the world: sprites, lit rolling spheres with shadows, and lines,
// through the main camera's orthographic view.

#include <algorithm>
#include <cmath>
#include <vector>

#include <SDL.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "platform/frontend/sdl_frontend.h"

namespace bs {

namespace {

// Produces one frame: render clears the output, fills the camera's background, calls renderWorld,
// draws the canvases in sorting order, optionally reads the picture back and then presents it.
// renderWorld gathers visible sprites, lines and spheres into one sorted list and draws it back to
// front. Lines become soft-edged triangles in drawSoftLine; spheres become a shaded mesh, or are
// computed per pixel by drawSphereCpu when the software renderer draws small ones. The layout must
// be updated before anything is placed, and textures and buffers kept in members are reused
// between frames.
enum SoftKind { kShadow = 0, kHighlight = 1, kWhite = 2 };

// k scales the colour but leaves alpha alone, so shading darkens a ball without making it
// see-through. Clamping comes after the scaling, so a k above 1 cannot overflow a byte.
SDL_Color toSdl(const Color& c, float k = 1.f) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return {b(c.r * k), b(c.g * k), b(c.b * k), b(c.a)};
}

// Direction on the ball (its own frame) → equirectangular texture coordinate:
// u = 0.5 faces -z, v = 0 is the +y pole. The art's ball maps use the same.
glm::vec2 sphereUv(glm::vec3 d) {
    // The clamp matters because a rotated unit vector can come out slightly longer than 1, where
    // asin gives no number.
    const float theta = std::asin(std::clamp(d.y, -1.f, 1.f));
    // Worked through: d = (1, 0, 0) gives phi = pi / 2, so u = 0.75 and v = 0.5. Straight along +z
    // phi is pi and u reaches 1, which the next lines wrap to 0, the same place on the map.
    const float phi = std::atan2(d.x, -d.z);
    float u = phi / glm::two_pi<float>() + 0.5f;
    if (u >= 1.f) u -= 1.f;
    return {u, 0.5f - theta / glm::pi<float>()};
}

// Cheap forms of asin and atan2 for the per-pixel ball path (errors below
// 0.005 rad, under half a texel of the ball maps).
float fastAsin(float x) {
    // The polynomial holds for 0..1 only, so the sign is taken off here and put back at the end.
    // The limit of 1 also keeps the square root's argument from going negative.
    const float ax = std::min(1.f, std::abs(x));
    const float r = glm::half_pi<float>() -
                    std::sqrt(1.f - ax) * (1.5707288f + ax * (-0.2121144f + ax * (0.0742610f - 0.0187293f * ax)));
    return x < 0.f ? -r : r;
}
float fastAtan2(float y, float x) {
    const float ax = std::abs(x), ay = std::abs(y);
    // With both parts zero the division below would be 0 / 0; direction 0 is returned instead.
    if (ax < 1e-12f && ay < 1e-12f) return 0.f;
    // The smaller part over the larger keeps z within 0..1, where the approximation is good; the
    // next steps unfold the result to the right octant. For y = 1 and x = -1, z is 1, a is pi / 4,
    // and the negative x turns it into 3 pi / 4.
    const float z = std::min(ax, ay) / std::max(ax, ay);
    float a = z * (glm::quarter_pi<float>() + 0.273f * (1.f - z));
    if (ay > ax) a = glm::half_pi<float>() - a;
    if (x < 0.f) a = glm::pi<float>() - a;
    return y < 0.f ? -a : a;
}
glm::vec2 sphereUvFast(glm::vec3 d) {
    float u = fastAtan2(d.x, -d.z) / glm::two_pi<float>() + 0.5f;
    if (u >= 1.f) u -= 1.f;
    // drawSphereCpu limits the texel index only from above, so u must not be negative here.
    if (u < 0.f) u = 0.f;
    return {u, 0.5f - fastAsin(d.y) / glm::pi<float>()};
}

// Given in the screen's frame: x right, y up, negative z towards the viewer. The lamp thus stands
// up and to the left in front of the table, and shading, highlights and shadow offsets have to
// agree with it.
const glm::vec3 kLight = glm::normalize(glm::vec3(-0.35f, 0.45f, -0.82f));  // towards the lamp

// One drawable of the frame. kind decides which concrete type r is cast back to in renderWorld, so
// it must match the list the pointer came from; r is borrowed from the engine.
struct Item {
    int order;
    int kind;  // 0 sprite, 1 line, 2 sphere: at equal order spheres go above the cloth's lines
    size_t index;
    Renderer* r;
};

}  // namespace

// Builds each 64 by 64 picture on first use and keeps it in soft_. A failed creation returns null
// and is not remembered, so the next call tries again.
SDL_Texture* SdlFrontend::softTexture(int kind) {
    if (soft_[kind]) return soft_[kind];
    const int n = 64;
    std::vector<uint32_t> px(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres are mapped to -1..1, so r is 0 in the middle and 1 where the circle
            // touches the picture's sides; the corners lie beyond 1.
            const float dx = (x + 0.5f) / n * 2 - 1, dy = (y + 0.5f) / n * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            float a = 0.f;
            uint32_t rgb = 0xFFFFFF;
            if (kind == kShadow) {
                a = std::clamp(1.f - r, 0.f, 1.f);
                // A smooth step from rim to middle, at most 0.7 opaque. Halfway out a is 0.5, the
                // step gives 0.5 again, and the result is 0.35, or alpha 89.
                a = a * a * (3 - 2 * a) * 0.7f;
                rgb = 0x000000;
            } else if (kind == kHighlight) {
                a = std::exp(-r * r * 5.f);
                // The bell curve is still about 0.007 at the rim, alpha 2; cutting it there keeps
                // the square corners from showing as a faint box.
                if (r >= 1.f) a = 0.f;
            } else {
                a = 1.f;
            }
            const uint32_t ab = static_cast<uint32_t>(std::lround(a * 255.f));
            // ABGR8888 in memory order R, G, B, A on little endian.
            px[y * n + x] = (ab << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, n, n);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, px.data(), n * 4);
    // The highlight adds light to what lies below it, while the shadow and the white picture cover
    // it by their alpha.
    SDL_SetTextureBlendMode(t, kind == kHighlight ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    soft_[kind] = t;
    return t;
}

namespace {

// A line as a solid core with a one-pixel soft rim on each side (the rim's
// outer edge fully transparent), so it reads smooth at any scale and angle.
// Joints take the mean of the two segments' normals (a mitre, held to twice
// the width at sharp turns); a closed outline joins its ends the same way.
void drawSoftLine(SDL_Renderer* renderer, const LineRenderer& lr, const std::vector<glm::vec2>& pts,
                  float ppu, std::vector<SDL_Vertex>& verts) {
    const int n = static_cast<int>(pts.size());
    // Length travelled up to each point. Width and colour are blended by this share of the whole
    // length, not by point number, so unevenly spaced points still give an even taper.
    std::vector<float> along(n, 0.f);
    float total = 0.f;
    for (int k = 1; k < n; ++k) {
        total += glm::length(pts[k] - pts[k - 1]);
        along[k] = total;
    }
    // Also protects the division by total further down.
    if (total < 1e-3f) return;
    // A closed outline has to repeat its first point as its last, to within a hundredth of a
    // pixel.
    const bool closed = n > 2 && glm::length(pts[0] - pts[n - 1]) < 1e-2f;
    auto dirOf = [&](int k) -> glm::vec2 {  // direction of segment k → k + 1, or 0 when degenerate
        const glm::vec2 d = pts[k + 1] - pts[k];
        const float len = glm::length(d);
        return len < 1e-3f ? glm::vec2(0.f) : d / len;
    };
    verts.clear();
    const Color tint = lr.color;
    constexpr float kRim = 1.f;  // pixels of soft edge on each side
    glm::vec2 prevOuter[2]{}, prevInner[2]{};
    SDL_Color prevCore{}, prevEdge{};
    for (int k = 0; k < n; ++k) {
        // At the seam of a closed outline the first point borrows the last segment as its incoming
        // direction, and the last point borrows the first segment as its outgoing one. Both then
        // get the same normal and their edges meet.
        glm::vec2 din = k > 0 ? dirOf(k - 1) : (closed ? dirOf(n - 2) : glm::vec2(0.f));
        glm::vec2 dout = k + 1 < n ? dirOf(k) : (closed ? dirOf(0) : glm::vec2(0.f));
        // An open end, or a point lying on its neighbour, has only one usable direction; using it
        // twice gives a plain square end.
        if (din == glm::vec2(0.f)) din = dout;
        if (dout == glm::vec2(0.f)) dout = din;
        const glm::vec2 nin{-din.y, din.x}, nout{-dout.y, dout.x};
        glm::vec2 nrm = nin + nout;
        const float nl = glm::length(nrm);
        // When the line turns straight back the two normals cancel out, and normalising their sum
        // would divide by nearly zero.
        nrm = nl < 1e-3f ? nout : nrm / nl;
        // A mitre has to grow by 1 / cosHalf to keep the line's width through a bend: about 1.41
        // at a right angle. The floor of 0.5 sets the limit of twice the width.
        const float cosHalf = std::max(0.5f, glm::dot(nrm, nout));
        const float t = along[k] / total;
        // Thinner than a pixel: drawn a pixel wide, fainter by the share it covers.
        const float w = (lr.startWidth + (lr.endWidth - lr.startWidth) * t) * ppu;
        // The rim straddles the nominal edge: a 4 pixel line has a core reaching 1.5 from the
        // middle and a rim fading out at 2.5, so half strength falls at 2. A line of 0.4 pixels
        // keeps the least core of 0.5 and has its alpha multiplied by 0.4 instead.
        const float half = std::max(0.5f, w * 0.5f - kRim * 0.5f) / cosHalf;
        const float rim = kRim / cosHalf;
        Color c = Color::lerp(lr.startColor, lr.endColor, t) * tint;
        if (w < 1.f) c.a *= std::max(0.25f, w);
        const SDL_Color core = toSdl(c);
        // Same colour with zero alpha, so the rim fades out without shifting towards another hue.
        const SDL_Color edge{core.r, core.g, core.b, 0};
        const glm::vec2 p = pts[k];
        const glm::vec2 inner[2] = {p + nrm * half, p - nrm * half};
        const glm::vec2 outer[2] = {p + nrm * (half + rim), p - nrm * (half + rim)};
        // A segment without length adds no triangles, but the point still becomes the previous one
        // below, so the strip goes on unbroken.
        if (k > 0 && glm::length(p - pts[k - 1]) >= 1e-3f) {
            auto quad = [&](glm::vec2 a0, SDL_Color ca0, glm::vec2 a1, SDL_Color ca1, glm::vec2 b0, SDL_Color cb0,
                            glm::vec2 b1, SDL_Color cb1) {
                const SDL_Vertex v0{{a0.x, a0.y}, ca0, {0, 0}}, v1{{a1.x, a1.y}, ca1, {0, 0}};
                const SDL_Vertex v2{{b0.x, b0.y}, cb0, {0, 0}}, v3{{b1.x, b1.y}, cb1, {0, 0}};
                // Two triangles sharing the edge v1 to v2. SDL_RenderGeometry is called without an
                // index list, so shared corners are written out twice.
                verts.insert(verts.end(), {v0, v1, v2, v1, v3, v2});
            };
            // Three strips per segment: the solid core, then the soft rim on either side, 18
            // vertices in all.
            quad(prevInner[0], prevCore, prevInner[1], prevCore, inner[0], core, inner[1], core);
            quad(prevOuter[0], prevEdge, prevInner[0], prevCore, outer[0], edge, inner[0], core);
            quad(prevInner[1], prevCore, prevOuter[1], prevEdge, inner[1], core, outer[1], edge);
        }
        prevInner[0] = inner[0];
        prevInner[1] = inner[1];
        prevOuter[0] = outer[0];
        prevOuter[1] = outer[1];
        prevCore = core;
        prevEdge = edge;
    }
    if (!verts.empty()) SDL_RenderGeometry(renderer, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
}

}  // namespace

// State set here carries through the whole frame: the viewport makes coordinates relative to the
// picture's corner, so the world and UI code need not add the bars' offset.
void SdlFrontend::render(Engine& engine) {
    if (!engine_) engine_ = &engine;
    // Has to come first, since the viewport read next and the sizes used in renderWorld come from
    // the layout.
    updateLayout();
    const glm::ivec4 vp = layout_.viewport();
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 8, 10, 12, 255);  // bars beside a too-wide picture
    SDL_RenderClear(renderer_);
    const SDL_Rect vpRect{vp.x, vp.y, vp.z, vp.w};
    SDL_RenderSetViewport(renderer_, &vpRect);

    Camera* cam = engine.mainCamera();
    // Without a main camera the world is left out, but the canvases are still drawn.
    if (cam) {
        const Color bg = cam->backgroundColor;
        SDL_SetRenderDrawColor(renderer_, toSdl(bg).r, toSdl(bg).g, toSdl(bg).b, 255);
        SDL_Rect all{0, 0, vp.z, vp.w};
        // Opaque: no blending (a blended full-screen fill costs milliseconds in software).
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &all);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        renderWorld(engine, *cam);
    }
    // A copy is sorted, leaving the engine's own list in its order. The sort is stable, so
    // canvases with equal sortingOrder keep that order from frame to frame and do not flicker over
    // each other.
    std::vector<Canvas*> canvases = engine.canvases();
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* c : canvases)
        if (c->isActiveAndEnabled()) renderCanvas(engine, *c);

    SDL_RenderSetClipRect(renderer_, nullptr);
    if (keepNext_) {
        // The whole output, bars included: read inside the viewport, a picture
        // narrower than the window landed at the left of a wider buffer.
        SDL_RenderSetViewport(renderer_, nullptr);
        // Read before presenting: afterwards the back buffer holds an older
        // frame or nothing, which is how captures lost parts of the HUD.
        keepNext_ = false;
        kept_ = readBack(keptSize_);
    }
    SDL_RenderPresent(renderer_);
    fonts_->endFrame();
    // The texture cache is tidied every 300 frames, about five seconds at 60 frames a second. The
    // same counter drives the caret's blink in the UI.
    if (++frame_ % 300 == 0) textures_->collect();
}

void SdlFrontend::renderWorld(Engine& engine, Camera& cam) {
    const glm::ivec2 vpSize = layout_.viewportSize();
    const glm::vec3 camPos = cam.transform().position();
    // A zero or negative size would make the scale below infinite or mirrored.
    const float ortho = std::max(1e-4f, cam.orthographicSize);
    // Pixels per world unit; the orthographic size is half the visible height. At 720 pixels and a
    // size of 5 this is 720 / 10 = 72.
    const float ppu = vpSize.y / (2.f * ortho);
    const float roll = cam.roll;
    auto toScreen = [&](glm::vec3 w) { return ViewLayout::worldToViewport(w, camPos, ortho, vpSize, roll); };
    const glm::vec4 view = ViewLayout::visibleWorld(camPos, ortho, vpSize, roll);
    // A ball's surface is found from a direction on the screen; turned by the
    // roll into the world's frame before the ball's own turn is undone. The
    // lamp stays where it is on the screen.
    const glm::quat screenToWorld = glm::angleAxis(glm::radians(-roll), glm::vec3(0.f, 0.f, 1.f));

    std::vector<Item> items;
    size_t idx = 0;
    for (SpriteRenderer* s : engine.spriteRenderers())
        if (s->isVisible() && s->sprite.valid()) items.push_back({s->sortingOrder, 0, idx++, s});
    // Fewer than two points make no segment to draw.
    for (LineRenderer* l : engine.lineRenderers())
        if (l->isVisible() && l->positionCount() >= 2) items.push_back({l->sortingOrder, 1, idx++, l});
    for (SphereRenderer* s : engine.sphereRenderers())
        if (s->isVisible()) items.push_back({s->sortingOrder, 2, idx++, s});
    // Sorting order decides first, then kind; stability keeps the engine's order for the rest. The
    // shadow pass below relies on spheres coming last within an order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.order != b.order ? a.order < b.order : a.kind < b.kind;
    });

    std::vector<SDL_Vertex> verts;
    // Counts only balls drawn per pixel, giving each its own scratch texture within the frame; the
    // next frame starts again at slot 0 and reuses them.
    int sphereSlot = 0;
    int shadowsDoneForOrder = INT32_MIN;
    // Needed beside the remembered order because INT32_MIN could itself be a real sorting order.
    bool anyShadowsDone = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.kind == 0) {
            auto* sr = static_cast<SpriteRenderer*>(it.r);
            SDL_Texture* tex = textures_->get(sr->sprite.texture);
            if (!tex) continue;
            const Transform& tr = sr->transform();
            const glm::vec2 size = sr->worldSize();
            const glm::vec2 pivot = sr->sprite.pivot;
            const glm::vec3 right = tr.right();
            const float worldAngle = std::atan2(right.y, right.x);
            // Centre of the picture: the pivot is at the object's position.
            const glm::vec2 offLocal{(0.5f - pivot.x) * size.x, (0.5f - pivot.y) * size.y};
            // The offset from pivot to centre turns with the object. For a pivot at (0.5, 0) and a
            // size of 2 by 4 it is (0, 2) unturned, so the centre lies 2 units above the object's
            // position.
            const glm::vec2 off{offLocal.x * std::cos(worldAngle) - offLocal.y * std::sin(worldAngle),
                                offLocal.x * std::sin(worldAngle) + offLocal.y * std::cos(worldAngle)};
            // On the screen the picture is turned by the camera's roll too.
            float angle = std::remainder(worldAngle + glm::radians(roll), glm::two_pi<float>());
            if (std::abs(angle) < 1e-4f) angle = 0.f;
            const glm::vec3 centre = tr.position() + glm::vec3(off, 0.f);
            // Half of width plus height is never less than half the diagonal, so this box holds
            // the picture at any angle. It may keep a sprite just out of view but does not drop a
            // visible one.
            const float reach = 0.5f * (std::abs(size.x) + std::abs(size.y));
            if (centre.x + reach < view.x || centre.x - reach > view.z || centre.y + reach < view.y ||
                centre.y - reach > view.w)
                continue;
            const glm::vec2 c = toScreen(centre);
            const SDL_FRect dst{c.x - size.x * ppu * 0.5f, c.y - size.y * ppu * 0.5f, size.x * ppu, size.y * ppu};
            const SDL_Rect src{static_cast<int>(sr->sprite.rect.x), static_cast<int>(sr->sprite.rect.y),
                               static_cast<int>(sr->sprite.rect.z), static_cast<int>(sr->sprite.rect.w)};
            const SDL_Color col = toSdl(sr->color);
            SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
            SDL_SetTextureAlphaMod(tex, col.a);
            const int flip = (sr->flipX ? SDL_FLIP_HORIZONTAL : 0) | (sr->flipY ? SDL_FLIP_VERTICAL : 0);
            // Unturned, unflipped pictures take the plain copy: far cheaper
            // on the software renderer than the general one.
            // A quarter turn (a tall window's picture) takes a turned copy the
            // same way.
            const float quarters = angle / glm::half_pi<float>();
            const int turns = static_cast<int>(std::lround(quarters));
            if (flip == 0 && angle != 0.f && cpuRaster_ && std::abs(quarters - float(turns)) < 1e-4f) {
                // An odd number of quarter turns swaps the sides: a 200 by 100 picture covers 100
                // by 200 on the screen. The target is built around the centre c, which turning
                // does not move.
                const bool odd = (turns & 1) != 0;
                const float dw = (odd ? size.y : size.x) * ppu, dh = (odd ? size.x : size.y) * ppu;
                const SDL_Rect d{static_cast<int>(std::lround(c.x - dw * 0.5f)), static_cast<int>(std::lround(c.y - dh * 0.5f)),
                                 static_cast<int>(std::lround(dw)), static_cast<int>(std::lround(dh))};
                SDL_Texture* turned =
                    textures_->getScaled(sr->sprite.texture, {src.x, src.y, src.w, src.h}, d.w, d.h, turns);
                // Without a turned copy the sprite falls through to the textured quad below.
                if (turned) {
                    SDL_SetTextureColorMod(turned, col.r, col.g, col.b);
                    SDL_SetTextureAlphaMod(turned, col.a);
                    SDL_RenderCopy(renderer_, turned, nullptr, &d);
                    continue;
                }
            }
            if (flip == 0 && std::abs(angle) < 1e-4f && cpuRaster_) {
                const SDL_Rect d{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)),
                                 static_cast<int>(std::lround(dst.w)), static_cast<int>(std::lround(dst.h))};
                SDL_Texture* scaled = textures_->getScaled(sr->sprite.texture, {src.x, src.y, src.w, src.h}, d.w, d.h);
                if (!scaled) continue;
                SDL_SetTextureColorMod(scaled, col.r, col.g, col.b);
                SDL_SetTextureAlphaMod(scaled, col.a);
                SDL_RenderCopy(renderer_, scaled, nullptr, &d);
            } else if (flip == 0 && std::abs(angle) < 1e-4f)
                SDL_RenderCopyF(renderer_, tex, &src, &dst);
            else {
                // Turned pictures as a textured quad: the software renderer's
                // rotated copy builds a whole rotated surface every time.
                const float tw = float(sr->sprite.texture->width()), th = float(sr->sprite.texture->height());
                // Mirroring is done by swapping texture coordinates, so the corners of the quad
                // stay where they are.
                float u0 = src.x / tw, u1 = (src.x + src.w) / tw, v0 = src.y / th, v1 = (src.y + src.h) / th;
                if (sr->flipX) std::swap(u0, u1);
                if (sr->flipY) std::swap(v0, v1);
                // The picture's right and down directions on a screen whose y points down. At 90
                // degrees right becomes (0, -1), up the screen, and down becomes (1, 0), which is
                // a counter-clockwise turn.
                const glm::vec2 ax{std::cos(angle), -std::sin(angle)}, ay{std::sin(angle), std::cos(angle)};
                const glm::vec2 hx = ax * (size.x * ppu * 0.5f), hy = ay * (size.y * ppu * 0.5f);  // hy points down
                const glm::vec2 p00 = c - hx - hy, p10 = c + hx - hy, p01 = c - hx + hy, p11 = c + hx + hy;
                const SDL_Vertex q[6] = {{{p00.x, p00.y}, col, {u0, v0}}, {{p10.x, p10.y}, col, {u1, v0}},
                                         {{p11.x, p11.y}, col, {u1, v1}}, {{p00.x, p00.y}, col, {u0, v0}},
                                         {{p11.x, p11.y}, col, {u1, v1}}, {{p01.x, p01.y}, col, {u0, v1}}};
                // The tint is already in the vertex colours; leaving the mods in place could apply
                // it twice.
                SDL_SetTextureColorMod(tex, 255, 255, 255);
                SDL_SetTextureAlphaMod(tex, 255);
                SDL_RenderGeometry(renderer_, tex, q, 6, nullptr, 0);
            }
        } else if (it.kind == 1) {
            auto* lr = static_cast<LineRenderer*>(it.r);
            // The buffer is a member so that its memory survives between lines and frames; resize
            // also drops points left over from a longer line.
            linePts_.resize(static_cast<size_t>(lr->positionCount()));
            for (int k = 0; k < lr->positionCount(); ++k) linePts_[static_cast<size_t>(k)] = toScreen(lr->worldPosition(k));
            drawSoftLine(renderer_, *lr, linePts_, ppu, verts);
        } else {
            // Shadows of every sphere at this order go under all of them.
            if (!anyShadowsDone || shadowsDoneForOrder != it.order) {
                anyShadowsDone = true;
                shadowsDoneForOrder = it.order;
                SDL_Texture* sh = softTexture(kShadow);
                // Since spheres sort last within an order, everything from i to the end of this
                // order is a sphere, which makes the cast valid. The view test comes later, so a
                // ball just outside the picture can still cast its shadow into it.
                for (size_t j = i; j < items.size() && items[j].order == it.order; ++j) {
                    auto* s = static_cast<SphereRenderer*>(items[j].r);
                    if (!s->shadow || !sh) continue;
                    const float r = s->worldRadius();
                    // Cast away from the lamp, which is fixed on the screen.
                    const glm::vec2 c = toScreen(s->transform().position()) + glm::vec2(0.16f * r, 0.22f * r) * ppu;
                    // The blob is a quarter larger than the ball and slightly flattened: for a
                    // radius of 40 pixels it is 100 wide and 92 high.
                    const float sr = r * 1.25f * ppu;
                    const SDL_FRect dst{c.x - sr, c.y - sr * 0.92f, sr * 2, sr * 1.84f};
                    // The shadow fades along with a ball that is fading out.
                    SDL_SetTextureAlphaMod(sh, toSdl(s->color).a);
                    SDL_RenderCopyF(renderer_, sh, nullptr, &dst);
                }
            }
            auto* s = static_cast<SphereRenderer*>(it.r);
            const float r = s->worldRadius();
            const glm::vec3 pos = s->transform().position();
            if (pos.x + r < view.x || pos.x - r > view.z || pos.y + r < view.y || pos.y - r > view.w) continue;
            const glm::vec2 c = toScreen(pos);
            const float rpx = r * ppu;
            // Read from right to left: a screen direction is turned into the world's frame, then
            // into the ball's own, where the map is looked up.
            const glm::quat inv = glm::inverse(s->transform().rotation()) * screenToWorld;
            // Per-pixel cost grows with the square of the radius, so balls of 96 pixels and more
            // go to the mesh even on the software renderer.
            if (cpuRaster_ && rpx < 96.f) {
                drawSphereCpu(sphereSlot++, s->texture, c, rpx, inv, s->color.vec4(), s->shading);
                continue;
            }
            SDL_Texture* tex = s->texture ? textures_->getWrapped(s->texture) : nullptr;
            // Finer mesh for balls drawn big.
            const int rings = rpx > 40 ? 10 : rpx > 20 ? 7 : 5;
            const int segs = rpx > 40 ? 40 : rpx > 20 ? 28 : 18;
            struct V {
                glm::vec2 p;
                glm::vec2 uv;
                SDL_Color col;
            };
            auto vertexAt = [&](float rr, float a) {
                const glm::vec2 q{rr * std::cos(a), rr * std::sin(a)};
                // Depth of the unit sphere at q; the maximum guards against a tiny negative value
                // at the rim, where the root would give no number.
                const float nz = std::sqrt(std::max(0.f, 1.f - glm::dot(q, q)));
                const glm::vec3 n{q.x, q.y, -nz};  // world normal; the camera looks along +z
                float k = 1.f;
                if (s->shading) {
                    const float diffuse = std::max(0.f, glm::dot(n, kLight));
                    // Ambient 0.36 plus up to 0.66 from the lamp, darkened by up to 18 percent
                    // towards the rim. Facing the lamp it can pass 1 slightly, so it is capped
                    // when the colour is made.
                    k = (0.36f + 0.66f * diffuse) * (1.f - 0.18f * std::pow(1.f - nz, 3.f));
                }
                const glm::vec2 uv = sphereUv(inv * n);
                return V{{c.x + q.x * rpx, c.y - q.y * rpx}, uv, toSdl(s->color, std::min(1.f, k))};
            };
            verts.clear();
            auto emit = [&](V a, V b, V d) {
                // A triangle across the map's seam samples the second copy.
                float us[3] = {a.uv.x, b.uv.x, d.uv.x};
                // Texture coordinates within one triangle lie close together, so a spread above
                // half the map means it crosses the seam. For 0.98, 0.99 and 0.01 the last becomes
                // 1.01; halved for the doubled map they are 0.49, 0.495 and 0.505, with no jump.
                const float hi = std::max({us[0], us[1], us[2]}), lo = std::min({us[0], us[1], us[2]});
                if (hi - lo > 0.5f)
                    for (float& u : us)
                        if (u < 0.5f) u += 1.f;
                const V vs[3] = {a, b, d};
                for (int k = 0; k < 3; ++k)
                    verts.push_back(SDL_Vertex{{vs[k].p.x, vs[k].p.y}, vs[k].col, {us[k] * 0.5f, vs[k].uv.y}});
            };
            // One extra column repeats the first angle at the full turn, so the loops need no
            // wrap-around index.
            std::vector<V> prev(segs + 1), cur(segs + 1);
            const V centreV = vertexAt(0.f, 0.f);
            for (int ring = 1; ring <= rings; ++ring) {
                // Rings are evenly spaced by angle on the sphere, not by distance on the screen,
                // so they crowd towards the rim where the surface turns away. With 5 rings the
                // radii are about 0.31, 0.59, 0.81, 0.95 and 1.
                const float rr = std::sin(glm::half_pi<float>() * ring / rings);
                for (int sgm = 0; sgm <= segs; ++sgm) cur[sgm] = vertexAt(rr, glm::two_pi<float>() * sgm / segs);
                for (int sgm = 0; sgm < segs; ++sgm) {
                    // The innermost ring is a fan round the centre; each later one joins the ring
                    // before it with two triangles per segment.
                    if (ring == 1) {
                        emit(centreV, cur[sgm], cur[sgm + 1]);
                    } else {
                        emit(prev[sgm], cur[sgm], cur[sgm + 1]);
                        emit(prev[sgm], cur[sgm + 1], prev[sgm + 1]);
                    }
                }
                std::swap(prev, cur);
            }
            // A ball without a map gets the plain white picture, so the vertex colours show
            // unchanged wherever it is sampled.
            if (!tex) tex = softTexture(kWhite);
            SDL_SetTextureColorMod(tex, 255, 255, 255);
            SDL_SetTextureAlphaMod(tex, 255);
            SDL_RenderGeometry(renderer_, tex, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
            if (s->shading) {
                // Specular highlight of the lamp, and a faint sheen beside it.
                SDL_Texture* hl = softTexture(kHighlight);
                // The direction halfway between lamp and viewer, where a mirror-like surface
                // reflects the one to the other. It depends on neither the ball's turn nor the
                // roll, so the highlight stays put while the ball rolls beneath it.
                const glm::vec3 h = glm::normalize(kLight + glm::vec3(0, 0, -1));
                const glm::vec2 hc{c.x + h.x * rpx, c.y - h.y * rpx};
                const float hs = rpx * 0.42f;
                const SDL_FRect dst{hc.x - hs, hc.y - hs, hs * 2, hs * 2};
                SDL_SetTextureAlphaMod(hl, static_cast<Uint8>(230 * s->color.a));
                SDL_RenderCopyF(renderer_, hl, nullptr, &dst);
                const float hs2 = rpx * 0.14f;
                const SDL_FRect dot{hc.x - hs2, hc.y - hs2, hs2 * 2, hs2 * 2};
                SDL_RenderCopyF(renderer_, hl, nullptr, &dot);
            }
        }
    }
}

// Computes the ball into scratchPixels_, uploads it to the slot's texture and copies that
// unscaled. Two balls in one frame should not share a slot.
void SdlFrontend::drawSphereCpu(int slot, const std::shared_ptr<Texture>& tex, glm::vec2 centre, float radiusPx,
                                const glm::quat& inv, glm::vec4 tint, bool shading) {
    // The diameter rounded up plus two pixels leaves room for the soft rim and for snapping to
    // whole pixels: a radius of 10.3 gives 21 + 2 = 23.
    const int n = std::max(2, static_cast<int>(std::ceil(radiusPx * 2.f)) + 2);
    if (slot >= static_cast<int>(scratch_.size())) scratch_.resize(slot + 1);
    // Taken only after the resize, which may move the elements and leave an older reference
    // dangling.
    Scratch& sc = scratch_[slot];
    // A slot's texture only grows, so a ball that shrinks or changes slots does not cause a new
    // texture each frame.
    if (!sc.tex || sc.size < n) {
        if (sc.tex) SDL_DestroyTexture(sc.tex);
        sc.size = std::max(n, 16);
        sc.tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sc.size, sc.size);
        if (!sc.tex) return;
        SDL_SetTextureBlendMode(sc.tex, SDL_BLENDMODE_BLEND);
    }
    // Cleared to transparent because the buffer is shared by all balls, and pixels outside the rim
    // are skipped below.
    scratchPixels_.assign(static_cast<size_t>(n) * n, 0u);
    int tw = tex ? tex->width() : 0, th = tex ? tex->height() : 0;
    const uint8_t* px = tex ? tex->pixels().data() : nullptr;
    // Aim for about one texel per screen pixel round the equator.
    int factor = 1;
    while (tex && tw / (factor * 2) >= glm::pi<float>() * 2.f * radiusPx && factor < 8) factor *= 2;
    // For a 1024 wide map and a radius of 20 the equator measures about 126 pixels; halving gives
    // 512, 256 and 128, all still enough, so factor ends at its limit of 8.
    if (factor > 1) {
        // Factors here are 2, 4 or 8, so the keys of two textures cannot meet: id * 8 + 8 would
        // equal the next id's key only for a factor of 0.
        Reduced& r = reduced_[tex->id() * 8 + factor];
        // The averaged copy is made again only when the texture's version has changed.
        if (r.version != tex->version()) {
            r.version = tex->version();
            r.w = tw / factor;
            r.h = th / factor;
            r.px.assign(static_cast<size_t>(r.w) * r.h * 4, 0);
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int yy = 0; yy < factor; ++yy)
                            for (int xx = 0; xx < factor; ++xx)
                                sum += px[((static_cast<size_t>(y) * factor + yy) * tw + x * factor + xx) * 4 + c];
                        // Plain average of a factor by factor block for each channel. The largest
                        // sum, 64 times 255, fits an int easily.
                        r.px[(static_cast<size_t>(y) * r.w + x) * 4 + c] = static_cast<uint8_t>(sum / (factor * factor));
                    }
        }
        tw = r.w;
        th = r.h;
        // Stays valid for the rest of the call, as the entry lives in the map and is not changed
        // again here.
        px = r.px.data();
    }
    const glm::vec3 h = glm::normalize(kLight + glm::vec3(0, 0, -1));
    // The picture is placed on whole pixels; sample at the true centre.
    const glm::vec2 origin{std::floor(centre.x - n * 0.5f), std::floor(centre.y - n * 0.5f)};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Position of the pixel's middle relative to the true centre, in radii, with y turned
            // upwards. The fraction lost in snapping origin is thus kept, and a slowly rolling
            // ball does not jump by whole pixels.
            const glm::vec2 q{(origin.x + x + 0.5f - centre.x) / radiusPx, -(origin.y + y + 0.5f - centre.y) / radiusPx};
            const float r2 = glm::dot(q, q);
            // Gives a rim one pixel wide: coverage is 1 half a pixel inside the circle, 0.5 on it
            // and 0 half a pixel outside.
            const float edge = (1.f - std::sqrt(r2)) * radiusPx + 0.5f;  // pixels inside the rim
            if (edge <= 0.f) continue;
            const float cover = std::min(1.f, edge);
            // Rim pixels just outside the circle have r2 above 1; they count as facing sideways.
            const float nz = std::sqrt(std::max(0.f, 1.f - r2));
            const glm::vec3 nrm{q.x, q.y, -nz};
            glm::vec3 rgb{1.f};
            if (px) {
                const glm::vec2 uv = sphereUvFast(inv * nrm);
                // v reaches 1 at the lower pole, which would index one row past the end; u just
                // below 1 can round up the same way.
                const int tx = std::min(tw - 1, static_cast<int>(uv.x * tw));
                const int ty = std::min(th - 1, static_cast<int>(uv.y * th));
                const uint8_t* t = &px[(static_cast<size_t>(ty) * tw + tx) * 4];
                rgb = glm::vec3(t[0], t[1], t[2]) / 255.f;
            }
            rgb *= glm::vec3(tint);
            if (shading) {
                const float diffuse = std::max(0.f, glm::dot(nrm, kLight));
                const float rim = 1.f - nz;
                // The same weights as the mesh path, so a ball keeps its look when it grows past
                // the size limit between the two.
                const float k = (0.36f + 0.66f * diffuse) * (1.f - 0.18f * rim * rim * rim);
                float specular = std::max(0.f, glm::dot(nrm, h));
                specular = specular * specular * specular;  // ^3, then ^16 by squaring: ^48
                specular *= specular;
                specular *= specular;
                specular *= specular;
                specular *= specular;
                // The diffuse part is capped before the highlight is added, so the highlight keeps
                // its full strength on brightly lit spots.
                rgb = glm::min(rgb * std::min(1.f, k) + glm::vec3(0.85f * specular), glm::vec3(1.f));
            }
            const auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
            // Coverage goes into alpha alone and the colour is not multiplied by it, as SDL's
            // normal blending expects; otherwise the rim would come out dark.
            scratchPixels_[static_cast<size_t>(y) * n + x] =
                (b(cover * tint.a) << 24) | (b(rgb.r) << 16) | (b(rgb.g) << 8) | b(rgb.b);
        }
    }
    const SDL_Rect area{0, 0, n, n};
    // Only the n by n corner is filled, as the texture may be larger from an earlier ball. The row
    // length is that of the buffer, not of the texture.
    SDL_UpdateTexture(sc.tex, &area, scratchPixels_.data(), n * 4);
    const SDL_Rect dst{static_cast<int>(origin.x), static_cast<int>(origin.y), n, n};
    SDL_RenderCopy(renderer_, sc.tex, &area, &dst);
}

}  // namespace bs
