#pragma once

#include <string>

#include "platform/engine/graphic.h"

namespace bs {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

/// A text in a UI rect. Raycast target off by default.
class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    explicit Text(std::string t) : text(std::move(t)) { raycastTarget = false; }

    std::string text;
    /// Canvas units.
    int fontSize = 24;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    /// Shrink the font (down to bestFitMin) until the text fits the rect.
    bool bestFit = false;
    int bestFitMin = 8;
    /// Wrap long lines at the rect's width.
    bool wrap = true;

    std::unique_ptr<Component> clone() const override { return std::make_unique<Text>(*this); }
};

}  // namespace bs
