#pragma once
// Pixels in memory, made by the game's art code or decoded from a download.
// Frontends upload lazily and re-upload when version() changes.

#include <cstdint>
#include <vector>

namespace bs {

class Texture {
public:
    /// `rgba` holds width*height*4 bytes, rows top to bottom; a wrong size is resized (zeros).
    Texture(int width, int height, std::vector<uint8_t> rgba);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// Process-unique id, never reused.
    uint64_t id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    /// Write access; bumps version() so frontends upload again.
    std::vector<uint8_t>& editPixels() {
        ++version_;
        return pixels_;
    }
    /// Pixel at (x, y) as RGBA bytes packed 0xRRGGBBAA; 0 outside.
    uint32_t pixel(int x, int y) const;
    uint64_t version() const { return version_; }

private:
    uint64_t id_;
    int width_, height_;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
};

}  // namespace bs
