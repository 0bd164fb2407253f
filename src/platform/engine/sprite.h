#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine/texture.h"

namespace bs {

/// A rectangle of a texture drawn as a picture.
struct Sprite {
    std::shared_ptr<Texture> texture;
    /// x, y, width, height in texture pixels (y from the top row).
    glm::vec4 rect{0.f};
    /// Pivot in the rect, 0..1 each, (0.5, 0.5) = centre.
    glm::vec2 pivot{0.5f, 0.5f};
    /// Texture pixels per world unit.
    float pixelsPerUnit = 100.f;
    std::string name;

    /// Whole texture, centred pivot.
    static Sprite fromTexture(std::shared_ptr<Texture> tex, float pixelsPerUnit = 100.f, std::string name = {});
    bool valid() const { return texture != nullptr; }
    /// Size in world units (rect size / pixelsPerUnit).
    glm::vec2 worldSize() const;
};

inline Sprite Sprite::fromTexture(std::shared_ptr<Texture> tex, float ppu, std::string name) {
    Sprite s;
    if (tex) s.rect = {0.f, 0.f, float(tex->width()), float(tex->height())};
    s.texture = std::move(tex);
    s.pixelsPerUnit = ppu;
    s.name = std::move(name);
    return s;
}

inline glm::vec2 Sprite::worldSize() const {
    if (pixelsPerUnit <= 0) return {0.f, 0.f};
    return glm::vec2(rect.z, rect.w) / pixelsPerUnit;
}

}  // namespace bs
