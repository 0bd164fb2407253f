/*
 * Draws a default avatar whose colours come from a hash of the user id, and encodes it as a PNG in
 * memory. The pixel buffer is filled completely first; libpng then passes its output piece by
 * piece to a callback that appends it to a string. No state outlives a call.
 */
#include "server/social/profile_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <png.h>

namespace bs::server::social {

namespace {

// FNV-1a in 32 bits, where unsigned overflow wraps by definition. Changing it would recolour
// existing users' pictures.
std::uint32_t fnv1a(const std::string& s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

}  // namespace

std::string profilePicturePng(const std::string& userId, int size) {
    size = std::clamp(size, kMinPictureSize, kMaxPictureSize);
    const std::uint32_t h = fnv1a(userId);
    // Ground and figure colours from the id: a mid-bright ground and a light figure.
    const std::uint8_t bg[3] = {static_cast<std::uint8_t>(60 + (h & 0x7f)),
                                static_cast<std::uint8_t>(60 + ((h >> 8) & 0x7f)),
                                static_cast<std::uint8_t>(60 + ((h >> 16) & 0x7f))};
    // The mask 0x37 adds at most 55, so red tops out at exactly 255 and cannot wrap.
    const std::uint8_t fg[3] = {static_cast<std::uint8_t>(200 + ((h >> 24) & 0x37)), 225, 235};

    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(size) * size * 3);
    const double s = size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double fx = (x + 0.5) / s, fy = (y + 0.5) / s;
            // In fractions of the side, the head is a circle of radius 0.19; the shoulders are an
            // ellipse centred on the bottom edge, 0.45 to each side (0.36 * 1.25) and rising to y
            // = 0.64.
            const double head = std::hypot(fx - 0.5, fy - 0.38);
            const double shoulders = std::hypot((fx - 0.5) / 1.25, fy - 1.0);
            const bool figure = head < 0.19 || shoulders < 0.36;
            // A soft vertical shade so the ground is not flat.
            const double shade = 1.0 - 0.25 * fy;
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c)
                p[c] = figure ? fg[c] : static_cast<std::uint8_t>(bg[c] * shade);
        }
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports errors by jumping back here. `rgb` and `out` are built earlier, so the jump
    // skips no destructor; declare no such objects below this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgb[static_cast<std::size_t>(y) * size * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace bs::server::social
