/*
 * Sizes the outline from the cue ball's collider at Awake, then computes its points and hands them
 * to the line; later radius changes need another createPoints call.
 */
#include "shot/circle_line_renderer.h"

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/line_renderer.h"
#include "platform/physics/sphere_collider.h"

namespace bs {

void CircleLineRenderer::Awake() {
    lineRenderer = Ref<LineRenderer>::from(gameObject().getComponent<LineRenderer>());
    if (LineRenderer* line = lineRenderer.get()) line->useWorldSpace = false;
    // With no ball or collider found, the radii keep their preset values; at the default 0 every
    // point falls on the centre.
    if (GameObject* white = engine().find("WhiteBall")) {
        if (SphereCollider* sphere = white->getComponent<SphereCollider>()) {
            xradius = yradius = sphere->radius * 0.95f;
        }
    }
    createPoints();
}

void CircleLineRenderer::createPoints() {
    LineRenderer* line = lineRenderer.get();
    if (!line || segments < 1) return;
    line->setPositionCount(segments + 1);
    constexpr float kDegToRad = 3.14159265358979f / 180.0f;
    float angle = 20.0f;
    for (int i = 0; i <= segments; ++i) {
        const float a = angle * kDegToRad;
        line->setPosition(i, glm::vec3(std::sin(a) * xradius, std::cos(a) * yradius, 0.0f));
        // With 20 segments the step is 18°, so points run from 20° to 380°, closing the ring.
        angle += 360.0f / static_cast<float>(segments);
    }
}

}  // namespace bs
