// CueController's life in the scene: creation, the per-frame and per-step
// callbacks, and finding the objects of the match scene it works with.

#include "shot/cue_controller.h"

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "hud/game_controller_script.h"
#include "hud/potted_balls_tray.h"
#include "platform/engine/scene.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/cue_spin_background_controller.h"
#include "shot/cue_spin_show.h"
#include "shot/fine_aim_strip.h"
#include "shot/shot_power_script.h"
#include "shot/spin_controller.h"
#include "platform/engine/log.h"
#include "table/spawn_balls_script.h"

namespace bs {

CueController::CueController() = default;

CueController::~CueController() = default;

void CueController::Awake() {
    // The room flow delivers events to the match scene's cue controller; it
    // listens from its creation until it is destroyed or told to stop.
    eventHandlerRegistered_ = true;
    findSceneObjects();
    if (GameControllerScript* hud = gameControllerScript.get()) {
        const Ref<CueController> self = Ref<CueController>::from(this);
        hud->onClockExpired = [self](int clock) {
            CueController* cc = self.get();
            if (!cc) return;
            if (clock == 1) {
                if (ShotPowerScript* power = cc->shotPowerControl.get()) power->resetCue();
            }
            cc->onClockExpired(clock);
        };
    }
}

void CueController::OnDestroy() {
    removeOnEventCall();
}

void CueController::Update() {
    syncBallInHandMarker();
    if (!spinShowed && canCheckAnotherCueRotation) StartCoroutine(rotateCue());
    if (!isServer) drawTargetLines();

    Input& input = engine().input();
    if (input.getMouseButtonDown(0)) {
        // A new press anywhere takes back a strike that is still waiting to go.
        if (phase_ == ShotPhase::Armed) arm(0);
        // A drag that starts on the fine-aim strip turns the cue through the
        // strip alone, not as a drag on the table too.
        displayTouched = !pressedFineAim(input.pressPosition());
        isFirstTouch = true;
        touchMousePos = glm::vec3(0.0f);
    }
    if (input.getMouseButtonUp(0)) {
        // Press, drag and release in one frame (a quick flick, a slow frame):
        // the aiming steps never saw the drag, so it turns the cue here, with
        // the same speed curve.
        const bool pressedThisFrame = input.getMouseButtonDown(0);
        if (pressedThisFrame && pressLandedOnTable(input.pressPosition())) {
            const glm::vec3 from = engine().screenToWorld(input.pressPosition());
            const glm::vec3 to = pointerWorld();
            const float dist = std::hypot(to.x - from.x, to.y - from.y);
            if (dist > 0.0f) turnCue(dragTurn(input.getAxis("Mouse X"), input.getAxis("Mouse Y"), to, dist));
        }
        displayTouched = false;
    }
}

void CueController::syncBallInHandMarker() {
    // The marker shows whenever the player at the table holds ball in hand
    // and is not moving the ball or pulling the cue.
    GameObject* hand = ballHand.get();
    if (!hand) return;
    const auto& gm = MatchState::of(engine());
    if (!isServer && gm.hasCueInHand) return;  // online: handed over with the next turn
    const ShotPowerScript* power = shotPowerControl.get();
    const bool show = gm.hasCueInHand && !gm.iWon && !gm.iLost && !ballsInMovement && !draggingWhiteBall_ &&
                      phase_ == ShotPhase::Aiming && !(power && power->mouseDown && !power->deactivateDone);
    if (show != hand->activeSelf()) hand->setActive(show);
    if (show) moveBallHandToCueBall();
}

void CueController::FixedUpdate() {
    // The stream first: a snapshot goes out on the step after the strike,
    // once the balls have moved once.
    streamSnapshots();
    checkFirstCollision();
    shotOpponentTurn();
    shotMyTurn();
}

void CueController::arm(int steps) {
    if (phase_ != ShotPhase::Aiming && phase_ != ShotPhase::Armed) {
        log::warn("strike armed while a shot is in play, ignored", steps);
        return;
    }
    steps_ = std::clamp(steps, 0, ShotPowerScript::kMaxSteps);
    phase_ = steps_ >= 1 ? ShotPhase::Armed : ShotPhase::Aiming;
}

bool CueController::awaitingRest() const {
    // Online the shot is judged once the other device's replay has stopped
    // (Settling); on one device there is nobody to wait for.
    return phase_ == ShotPhase::Settling ||
           (phase_ == ShotPhase::Running && MatchState::of(engine()).offlineMode);
}

void CueController::onBallsAtRest() {
    if (!awaitingRest()) return;
    auto& gm = MatchState::of(engine());
    ballsInMovement = false;
    snapshotStep_ = 2;
    phase_ = ShotPhase::Adjudicating;
    if (GameObject* c = cue.get()) {
        const glm::vec3 p = c->transform().position();
        const glm::vec3 b = transform().position();
        c->transform().setPosition(glm::vec3(b.x, b.y, p.z));
    }
    after(0.1f, [this] { showLines(); });
    raise(protocol::EventCode::FinalSnapshot, protocol::EventContent(buildSnapshot()));
    if (gm.offlineMode) {
        setTurnOffline(true);
        phase_ = ShotPhase::Aiming;
    }
}

void CueController::onReplayAtRest() {
    opponentShotStart = false;
    raise(protocol::EventCode::ReplayAtRest);
    isServer = false;
}

SpawnBallsScript* CueController::rack() const {
    if (!spawnBalls_) {
        GameObject* go = engine().find("SpawnBalls");
        spawnBalls_ = Ref<SpawnBallsScript>::from(go ? go->getComponent<SpawnBallsScript>() : nullptr);
    }
    return spawnBalls_.get();
}

const std::vector<Ref<GameObject>>& CueController::balls() const {
    static const std::vector<Ref<GameObject>> none;
    const SpawnBallsScript* r = rack();
    return r ? r->balls : none;
}

bool CueController::pressLandedOnTable(glm::vec2 screenPx) const {
    if (engine().raycastUI(screenPx)) return false;
    GameObject* hit = engine().raycastWorld(screenPx);
    if (!hit) return true;
    if (hit == &gameObject()) return false;  // the cue ball: placing it, not aiming
    // The shot controls keep their own presses.
    return !hit->getComponent<ShotPowerScript>() && !hit->getComponent<CueSpinShow>() &&
           !hit->getComponent<SpinController>() && !hit->getComponent<CueSpinBackgroundController>() &&
           !hit->getComponent<CallPocketButtonController>() && !hit->getComponent<FineAimStrip>();
}

bool CueController::pressedFineAim(glm::vec2 screenPx) const {
    if (engine().raycastUI(screenPx)) return false;
    GameObject* hit = engine().raycastWorld(screenPx);
    return hit && hit->getComponent<FineAimStrip>();
}

glm::vec3 CueController::pointerWorld() const {
    return engine().input().mouseWorldPosition();
}

namespace {

// Scene objects are looked up by name in this controller's own scene, hidden
// ones included: the HUD keeps several of them inactive until needed.
GameObject* findInScene(const Scene& scene, std::string_view name) {
    for (GameObject* o : scene.allObjects())
        if (o->name() == name) return o;
    return nullptr;
}

template <class T>
Ref<T> componentOn(const Scene& scene, std::string_view name) {
    GameObject* o = findInScene(scene, name);
    return o ? Ref<T>::from(o->getComponent<T>()) : Ref<T>();
}

Ref<GameObject> objectNamed(const Scene& scene, std::string_view name) {
    GameObject* o = findInScene(scene, name);
    return o ? o->ref() : Ref<GameObject>();
}

void fillObject(Ref<GameObject>& field, const Scene& engine, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (field) return;
        field = objectNamed(engine, n);
    }
}

}  // namespace

