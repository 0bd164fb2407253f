#pragma once

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace bs {

class RectTransform;

/// Base of drawn UI widgets.
class Graphic : public Component {
public:
    Color color = Color::white;
    /// Takes pointer hits (and blocks the world under it).
    bool raycastTarget = true;

    /// The object's RectTransform, nullptr if it has none.
    RectTransform* rectTransform() const;
};

}  // namespace bs
