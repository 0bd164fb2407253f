// CPU cost of a whole computer-against-computer match, headless: per match
// and per shot, for each level.

#include <benchmark/benchmark.h>

#include "bot/headless_match.h"
#include "platform/engine/log.h"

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

}  // namespace

BENCHMARK_MAIN();
