#include "platform/frontend/texture_cache.h"

#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/engine/log.h"
#include "platform/engine/texture.h"

namespace bs {

TextureCache::TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}

TextureCache::~TextureCache() {
    for (auto& [key, e] : entries_)
        if (e.sdl) SDL_DestroyTexture(e.sdl);
}

SDL_Texture* TextureCache::upload(const Texture& tex, bool doubled) {
    const int w = tex.width() * (doubled ? 2 : 1), h = tex.height();
    if (w <= 0 || h <= 0) return nullptr;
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
    const uint64_t key = tex->id() * 2 + (doubled ? 1 : 0);
    Entry& e = entries_[key];
    if (e.sdl && e.version == tex->version()) return e.sdl;
    if (e.sdl) SDL_DestroyTexture(e.sdl);
    e.source = tex;
    e.version = tex->version();
    e.sdl = upload(*tex, doubled);
    return e.sdl;
}

SDL_Texture* TextureCache::get(const std::shared_ptr<Texture>& tex) { return lookup(tex, false); }
SDL_Texture* TextureCache::getWrapped(const std::shared_ptr<Texture>& tex) { return lookup(tex, true); }

void TextureCache::collect() {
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
