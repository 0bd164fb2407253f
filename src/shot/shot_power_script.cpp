#include "shot/shot_power_script.h"

#include <cassert>
#include <cmath>

#include "match/match_state.h"
#include "match/match_event_sender.h"
#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/sprite_renderer.h"
#include "shot/cue_controller.h"

namespace bs {

namespace {

// The indicator's picture: a world sprite (the control lives in the world so
// that its pull is measured in world units).
SpriteRenderer* indicatorRenderer(const Ref<GameObject>& indicator) {
    GameObject* o = indicator.get();
    return o ? o->getComponent<SpriteRenderer>() : nullptr;
}

// Moves from `from` toward `to` by `distance`, never beyond `to`; a negative
// distance moves away from it.
glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float distance) {
    const glm::vec3 d = to - from;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len == 0.0f || distance >= len) return to;
    return from + d / len * distance;
}

}  // namespace

ShotPowerScript::ShotPowerScript() {
}

void ShotPowerScript::Awake() {
    if (GameObject* white = engine().find("WhiteBall")) {
        cueScript = Ref<CueController>::from(white->getComponent<CueController>());
    }
    if (GameObject* handle = cue.get()) initialPos = handle->transform().position();
    setIndicatorColor();
    if (SpriteRenderer* r = indicatorRenderer(shotColorIndicator)) initColor = r->color;
    if (GameObject* main = mainObject.get()) anim = Ref<Animator>::from(main->getComponent<Animator>());
}

void ShotPowerScript::Start() {
    // The breaker sees the control at once; the other player waits for his turn.
    if (Animator* a = anim.get()) a->Play(MatchState::of(engine()).roomOwner ? "MakeVisible" : "ShotPowerAnimation");
}

float ShotPowerScript::pointerWorldY() const {
    return engine().input().mouseWorldPosition().y;
}

void ShotPowerScript::OnPointerDown(const PointerEvent& e) {
    mouseDown = true;
    pullCancelled_ = false;
    initYPos = e.world.y;
    deactivateDone = false;
    if (GameObject* c = cueMain.get()) initMainCuePos = c->transform().position();
    if (GameObject* t = cueMainMoveTo.get()) initMainCuePositionDetector = t->transform().position();
    if (CueController* cc = cueScript.get()) {
        if (GameObject* hand = cc->ballHand.get()) hand->setActive(false);
    }
}

void ShotPowerScript::Update() {
    CueController* cc = cueScript.get();
    if (!mouseDown || deactivateDone || !cc || !cc->isServer) return;
    GameObject* handle = cue.get();
    GameObject* end = posEnd.get();
    if (!handle || !end) return;

    // 1-2. The handle follows the finger, held between full pull and rest.
    const float t = initialPos.y + (pointerWorldY() - initYPos);
    const float lowest = end->transform().position().y;
    Transform& h = handle->transform();
    if (t > lowest && t < initialPos.y) {
        glm::vec3 p = h.position();
        p.y = t;
        h.setPosition(p);
    } else if (t < lowest) {
        glm::vec3 p = h.position();
        p.y = lowest;
        h.setPosition(p);
    } else if (t > initialPos.y) {
        glm::vec3 p = h.position();
        p.y = initialPos.y;
        h.setPosition(p);
    }

    // 3. The table cue slides back by half the pull.
    const float handleY = h.position().y;
    if (GameObject* c = cueMain.get()) {
        c->transform().setPosition(
            moveTowards(initMainCuePos, initMainCuePositionDetector, (initialPos.y - handleY) * 0.5f));
        // 4. The other device mirrors the pull-back.
        raiseMatchEvent(engine(), protocol::EventCode::CuePosition, c->transform().position());
    }
    // 5.
    setIndicatorColor();
}

void ShotPowerScript::setIndicatorColor() {
    SpriteRenderer* r = indicatorRenderer(shotColorIndicator);
    GameObject* handle = cue.get();
    if (!r || !handle) return;
    const float grey = (std::fabs(handle->transform().position().y - initialPos.y) * 45.0f + 80.0f) / 255.0f;
    r->color = Color{grey, grey, grey, r->color.a};
}

int ShotPowerScript::stepsForHandle(float handleY) const {
    const GameObject* end = posEnd.get();
    if (!end) return 0;
    const float span = end->transform().position().y - initialPos.y;
    assert(span != 0.0f && "the power control's lowest point must lie below its rest position");
    return static_cast<int>(std::fabs((handleY - initialPos.y) / span) * kMaxSteps);
}

void ShotPowerScript::OnPointerUp(const PointerEvent&) {
    CueController* cc = cueScript.get();
    after(0.5f, [this] { deactivate(); });
    deactivateDone = true;
    if (pullCancelled_) {
        // This pull began in a turn that has since been lost.
        pullCancelled_ = false;
        return;
    }
    if (MatchState::of(engine()).stopTimer || !cc || !cc->isServer) {
        // Nothing is armed: the clock is stopped or it is not this player's shot.
        resetCue();
        return;
    }
    GameObject* handle = cue.get();
    if (!handle) return;
    const int steps = stepsForHandle(handle->transform().position().y);
    cc->arm(steps);
    if (steps >= 1) {
        if (Animator* a = anim.get()) a->Play("ShotPowerAnimation");
        if (GameObject* c = cueMain.get()) {
            if (SpriteRenderer* r = c->getComponent<SpriteRenderer>()) r->setEnabled(false);
        }
    }
    // The handle goes back to its rest height; its x follows the control,
    // which may be sliding out at this moment.
    glm::vec3 rest = handle->transform().position();
    rest.y = initialPos.y;
    handle->transform().setPosition(rest);
    if (GameObject* c = cueMain.get()) c->transform().setPosition(initMainCuePos);
    if (SpriteRenderer* r = indicatorRenderer(shotColorIndicator)) r->color = initColor;
}

void ShotPowerScript::resetCue() {
    if (!mouseDown) return;
    if (GameObject* handle = cue.get()) {
        glm::vec3 p = handle->transform().position();
        p.y = initialPos.y;
        handle->transform().setPosition(p);
    }
    if (GameObject* c = cueMain.get()) c->transform().setPosition(initMainCuePos);
    if (SpriteRenderer* r = indicatorRenderer(shotColorIndicator)) r->color = initColor;
}

void ShotPowerScript::deactivate() { mouseDown = false; }

void ShotPowerScript::cancelPull() {
    if (!mouseDown || deactivateDone) return;
    resetCue();
    pullCancelled_ = true;
    deactivateDone = true;
}

}  // namespace bs
