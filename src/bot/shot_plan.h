#pragma once
// One shot as the computer player means to play it.

#include <glm/vec2.hpp>

namespace bs::bot {

enum class ShotKind {
    Break,   ///< the opening shot into the rack
    Pot,     ///< a called or uncalled pot of a legal ball
    Safety,  ///< a plain legal contact when no pot is on
    Kick,    ///< off one cushion onto a legal ball that cannot be seen directly
    Blind,   ///< nothing sensible found: straight at the nearest legal ball
};

struct ShotPlan {
    ShotKind kind = ShotKind::Blind;
    bool moveCueBall = false;        ///< drag the cue ball to cueBallSpot first (ball in hand)
    glm::vec2 cueBallSpot{0.0f};     ///< where the cue ball stands for the shot (world)
    glm::vec2 aimPoint{0.0f};        ///< where the cue ball's centre is sent (ghost ball, world)
    int steps = 3;                   ///< power steps of the pull, 1..50
    /// Spin dot offset as a fraction of its travel: x to the right, y up
    /// (up is follow, down is draw). Zero: a centre-ball hit.
    glm::vec2 spin{0.0f};
    int targetBall = 0;              ///< first ball meant to be hit (0 when none)
    int pocket = 0;                  ///< pocket number 1..6 for a pot, else 0
    float cutDegrees = 0.0f;         ///< cut angle of a pot
    float score = 0.0f;              ///< the planner's estimate of the chance of success
};

}  // namespace bs::bot
