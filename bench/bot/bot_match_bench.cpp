// CPU cost of a whole computer-against-computer match, headless: per match
// and per shot, for each level.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bot/headless_match.h"
#include "bot/shot_planner.h"
#include "bot/table_view.h"
#include "match/match_state.h"
#include "table/spawn_balls_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"
#include "table/dont_go_through_things.h"

namespace {

void BM_BotMatch(benchmark::State& state) {
    bs::log::ScopedCapture quiet;
    bs::BotMatchSettings s;
    s.seed = 77;
    s.level1 = static_cast<int>(state.range(0));
    s.level2 = static_cast<int>(state.range(0));
    int index = 0;
    double shots = 0, simSeconds = 0;
    for (auto _ : state) {
        const bs::BotMatchResult r = bs::playOfflineBotMatch(s, index++);
        shots += r.shots;
        simSeconds += r.simSeconds;
        benchmark::DoNotOptimize(r.winner);
    }
    const double matches = static_cast<double>(state.iterations());
    state.counters["shots_per_match"] = shots / matches;
    state.counters["sim_s_per_match"] = simSeconds / matches;
    // Seconds (of process CPU) per shot, and simulated game seconds per CPU second.
    state.counters["cpu_s_per_shot"] =
        benchmark::Counter(shots, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sim_s_per_cpu_s"] = benchmark::Counter(simSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BotMatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(8)->MeasureProcessCPUTime();

// One plan on a spread-out table of 15 balls: with the cue ball in place
// (arg 0) and with ball in hand (arg 1, the search over cue-ball spots).
void BM_Plan(benchmark::State& state) {
    bs::log::ScopedCapture quiet;
    bs::EngineSettings es;
    es.headless = true;
    es.randomSeed = 5;
    auto engine = std::make_unique<bs::Engine>(es);
    auto& gm = bs::MatchState::of(*engine);
    gm.offlineMode = true;
    gm.roomOwner = true;
    gm.tableNumber = 0;
    bs::physics::install(*engine, bs::physics::PhysicsSettings{});
    engine->registerScene("GameScene", [](bs::Scene& scene) { bs::scenes::buildMatchScene(scene); });
    engine->loadScene("GameScene");
    engine->runFrames(2);
    // A table after a while: the balls on a loose grid, a little shaken.
    bs::Random jitter(9);
    for (int n = 0; n <= 15; ++n) {
        bs::GameObject* b = engine->findObjectOfType<bs::SpawnBallsScript>()->balls[static_cast<size_t>(n)].get();
        if (auto* guard = b->getComponent<bs::DontGoThroughThings>()) guard->setEnabled(false);
        const float x = -4.2f + 1.2f * static_cast<float>(n % 8) + jitter.range(-0.2f, 0.2f);
        const float y = -2.4f + 1.3f * static_cast<float>(n / 8) * 2.0f + jitter.range(-0.2f, 0.2f);
        auto* rb = b->getComponent<bs::Rigidbody>();
        rb->setPosition(glm::vec3(x, y, bs::table::kBallZ));
        b->transform().setPosition(glm::vec3(x, y, bs::table::kBallZ));
    }
    engine->runFrames(1);
    gm.ballsStruck = true;
    gm.hasCueInHand = state.range(0) != 0;
    auto view = bs::bot::TableView::read(*engine);
    if (!view) {
        state.SkipWithError("no table");
        return;
    }
    bs::bot::ShotPlanner planner(*engine, bs::bot::BotSkill::forLevel(3));
    bs::Random random(1);
    for (auto _ : state) {
        bs::bot::ShotPlan plan = planner.plan(*view, random);
        benchmark::DoNotOptimize(plan.steps);
    }
    engine.reset();
}
BENCHMARK(BM_Plan)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
