// CueController's life in the scene: creation, the per-frame and per-step
// callbacks, and finding the objects of the match scene it works with.

#include "shot/cue_controller.h"

#include <algorithm>

#include "config/game_manager.h"
#include "hud/game_controller_script.h"
#include "hud/poted_balls_gui_controller.h"
#include "platform/engine/scene.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "shot/call_pocket_button_controller.h"
#include "shot/shot_power_script.h"

namespace bs {

CueController::CueController() {
    registerMethod("ShowAllControllers", [this] { ShowAllControllers(); });
    registerMethod("showLines", [this] { showLines(); });
    registerMethod("stopTimer", [this] { stopTimer(); });
}

CueController::~CueController() = default;

void CueController::Awake() {
    // The room flow delivers events to the match state's cue controller; it
    // listens from its creation until it is destroyed or told to stop.
    eventHandlerRegistered_ = true;
    findSceneObjects();
}

void CueController::OnDestroy() {
    removeOnEventCall();
    auto& gm = GameManager::Instance();
    if (gm.cueController.get() == this) gm.cueController = Ref<CueController>();
}

void CueController::Update() {
    if (!spinShowed && canCheckAnotherCueRotation) StartCoroutine(rotateCue());
    if (!isServer) drawTargetLines();

    Input& input = engine().input();
    if (input.getMouseButtonDown(0)) {
        steps = 0;
        displayTouched = true;
        isFirstTouch = true;
        touchMousePos = glm::vec3(0.0f);
    }
    if (input.getMouseButtonUp(0)) {
        canRun = true;
        displayTouched = false;
    }
}

void CueController::FixedUpdate() {
    checkFirstCollision();
    shotOpponentTurn();
    shotMyTurn();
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

    if (!ShotPowerIndicator) {
        if (GameObject* p = shotPowerObject.get()) ShotPowerIndicator = Ref<ShotPowerScript>::from(p->getComponent<ShotPowerScript>());
        if (!ShotPowerIndicator) ShotPowerIndicator = Ref<ShotPowerScript>::from(engine().findObjectOfType<ShotPowerScript>(true));
    }
    if (!gameControllerScript) {
        if (GameObject* g = gameControllerObject.get())
            gameControllerScript = Ref<GameControllerScript>::from(g->getComponent<GameControllerScript>());
        if (!gameControllerScript)
            gameControllerScript = Ref<GameControllerScript>::from(engine().findObjectOfType<GameControllerScript>(true));
    }
    if (!potedBallsGUI) potedBallsGUI = componentOn<PotedBallsGUIController>(e, "PotedBallsGUI");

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
