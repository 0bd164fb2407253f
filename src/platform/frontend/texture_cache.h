#pragma once
// GPU copies of the engine's in-memory textures, uploaded on first use and
// again when a texture's pixels change.

#include <cstdint>
#include <memory>
#include <map>
#include <tuple>
#include <unordered_map>

#include <glm/glm.hpp>

struct SDL_Renderer;
struct SDL_Texture;

namespace bs {

class Texture;

class TextureCache {
public:
    /// `renderer` must outlive the cache.
    explicit TextureCache(SDL_Renderer* renderer);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// The texture as an SDL texture (alpha blended, linear filtering), or
    /// nullptr when it cannot be uploaded. Owned by the cache.
    SDL_Texture* get(const std::shared_ptr<Texture>& tex);
    /// The texture laid twice side by side, for sphere maps: a triangle that
    /// crosses the map's seam samples u in [0, 2) without wrapping.
    SDL_Texture* getWrapped(const std::shared_ptr<Texture>& tex);

    /// The `src` rect of the texture resampled on the CPU to exactly `w`×`h`
    /// pixels, for renderers that scale slowly (software): the copy then
    /// needs no scaling. Kept while it is used; see collect().
    SDL_Texture* getScaled(const std::shared_ptr<Texture>& tex, glm::ivec4 src, int w, int h, int quarterTurns = 0);

    /// Drops textures whose engine texture has gone, and resampled copies
    /// not used since the last collect().
    void collect();
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        SDL_Texture* sdl = nullptr;
    };
    SDL_Texture* upload(const Texture& tex, bool doubled);
    SDL_Texture* lookup(const std::shared_ptr<Texture>& tex, bool doubled);

    SDL_Renderer* renderer_;
    std::unordered_map<uint64_t, Entry> entries_;  // key: id * 2 + doubled
    struct Scaled {
        std::weak_ptr<Texture> source;
        uint64_t version = 0;
        SDL_Texture* sdl = nullptr;
        bool used = true;
    };
    // key: id, src x, y, w, h, dst w, h
    std::map<std::tuple<uint64_t, int, int, int, int, int, int, int>, Scaled> scaled_;
};

}  // namespace bs
