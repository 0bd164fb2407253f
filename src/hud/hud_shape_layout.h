#pragma once
// Lays HUD pieces out for the way the screen is held: each entry has a place
// for a wide screen and one for a tall one, applied when the shape changes
// (a tall screen turns the table, and what lies round it moves).

#include <vector>

#include <glm/vec2.hpp>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class RectTransform;

class HudShapeLayout : public Component {
public:
    /// A rect's anchors, pivot, position and size (canvas units).
    struct Place {
        glm::vec2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f}, position{0.0f}, size{0.0f};
    };
    struct Entry {
        Ref<RectTransform> rect;
        Place wide, tall;
    };
    /// Set by the scene; each entry's wide place is what the scene built.
    std::vector<Entry> entries;

    /// Adds `rect` with its current place as the wide one and `tall` for a tall screen.
    void add(RectTransform& rect, Place tall);

    void Start() override;
    void Update() override;

private:
    void apply(bool tall);
    int appliedTall_ = -1;  // -1 before the first frame
};

}  // namespace bs
