/*
 * Gives a ball its own copy of the shadow template and moves it along each frame, pushed slightly
 * away from the table's centre, until the ball leaves play.
 */
#include "table/fake_shadow_controller.h"

#include <glm/geometric.hpp>

#include "platform/engine/engine.h"
#include "table/table_ball.h"

namespace bs {

namespace {
constexpr float kOffset = 0.04f;
}

void FakeShadowController::Awake() {
    shadow = nullptr;
    if (GameObject* tmpl = shadowTemplate.get()) {
        GameObject& copy = engine().instantiate(*tmpl);
        copy.setName(gameObject().name() + "Shadow");
        copy.setActive(true);
        shadow = copy.ref();
    }
    table = Ref<GameObject>::from(engine().find("Table"));
    ball_ = Ref<TableBall>::from(getComponent<TableBall>());
}

void FakeShadowController::LateUpdate() {
    GameObject* s = shadow.get();
    if (!s) return;
    TableBall* ball = ball_.get();
    if (ball && !ball->ballActive) {
        // Once off the table, never back: not even a cue ball put back in play.
        s->setActive(false);
        setEnabled(false);
        return;
    }
    const glm::vec3 p = transform().position();
    glm::vec3 d = table ? p - table->transform().position() : glm::vec3(0.0f);
    const float len = glm::length(d);
    // A ball at the table's very position has no outward direction, so only the z offset remains.
    // One at (3, 4, 0) from it gets (0.6, 0.8, 0), a shift of 0.024 and 0.032.
    d = len > 0.00001f ? d / len : glm::vec3(0.0f);
    s->transform().setPosition({p.x + kOffset * d.x, p.y + kOffset * d.y, p.z + kOffset});
}

}  // namespace bs
