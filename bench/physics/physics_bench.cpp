// Cost of the physics: one step of a full table in motion, a break
// simulated to rest, and one cushion impact on its own. Reported per
// simulated second at the 1 kHz step; the budget is 10 ms of CPU per
// simulated second.
//
// Before cushion impacts were integrated through the impulse (and while a
// 150 rad/s cap kept fast balls sliding), the same machine measured
// 5.2-5.3 ms per simulated second for the moving table and 4.1 ms for the
// break to rest; each benchmark prints that figure as "was_ms_per_sim_s".

#include <memory>

#include <benchmark/benchmark.h>

#include "platform/physics/physics_world.h"
#include "pool_table.h"

namespace {

using namespace bs::physics;
using namespace bs::physics::testing;
constexpr float kDt = 0.001f;

struct Table {
    PhysicsWorld world;
    std::vector<BodyId> balls;
    Table() {
        addTable(world);
        balls.push_back(addBall(world, -2.9f, -0.69f));
        for (BodyId b : addRack(world, 2.77f, -0.69f)) balls.push_back(b);
        // Six pocket triggers, as on the game's table: the hole less a ball
        // radius (corners 0.36, sides 0.34, 0.32 outside the nose line).
        struct Trigger {
            glm::vec3 at;
            float radius;
        };
        for (const Trigger& p : {Trigger{glm::vec3(kLeft, kTop, kZ), 0.17f},
                                 Trigger{glm::vec3(0, kTop + 0.32f, kZ), 0.15f},
                                 Trigger{glm::vec3(kRight, kTop, kZ), 0.17f},
                                 Trigger{glm::vec3(kLeft, kBottom, kZ), 0.17f},
                                 Trigger{glm::vec3(0, kBottom - 0.32f, kZ), 0.15f},
                                 Trigger{glm::vec3(kRight, kBottom, kZ), 0.17f}}) {
            BodyDesc d;
            d.isTrigger = true;
            d.shape = ShapeDesc::sphere(p.radius);
            d.position = p.at;
            world.createBody(d);
        }
    }
    void strike() { world.applyImpulseAtPoint(balls[0], glm::vec3(1.55f, 0.01f, 0), world.position(balls[0])); }
};

// One step with all 16 balls moving (0.15 s after a full-power break).
void BM_StepSixteenBallsMoving(benchmark::State& state) {
    auto fresh = [] {
        auto t = std::make_unique<Table>();
        t->strike();
        for (int i = 0; i < 150; ++i) t->world.step(kDt);
        return t;
    };
    auto t = fresh();
    int n = 0;
    double impacts = 0;
    for (auto _ : state) {
        t->world.step(kDt);
        impacts += t->world.impactsLastStep();
        if (++n == 500) {  // keep the table busy: re-rack and strike again
            state.PauseTiming();
            t = fresh();
            n = 0;
            state.ResumeTiming();
        }
    }
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // CPU seconds per simulated second, shown in milliseconds.
    state.counters["cpu_ms_per_sim_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kDt / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["was_ms_per_sim_s"] = 5.25;
    state.counters["impacts_per_step"] = impacts / static_cast<double>(state.iterations());
}

// A full-power break simulated until every ball rests.
void BM_BreakToRest(benchmark::State& state) {
    double simulated = 0;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Table t;
        t.strike();
        state.ResumeTiming();
        int n = 0;
        while (!allAtRest(t.world, t.balls) && n < 120000) {
            t.world.step(kDt);
            ++n;
        }
        steps += n;
        simulated += n * kDt;
    }
    state.counters["sim_s_per_break"] = simulated / static_cast<double>(state.iterations());
    state.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    // CPU seconds per simulated second, shown in milliseconds.
    state.counters["cpu_ms_per_sim_s"] =
        benchmark::Counter(simulated / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["was_ms_per_sim_s"] = 4.1;
}

// One cushion impact, integrated through its impulse: a rolling ball with
// side spin into a cushion at 45 degrees and 2 m/s.
void BM_CushionImpact(benchmark::State& state) {
    const PhysicsSettings settings;
    const glm::vec3 n(-1, 0, 0);
    for (auto _ : state) {
        BallState b;
        b.v = glm::vec3(9.43f, 9.43f, 0);
        b.w = rollingSpin(b.v) + glm::vec3(0, 0, -70);
        benchmark::DoNotOptimize(ballCushionImpact(b, n, settings));
        benchmark::DoNotOptimize(b);
    }
}

}  // namespace

BENCHMARK(BM_StepSixteenBallsMoving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreakToRest)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CushionImpact)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
