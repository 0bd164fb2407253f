/*
 * Turns a vertical drag on the strip into small turns of the cue and a rolling picture. A press
 * stores its position along the strip, and each drag or release passes the distance since the last
 * position to the cue controller. Update asks every frame whether the player may aim, which
 * decides both visibility and whether a hold survives.
 */
#include "shot/fine_aim_strip.h"

#include <cmath>

#include "match/computer_opponent.h"
#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/camera.h"
#include "platform/engine/pointer_event.h"
#include "platform/engine/sprite_renderer.h"
#include "shot/cue_controller.h"

namespace bs {

bool playerMayAim(const CueController& cc) {
    if (!cc.canTurnCue()) return false;
    const MatchState& gm = MatchState::of(cc.engine());
    return !(gm.offlineMode && gm.offlinePlayerTurn == 2 && ComputerOpponent::find(cc.engine()));
}

void FineAimStrip::Awake() {
    if (!cueScript) {
        if (GameObject* white = engine().find("WhiteBall"))
            cueScript = Ref<CueController>::from(white->getComponent<CueController>());
    }
}

void FineAimStrip::show(bool on) {
    if (on == shown_) return;
    shown_ = on;
    if (auto* r = gameObject().getComponent<SpriteRenderer>()) r->setEnabled(on);
}

void FineAimStrip::Update() {
    const CueController* cc = cueScript.get();
    const bool mayAim = cc && playerMayAim(*cc);
    // A hold lost here does not come back when aiming is allowed again; the finger has to press
    // anew.
    if (!mayAim) held_ = false;
    show(mayAim);
}

void FineAimStrip::OnPointerDown(const PointerEvent& e) {
    const CueController* cc = cueScript.get();
    if (!cc || !playerMayAim(*cc)) return;
    held_ = true;
    lastY_ = alongStrip(e.screen);
}

void FineAimStrip::OnPointerDrag(const PointerEvent& e) {
    if (held_) rollTo(alongStrip(e.screen));
}

void FineAimStrip::OnPointerUp(const PointerEvent& e) {
    if (held_) rollTo(alongStrip(e.screen));
    held_ = false;
}

float FineAimStrip::alongStrip(glm::vec2 screen) const {
    // Pixels down the strip as it lies on the screen: down the screen, or
    // across it when the picture is turned for a tall window.
    glm::vec2 down(0.0f, -1.0f);  // screen right/up
    if (const Camera* cam = engine().mainCamera()) down = cam->worldToScreenVector(down);
    // Screen y grows down while the vector's y points up, hence the minus: unturned, down is (0,
    // -1) and the result is screen.y; with (1, 0) it is screen.x.
    return screen.x * down.x - screen.y * down.y;
}

void FineAimStrip::rollTo(float screenY) {
    const float dy = screenY - lastY_;
    lastY_ = screenY;
    if (dy == 0.0f) return;
    if (CueController* cc = cueScript.get()) cc->turnCue(turnFor(dy));

    // The ridges follow the finger, so the wheel seems to roll under it.
    const int n = static_cast<int>(frames.size());
    auto* r = gameObject().getComponent<SpriteRenderer>();
    if (!r || n == 0 || pixelsPerFrame <= 0.0f) return;
    const float turn = pixelsPerFrame * static_cast<float>(n);
    // The second fmod brings a negative roll back into range: with 10 pictures of 3 pixels, roll 2
    // and dy -5 give -3, then 27, so picture 9.
    roll_ = std::fmod(std::fmod(roll_ + dy, turn) + turn, turn);
    const int frame = static_cast<int>(roll_ / pixelsPerFrame) % n;
    r->sprite = frames[static_cast<size_t>(frame)];
}

}  // namespace bs
