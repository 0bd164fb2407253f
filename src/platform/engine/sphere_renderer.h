#pragma once

#include <memory>

#include "platform/engine/renderer.h"
#include "platform/engine/texture.h"

namespace bs {

/// A textured sphere seen by the camera: the texture (an equirectangular map) is turned by the
/// object's world rotation, so a rolling ball shows its roll and spin.
class SphereRenderer : public Renderer {
public:
    std::shared_ptr<Texture> texture;
    /// Radius in world units before the object's scale.
    float radius = 0.19f;
    /// Lit with a highlight; off draws the flat texture.
    bool shading = true;
    /// Soft shadow under the sphere.
    bool shadow = true;

    /// Radius including the object's scale (largest axis).
    float worldRadius() const;
    std::unique_ptr<Component> clone() const override { return std::make_unique<SphereRenderer>(*this); }
};

}  // namespace bs
