#pragma once
// Base of everything drawn in the world. Enabled state is the component's.

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace bs {

class Renderer : public Component {
public:
    /// Tint.
    Color color = Color::white;
    /// Higher draws on top.
    int sortingOrder = 0;
    /// Drawn at all (the component's enabled flag and the object's active state also apply).
    bool isVisible() const { return isActiveAndEnabled(); }
};

}  // namespace bs
