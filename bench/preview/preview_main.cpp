// breakshot-preview [--width W] [--height H] [--table N] [--out FILE] [--offscreen] [--seed S]
// Builds the preview scene, renders a couple of frames and saves a PNG.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/engine.h"
#include "platform/frontend/sdl_frontend.h"
#include "preview_scene.h"

// Returns 2 for an unknown option, 1 when the frontend cannot be created or the picture cannot be
// saved, and 0 once it is written.
int main(int argc, char** argv) {
    bs::SdlFrontendSettings fs;
    fs.title = "Breakshot preview";
    int table = 0;
    uint64_t seed = 7;
    std::string out = "preview.png";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the option's value, so the loop does not read that value as an option
        // itself. After the last argument it gives an empty string, which atoi and strtoull turn
        // into 0.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--width") fs.width = std::atoi(next().c_str());
        else if (a == "--height") fs.height = std::atoi(next().c_str());
        else if (a == "--table") table = std::atoi(next().c_str());
        else if (a == "--out") out = next();
        else if (a == "--offscreen") fs.offscreen = true;
        else if (a == "--seed") seed = std::strtoull(next().c_str(), nullptr, 10);
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    std::string error;
    auto frontend = bs::SdlFrontend::create(fs, error);
    if (!frontend) {
        std::fprintf(stderr, "breakshot-preview: %s\n", error.c_str());
        return 1;
    }
    bs::EngineSettings es;
    es.randomSeed = seed;
    // The same size as the frontend's, because the scene fits its camera to the engine's screen
    // size.
    es.screenWidth = fs.width;
    es.screenHeight = fs.height;
    bs::Engine engine(es);
    frontend->attach(engine);
    engine.registerScene("Preview", [&](bs::Scene&) { bs::preview::buildPreviewScene(engine, table); });
    engine.loadScene("Preview");
    engine.runFrames(3);
    const bool ok = frontend->saveScreenshot(out);
    std::printf("%s %s (%dx%d, renderer %s)\n", ok ? "wrote" : "FAILED", out.c_str(), frontend->screenSize().x,
                frontend->screenSize().y, frontend->rendererName().c_str());
    // Unlinks the two before the locals are destroyed in reverse order, the engine first and the
    // frontend after it.
    engine.setFrontend(nullptr);
    return ok ? 0 : 1;
}
