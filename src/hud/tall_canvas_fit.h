#pragma once
// Lets a screen keep two layouts, one for the 1280×720 reference held wide
// and one for a 720×1280 reference held tall, each whole on every screen of
// its shape: held tall the canvas scales so the tall reference fits inside
// the screen (by its width on a screen narrower than 9:16, by its height on a
// squarer one), so what is laid out for 720×1280 is never cut; held wide the
// canvas scales as it was built to. The pieces' tall places come from a
// HudShapeLayout beside it.

#include <glm/vec2.hpp>

#include "platform/engine/component.h"

namespace bs {

class TallCanvasFit : public Component {
public:
    /// The reference size the tall layout is made for, canvas units.
    glm::vec2 tallReference{720.0f, 1280.0f};

    void Awake() override;
    void Update() override;

private:
    void apply();
    glm::vec2 wideReference_{1280.0f, 720.0f};  // the canvas's own, kept at Awake
    float wideMatch_ = 0.5f;
};

}  // namespace bs
