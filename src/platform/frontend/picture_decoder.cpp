/*
 * Decodes picture bytes held in memory with SDL2_image, converts the result to 8-bit RGBA and
 * copies it into a Texture that owns its pixels, so nothing refers to the input afterwards.
 */
#include "platform/frontend/picture_decoder.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

namespace bs::frontend {

std::shared_ptr<Texture> decodePicture(std::string_view bytes) {
    // SDL takes the length as an int, so larger inputs are refused before the cast.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* loaded = IMG_Load_RW(rw, /*freesrc=*/1);
    if (!loaded) {
        spdlog::warn("picture: cannot decode {} bytes: {}", bytes.size(), IMG_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        spdlog::warn("picture: cannot convert: {}", SDL_GetError());
        return nullptr;
    }
    // Copied row by row because a surface row may be padded: three pixels need 12 bytes, but pitch
    // can be larger.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * rgba->w * 4],
                    static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
                    static_cast<std::size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    auto tex = std::make_shared<Texture>(rgba->w, rgba->h, std::move(pixels));
    SDL_FreeSurface(rgba);
    return tex;
}

}  // namespace bs::frontend
