#pragma once
// Turns a downloaded picture file (PNG, JPEG, GIF: whatever SDL2_image reads)
// into a texture. Needs no window, so the headless client decodes too.

#include <memory>
#include <string_view>

#include "platform/engine/texture.h"

namespace bs::frontend {

/// The picture as an RGBA texture, or null when the bytes are not a picture
/// SDL2_image can read (the cause is logged).
std::shared_ptr<Texture> decodePicture(std::string_view bytes);

}  // namespace bs::frontend
