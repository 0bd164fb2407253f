#pragma once
// The computer player's brain: looks at the table and chooses a shot. Pots
// are found by ghost-ball aiming at every pocket, checked with sphere sweeps
// (cue ball to ghost ball, object ball to pocket) and scored by the chance of
// making them (cut angle and distances) and by what they leave. With ball in
// hand it also chooses where to put the cue ball. Reads the table only.

#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "bot/bot_skill.h"
#include "bot/shot_plan.h"
#include "bot/table_view.h"

namespace bs {
class Engine;
class GameObject;
class Random;
}  // namespace bs

namespace bs::bot {

class ShotPlanner {
public:
    /// `engine` must have the physics installed and outlive the planner.
    ShotPlanner(Engine& engine, BotSkill skill);

    /// The best shot for `table` as this player sees it (no noise applied).
    /// `random` breaks ties and picks among near-equal shots on low levels.
    ShotPlan plan(const TableView& table, Random& random) const;

    /// The shot that drives the cue ball into the rack's apex ball.
    ShotPlan planBreak(const TableView& table, Random& random) const;

    /// Power steps that send the cue ball `cueTravel` units to a contact at
    /// `cutDegrees` and the object ball `objectTravel` units after it.
    static int stepsFor(float cueTravel, float objectTravel, float cutDegrees);

    /// Steps of the pull for a cue-ball speed of `speed` units/s.
    static int stepsForSpeed(float speed);

    /// Whether a ball-sized sweep from `from` along `dir` meets nothing but
    /// (optionally) `expected` within `distance`; the cue ball is looked
    /// through, since it will have left its place when the shot is played.
    /// Returns the distance at which `expected` is met, or a negative number
    /// when something else is in the way (or `expected` is not met).
    float sweepTo(glm::vec2 from, glm::vec2 dir, float distance, const GameObject* expected) const;

    /// Deceleration of a rolling ball on this cloth, units/s² (measured).
    static constexpr float kRollingDecel = 1.22f;
    /// Cue-ball speed per power step, units/s.
    static constexpr float kSpeedPerStep = 1.55f;

private:
    struct Candidate {
        int ball = 0;
        int pocket = 0;
        glm::vec2 cue{0.0f};
        glm::vec2 ghost{0.0f};
        glm::vec2 toPocket{0.0f};  ///< unit, object ball to pocket
        float cut = 0.0f;          ///< degrees
        float cueTravel = 0.0f;
        float objectTravel = 0.0f;
        float chance = 0.0f;       ///< estimated chance of the pot
        float score = 0.0f;        ///< chance plus what it leaves
    };

    std::vector<Candidate> potCandidates(const TableView& t, glm::vec2 cue, bool lookAhead) const;
    std::optional<Candidate> evaluatePot(const TableView& t, glm::vec2 cue, const BallOnTable& ball,
                                         int pocketIndex, float mouthOffset) const;
    float leaveValue(const TableView& t, const Candidate& c) const;
    bool verify(const TableView& t, const Candidate& c) const;
    ShotPlan potPlan(const TableView& t, const Candidate& c) const;
    /// The ghost-ball place that sends the object ball along `c.toPocket`
    /// once the throw of the contact is allowed for, for a shot of `steps`
    /// (the cue ball stunned at the contact when it is drawn).
    glm::vec2 throwCorrectedGhost(const Candidate& c, int steps, bool stunned) const;
    std::optional<ShotPlan> choosePot(const TableView& t, glm::vec2 cue, Random& random) const;
    std::optional<ShotPlan> chooseBallInHand(const TableView& t, Random& random) const;
    std::optional<ShotPlan> chooseSafety(const TableView& t, glm::vec2 cue) const;
    std::optional<ShotPlan> chooseKick(const TableView& t, glm::vec2 cue) const;
    ShotPlan blindShot(const TableView& t, glm::vec2 cue) const;
    bool spotIsFree(const TableView& t, glm::vec2 p) const;
    bool laneClear(const TableView& t, glm::vec2 a, glm::vec2 b, int ignoreA, int ignoreB) const;

    Engine& engine_;
    BotSkill skill_;
};

}  // namespace bs::bot
