#pragma once
// What the computer player knows about the table before a shot: where the
// balls in play are, which of them it may aim at, and the rule state that
// shapes the shot (break, ball in hand, groups). Read from the match state
// and the balls' transforms; the bot never writes any of it.

#include <optional>
#include <vector>

#include <glm/vec2.hpp>

namespace bs {
class Engine;
class GameObject;
}

namespace bs::bot {

/// One ball on the cloth.
struct BallOnTable {
    int number = 0;                 ///< 0 = cue ball, 1..15 object balls
    glm::vec2 position{0.0f};       ///< table plane, world units
    GameObject* object = nullptr;   ///< valid for the frame the view was read in
};

struct TableView {
    BallOnTable cue;                   ///< the cue ball (number 0)
    std::vector<BallOnTable> objectBalls;  ///< object balls in play
    std::vector<int> legalTargets;     ///< balls the shooter may aim at first
    bool breakShot = false;            ///< the opening shot has not been adjudicated yet
    bool ballInHand = false;           ///< the shooter may move the cue ball first
    bool onEight = false;              ///< the shooter's group is cleared: only the eight is left
    bool openTable = true;             ///< groups not yet assigned

    /// Reads the current table from the match state. Returns nothing while
    /// the rack does not exist yet or the cue ball is off the cloth.
    static std::optional<TableView> read(Engine& engine);

    /// The object ball with this number, or nullptr if it is not in play.
    const BallOnTable* ball(int number) const;
    /// Whether `number` may legally be potted by the shooter on this shot.
    bool isLegalTarget(int number) const;
};

}  // namespace bs::bot
