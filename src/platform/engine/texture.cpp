/*
 * Gives textures their ids, fits the pixel buffer to the dimensions and reads single pixels with a
 * bounds check.
 */
#include "platform/engine/texture.h"

#include <atomic>

namespace bs {

namespace {
// Atomic, so textures made on different threads still get different ids.
std::atomic<uint64_t> nextTextureId{1};
}

Texture::Texture(int width, int height, std::vector<uint8_t> rgba)
    : id_(nextTextureId++), width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), pixels_(std::move(rgba)) {
    // A 2 by 2 texture needs 16 bytes: longer input is cut, shorter input padded with zeros.
    pixels_.resize(size_t(width_) * size_t(height_) * 4, 0);
}

uint32_t Texture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace bs
