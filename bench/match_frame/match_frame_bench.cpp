// Cost of one 1/60 s frame of the offline match as the program runs it: the
// engine's frame (input, 16-17 physics steps of 1 ms, the game's components,
// animations) and, for the rendered cases, drawing the table, the 16 lit
// balls, the cue, the aiming lines and the HUD at the given size with the
// software renderer into an offscreen surface.
//
// Two moments of a match: aiming before the break (balls at rest, lines
// drawn) and the break itself (the rack spreading; the scene is reloaded and
// the break struck again, outside the timing, every two seconds of play).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "match/match_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/transform.h"
#include "platform/frontend/sdl_frontend.h"
#include "platform/physics/physics.h"
#include "scenes/scenes.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFramesPerBreak = 120;

enum class Moment { Aiming, Break };

class Match {
public:
    /// `width` 0: headless, no drawing.
    Match(int width, int height, std::string& error) {
        if (width > 0) {
            bs::SdlFrontendSettings fs;
            fs.offscreen = true;
            fs.width = width;
            fs.height = height;
            frontend_ = bs::SdlFrontend::create(fs, error);
            if (!frontend_) return;
        }
        bs::EngineSettings es;
        es.headless = true;
        es.randomSeed = 1;
        es.screenWidth = width > 0 ? width : 1280;
        es.screenHeight = height > 0 ? height : 720;
        engine_ = std::make_unique<bs::Engine>(es);
        bs::physics::install(*engine_, bs::physics::PhysicsSettings{});
        bs::scenes::registerGameScenes(*engine_);
        if (frontend_) frontend_->attach(*engine_);
        load();
    }
    ~Match() {
        if (engine_) engine_->setFrontend(nullptr);
    }

    bool ok() const { return engine_ != nullptr; }
    bs::Engine& engine() { return *engine_; }

    /// A fresh offline match, past the opening animations.
    void load() {
        bs::MatchState& gm = bs::MatchState::of(engine());
        gm.resetAllData();
        gm.offlineMode = true;
        gm.roomOwner = true;
        gm.tableNumber = 0;
        engine_->loadScene("GameScene");
        engine_->runFrames(60, kFrame);
    }

    /// The breaker pulls the power handle all the way down and lets go.
    /// False when the cue ball did not move.
    bool strikeBreak() {
        bs::GameObject* handle = engine_->find("PowerHandle");
        bs::GameObject* end = engine_->find("PowerEnd");
        bs::GameObject* white = engine_->find("WhiteBall");
        if (!handle || !end || !white) return false;
        const glm::vec3 start = white->transform().position();
        const glm::vec3 from = handle->transform().position();
        const glm::vec3 to = end->transform().position() - glm::vec3(0.f, 0.5f, 0.f);
        bs::Input& in = engine_->input();
        in.injectPointerDownWorld(from);
        engine_->runFrame(kFrame);
        in.injectPointerMoveWorld(to);
        engine_->runFrame(kFrame);
        in.injectPointerUpWorld(to);
        engine_->runFrames(3, kFrame);
        return glm::distance(start, white->transform().position()) > 0.05f;
    }

private:
    std::unique_ptr<bs::SdlFrontend> frontend_;
    std::unique_ptr<bs::Engine> engine_;
};

void runMatchFrames(benchmark::State& state, int width, int height, Moment moment) {
    bs::log::ScopedCapture quiet;
    std::string error;
    Match match(width, height, error);
    if (!match.ok()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (moment == Moment::Break && !match.strikeBreak()) {
        state.SkipWithError("the break was not struck");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        if (moment == Moment::Break && ++frames == kFramesPerBreak) {
            state.PauseTiming();
            match.load();
            if (!match.strikeBreak()) {
                state.SkipWithError("the break was not struck");
                break;
            }
            frames = 0;
            state.ResumeTiming();
        }
        match.engine().runFrame(kFrame);
    }
}

void BM_MatchFrameRendered(benchmark::State& state) {
    runMatchFrames(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                   static_cast<Moment>(state.range(2)));
}
BENCHMARK(BM_MatchFrameRendered)
    ->ArgNames({"w", "h", "break"})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({720, 1280, 0})  // held tall: the picture turned a quarter
    ->Args({720, 1280, 1})
    ->Unit(benchmark::kMillisecond);

void BM_MatchFrameHeadless(benchmark::State& state) {
    runMatchFrames(state, 0, 0, static_cast<Moment>(state.range(0)));
}
BENCHMARK(BM_MatchFrameHeadless)->ArgNames({"break"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
