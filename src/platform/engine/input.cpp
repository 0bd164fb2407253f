/*
 * Turns injected input into queued events and answers queries from the current pointer and key
 * state. The inject calls only append, so queries don't change until the engine has worked through
 * the queue, in order of arrival. World positions become pixels at injection, so a camera move
 * after that doesn't shift the event.
 */
#include "platform/engine/input.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace bs {

void Input::injectPointerDown(glm::vec2 p) { queue_.push_back({EventKind::Down, p, 0, {}}); }
void Input::injectPointerMove(glm::vec2 p) { queue_.push_back({EventKind::Move, p, 0, {}}); }
void Input::injectPointerUp(glm::vec2 p) { queue_.push_back({EventKind::Up, p, 0, {}}); }
void Input::injectPointerDownWorld(glm::vec3 w) { injectPointerDown(worldToScreen(w)); }
void Input::injectPointerMoveWorld(glm::vec3 w) { injectPointerMove(worldToScreen(w)); }
void Input::injectPointerUpWorld(glm::vec3 w) { injectPointerUp(worldToScreen(w)); }
// Key and text events carry the last processed pointer position, not that of moves still queued.
void Input::injectKeyDown(int key) { queue_.push_back({EventKind::KeyDown, position_, key, {}}); }
void Input::injectKeyUp(int key) { queue_.push_back({EventKind::KeyUp, position_, key, {}}); }
void Input::injectText(std::string_view utf8) {
    if (!utf8.empty()) queue_.push_back({EventKind::Text, position_, 0, std::string(utf8)});
}

// Without a bound engine, world x and y are taken as pixels.
glm::vec2 Input::worldToScreen(glm::vec3 w) const { return engine_ ? engine_->worldToScreen(w) : glm::vec2(w.x, w.y); }

glm::vec3 Input::mouseWorldPosition() const {
    return engine_ ? engine_->screenToWorld(position_) : glm::vec3(position_, 0.f);
}

float Input::getAxis(std::string_view name) const {
    // Moving 20 pixels right reads 2.0; 20 pixels down reads -2.0 on "Mouse Y".
    if (name == "Mouse X") return frameDelta_.x * kAxisSensitivity;
    // Screen y grows downward; the axis grows upward.
    if (name == "Mouse Y") return -frameDelta_.y * kAxisSensitivity;
    log::error("unknown input axis", name);
    return 0.f;
}

bool Input::getKeyDown(int key) const { return keysDownThisFrame_.count(key) != 0; }

}  // namespace bs
