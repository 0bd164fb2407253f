#pragma once

#include <glm/glm.hpp>

#include "platform/engine/renderer.h"
#include "platform/engine/sprite.h"

namespace bs {

/// Draws a sprite at its object's position, rotation and scale.
class SpriteRenderer : public Renderer {
public:
    SpriteRenderer() = default;
    explicit SpriteRenderer(Sprite s) : sprite(std::move(s)) {}

    Sprite sprite;
    bool flipX = false;
    bool flipY = false;
    /// Size in world units before the object's scale; (0, 0) means the sprite's own size.
    glm::vec2 size{0.f};

    /// Drawn size in world units, including the object's scale.
    glm::vec2 worldSize() const;
    /// Axis-aligned world bounds in x-y: min (x, y), max (z, w). Ignores rotation except z-turns.
    glm::vec4 bounds() const;
    /// True when the world point (x, y) is inside bounds().
    bool containsWorldPoint(glm::vec2 p) const;

    std::unique_ptr<Component> clone() const override { return std::make_unique<SpriteRenderer>(*this); }
};

}  // namespace bs
