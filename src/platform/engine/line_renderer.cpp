/*
 * Gives checked access to the points of a line and converts them to world space on request.
 */
#include "platform/engine/line_renderer.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace bs {

void LineRenderer::setPositionCount(int n) {
    if (n < 0) {
        log::error("LineRenderer.setPositionCount negative", n);
        return;
    }
    // Growing from 2 to 4 keeps both points and adds two at zero; shrinking drops points from the
    // end.
    positions.resize(size_t(n), glm::vec3(0.f));
}

void LineRenderer::setPosition(int i, glm::vec3 p) {
    if (i < 0 || i >= positionCount()) {
        log::error("LineRenderer.setPosition index out of range", i);
        return;
    }
    positions[size_t(i)] = p;
}

glm::vec3 LineRenderer::getPosition(int i) const {
    // Unlike setPosition, a bad index is not logged.
    if (i < 0 || i >= positionCount()) return glm::vec3(0.f);
    return positions[size_t(i)];
}

glm::vec3 LineRenderer::worldPosition(int i) const {
    glm::vec3 p = getPosition(i);
    // Stored points are local to the object unless useWorldSpace is set.
    return useWorldSpace ? p : transform().transformPoint(p);
}

}  // namespace bs
