#pragma once
// GPU copies of the engine's in-memory textures, uploaded on first use and
// again when a texture's pixels change.

#include <cstdint>
#include <memory>
#include <unordered_map>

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

    /// Drops textures whose engine texture has gone.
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
};

}  // namespace bs
