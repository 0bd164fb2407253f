#pragma once
// CueController: the component on the cue ball ("WhiteBall") that runs a
// player's side of every shot: aiming and the prediction lines, ball in hand,
// the strike and the snapshot stream, the observer's replay, the rules that
// decide a finished shot, and the hand-over of the turn.
//
// Its implementation is split by concern:
//   cue_controller_aiming.cpp        aiming, target lines, showLines
//   cue_controller_strike.cpp        the strike and the snapshot stream
//   cue_controller_replay.cpp        the observer's replay of a shot
//   cue_controller_adjudication.cpp  checkShot, groups, first contact
//   cue_controller_turns.cpp         match start, turns, pocket calls, pause
//   cue_controller_ball_in_hand.cpp  re-spot and dragging the cue ball
//   cue_controller_events.cpp        room event dispatch (OnEvent)

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/object_ref.h"
#include "platform/engine/sprite.h"
#include "platform/physics/physics.h"
#include "protocol/event_code.h"
#include "protocol/event_content.h"
#include "table/shot_flow.h"

namespace bs {

class AudioSource;
class GameControllerScript;
class GameObject;
class LineRenderer;
class PottedBallsTray;
class Rigidbody;
class ShotPowerScript;
class SpawnBallsScript;
class SpinController;
class SpriteRenderer;
class Text;

/// One snapshot of the table: three vectors per ball (position, velocity,
/// angular velocity), ball 0 the cue ball, so 48 entries for 16 balls.
using BallSnapshot = std::vector<glm::vec3>;

/// Where this device's own shot stands. Only the controller changes it:
///   Aiming        the shooter aims, pulls the power control, places the ball;
///   Armed         the power control was released: the strike goes on the next
///                 physics step that allows it (a press elsewhere disarms it);
///   Running       struck; the balls move and their snapshots stream out;
///   Settling      online: the other device reported its replay at rest and
///                 the shot was judged; waiting for the last ball to stop here;
///   Adjudicating  every ball stopped: the outcome is announced and the turn
///                 handed on, then back to Aiming (or to watching).
enum class ShotPhase { Aiming, Armed, Running, Settling, Adjudicating };

/// The cue ball's controller. One per match scene, on "WhiteBall". All of its
/// work runs on the engine's main thread.
class CueController : public Component, public ShotFlow {
public:
    CueController();
    ~CueController() override;

    // ---- layers and tuning -------------------------------------------------
    /// Layer of the cue ball when it collides normally.
    static constexpr int kNormalLayer = 8;
    /// Layer of the cue ball from a strike with a predicted contact until the
    /// contact is corrected: it passes through object balls.
    static constexpr int kFirstContactLayer = 11;
    /// Prediction lines are drawn at this depth.
    static constexpr float kLineZ = -3.0f;
    /// Length of the aiming sweep, world units.
    static constexpr float kAimSweepLength = 10.0f;
    /// Squared lengths below this count as zero (the engine's vector epsilon).
    static constexpr float kRestEpsilon = 9.9999994e-11f;
    /// Steps between two snapshots of the stream.
    static constexpr int kSnapshotEvery = 16;
    /// Snapshots the observer buffers before its replay starts.
    static constexpr int kReplayBuffer = 20;
    /// Ball radius used for the "no dropping onto another ball" test (x–y distance).
    static constexpr float kBallClearance = 0.38f;

