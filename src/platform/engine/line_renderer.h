#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/renderer.h"

namespace bs {

/// A polyline with a width and colour that blend from start to end.
class LineRenderer : public Renderer {
public:
    /// Points in world space (or local to the object when !useWorldSpace).
    std::vector<glm::vec3> positions;
    bool useWorldSpace = true;
    /// World units.
    float startWidth = 0.05f;
    float endWidth = 0.05f;
    Color startColor = Color::white;
    Color endColor = Color::white;

    int positionCount() const { return static_cast<int>(positions.size()); }
    void setPositionCount(int n);
    /// Sets point i; out-of-range i is logged and ignored.
    void setPosition(int i, glm::vec3 p);
    glm::vec3 getPosition(int i) const;
    /// Point i in world space.
    glm::vec3 worldPosition(int i) const;

    std::unique_ptr<Component> clone() const override { return std::make_unique<LineRenderer>(*this); }
};

}  // namespace bs
