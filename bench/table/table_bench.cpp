// The match table under load: building the scene (rack included) and a
// full-power break run to rest with every ball component attached.

#include <benchmark/benchmark.h>

#include <memory>

#include <glm/geometric.hpp>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "scenes/match_scene_parts.h"
#include "table/spawn_balls_script.h"

namespace {

std::unique_ptr<bs::Engine> buildTable(std::uint64_t seed) {
    bs::EngineSettings s;
    s.headless = true;
    s.randomSeed = seed;
    auto engine = std::make_unique<bs::Engine>(s);
    bs::MatchState& gm = bs::MatchState::of(*engine);
    gm.offlineMode = true;
    gm.roomOwner = true;
    bs::physics::install(*engine, {});
    engine->registerScene("GameScene", [](bs::Scene& sc) { bs::scenes::buildMatchScene(sc); });
    engine->loadScene("GameScene");
    engine->runFrames(1);
    return engine;
}

void BM_BuildMatchTable(benchmark::State& state) {
    bs::log::ScopedCapture quiet;
    buildTable(1);  // pictures and sounds are made once per process
    std::uint64_t seed = 1;
    for (auto _ : state) {
        auto engine = buildTable(++seed);
        benchmark::DoNotOptimize(engine.get());
    }
}
BENCHMARK(BM_BuildMatchTable)->Unit(benchmark::kMillisecond);

// Physics steps per second of a break on the full match table; the counter
// "steps" is the physics steps the break took to come to rest.
void BM_BreakToRest(benchmark::State& state) {
    bs::log::ScopedCapture quiet;
    long long steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = buildTable(static_cast<std::uint64_t>(state.range(0)));
        auto* spawn = engine->findObjectOfType<bs::SpawnBallsScript>();
        bs::Rigidbody* cue = spawn->rigidbodies[0].get();
        const glm::vec3 from = cue->position();
        const long long start = engine->time().fixedStepCount;
        state.ResumeTiming();
        cue->AddForceAtPosition({1.55f, 0.0f, 0.0f}, from, bs::ForceMode::Impulse);
        engine->runUntil([&] { return spawn->allBallsAtRest(); }, 60 * 60);
        steps = engine->time().fixedStepCount - start;
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BreakToRest)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
