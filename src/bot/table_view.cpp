/*
 * Builds a snapshot of the table for the bot: keeps the rack's balls that lie on the cloth, copies
 * the rule flags, then derives which balls may be aimed at. The targets come last because they
 * depend on both earlier steps. The lookups search only this snapshot, so later movement on the
 * table does not show in them.
 */
#include "bot/table_view.h"

#include <algorithm>
#include <cmath>

#include "match/match_state.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "table/table_geometry.h"
#include "platform/engine/engine.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"

namespace bs::bot {

namespace {

// A ball counts as in play while its ball component says so and it lies on
// the cloth (a potted ball falls away from the table plane).
bool onCloth(GameObject* go) {
    if (!go || !go->activeInHierarchy()) return false;
    // An object without this component is judged by its position alone.
    if (auto* lz = go->getComponent<TableBall>(); lz && !lz->ballActive) return false;
    const glm::vec3 p = go->transform().position();
    constexpr float kSlack = 0.05f;
    return std::fabs(p.z - table::kBallZ) < kSlack && p.x > table::kHeadCushionX - kSlack &&
           p.x < table::kFootCushionX + kSlack && p.y > table::kBottomCushionY - kSlack &&
           p.y < table::kTopCushionY + kSlack;
}

}  // namespace

std::optional<TableView> TableView::read(Engine& engine) {
    const MatchState& gm = MatchState::of(engine);
    const SpawnBallsScript* rack = engine.findObjectOfType<SpawnBallsScript>();
    // Indices 0 to 15 are read below, so a shorter rack must yield no view.
    if (!rack || rack->balls.size() < 16) return std::nullopt;
    const auto& balls = rack->balls;
    TableView v;
    GameObject* white = balls[0].get();
    if (!onCloth(white)) return std::nullopt;
    const glm::vec3 w = white->transform().position();
    v.cue = BallOnTable{0, glm::vec2(w.x, w.y), white};
    for (int n = 1; n <= 15; ++n) {
        GameObject* go = balls[static_cast<size_t>(n)].get();
        if (!onCloth(go)) continue;
        const glm::vec3 p = go->transform().position();
        v.objectBalls.push_back(BallOnTable{n, glm::vec2(p.x, p.y), go});
    }
    v.breakShot = !gm.ballsStruck;
    v.ballInHand = gm.hasCueInHand;
    v.openTable = !gm.playersHaveTypes;

    auto inPlay = [&](int n) { return v.ball(n) != nullptr; };
    if (v.openTable) {
        for (const auto& b : v.objectBalls)
            if (b.number != 8) v.legalTargets.push_back(b.number);
    } else {
        v.onEight = gm.ownSolids ? gm.solidPotted >= 7 : gm.stripedPotted >= 7;
        if (!v.onEight) {
            // Solids run from 1 to 7 and stripes from 9 to 15, so the eight falls in neither
            // range.
            const int first = gm.ownSolids ? 1 : 9;
            for (int n = first; n < first + 7; ++n)
                if (inPlay(n)) v.legalTargets.push_back(n);
        }
    }
    // With nothing else left to aim at, the eight is the ball.
    if (v.legalTargets.empty() && inPlay(8)) {
        // This also covers a potted count below seven with none of the group on the cloth; onEight
        // is then raised to match. On an open table the eight becomes a target but onEight stays
        // false.
        v.legalTargets.push_back(8);
        if (!v.openTable) v.onEight = true;
    }
    return v;
}

// Asking for 0 gives nullptr, since the cue ball is kept apart. The pointer leads into objectBalls
// and is valid only while that vector is unchanged.
const BallOnTable* TableView::ball(int number) const {
    for (const auto& b : objectBalls)
        if (b.number == number) return &b;
    return nullptr;
}

bool TableView::isLegalTarget(int number) const {
    return std::find(legalTargets.begin(), legalTargets.end(), number) != legalTargets.end();
}

}  // namespace bs::bot
