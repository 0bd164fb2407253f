#include "bot/computer_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "bot/shot_planner.h"
#include "bot/table_view.h"
#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "table/table_geometry.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/cue_controller.h"
#include "shot/shot_power_script.h"

namespace bs::bot {

namespace {

constexpr float kPi = 3.14159265358979f;
/// The aim is good enough when it is this close to the intended angle (degrees).
constexpr float kAimTolerance = 0.015f;
/// Frames a whole aiming gesture may take before the bot settles for it.
constexpr int kAimFrameBudget = 900;
/// The drag that turns the cue runs this far below the cue ball (world).
constexpr float kAimPointerBelow = 1.2f;
/// Cue-ball drags move at most this far per frame (world): less than a
/// ball's radius, so the balls' anti-tunnelling sweep never sees a jump to
/// undo.
constexpr float kDragStep = 0.15f;
/// Full travel of the spin dot from the ball's centre (world, on the large ball).
constexpr float kSpinTravel = 1.6f;

float wrapDegrees(float d) {
    while (d > 180.0f) d -= 360.0f;
    while (d <= -180.0f) d += 360.0f;
    return d;
}

/// Pixels per frame of a steady horizontal drag that turn the cue by about
/// `degrees` at each aiming step. An aiming step reads one frame's movement
/// (×0.1) and scales it by 15× the world distance moved since the step
/// before (two frames), within [0.075, 6].
float dragPixelsFor(float degrees, float worldPerPixel) {
    const float k = 2.0f * worldPerPixel * 300.0f;  // factor argument per pixel
    const float linearEnd = 1.5f / k;               // below this the factor is 0.075
    if (degrees <= 0.0075f * linearEnd) return degrees / 0.0075f;
    const float capStart = 6.0f / (0.05f * k);      // from here the factor is 6
    const float quad = 0.05f * k * 0.1f;            // degrees per pixel² in between
    if (degrees <= quad * capStart * capStart) return std::sqrt(degrees / quad);
    return degrees / 0.6f;
}

/// Points of the large spin ball the bot may touch, nearest the centre first.
constexpr int kSpinTouchPoints = 17;
glm::vec3 spinTouchOffset(int i) {
    if (i == 0) return glm::vec3(0.0f);
    const float radius = i <= 8 ? 0.8f : 1.4f;
    const float angle = static_cast<float>((i - 1) % 8) * kPi / 4.0f + (i <= 8 ? 0.0f : kPi / 8.0f);
    return glm::vec3(std::cos(angle) * radius, std::sin(angle) * radius, 0.0f);
}

/// Whether a ball on (or near) the table lies under the screen point above `p`.
bool tableBallUnder(const std::vector<Ref<GameObject>>& balls, glm::vec2 p) {
    for (const auto& ref : balls) {
        const GameObject* b = ref.get();
        if (!b || !b->activeInHierarchy()) continue;
        const glm::vec3 q = b->transform().position();
        if (std::hypot(q.x - p.x, q.y - p.y) < table::kBallRadius + 0.08f) return true;
    }
    return false;
}

}  // namespace

void ComputerPlayer::setLevel(int level) { skill_ = BotSkill::forLevel(level); }

void ComputerPlayer::Awake() {
    if (engine().settings().headless && thinkScale == 1.0f) thinkScale = 0.25f;
}

void ComputerPlayer::OnDisable() { abort(); }

// ---- What the table says -------------------------------------------------------

bool ComputerPlayer::seatIsMine() const {
    const auto& gm = MatchState::of(engine());
    if (playsWhenShooter) return true;
    if (!gm.offlineMode) return false;
    return std::find(seats.begin(), seats.end(), gm.offlinePlayerTurn) != seats.end();
}

bool ComputerPlayer::gameOver(const CueController& cc) const {
    const auto& gm = MatchState::of(engine());
    if (gm.iWon || gm.iLost) return true;
    // The banner may be up with neither flag set (the eight went down with a
    // foul): the game is over all the same.
    const GameObject* banner = cc.youWonMessage.get();
    return banner && banner->activeSelf();
}

bool ComputerPlayer::stillAtTable(const CueController& cc) const {
    return seatIsMine() && cc.isServer && !gameOver(cc) && !cc.ballsInMovement && !cc.shotInPlay() &&
           !MatchState::of(engine()).stopTimer;
}

bool ComputerPlayer::myTurn(const CueController& cc) const {
    const auto& gm = MatchState::of(engine());
    return stillAtTable(cc) && cc.shotPhase() == ShotPhase::Aiming && gm.opponentActive && cc.allBallsAtRest();
}

bool ComputerPlayer::pocketButtonsShown(const CueController& cc) const {
    for (const auto& b : cc.callPocketsButtons)
        if (const GameObject* o = b.get(); o && o->activeInHierarchy()) return true;
    return false;
}

bool ComputerPlayer::powerControlReady(const CueController& cc) {
    const ShotPowerScript* power = cc.shotPowerControl.get();
    const GameObject* handle = power ? power->cue.get() : nullptr;
    if (!handle) return false;
    // Slid in, on the view, and no longer moving.
    const float x = handle->transform().position().x;
    const bool still = std::fabs(x - lastHandleX_) < 1e-4f;
    lastHandleX_ = x;
    return still && x > -9.0f && x < -6.0f && !power->mouseDown;
}

bool ComputerPlayer::controlsUp(CueController& cc) {
    const bool power = powerControlReady(cc);
    if (pocketButtonsShown(cc)) return true;
    const GameObject* line = cc.targetLine.get();
    return power && line && line->activeInHierarchy();
}

float ComputerPlayer::currentAim(const CueController& cc) const {
    const glm::vec3 d = cc.aimDirection();
    return std::atan2(d.y, d.x) * 180.0f / kPi;
}

float ComputerPlayer::gaussian() {
    Random& r = engine().random();
    const float u1 = std::max(r.value(), 1e-7f);
    const float u2 = r.value();
    return std::sqrt(-2.0f * std::log(u1)) * std::cos(2.0f * kPi * u2);
}

// ---- Frame loop -------------------------------------------------------------------

void ComputerPlayer::enter(Phase p) {
    phase_ = p;
    sub_ = 0;
    frames_ = 0;
}

void ComputerPlayer::abort() {
    if (held_) release();
    attempts_ = 0;
    enter(Phase::Idle);
}

void ComputerPlayer::Update() {
    if (!cueController_) cueController_ = Ref<CueController>::from(engine().findObjectOfType<CueController>());
    CueController* cc = cueController_.get();
    if (!cc) return;
    // The pause menu is open: the computer waits where it is, finger and all.
    if (MatchState::of(engine()).matchPaused) return;
    ++frames_;
    const bool gesturing = phase_ == Phase::CallPocket || phase_ == Phase::PlaceBall || phase_ == Phase::Aim ||
                           phase_ == Phase::Spin || phase_ == Phase::Power;
    if (gesturing && !stillAtTable(*cc)) {
        // The turn went away under the finger (a clock ran out): let go.
        abort();
        return;
    }
    switch (phase_) {
        case Phase::Idle:
            if (trace && seatIsMine() && frames_ % 600 == 0) {
                const auto& gm = MatchState::of(engine());
                char line[240];
                std::snprintf(line, sizeof line,
                              "server %d moving %d phase %d stop %d over %d rest %d controls %d hand %d",
                              cc->isServer ? 1 : 0, cc->ballsInMovement ? 1 : 0, static_cast<int>(cc->shotPhase()),
                              gm.stopTimer ? 1 : 0,
                              gameOver(*cc) ? 1 : 0, cc->allBallsAtRest() ? 1 : 0, controlsUp(*cc) ? 1 : 0,
                              gm.hasCueInHand ? 1 : 0);
                log::info("bot idle", line);
            }
            if (myTurn(*cc) && controlsUp(*cc)) {
                enter(Phase::Thinking);
                const float think = skill_.thinkSeconds * thinkScale * engine().random().range(0.8f, 1.2f);
                thinkUntil_ = time().time + think;
            }
            break;
        case Phase::Thinking:
            if (!myTurn(*cc)) {
                abort();
                break;
            }
            if (time().time >= thinkUntil_ && controlsUp(*cc)) makePlan(*cc);
            break;
        case Phase::CallPocket: stepCallPocket(*cc); break;
        case Phase::PlaceBall: stepPlaceBall(*cc); break;
        case Phase::Aim: stepAim(*cc); break;
        case Phase::Spin: stepSpin(*cc); break;
        case Phase::Power: stepPower(*cc); break;
        case Phase::WaitStrike:
            if (cc->shotInPlay()) {
                ++shotsPlayed_;
                enter(Phase::WaitShotEnd);
            } else if (frames_ > 30) {
                // The pull armed nothing (or the strike was refused): think again.
                log::warn("bot: no strike after the pull, steps", plan_.steps);
                if (trace) {
                    char line[200];
                    std::snprintf(line, sizeof line, "cc steps %d phase %d stopTimer %d handleY %.2f",
                                  cc->armedSteps(), static_cast<int>(cc->shotPhase()), MatchState::of(engine()).stopTimer ? 1 : 0,
                                  cc->shotPowerControl ? cc->shotPowerControl->cue->transform().position().y : 0.f);
                    log::info("bot pull", line);
                }
                abort();
            }
            break;
        case Phase::WaitShotEnd:
            if (!cc->shotInPlay()) abort();
            break;
    }
}

void ComputerPlayer::makePlan(CueController& cc) {
    auto view = TableView::read(engine());
    if (!view) {
        if (trace) {
            const glm::vec3 w = cc.transform().position();
            char line[200];
            std::snprintf(line, sizeof line, "cue ball at %.3f %.3f %.3f active %d", w.x, w.y, w.z,
                          cc.gameObject().activeInHierarchy() ? 1 : 0);
            log::info("bot cannot read the table", line);
        }
        // Nothing to plan from (the cue ball is off the cloth): look again in
        // a moment; the turn clock moves the game on meanwhile.
        thinkUntil_ = time().time + 1.0f;
        return;
    }
    ShotPlanner planner(engine(), skill_);
    plan_ = planner.plan(*view, engine().random());
    const float noiseScale = plan_.kind == ShotKind::Break ? 2.0f : 1.0f;
    aimNoise_ = gaussian() * skill_.aimNoiseDegrees * noiseScale;
    if (plan_.kind != ShotKind::Break) {
        const float stroke = 1.0f + gaussian() * skill_.powerNoise;
        plan_.steps = std::clamp(static_cast<int>(std::lround(static_cast<float>(plan_.steps) * stroke)), 1, 50);
    }
    if (!skill_.usesSpin) plan_.spin = glm::vec2(0.0f);
    if (trace) {
        char line[200];
        std::snprintf(line, sizeof line, "seat %d kind %d ball %d pocket %d cut %.1f steps %d spin %.1f,%.1f move %d score %.3f",
                      MatchState::of(engine()).offlinePlayerTurn, static_cast<int>(plan_.kind), plan_.targetBall,
                      plan_.pocket, plan_.cutDegrees, plan_.steps, plan_.spin.x, plan_.spin.y,
                      plan_.moveCueBall ? 1 : 0, plan_.score);
        log::info("bot plan", line);
    }
    attempts_ = 0;
    if (pocketButtonsShown(cc)) {
        enter(Phase::CallPocket);
    } else {
        afterPocketCall(cc);
    }
}

void ComputerPlayer::afterPocketCall(CueController& cc) {
    if (plan_.moveCueBall && MatchState::of(engine()).hasCueInHand) {
        attempts_ = 0;
        enter(Phase::PlaceBall);
        return;
    }
    startAim(cc);
}

void ComputerPlayer::startAim(CueController& cc) {
    const glm::vec3 white = cc.transform().position();
    const glm::vec2 toAim = plan_.aimPoint - glm::vec2(white.x, white.y);
    targetAim_ = wrapDegrees(std::atan2(toAim.y, toAim.x) * 180.0f / kPi + aimNoise_);
    attempts_ = 0;
    enter(Phase::Aim);
}

// ---- Pocket call -------------------------------------------------------------------

void ComputerPlayer::stepCallPocket(CueController& cc) {
    auto& gm = MatchState::of(engine());
    switch (sub_) {
        case 0: {
            // The planned pocket; a shot without one still has to call: the
            // pocket nearest the ball it means to hit.
            int pocket = plan_.pocket;
            if (pocket < 1) {
                glm::vec2 at = plan_.aimPoint;
                if (auto view = TableView::read(engine()))
                    if (const BallOnTable* b = view->ball(plan_.targetBall)) at = b->position;
                float best = 1e9f;
                for (const auto& p : table::kPockets) {
                    const float d = std::hypot(p.centre.x - at.x, p.centre.y - at.y);
                    if (d < best) best = d, pocket = p.number;
                }
            }
            GameObject* button = nullptr;
            for (const auto& b : cc.callPocketsButtons) {
                GameObject* o = b.get();
                auto* ctl = o ? o->getComponent<CallPocketButtonController>() : nullptr;
                if (ctl && ctl->potNumber == pocket && o->activeInHierarchy()) button = o;
            }
            if (!button) {
                log::error("bot: no call button for pocket", pocket);
                abort();
                return;
            }
            // The button sits over the pocket's hole; a ball lying in the jaws
            // under the finger would take the touch, so it may be touched off
            // its centre (along the mouth, still over the hole).
            const glm::vec3 centre = button->transform().position();
            glm::vec3 at = centre;
            for (const auto& p : table::kPockets) {
                if (p.number != pocket) continue;
                const glm::vec2 along = p.kind == table::PocketKind::Side
                                            ? glm::vec2(1.0f, 0.0f)
                                            : glm::vec2(p.centre.x > 0.0f ? 1.0f : -1.0f,
                                                        p.centre.y > table::kTableCentre.y ? -1.0f : 1.0f) *
                                                  0.70710678f;
                static constexpr float kOffsets[] = {0.0f, 0.2f, -0.2f};
                for (float off : kOffsets) {
                    const glm::vec3 q = centre + glm::vec3(along * off, 0.0f);
                    if (!tableBallUnder(cc.balls(), glm::vec2(q.x, q.y))) {
                        at = q;
                        break;
                    }
                }
            }
            callButton_ = button->ref();
            press(toScreen(at));
            sub_ = 1;
            frames_ = 0;
            break;
        }
        case 1:
            if (engine().pressedObject() != callButton_.get() && gm.calledPocket == false)
                log::warn("bot: the touch missed the call button, pocket", plan_.pocket);
            release();
            sub_ = 2;
            frames_ = 0;
            break;
        default:
            if (!pocketButtonsShown(cc) && gm.calledPocket) {
                const GameObject* line = cc.targetLine.get();
                if (line && line->activeInHierarchy() && powerControlReady(cc)) {
                    ++pocketsCalled_;
                    afterPocketCall(cc);
                }
            } else if (frames_ > 30) {
                if (++attempts_ >= 3) {
                    log::error("bot: the pocket call is not taken, pocket", plan_.pocket);
                    abort();
                    return;
                }
                sub_ = 0;
            }
            break;
    }
}

// ---- Ball in hand -------------------------------------------------------------------

void ComputerPlayer::stepPlaceBall(CueController& cc) {
    const glm::vec3 white = cc.transform().position();
    switch (sub_) {
        case 0: {
            path_.clear();
            const glm::vec2 from(white.x, white.y);
            const glm::vec2 to = plan_.cueBallSpot;
            const float length = std::hypot(to.x - from.x, to.y - from.y);
            const int n = std::max(1, static_cast<int>(std::ceil(length / kDragStep)));
            for (int i = 1; i <= n; ++i) path_.push_back(from + (to - from) * (static_cast<float>(i) / n));
            pathIndex_ = 0;
            press(toScreen(white));
            sub_ = 1;
            break;
        }
        case 1:
            if (pathIndex_ < path_.size()) {
                const glm::vec2 p = path_[pathIndex_++];
                moveTo(toScreen(glm::vec3(p, white.z)));
            } else {
                release();
                sub_ = 2;
                frames_ = 0;
            }
            break;
        default:
            if (frames_ < 2) break;
            if (std::hypot(white.x - plan_.cueBallSpot.x, white.y - plan_.cueBallSpot.y) > 0.05f) {
                if (++attempts_ < 3) {
                    sub_ = 0;
                    break;
                }
                log::warn("bot: cue ball not where it was put, attempts", attempts_);
            } else {
                ++placements_;
            }
            startAim(cc);
            break;
    }
}

// ---- Turning the cue ----------------------------------------------------------------

void ComputerPlayer::stepAim(CueController& cc) {
    const glm::vec3 white = cc.transform().position();
    const float error = wrapDegrees(targetAim_ - currentAim(cc));
    const glm::vec2 px0 = toScreen(glm::vec3(0.0f, 0.0f, 0.0f));
    const glm::vec2 px1 = toScreen(glm::vec3(1.0f, 0.0f, 0.0f));
    const float worldPerPixel = 1.0f / std::max(std::fabs(px1.x - px0.x), 1e-3f);
    const float screenWidth = static_cast<float>(engine().screenSize().x);

    switch (sub_) {
        case 0: {
            // Press below the ball, on the side the drag will start from:
            // moving right below the ball turns the cue anticlockwise.
            const float startX = error > 0.0f ? -6.0f : 6.0f;
            press(toScreen(glm::vec3(startX, white.y - kAimPointerBelow, 0.0f)));
            sub_ = 1;
            frames_ = 0;
            stillFrames_ = 0;
            break;
        }
        case 1:
            // Hold still while the press settles: its first aiming step turns nothing.
            if (frames_ >= 6) {
                sub_ = 2;
                frames_ = 0;
            }
            break;
        case 2: {
            ++attempts_;
            if (trace && attempts_ % 200 == 1) {
                char line[160];
                std::snprintf(line, sizeof line, "target %.3f now %.3f err %.3f pointer %.1f", targetAim_,
                              currentAim(cc), error, pointer_.x);
                log::info("bot aim", line);
            }
            if (std::fabs(error) < kAimTolerance || attempts_ > kAimFrameBudget) {
                if (++stillFrames_ >= 4) {
                    release();
                    sub_ = 3;
                    frames_ = 0;
                }
                break;
            }
            stillFrames_ = 0;
            const float want = std::min(std::fabs(error) * 0.6f, 12.0f);
            const float pixels = std::min(dragPixelsFor(want, worldPerPixel), 25.0f);
            glm::vec2 next = pointer_ + glm::vec2(error > 0.0f ? pixels : -pixels, 0.0f);
            if (next.x < 40.0f || next.x > screenWidth - 40.0f) {
                // Out of room: lift the finger and start again from the other side.
                release();
                sub_ = 0;
                break;
            }
            moveTo(next);
            break;
        }
        default:
            if (frames_ < 3) break;
            if (std::fabs(error) > kAimTolerance * 3.0f && attempts_ <= kAimFrameBudget) {
                sub_ = 0;
                break;
            }
            attempts_ = 0;
            if (plan_.spin != glm::vec2(0.0f) && cc.trickShotAdd == glm::vec3(0.0f)) {
                attempts_ = 0;
                enter(Phase::Spin);
            } else {
                enter(Phase::Power);
            }
            break;
    }
}

// ---- Spin ---------------------------------------------------------------------------

void ComputerPlayer::stepSpin(CueController& cc) {
    GameObject* big = cc.cueSpinObject.get();
    GameObject* icon = engine().find("SpinIcon");
    if (!big || !icon) {
        enter(Phase::Power);
        return;
    }
    switch (sub_) {
        case 0:
            press(toScreen(icon->transform().position()));
            sub_ = 1;
            break;
        case 1:
            release();
            sub_ = 2;
            frames_ = 0;
            break;
        case 2:
            // Wait for the large ball to open in the middle of the view.
            if (cc.spinShowed && std::fabs(big->transform().position().x) < 20.0f) {
                // Touch it where no table ball lies under the finger: a press
                // over a ball goes to that ball, not to the spin ball above it.
                const glm::vec3 centre = big->transform().position();
                std::optional<glm::vec3> at;
                for (int i = attempts_; i < kSpinTouchPoints && !at; ++i) {
                    attempts_ = i + 1;
                    const glm::vec3 p = centre + spinTouchOffset(i);
                    if (!tableBallUnder(cc.balls(), glm::vec2(p.x, p.y))) at = p;
                }
                if (!at) {
                    log::error("bot: no free spot to touch the spin ball, spin", plan_.spin.y);
                    enter(Phase::Power);
                    break;
                }
                gestureOrigin_ = centre;
                press(toScreen(*at));
                sub_ = 3;
                frames_ = 0;
            } else if (frames_ > 30) {
                log::warn("bot: the spin ball did not open, frames", frames_);
                enter(Phase::Power);
            }
            break;
        case 3:
        case 4:
        case 5: {
            if (sub_ == 3) {
                const GameObject* got = engine().pressedObject();
                if (got != big && !(got && got->transform().parent() == &big->transform())) {
                    // Something else took the touch: lift and try another spot.
                    release();
                    sub_ = 2;
                    frames_ = 0;
                    break;
                }
            }
            // The dot follows the finger from where it was touched; it ends
            // at the centre plus the planned offset.
            const float f = static_cast<float>(sub_ - 2) / 3.0f;
            const glm::vec2 start = pointerWorld();
            const glm::vec2 goal = glm::vec2(gestureOrigin_) + plan_.spin * kSpinTravel;
            moveTo(toScreen(glm::vec3(start + (goal - start) * f, gestureOrigin_.z)));
            ++sub_;
            break;
        }
        case 6:
            release();
            sub_ = 7;
            frames_ = 0;
            break;
        default: {
            // The large ball and its dark cover leave the view after a moment;
            // until then the cover would take the press meant for the power handle.
            const GameObject* cover = engine().find("SpinBackground");
            const bool parked = big->transform().position().x > 50.0f &&
                                (!cover || cover->transform().position().x > 50.0f);
            if (frames_ < 2 || (!parked && frames_ < 60)) break;
            // Opening the spin ball must not have moved the aim.
            if (std::fabs(wrapDegrees(targetAim_ - currentAim(cc))) > kAimTolerance * 3.0f) {
                enter(Phase::Aim);
                break;
            }
            enter(Phase::Power);
            break;
        }
    }
}

// ---- The pull -----------------------------------------------------------------------

void ComputerPlayer::stepPower(CueController& cc) {
    ShotPowerScript* power = cc.shotPowerControl.get();
    GameObject* handle = power ? power->cue.get() : nullptr;
    GameObject* end = power ? power->posEnd.get() : nullptr;
    if (!handle || !end) {
        log::error("bot: no power control", "ShotPowerInd");
        abort();
        return;
    }
    constexpr int kPullFrames = 4;
    switch (sub_) {
        case 0:
            if (!powerControlReady(cc)) {
                if (frames_ > 120) abort();
                break;
            }
            gestureOrigin_ = handle->transform().position();
            press(toScreen(gestureOrigin_));
            sub_ = 1;
            break;
        default:
            if (sub_ == 1 && trace) {
                const GameObject* got = engine().pressedObject();
                log::info("bot pull pressed", got ? got->name() : std::string("nothing"));
            }
            if (sub_ <= kPullFrames) {
                const float travel = power->initialPos.y - end->transform().position().y;
                const float pull = (static_cast<float>(plan_.steps) + 0.5f) / ShotPowerScript::kMaxSteps * travel;
                const float f = static_cast<float>(sub_) / kPullFrames;
                moveTo(toScreen(gestureOrigin_ - glm::vec3(0.0f, pull * f, 0.0f)));
                ++sub_;
            } else if (sub_ == kPullFrames + 1) {
                ++sub_;  // one frame for the handle to follow the finger
            } else {
                release();
                enter(Phase::WaitStrike);
            }
            break;
    }
}

// ---- Pointer ------------------------------------------------------------------------

glm::vec2 ComputerPlayer::toScreen(glm::vec3 world) const { return engine().worldToScreen(world); }

glm::vec2 ComputerPlayer::pointerWorld() const {
    const glm::vec3 w = engine().screenToWorld(pointer_);
    return glm::vec2(w.x, w.y);
}

void ComputerPlayer::press(glm::vec2 screen) {
    if (held_) release();
    pointer_ = screen;
    held_ = true;
    engine().input().injectPointerDown(screen);
}

void ComputerPlayer::moveTo(glm::vec2 screen) {
    pointer_ = screen;
    engine().input().injectPointerMove(screen);
}

void ComputerPlayer::release() {
    if (!held_) return;
    held_ = false;
    engine().input().injectPointerUp(pointer_);
}

}  // namespace bs::bot
