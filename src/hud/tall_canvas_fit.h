#pragma once
// Keeps a screen laid out for the 1280×720 reference whole when the window is
// held tall: its canvas then scales by the screen's width alone, so the
// reference's width fits across and the extra height spreads between what is
// pinned to the top, the middle and the bottom. Held wide the canvas scales
// half by width and half by height, as every other canvas does.

#include "platform/engine/component.h"

namespace bs {

class TallCanvasFit : public Component {
public:
    /// The canvas's width-or-height match while held wide (0 width, 1 height).
    float wideMatch = 0.5f;

    void Awake() override;
    void Update() override;

private:
    void apply();
};

}  // namespace bs
