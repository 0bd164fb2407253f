#pragma once
// Draws the ghost-ball outline: a closed circle of line segments in the
// object's local frame, sized to the cue ball.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {

class LineRenderer;

class CircleLineRenderer : public Component {
public:
    int segments = 20;     ///< straight pieces of the outline
    float xradius = 0.0f;  ///< world units (local frame)
    float yradius = 0.0f;
    Ref<LineRenderer> lineRenderer;  ///< its own line

    /// Takes the cue ball's radius (× 0.95) and lays out the outline.
    void Awake() override;
    /// Recomputes the outline from segments, xradius and yradius:
    /// segments + 1 points starting 20° from the top, the last on the first.
    void createPoints();
};

}  // namespace bs