    // ---- scene fields (set by the scene design; missing ones are skipped) ---
    Ref<GameObject> cue;               ///< the cue picture on the table
    Ref<GameObject> posDetector;       ///< point on the cue behind the ball
    Ref<GameObject> targetLine;        ///< "TargetLine": parent of the aiming aids
    Ref<GameObject> circle;            ///< "Circle": ghost-ball outline
    Ref<GameObject> wrongBall;         ///< marker shown when the predicted ball is not allowed
    Ref<LineRenderer> lineRenderer;    ///< "Line": cue ball to ghost ball
    Ref<LineRenderer> lineRenderer2;   ///< "Line2": cue-ball deflection
    Ref<LineRenderer> lineRenderer3;   ///< "Line3": object-ball path
    Ref<GameObject> ballHand;          ///< ball-in-hand marker
    Ref<GameObject> whiteBallLimits;   ///< area allowed before the break
    Ref<GameObject> youWonMessage;     ///< game-over banner
    Ref<GameObject> cueSpinObject;     ///< carries the SpinController
    Ref<GameObject> chatButton;        ///< in-match chat button
    Ref<GameObject> audioController;   ///< holds the match's shared sound players
    Ref<GameObject> gameControllerObject;  ///< carries the GameControllerScript
    Ref<GameObject> shotPowerObject;   ///< "ShotPowerInd": carries the ShotPowerScript
    std::vector<Ref<GameObject>> callPocketsButtons;  ///< index = pocket number - 1
    std::vector<Ref<GameObject>> calledPockets;       ///< index = pocket number - 1
    std::vector<Sprite> cueTextures;                  ///< cue pictures by cue index
    std::uint32_t layerMask = 0xFFFFFFFFu;            ///< what the sweeps may hit

    // ---- components found at start -----------------------------------------
    Ref<Rigidbody> myRigidbody;
    Ref<ShotPowerScript> shotPowerControl;
    Ref<GameControllerScript> gameControllerScript;
    Ref<PottedBallsTray> pottedBallsTray;
    std::vector<Ref<AudioSource>> audioSources;  ///< cue ball's own; the strike sound is the last
    Ref<Text> prizeText;                          ///< prize label of the HUD

    // ---- aiming ------------------------------------------------------------
    physics::RaycastHit hitInfo{};   ///< last aiming sweep's hit
    struct Ray {
        glm::vec3 origin{0.0f};
        glm::vec3 direction{0.0f};
    } ray;                           ///< last aiming sweep
    glm::vec3 endPosition{0.0f};     ///< ghost ball centre, z = -3
    float radius = 0.19f;            ///< cue ball world radius, taken at match start
    bool displayTouched = false;
    bool isFirstTouch = false;
    bool canCheckAnotherCueRotation = true;
    bool ballCollideFirst = false;
    glm::vec3 touchMousePos{0.0f};
    bool spinShowed = false;
    bool movingWhiteBall = false;

    // ---- the shot ----------------------------------------------------------
    ShotPhase shotPhase() const { return phase_; }
    /// Power of the armed (or last) strike, 1..50; 0 when nothing is armed.
    int armedSteps() const { return steps_; }
    /// The power control was released with `steps` (0..50): arms the strike for
    /// the next physics step that allows it. Fewer than 1 step disarms.
    void arm(int steps);
    /// The shot struck here is still being played (Running or Settling).
    bool shotInPlay() const { return phase_ == ShotPhase::Running || phase_ == ShotPhase::Settling; }

    // ShotFlow: what the table tells the owner of the shot.
    bool isShooter() const override { return isServer; }
    bool awaitingRest() const override;
    void onBallsAtRest() override;
    bool replayRunning() const override { return opponentShotStart; }
    void onReplayAtRest() override;

    /// Spin offset of the contact point: y = sideways (positive to the left of
    /// the aim), z = vertical (towards the camera). x is unused.
    glm::vec3 trickShotAdd{0.0f};
    glm::vec3 initShotPos{0.0f};
    glm::vec3 circleShotPos{0.0f};
    glm::vec3 shotDirection{0.0f};
    bool ballsInMovement = false;
    bool isServer = false;
    bool canShowControllers = true;

    // ---- observer's replay ---------------------------------------------------
    glm::vec3 multiFirstShotPower{0.0f};
    glm::vec3 multiFirstShotDirection{0.0f};
    bool firstShotDone = false;
    std::vector<BallSnapshot> multiplayerDataArray;
    int counterFixPositionMulti = 0;
    bool startMovement = false;
    bool opponentShotStart = false;
    int fixedCounter = 0;
    bool canCount = false;

