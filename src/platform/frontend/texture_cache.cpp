/*
 * Makes SDL copies of engine textures and keeps them between draws. One store holds whole
 * textures, plain or doubled in width, and the other holds CPU-resampled cut-outs. A request for
 * either compares the stored version with the texture's current one and rebuilds the copy when
 * they differ. The cache owns the pointers it hands out, and they can die at a later request for a
 * changed texture or in collect(), so callers should ask again rather than keep them. Sources are
 * held weakly, so the cache never keeps an engine texture alive.
 */
#include "platform/frontend/texture_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/engine/log.h"
#include "platform/engine/texture.h"

namespace bs {

TextureCache::TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

// Needs the renderer still alive: destroying an SDL renderer also frees its textures, and these
// calls would then touch freed memory.
TextureCache::~TextureCache() {
    for (auto& [key, e] : entries_)
        if (e.sdl) SDL_DestroyTexture(e.sdl);
    for (auto& [key, e] : scaled_)
        if (e.sdl) SDL_DestroyTexture(e.sdl);
}

namespace {

// Area-averaged (or, when enlarging, bilinear) resample of `src` in the
// straight-alpha RGBA texture `px` of width `tw`; averages with premultiplied
// alpha so transparent edges do not darken.
std::vector<uint8_t> resample(const std::vector<uint8_t>& px, int tw, int th, glm::ivec4 src, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    // Source texels per output pixel: a 100-texel-wide rect drawn 50 wide gives sx = 2.
    const float sx = float(src.z) / w, sy = float(src.w) / h;
    // Clamps to the rect first, so neighbouring pictures on the same sheet don't bleed in, then to
    // the texture, so an overhanging rect can't read outside `px`. Colour comes back
    // premultiplied, and all four channels stay in the 0..255 range.
    auto texel = [&](int x, int y) {
        x = std::clamp(x, src.x, src.x + src.z - 1);
        y = std::clamp(y, src.y, src.y + src.w - 1);
        x = std::clamp(x, 0, tw - 1);
        y = std::clamp(y, 0, th - 1);
        const uint8_t* p = &px[(static_cast<size_t>(y) * tw + x) * 4];
        const float a = p[3] / 255.f;
        return glm::vec4(p[0] * a, p[1] * a, p[2] * a, p[3]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            glm::vec4 acc(0.f);
            // Bilinear only when neither axis shrinks; if one does, both go through the box
            // average below.
            if (sx <= 1.f && sy <= 1.f) {
                // Samples at pixel centres. Two texels drawn 4 wide give sx = 0.5, so x = 0 lands
                // at -0.25: floor yields -1 and ax 0.75, and both neighbours clamp to texel 0. A
                // plain cast would truncate to 0 and make the weight negative.
                const float fx = src.x + (x + 0.5f) * sx - 0.5f, fy = src.y + (y + 0.5f) * sy - 0.5f;
                const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
                const float ax = fx - ix, ay = fy - iy;
                acc = (texel(ix, iy) * (1 - ax) + texel(ix + 1, iy) * ax) * (1 - ay) +
                      (texel(ix, iy + 1) * (1 - ax) + texel(ix + 1, iy + 1) * ax) * ay;
            } else {
                // Boxes adjoin without gaps when shrinking: 5 texels to 2 pixels gives 0..2 and
                // 2..5, end excluded. The max keeps at least one texel in a box along an enlarged
                // axis, which also keeps the divisor above zero.
                const int x0 = src.x + static_cast<int>(x * sx), x1 = std::max(x0 + 1, src.x + static_cast<int>((x + 1) * sx));
                const int y0 = src.y + static_cast<int>(y * sy), y1 = std::max(y0 + 1, src.y + static_cast<int>((y + 1) * sy));
                for (int yy = y0; yy < y1; ++yy)
                    for (int xx = x0; xx < x1; ++xx) acc += texel(xx, yy);
                acc /= float((x1 - x0) * (y1 - y0));
            }
            uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
            // Undoes the premultiplication. Opaque red averaged with a clear texel gives red 127.5
            // and a = 0.5, so red returns to 255 while alpha rounds to 128. Fully clear pixels
            // become black instead of dividing by zero.
            const float a = acc.w / 255.f;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(a > 0.f ? std::clamp(acc[c] / a, 0.f, 255.f) + 0.5f : 0.f);
            o[3] = static_cast<uint8_t>(std::clamp(acc.w, 0.f, 255.f) + 0.5f);
        }
    }
    return out;
}

}  // namespace

// `w` and `h` are the size after turning.
SDL_Texture* TextureCache::getScaled(const std::shared_ptr<Texture>& tex, glm::ivec4 src, int w, int h,
                                     int quarterTurns) {
    if (!tex || w <= 0 || h <= 0 || src.z <= 0 || src.w <= 0) return nullptr;
    // Brings negative turns into 0..3 as well: -1 becomes 3.
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    // Huge targets are not worth a private copy.
    if (static_cast<long long>(w) * h > 4096LL * 4096LL) return quarterTurns == 0 ? get(tex) : nullptr;
    const auto key = std::make_tuple(tex->id(), src.x, src.y, src.z, src.w, w, h, quarterTurns);
    // Creates an empty entry on first request. If the upload fails, the entry stays with a null
    // `sdl`, so the next call tries again.
    Scaled& e = scaled_[key];
    // Set before the early return, so that a cache hit also protects the copy from the next
    // collect().
    e.used = true;
    if (e.sdl && e.version == tex->version()) return e.sdl;
    if (e.sdl) SDL_DestroyTexture(e.sdl);
    e.source = tex;
    e.version = tex->version();
    // ABGR8888 names a packed 32-bit value; on little-endian machines its bytes lie in memory as
    // R, G, B, A, the order of the engine's pixels.
    e.sdl = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!e.sdl) {
        log::error("frontend texture upload failed", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(e.sdl, SDL_BLENDMODE_BLEND);
    if (quarterTurns == 0) {
        const std::vector<uint8_t> px = resample(tex->pixels(), tex->width(), tex->height(), src, w, h);
        SDL_UpdateTexture(e.sdl, nullptr, px.data(), w * 4);
        return e.sdl;
    }
    // Resampled at the picture's own shape, then turned counter-clockwise as
    // seen on the screen (rows run down).
    const bool odd = quarterTurns % 2 == 1;
    // An odd turn swaps the sides, so the picture is first resampled to h×w to end up w×h.
    const int sw = odd ? h : w, sh = odd ? w : h;
    const std::vector<uint8_t> px = resample(tex->pixels(), tex->width(), tex->height(), src, sw, sh);
    std::vector<uint8_t> turned(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            // With w = 2, h = 3 and one turn, the source is 3×2 and its top-right pixel (2, 0)
            // moves to (0, 0), the top left.
            int tx = x, ty = y;
            if (quarterTurns == 1) { tx = y; ty = sw - 1 - x; }
            else if (quarterTurns == 2) { tx = sw - 1 - x; ty = sh - 1 - y; }
            else { tx = sh - 1 - y; ty = x; }
            std::memcpy(&turned[(static_cast<size_t>(ty) * w + tx) * 4], &px[(static_cast<size_t>(y) * sw + x) * 4], 4);
        }
    SDL_UpdateTexture(e.sdl, nullptr, turned.data(), w * 4);
    return e.sdl;
}

SDL_Texture* TextureCache::upload(const Texture& tex, bool doubled) {
    const int w = tex.width() * (doubled ? 2 : 1), h = tex.height();
    if (w <= 0 || h <= 0) return nullptr;
    // SDL reads this hint when a texture is created, so it has to be set before the call below.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) {
        log::error("frontend texture upload failed", SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    const auto& px = tex.pixels();
    if (!doubled) {
        SDL_UpdateTexture(t, nullptr, px.data(), tex.width() * 4);
    } else {
        std::vector<uint8_t> twice(static_cast<size_t>(w) * h * 4);
        const size_t row = static_cast<size_t>(tex.width()) * 4;
        // Writes each source row twice in succession. At width 3 a row is 12 bytes, so row 1 goes
        // to offsets 24 and 36.
        for (int y = 0; y < h; ++y) {
            std::memcpy(&twice[y * row * 2], &px[y * row], row);
            std::memcpy(&twice[y * row * 2 + row], &px[y * row], row);
        }
        SDL_UpdateTexture(t, nullptr, twice.data(), w * 4);
    }
    return t;
}

SDL_Texture* TextureCache::lookup(const std::shared_ptr<Texture>& tex, bool doubled) {
    if (!tex) return nullptr;
    // Plain and doubled copies of one texture get neighbouring keys: id 5 uses 10 and 11.
    const uint64_t key = tex->id() * 2 + (doubled ? 1 : 0);
    Entry& e = entries_[key];
    if (e.sdl && e.version == tex->version()) return e.sdl;
    if (e.sdl) SDL_DestroyTexture(e.sdl);
    e.source = tex;
    e.version = tex->version();
    // A failed upload stores null, which the hit test above rejects, so the next request retries
    // even with an unchanged version.
    e.sdl = upload(*tex, doubled);
    return e.sdl;
}

SDL_Texture* TextureCache::get(const std::shared_ptr<Texture>& tex) { return lookup(tex, false); }
SDL_Texture* TextureCache::getWrapped(const std::shared_ptr<Texture>& tex) { return lookup(tex, true); }

// A resampled copy survives only if getScaled() asked for it since the previous call, so calling
// this before a frame's requests are complete can throw away copies still wanted. Whole textures
// stay until their source expires.
void TextureCache::collect() {
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (!it->second.used || it->second.source.expired()) {
            if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
            it = scaled_.erase(it);
        } else {
            // Starts a new period: without another request, the next call drops this copy.
            it->second.used = false;
            ++it;
        }
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            if (it->second.sdl) SDL_DestroyTexture(it->second.sdl);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace bs
