/*
 * Plays one break shot on a private headless engine and reports it as a JSON line. The offline
 * match state is set up, the scene is loaded and given two frames to run, then the cue ball is
 * struck towards the nearest object ball. Frames of fixed length follow until the balls rest or
 * the frame limit is reached, while the potted balls are noted in order.
 */
#include "app/break_simulation.h"

#include <ostream>
#include <vector>

#include <glm/geometric.hpp>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "scenes/match_scene_parts.h"
#include "table/table_ball.h"
#include "table/spawn_balls_script.h"

namespace bs {

namespace {
constexpr float kBreakImpulse = 1.55f;
constexpr float kFrame = 1.0f / 60.0f;
// 7200 frames of 1/60 s, which is 120 s of game time.
constexpr int kMaxFrames = 120 * 60;
}  // namespace

int runBreakSimulation(std::uint64_t seed, std::ostream& out) {
    EngineSettings settings;
    settings.headless = true;
    settings.randomSeed = seed;
    Engine engine(settings);
    MatchState& gm = MatchState::of(engine);
    gm.offlineMode = true;
    gm.roomOwner = true;
    gm.tableNumber = 0;
    physics::install(engine, physics::PhysicsSettings{});
    engine.registerScene("GameScene", [](Scene& s) { scenes::buildMatchScene(s); });
    engine.loadScene("GameScene");
    engine.runFrames(2, kFrame);

    SpawnBallsScript* spawn = engine.findObjectOfType<SpawnBallsScript>();
    if (!spawn || spawn->balls.size() != SpawnBallsScript::kBallCount || !spawn->rigidbodies[0]) {
        log::error("break simulation", "table not built");
        return 1;
    }
    // The apex ball is the one nearest the cue ball.
    GameObject* white = spawn->balls[0].get();
    const glm::vec3 from = white->transform().position();
    glm::vec3 apex{0.0f};
    float best = 1e30f;
    // Starts at 1 because index 0 is the cue ball, whose distance to itself would win.
    for (int n = 1; n < SpawnBallsScript::kBallCount; ++n) {
        if (GameObject* b = spawn->balls[n].get()) {
            const glm::vec3 p = b->transform().position();
            if (glm::distance(p, from) < best) {
                best = glm::distance(p, from);
                apex = p;
            }
        }
    }
    glm::vec3 dir = apex - from;
    // The z part is dropped before normalizing, so the direction lies in the x-y plane with length
    // 1 and the impulse keeps its full strength.
    dir.z = 0.0f;
    dir = glm::normalize(dir);

    // Read just before the strike, so the steps of the set-up frames are not counted.
    const long long startSteps = engine.time().fixedStepCount;
    spawn->rigidbodies[0]->AddForceAtPosition(dir * kBreakImpulse, from, ForceMode::Impulse);

    std::vector<int> potted;
    std::vector<bool> seen(SpawnBallsScript::kBallCount, false);
    bool rest = false;
    long long steps = 0;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        engine.runFrame(kFrame);
        for (int n = 0; n < SpawnBallsScript::kBallCount; ++n) {
            const TableBall* lz = spawn->ballScripts[n].get();
            // A ball counts as potted once it is no longer active, and seen keeps it from being
            // listed again in later frames. Balls that drop within the same frame are listed by
            // number.
            if (!seen[n] && lz && !lz->ballActive) {
                seen[n] = true;
                potted.push_back(n);
            }
        }
        // Tested after the scan above, so a ball potted in the last frame is still recorded.
        if (spawn->allBallsAtRest()) {
            rest = true;
            break;
        }
    }
    steps = engine.time().fixedStepCount - startSteps;

    out << "{\"seed\":" << seed << ",\"steps\":" << steps << ",\"potted\":[";
    for (std::size_t i = 0; i < potted.size(); ++i) out << (i ? "," : "") << potted[i];
    out << "],\"cushion_balls\":" << gm.ballTouchBeforeStrike.size()
        << ",\"rest\":" << (rest ? "true" : "false") << "}\n";
    // Reaching the frame limit also returns 0; only "rest":false in the line tells it apart.
    return 0;
}

}  // namespace bs
