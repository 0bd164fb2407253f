#pragma once

#include "platform/engine/graphic.h"
#include "platform/engine/sprite.h"

namespace bs {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

/// A picture in a UI rect; without a sprite it draws a solid colour.
class Image : public Graphic {
public:
    Image() = default;
    explicit Image(Sprite s) : sprite(std::move(s)) {}

    Sprite sprite;
    ImageType type = ImageType::Simple;
    /// 0..1, for Filled images.
    float fillAmount = 1.f;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    /// Radial fill goes clockwise.
    bool fillClockwise = true;
    bool preserveAspect = false;

    std::unique_ptr<Component> clone() const override { return std::make_unique<Image>(*this); }
};

}  // namespace bs
