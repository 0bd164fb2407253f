// Aiming: turning the cue with drags, the sweep that predicts the first
// contact, the ghost ball and the two contact lines, and the shooter's
// announcement of a finished shot (showLines).

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/log.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/transform.h"
#include "shot/cue_controller.h"
#include "shot/shot_power_script.h"
#include "table/ball_tag.h"

namespace bs {

namespace {

// Turns drags into cue rotation and redraws the predicted shot after a turn. rotateCue handles
// finger drags through dragTurn, while turnCue takes a ready angle; both send the new rotation to
// the other device and redraw through drawTargetLines. That method takes its direction from
// aimDirection, sweeps a ball-sized sphere along it and leaves the result in hitInfo and
// endPosition. drawLine reads both, so it has to follow a sweep that hit. ballCollideFirst records
// whether an allowed ball was predicted, and checkFirstCollision depends on it.
void setCircleOutline(const Ref<GameObject>& circle, bool on) {
    if (GameObject* c = circle.get()) {
        if (auto* line = c->getComponent<LineRenderer>()) line->setEnabled(on);
    }
}

}  // namespace

// Measures the angle at pointB between the directions to pointA and pointC, in degrees. The two
// bearings are subtracted without folding, so the result runs from 0 to 360: bearings of 170 and
// -170 give 340 for a real angle of 20. A caller has to test both ends of the range.
float CueController::angleBetweenThreePoints(glm::vec3 pointA, glm::vec3 pointB, glm::vec3 pointC) {
    float a = std::atan2(pointB.x - pointC.x, pointB.y - pointC.y);
    float b = std::atan2(pointB.x - pointA.x, pointB.y - pointA.y);
    return std::fabs(a - b) * 57.29578f;
}

// Degrees per unit of mouse axis, growing with how far the pointer moved. A distance of 0.1 gives
// 30 * 0.05 = 1.5; up to 0.005 the floor holds it at 0.075, and from 0.4 on it stays at 6.
float CueController::aimStepFactor(float dist) {
    return std::min(std::max(dist * 300.0f, 1.5f) * 0.05f, 6.0f);
}

float CueController::dragTurn(float mx, float my, glm::vec3 pointer, float dist) const {
    const glm::vec3 ball = transform().position();
    // Where the finger is from the ball as the screen shows it (the mouse
    // axes are the screen's; a tall window turns the picture).
    glm::vec2 from(pointer.x - ball.x, pointer.y - ball.y);
    if (const Camera* cam = engine().mainCamera()) from = cam->worldToScreenVector(from);
    float ang = 0.0f;
    // A drag that circles the ball turns the cue the same way all around.
    if (std::fabs(mx) > std::fabs(my)) {
        ang = mx;
        // Moving right above the ball circles it clockwise, which is a negative angle; moving
        // right below it is counterclockwise.
        if (from.y > 0.0f) ang = -ang;
    } else {
        ang = my;
        if (from.x < 0.0f) ang = -ang;
    }
    return aimStepFactor(dist) * ang;
}

bool CueController::canTurnCue() const {
    return isServer && !movingWhiteBall && !ballsInMovement && !spinShowed && cue.get() &&
           (phase_ == ShotPhase::Aiming || phase_ == ShotPhase::Armed);
}

void CueController::turnCue(float degrees) {
    if (!canTurnCue() || degrees == 0.0f) return;
    GameObject* cueObj = cue.get();
    glm::vec3 e = cueObj->transform().eulerAngles();
    e.z += degrees;
    cueObj->transform().setEulerAngles(e);
    raise(protocol::EventCode::CueRotation, protocol::EventContent(cueObj->transform().rotation()));
    drawTargetLines();
}

// Unit vector from posDetector to the cue ball in the table plane. Zero means no usable aim: the
// detector is gone or sits on the ball, where the division would fail. drawTargetLines tests for
// that zero.
glm::vec3 CueController::aimDirection() const {
    GameObject* det = posDetector.get();
    if (!det) return glm::vec3(0.0f);
    glm::vec3 d = transform().position() - det->transform().position();
    d.z = 0.0f;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    if (len <= 0.00001f) return glm::vec3(0.0f);
    return d / len;
}

void CueController::changeCueImage(int index) {
    GameObject* c = cue.get();
    if (!c || cueTextures.empty()) return;
    // An index out of range picks the nearest end: with five textures, 9 shows the last and -1 the
    // first.
    int i = std::clamp(index, 0, static_cast<int>(cueTextures.size()) - 1);
    if (auto* sr = c->getComponent<SpriteRenderer>()) sr->sprite = cueTextures[static_cast<size_t>(i)];
}

// One polling step of a finger drag. The turn is measured before the short wait and applied after
// it, and canCheckAnotherCueRotation stays false in between, so every way out has to set it back
// to true.
Routine CueController::rotateCue() {
    canCheckAnotherCueRotation = false;
    GameObject* cueObj = cue.get();
    if (movingWhiteBall || ballsInMovement || !isServer || !cueObj) {
        canCheckAnotherCueRotation = true;
        co_return;
    }
    float ang = 0.0f;
    const glm::vec3 initEuler = cueObj->transform().eulerAngles();

    ShotPowerScript* power = shotPowerControl.get();
    Input& input = engine().input();
    if (power && power->mouseDown) {
        isFirstTouch = false;
    } else if (displayTouched && !isFirstTouch) {
        const glm::vec3 w = pointerWorld();
        const float dist = std::hypot(touchMousePos.x - w.x, touchMousePos.y - w.y);
        ang = dragTurn(input.getAxis("Mouse X"), input.getAxis("Mouse Y"), w, dist);
        touchMousePos = w;
    } else {
        // The first step of a touch only clears the flag and turns nothing.
        isFirstTouch = false;
    }

    co_await WaitForSeconds{0.01f};

    // Fetched again because the cue object may have gone during the wait.
    cueObj = cue.get();
    if (displayTouched && cueObj) {
        glm::vec3 e = cueObj->transform().eulerAngles();
        e.z += ang;
        cueObj->transform().setEulerAngles(e);
        glm::vec3 after = cueObj->transform().eulerAngles();
        glm::vec3 diff = after - initEuler;
        // Skips the event when the cue has hardly turned. The role is tested again since it can
        // change during the wait.
        if (isServer && glm::dot(diff, diff) >= kRestEpsilon) {
            raise(protocol::EventCode::CueRotation,
                  protocol::EventContent(cueObj->transform().rotation()));
        }
    }
    canCheckAnotherCueRotation = true;
    drawTargetLines();
}

void CueController::drawTargetLines() {
    if (ballsInMovement) return;
    LineRenderer* line = lineRenderer.get();
    const glm::vec3 pos = transform().position();
    const glm::vec3 d = aimDirection();
    if (line) line->setPosition(0, glm::vec3(pos.x, pos.y, kLineZ));

    ray.origin = pos;
    ray.direction = d;
    if (d.x == 0.0f && d.y == 0.0f) return;  // no aim yet: keep the last picture
    physics::RaycastHit hit{};
    // The sphere has the cue ball's radius, so hit.distance is how far the ball's centre travels
    // before touching. The end point is therefore the centre of the ghost ball, not the contact
    // point.
    if (!physics::get(engine()).SphereCast(pos, radius, d, hit, kAimSweepLength, static_cast<int>(layerMask))) {
        // Nothing within reach: the line runs the sweep's length and no
        // contact is predicted. Keeping the last hit's picture left a ghost
        // ball and contact lines where no ball is (behind the cue ball once
        // it had moved).
        endPosition = glm::vec3(pos.x + d.x * kAimSweepLength, pos.y + d.y * kAimSweepLength, kLineZ);
        if (line) line->setPosition(1, endPosition);
        hitInfo = physics::RaycastHit{};
        if (GameObject* wb = wrongBall.get()) wb->setActive(false);
        setCircleOutline(circle, false);
        ballCollideFirst = false;
        setLineEnabled(lineRenderer2, false);
        setLineEnabled(lineRenderer3, false);
        return;
    }
    hitInfo = hit;

    endPosition = glm::vec3(pos.x + d.x * hit.distance, pos.y + d.y * hit.distance, kLineZ);
    if (GameObject* c = circle.get()) c->transform().setPosition(endPosition);
    if (line) line->setPosition(1, endPosition);

    const std::string tag = hit.gameObject ? hit.gameObject->tag() : std::string();
    auto refuse = [&](bool showWrong) {
        if (GameObject* wb = wrongBall.get()) wb->setActive(showWrong);
        setCircleOutline(circle, !showWrong);
        ballCollideFirst = false;
        setLineEnabled(lineRenderer2, false);
        setLineEnabled(lineRenderer3, false);
    };
    if (!isBallTag(tag)) {
        refuse(false);  // a cushion: plain ghost ball, no contact lines
        return;
    }
    // An unreadable number becomes -1, which fits neither group and is refused once groups are
    // set.
    const int n = ballNumberFromTag(tag).value_or(-1);
    const auto& gm = MatchState::of(engine());
    bool allowed = !gm.playersHaveTypes || n == 8;
    if (!allowed) {
        // The observer draws the shooter's view: its own group is the other one.
        bool shooterSolids = isServer ? gm.ownSolids : !gm.ownSolids;
        // With groups set, a shooter on solids aiming at 11 fails both halves and gets the
        // wrong-ball marker; aiming at 3 passes the first half.
        allowed = (n >= 1 && n <= 7 && shooterSolids) || (n >= 9 && !shooterSolids);
    }
    if (allowed) {
        drawLine(glm::vec3(pos.x, pos.y, kLineZ));
    } else {
        refuse(true);
    }
}

void CueController::drawLine(glm::vec3 linePos) {
    if (GameObject* wb = wrongBall.get()) wb->setActive(false);
    setCircleOutline(circle, true);

    glm::vec3 T = hitInfo.gameObject ? hitInfo.gameObject->transform().position() : endPosition;
    T.z = kLineZ;
    const glm::vec2 v(T.x - endPosition.x, T.y - endPosition.y);
    // L multiplies v, the offset between the two ball centres, so it is a scale and not a length.
    // A cueAim of 4 gives 4 * 0.25 + 3 = 4 offsets.
    const float L = static_cast<float>(Profile::of(engine()).cueAim) * 0.25f + 3.0f;

    if (LineRenderer* l3 = lineRenderer3.get()) {
        l3->setPosition(0, T);
        l3->setPosition(1, glm::vec3(T.x + v.x * L, T.y + v.y * L, kLineZ));
    }
    glm::vec3 A(endPosition.x + v.y * L, endPosition.y - v.x * L, kLineZ);
    float angle = angleBetweenThreePoints(linePos, endPosition, A);
    // A lies square to v, on one of two sides. Under 90 degrees from the cue ball it would point
    // back at the shooter, so the other side is taken. With the cue ball at (0,0), the ghost at
    // (10,0), v = (0.6,-0.8) and L = 3, A is (7.6,-1.8) at about 37 degrees and flips to
    // (12.4,1.8).
    if (angle < 90.0f || angle > 270.0f) {
        A = glm::vec3(endPosition.x - v.y * L, endPosition.y + v.x * L, kLineZ);
    }
    if (LineRenderer* l2 = lineRenderer2.get()) {
        l2->setPosition(0, endPosition);
        l2->setPosition(1, A);
    }
    // Set even when showTargetLines hides the lines, because checkFirstCollision needs the
    // prediction and not the picture.
    ballCollideFirst = true;
    const bool lines = MatchState::of(engine()).showTargetLines;
    setLineEnabled(lineRenderer2, lines);
    setLineEnabled(lineRenderer3, lines);
}

void CueController::showLines() {
    auto& gm = MatchState::of(engine());
    if (phase_ == ShotPhase::Adjudicating) phase_ = ShotPhase::Aiming;
    const glm::vec3 cuePos = cue ? cue->transform().position() : transform().position();
    if (!gm.wasFault) {
        raise(protocol::EventCode::ShooterKeepsTurn, protocol::EventContent(cuePos));
        return;
    }
    log::info("Raise", 9);
    // A foul without a message, such as a shot with no valid pot, passes the turn but gives no
    // ball in hand.
    if (!gm.faultMessage.empty()) {
        showMessage(gm.faultMessage);
        // Sent ahead of TurnToReceiver so that the receiver gets ball in hand and any re-spot
        // before its turn starts.
        raise(protocol::EventCode::FoulMessage, protocol::EventContent(gm.faultMessage));
    }
    raise(protocol::EventCode::TurnToReceiver, protocol::EventContent(cuePos));
    // Cleared only after sending. checkShot fills in some reasons only when the message is empty,
    // so old text would hide the next foul's reason.
    gm.faultMessage.clear();
}

}  // namespace bs
