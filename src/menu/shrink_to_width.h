#pragma once
// Shrinks a screen laid out for a wide screen (a row of four cells) about its
// middle when a wide screen is narrower than it was laid out for (4:3, 5:4),
// its lettering with it, so nothing is cut at the sides. Held tall (where the
// screen lays itself out another way) and on any screen wide enough it keeps
// its own size.

#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class Text;

class ShrinkToWidth : public Component {
public:
    /// The width the screen's pieces take, margins included, canvas units.
    float layoutWidth = 1280.0f;

    void Start() override;
    void LateUpdate() override;

    /// The scale applied last (1 before the first frame).
    float scale() const { return applied_; }

private:
    void apply(float scale);
    std::vector<std::pair<Ref<Text>, int>> fonts_;  // each text below and its own size
    float applied_ = 1.0f;
};

}  // namespace bs