    // ---- engine callbacks --------------------------------------------------
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerDrag(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnApplicationPause(bool paused) override;

    // ---- aiming (cue_controller_aiming.cpp) --------------------------------
    /// Two-step aiming routine: reads the drag, waits 0.01 s, turns the cue
    /// and redraws the prediction.
    Routine rotateCue();
    /// One prediction: sweeps the cue ball along the aim and places the ghost
    /// ball and the contact lines.
    void drawTargetLines();
    /// Places "Line2" and "Line3" for a predicted contact; `linePos` is the
    /// cue ball at z = -3.
    void drawLine(glm::vec3 linePos);
    /// |atan2(B-C) - atan2(B-A)| in degrees, x difference first.
    static float angleBetweenThreePoints(glm::vec3 pointA, glm::vec3 pointB, glm::vec3 pointC);
    /// Degrees per axis unit for a drag that moved `dist` world units this step.
    static float aimStepFactor(float dist);
    /// Degrees a drag turns the cue: axis movement (mx, my), the pointer's
    /// world position (which side of the ball it is on) and the world
    /// distance it moved (the speed curve).
    float dragTurn(float mx, float my, glm::vec3 pointer, float dist) const;
    /// The shooter may turn the cue now: its turn, the balls at rest, no
    /// cue-ball drag, the spin control closed.
    bool canTurnCue() const;
    /// Turns the cue by `degrees` about z when canTurnCue(), announces the
    /// new rotation online and redraws the prediction. The fine-aim strip
    /// and drags in one frame come here.
    void turnCue(float degrees);
    /// Sets the cue's picture to cueTextures[index] (clamped to the list).
    void changeCueImage(int index);
    /// Announces the outcome of the shot to the other device (0.1 s after the
    /// shooter's balls stopped) and ends the Adjudicating phase.
    void showLines();
    /// The direction of the aim in the table plane (unit, z = 0), or zero.
    glm::vec3 aimDirection() const;

    // ---- strike (cue_controller_strike.cpp) --------------------------------
    /// The strike; runs every physics step, fires once when armed and allowed.
    void shotMyTurn();
    /// One snapshot every kSnapshotEvery physics steps while the balls move.
    void streamSnapshots();
    /// The contact point of a strike from `ballPos` aimed along `aimDir`
    /// (unit, table plane) with spin offset `spin` (y sideways, z vertical).
    /// The sideways part is turned with the aim so side spin is the same in
    /// every direction.
    static glm::vec3 spinContactPoint(glm::vec3 ballPos, glm::vec3 aimDir, glm::vec3 spin);
    /// Snapshot of all balls in MatchState::balls order.
    BallSnapshot buildSnapshot() const;
    /// Builds a snapshot and, online, raises event 5 with it.
    void sendData();
    /// Tells the cue ball's anti-tunnelling guard that the last move was made
    /// by hand (re-spot, ball in hand, corrected first contact), not by a shot.
    void movedByHand();
    /// True when every ball in play is at rest (the rack script's rule, which
    /// also ends every shot through onBallsAtRest).
    bool allBallsAtRest() const;

    // ---- replay (cue_controller_replay.cpp) --------------------------------
    /// The observer's replay; runs every physics step.
    void shotOpponentTurn();
    /// Applies one snapshot to the balls: velocities first, position last.
    void applySnapshot(const BallSnapshot& snapshot);
    void onStrikeReceived(const protocol::EventContent& content);
    void onSnapshotReceived(const protocol::EventContent& content, bool final);

    // ---- adjudication (cue_controller_adjudication.cpp) --------------------
    /// Decides the finished shot from the recorded facts.
    void checkShot();
    /// Assigns the groups after a shot that potted only one group.
    void checkBallsTypes(bool fault, bool wasServer, bool setSolid);
    /// Moves the cue ball to the predicted contact once it gets there.
    void checkFirstCollision();
    /// Shows the game-over banner; `lost` switches it to the losing picture.
    void showGameOverBanner(bool lost);

    // ---- turns (cue_controller_turns.cpp) ----------------------------------
    /// Gives this device the turn (a routine: it waits for a pocket call).
    /// Waits for the pocket call of an offline turn, then shows the controls.
    Routine showControllersOnceCalled();
    Routine setMyTurn(bool showTurnMessage);
    /// Gives the turn to the other device; this one watches.
    void setOpponentTurn();
    /// Offline: adjudicates and switches the players on this device.
    void setTurnOffline(bool showTurnMessage);
    /// Offline: the other player takes the table, with ball in hand.
    void passTurnOffline(bool showTurnMessage);
    /// Offline: the rest of a hand-over (facts cleared, controls or the
    /// pocket call for the player now at the table).
    void finishHandOverOffline();
    void callPocket();
    void hidePocketButtons();
    void hideCalledPockets();
    void hideAllControllers();
    void showAllControllers();
    /// Removes the room-event handler (exits from a match).
    void removeOnEventCall();
    /// Freezes the turn clocks.
    void stopTimer();
    /// What a run-out clock does to the turn. `clock` 1 is the local player's
    /// (offline player 1's), 2 the opponent's (offline player 2's).
    void onClockExpired(int clock);
    /// Writes the prize of the match into `prizeText` ("Practice" offline).
    void setPrizeText();

    // ---- hooks for parts that come with the online flow ---------------------
    /// Friend-request dialog (event 192): opens the invitation dialog.
    std::function<void()> onFriendRequest;
    /// Takes the stake at match start online (argument: coins, negative).
    std::function<void(int)> onTakeStake;
    /// Flushes the room's outgoing messages after a pause/resume event.
    std::function<void()> onFlushEvents;
    /// True while this controller takes room events (until removeOnEventCall).
    bool listening() const { return eventHandlerRegistered_; }

    // ---- ball in hand (cue_controller_ball_in_hand.cpp) --------------------
    /// Re-spots the cue ball on the line y = -0.69, from x = 0 (`center`) or
    /// the head spot, stepping toward the breaking cushion until it is free.
    void getNewWhiteBallPosition(bool center);
    /// Clamped drag target for a pointer at world `p`: behind the head string
    /// before the first shot is adjudicated.
    static glm::vec2 clampDragTarget(glm::vec2 p, bool ballsStruck);

    // ---- events (cue_controller_events.cpp) --------------------------------
    /// Room-event handler: acts on the codes this controller owns.
    void OnEvent(protocol::EventCode code, const protocol::EventContent& content, int senderId);

    /// Raises a match event unless the match is offline.
    void raise(protocol::EventCode code, const protocol::EventContent& content = {});

    /// The balls of the match by index (0 = cue ball); empty before the rack.
    const std::vector<Ref<GameObject>>& balls() const;

private:
    mutable Ref<SpawnBallsScript> spawnBalls_;  ///< found on first use
    SpawnBallsScript* rack() const;
    ShotPhase phase_ = ShotPhase::Aiming;
    int steps_ = 0;
    /// Counts physics steps of the snapshot stream (sends when it reads 1).
    int snapshotStep_ = 1;
    /// The match's shared sounds: [0] turn begins, [1] match begins, [2] foul, [3] game over.
    std::vector<Ref<AudioSource>> sharedSounds_;
    void findSceneObjects();
    void syncBallInHandMarker();
    void recordShotEnd();
    void playShared(int index);
    void showMessage(const std::string& text);
    void setCueVisible(bool on);
    void setLineEnabled(const Ref<LineRenderer>& line, bool on);
    void setPowerControlVisible(bool visible);
    void resetSpin();
    void moveBallHandToCueBall();
    SpinController* spinController() const;
    bool groupCleared() const;
    void onOpponentPaused();
    void onOpponentResumed();
    glm::vec3 pointerWorld() const;
    /// A press at `screenPx` went to the table (not a button, a shot control
    /// or the cue ball).
    bool pressLandedOnTable(glm::vec2 screenPx) const;
    /// A press at `screenPx` went to the fine-aim strip.
    bool pressedFineAim(glm::vec2 screenPx) const;

    bool eventHandlerRegistered_ = false;
    bool draggingWhiteBall_ = false;
};

}  // namespace bs