void CueController::findSceneObjects() {
    const Scene& e = gameObject().scene();
    fillObject(cue, e, {"Cue"});
    fillObject(posDetector, e, {"PosDetector"});
    fillObject(targetLine, e, {"TargetLine"});
    fillObject(circle, e, {"Circle"});
    fillObject(wrongBall, e, {"WrongBall"});
    if (!lineRenderer) lineRenderer = componentOn<LineRenderer>(e, "Line");
    if (!lineRenderer2) lineRenderer2 = componentOn<LineRenderer>(e, "Line2");
    if (!lineRenderer3) lineRenderer3 = componentOn<LineRenderer>(e, "Line3");

    fillObject(ballHand, e, {"BallHand", "ballHand"});
    fillObject(whiteBallLimits, e, {"WhiteBallLimits", "whiteBallLimits"});
    fillObject(youWonMessage, e, {"YouWonMessage", "youWonMessage"});
    fillObject(cueSpinObject, e, {"cueSpinBallBig"});
    fillObject(chatButton, e, {"ChatButton", "chatButton"});
    fillObject(audioController, e, {"AudioController", "audioController"});
    fillObject(gameControllerObject, e, {"GameController", "GameControllerScript", "HUD"});
    fillObject(shotPowerObject, e, {"ShotPowerInd"});
    if (!prizeText) prizeText = componentOn<Text>(e, "PrizeText");

    if (!shotPowerControl) {
        if (GameObject* p = shotPowerObject.get()) shotPowerControl = Ref<ShotPowerScript>::from(p->getComponent<ShotPowerScript>());
        if (!shotPowerControl) shotPowerControl = Ref<ShotPowerScript>::from(engine().findObjectOfType<ShotPowerScript>(true));
    }
    if (!gameControllerScript) {
        if (GameObject* g = gameControllerObject.get())
            gameControllerScript = Ref<GameControllerScript>::from(g->getComponent<GameControllerScript>());
        if (!gameControllerScript)
            gameControllerScript = Ref<GameControllerScript>::from(engine().findObjectOfType<GameControllerScript>(true));
    }
    if (!pottedBallsTray) pottedBallsTray = componentOn<PottedBallsTray>(e, "PotedBallsGUI");

    if (callPocketsButtons.empty()) {
        // One call button per pocket; the button of pocket n and its marker
        // go to index n - 1.
        std::vector<CallPocketButtonController*> buttons;
        for (GameObject* o : e.allObjects())
            if (auto* b = o->getComponent<CallPocketButtonController>(); b && b->potNumber >= 1 && b->potNumber <= 6)
                buttons.push_back(b);
        std::sort(buttons.begin(), buttons.end(),
                  [](auto* a, auto* b) { return a->potNumber < b->potNumber; });
        for (auto* b : buttons) callPocketsButtons.push_back(b->gameObject().ref());
        if (calledPockets.empty() && !buttons.empty()) {
            calledPockets.resize(6);
            for (auto* b : buttons) calledPockets[static_cast<size_t>(b->potNumber - 1)] = b->calledPocket;
        }
    }
    if (!myRigidbody) myRigidbody = Ref<Rigidbody>::from(gameObject().getComponent<Rigidbody>());
}

}  // namespace bs
