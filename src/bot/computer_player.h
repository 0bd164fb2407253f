#pragma once
// The computer player: a component that plays the seats it is given in a
// match on this device. When the controls come up for one of its seats (its
// turn, the balls at rest) it looks at the table for a moment, plans a shot
// (ShotPlanner) and then plays it the way a person does, through the
// pointer only: it presses a pocket-call button when the table asks for one,
// drags the cue ball when it has ball in hand, turns the cue with drags,
// sets spin on the spin ball and pulls the power handle. It reads the match
// state and the ball positions to plan; it never writes a game field.

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "bot/bot_skill.h"
#include "bot/shot_plan.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace bs {
class CueController;
class GameObject;
}

namespace bs::bot {

class ComputerPlayer : public Component {
public:
    /// Strength 1..3 (see BotSkill); also resets the thinking time.
    void setLevel(int level);
    int level() const { return skill_.level; }
    const BotSkill& skill() const { return skill_; }

    /// Offline seats (MatchState::offlinePlayerTurn values, 1 or 2) it plays.
    std::vector<int> seats{2};
    /// Plays whenever this device is the shooter, whatever the seat (a
    /// device of its own in an online-style match).
    bool playsWhenShooter = false;
    /// Multiplies the thinking time (game seconds); the headless runner
    /// shortens it.
    float thinkScale = 1.0f;
    /// Logs every plan it makes (one info line per shot).
    bool trace = false;

    // ---- What it has done (for tests and the match report) ------------------
    int shotsPlayed() const { return shotsPlayed_; }
    int pocketsCalled() const { return pocketsCalled_; }
    int cueBallPlacements() const { return placements_; }
    /// The plan of the shot being played or last played.
    const ShotPlan& currentPlan() const { return plan_; }
    /// Aim angle it meant to play (degrees from +x, noise included).
    float intendedAimDegrees() const { return targetAim_; }
    /// True between the start of its thinking and the end of its shot.
    bool busy() const { return phase_ != Phase::Idle; }

    void Awake() override;
    void Update() override;
    void OnDisable() override;

private:
    enum class Phase { Idle, Thinking, CallPocket, PlaceBall, Aim, Spin, Power, WaitStrike, WaitShotEnd };

    bool seatIsMine() const;
    bool gameOver(const CueController& cc) const;
    bool myTurn(const CueController& cc) const;
    bool stillAtTable(const CueController& cc) const;
    bool pocketButtonsShown(const CueController& cc) const;
    bool powerControlReady(const CueController& cc);
    bool controlsUp(CueController& cc);
    void makePlan(CueController& cc);
    void afterPocketCall(CueController& cc);
    void startAim(CueController& cc);
    float currentAim(const CueController& cc) const;
    float gaussian();
    void enter(Phase p);
    void abort();

    void stepCallPocket(CueController& cc);
    void stepPlaceBall(CueController& cc);
    void stepAim(CueController& cc);
    void stepSpin(CueController& cc);
    void stepPower(CueController& cc);

    // Pointer, in screen pixels; one gesture event per frame at most.
    void press(glm::vec2 screen);
    void moveTo(glm::vec2 screen);
    void release();
    glm::vec2 toScreen(glm::vec3 world) const;
    glm::vec2 pointerWorld() const;

    BotSkill skill_ = BotSkill::forLevel(2);
    Phase phase_ = Phase::Idle;
    int sub_ = 0;        ///< step within the phase
    int frames_ = 0;     ///< frames spent in the current step
    int attempts_ = 0;   ///< retries of the current phase
    float thinkUntil_ = 0.0f;
    ShotPlan plan_;
    float aimNoise_ = 0.0f;
    float targetAim_ = 0.0f;
    int stillFrames_ = 0;
    float lastHandleX_ = 1e9f;
    std::vector<glm::vec2> path_;
    size_t pathIndex_ = 0;
    Ref<GameObject> callButton_;  ///< the pocket-call button being pressed
    Ref<CueController> cueController_;  ///< the match's, found on first use
    glm::vec3 gestureOrigin_{0.0f};  ///< where the current press went down (world)

    bool held_ = false;
    glm::vec2 pointer_{0.0f};

    int shotsPlayed_ = 0;
    int pocketsCalled_ = 0;
    int placements_ = 0;
};

}  // namespace bs::bot
