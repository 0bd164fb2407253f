// Cost of drawing one frame: the racked table, 16 lit balls with shadows,
// the cue and aiming line and the HUD, at 1280x720 on the software renderer.

#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/transform.h"
#include "platform/frontend/sdl_frontend.h"
#include "preview_scene.h"

namespace {

void BM_RenderFrame(benchmark::State& state) {
    bs::SdlFrontendSettings fs;
    fs.offscreen = true;
    fs.width = static_cast<int>(state.range(0));
    fs.height = static_cast<int>(state.range(1));
    std::string error;
    auto frontend = bs::SdlFrontend::create(fs, error);
    if (!frontend) {
        state.SkipWithError(error.c_str());
        return;
    }
    bs::EngineSettings es;
    es.headless = true;
    es.randomSeed = 1;
    es.screenWidth = fs.width;
    es.screenHeight = fs.height;
    bs::Engine engine(es);
    frontend->attach(engine);
    engine.registerScene("Preview", [&](bs::Scene&) { bs::preview::buildPreviewScene(engine, 0); });
    engine.loadScene("Preview");
    engine.runFrames(2);  // uploads textures and texts
    std::vector<bs::Transform*> balls;
    for (auto* s : engine.sphereRenderers()) balls.push_back(&s->transform());
    float angle = 0.f;
    for (auto _ : state) {
        // Balls turn every frame, as they do while rolling.
        angle += 0.05f;
        for (bs::Transform* t : balls) t->setRotation(glm::angleAxis(angle, glm::vec3(0.f, 1.f, 0.f)));
        frontend->render(engine);
    }
    engine.setFrontend(nullptr);
}
BENCHMARK(BM_RenderFrame)->Args({1280, 720})->Args({640, 360})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
