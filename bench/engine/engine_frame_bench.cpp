// One 1/60 s frame of a scene shaped like a match: 16 balls with sphere
// renderers and a per-step component, a table, a cue with a line renderer,
// and a HUD canvas of ~120 widgets, some animated. The 1 ms fixed step means
// ~17 fixed steps per frame. What is measured is the engine's own overhead:
// the components do almost nothing.

#include <benchmark/benchmark.h>

#include "platform/engine/animator.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/image.h"
#include "platform/engine/line_renderer.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"

namespace {

using namespace bs;

// Runs in every fixed step, so its cost counts about 17 times a frame for each of the 16 balls.
// The sum gives the call a small effect.
struct BallStep : Component {
    float acc = 0;
    void FixedUpdate() override { acc += time().deltaTime; }
};
// The once-a-frame counterpart: it sits on the cue and on one label of each panel, 13 in all.
struct Ticker : Component {
    int n = 0;
    void Update() override { ++n; }
};

// Creates 140 objects: camera, table, cue, canvas, 16 balls, 12 panels and 108 widgets on the
// panels.
void buildMatchLike(Engine& e) {
    auto& cam = e.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 0, -10});
    cam.addComponent<Camera>();
    // One texture of 64 by 32 pixels with four bytes each, shared by the sprites and the balls.
    auto tex = std::make_shared<Texture>(64, 32, std::vector<uint8_t>(64 * 32 * 4, 200));
    auto& table = e.createObject("table");
    table.addComponent<SpriteRenderer>(Sprite::fromTexture(tex));
    for (int i = 0; i < 16; ++i) {
        auto& b = e.createObject(i == 0 ? "WhiteBall" : "Ball" + std::to_string(i));
        b.setTag(b.name());
        // Sets the balls in a row from x = -3 to x = 3, 0.4 apart.
        b.transform().setPosition({float(i) * 0.4f - 3, 0, -0.24f});
        b.addComponent<SphereRenderer>().texture = tex;
        b.addComponent<BallStep>();
    }
    auto& cue = e.createObject("cue");
    cue.addComponent<SpriteRenderer>(Sprite::fromTexture(tex));
    cue.addComponent<LineRenderer>().setPositionCount(2);
    cue.addComponent<Ticker>();
    auto& cv = e.createObject("Canvas");
    cv.addComponent<Canvas>();
    for (int p = 0; p < 12; ++p) {
        auto& panel = e.createObject("panel" + std::to_string(p), &cv.transform());
        panel.addComponent<RectTransform>().sizeDelta = {200, 80};
        panel.addComponent<Image>();
        // Panels 0, 3, 6 and 9 pulse, so four animators run in each frame.
        if (p % 3 == 0) {
            auto& anim = panel.addComponent<Animator>();
            AnimationClip clip;
            clip.name = "pulse";
            clip.length = 1;
            clip.loop = true;
            // The scale goes from 1 to 1.1 and back within the one-second clip. First and last key
            // are equal, so the loop has no jump.
            clip.tracks.push_back({"", AnimProperty::LocalScale, {{0, {1, 1, 1, 0}}, {0.5f, {1.1f, 1.1f, 1, 0}}, {1, {1, 1, 1, 0}}}});
            anim.addClip(clip);
            anim.Play("pulse");
        }
        for (int k = 0; k < 9; ++k) {
            auto& w = e.createObject("w" + std::to_string(p) + "_" + std::to_string(k), &panel.transform());
            w.addComponent<RectTransform>();
            // Widgets 0, 3 and 6 of a panel are buttons with an image and the other six are
            // labels: 36 buttons and 72 labels in all.
            if (k % 3 == 0) {
                w.addComponent<Image>();
                w.addComponent<Button>();
            } else {
                w.addComponent<Text>("label");
            }
            if (k == 4) w.addComponent<Ticker>();
        }
    }
}

void BM_MatchFrame(benchmark::State& state) {
    EngineSettings s;
    s.headless = true;
    s.randomSeed = 1;
    Engine e(s);
    buildMatchLike(e);
    // Start-up work of the first frames is done here, outside the timed loop.
    e.runFrames(5);
    state.counters["objects"] = double(e.objects().size());
    for (auto _ : state) e.runFrame(1.0f / 60.0f);
    // An average over all frames so far, the five warm-up frames included.
    state.counters["fixedStepsPerFrame"] = double(e.time().fixedStepCount) / double(e.time().frameCount);
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

// The same scene with the pointer held down and moving, which adds input handling over the canvas
// to each frame.
void BM_MatchFramePointerDrag(benchmark::State& state) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    buildMatchLike(e);
    e.input().injectPointerDown({900, 600});
    // Lets the engine take in the press before timing starts, so each timed frame sees a drag
    // already under way.
    e.runFrames(2);
    float x = 900;
    for (auto _ : state) {
        // Moves one pixel a frame from 900 up to 1201 and then jumps back to 900, so the position
        // changes in every frame however long the benchmark runs.
        x = x > 1200 ? 900 : x + 1;
        e.input().injectPointerMove({x, 600});
        e.runFrame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_MatchFramePointerDrag)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
