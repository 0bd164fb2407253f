// The SDL frontend drawing into an offscreen software surface: the preview
// scene comes out as a table with balls, at small and large sizes, and a
// missing font stops start-up with a message naming the package.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/sphere_renderer.h"
#include "platform/engine/transform.h"
#include "platform/frontend/sdl_frontend.h"
#include "preview_scene.h"
#include "table/table_geometry.h"

namespace {

// Renders the preview scene with a headless engine and a software frontend, then judges the
// picture by single pixels. Fixture tests call open() first: it runs the scene and copies the
// picture into `pixels`. screenOf() turns a world point into a picture position through the
// engine, and at() reads the colour there. The copy does not follow the scene, so a test that
// changes something calls rerender() before sampling again.
struct Px {
    int r, g, b;
};

class OffscreenFrontend : public ::testing::Test {
protected:
    void open(int w, int h) {
        bs::SdlFrontendSettings s;
        s.offscreen = true;
        s.width = w;
        s.height = h;
        std::string error;
        frontend = bs::SdlFrontend::create(s, error);
        ASSERT_TRUE(frontend) << error;
        bs::EngineSettings es;
        es.headless = true;
        es.randomSeed = 3;
        es.screenWidth = w;
        es.screenHeight = h;
        engine = std::make_unique<bs::Engine>(es);
        frontend->attach(*engine);
        engine->registerScene("Preview", [this](bs::Scene&) { bs::preview::buildPreviewScene(*engine, 0); });
        engine->loadScene("Preview");
        engine->runFrames(2);
        pixels = frontend->readPixels(size);
        ASSERT_EQ(size, glm::ivec2(w, h));
    }
    void TearDown() override {
        // The engine lets go of the frontend first, so it is not left attached while the two are
        // destroyed. It is null when open() stopped at a failed create().
        if (engine) engine->setFrontend(nullptr);
        engine.reset();
        frontend.reset();
    }
    Px at(glm::vec2 p) const {
        // Clamping keeps the read inside the buffer: a point off the picture gives the nearest
        // edge pixel, so x = 1280 in a 1280-wide picture reads column 1279.
        const int x = std::clamp(int(p.x), 0, size.x - 1), y = std::clamp(int(p.y), 0, size.y - 1);
        // Rows are packed with four bytes a pixel, the fourth unused here: in a 1280-wide picture,
        // pixel (10, 2) starts at byte (2 * 1280 + 10) * 4 = 10280.
        const uint8_t* q = &pixels[(size_t(y) * size.x + x) * 4];
        return {q[0], q[1], q[2]};
    }
    glm::vec2 screenOf(glm::vec2 world) const { return engine->worldToScreen({world, 0.f}); }
    void rerender() {
        engine->runFrames(1);
        pixels = frontend->readPixels(size);
    }

    std::unique_ptr<bs::SdlFrontend> frontend;
    std::unique_ptr<bs::Engine> engine;
    std::vector<uint8_t> pixels;
    glm::ivec2 size{0};
};

class OffscreenSizes : public OffscreenFrontend, public ::testing::WithParamInterface<glm::ivec2> {};

TEST_P(OffscreenSizes, DrawsTheWholeTableWithItsBalls) {
    open(GetParam().x, GetParam().y);
    // Cloth in the middle of the table (between the head spot and the rack).
    const Px cloth = at(screenOf({bs::table::kTableCentre.x - 1.f, bs::table::kTableCentre.y + 1.f}));
    EXPECT_GT(cloth.g, cloth.r + 30);
    EXPECT_GT(cloth.g, cloth.b + 30);
    // Every pocket is on screen and dark.
    for (const auto& p : bs::table::kPockets) {
        const glm::vec2 s = screenOf(p.centre);
        // at() clamps, so an off-screen pocket would otherwise be judged by an edge pixel; the
        // bounds have to be checked on the unclamped point.
        EXPECT_GE(s.x, 0);
        EXPECT_GE(s.y, 0);
        EXPECT_LT(s.x, size.x);
        EXPECT_LT(s.y, size.y);
        const Px c = at(s);
        EXPECT_LT(c.r + c.g + c.b, 120);
    }
    // The cue ball is drawn: bright ivory on the head spot.
    const Px cue = at(screenOf(bs::table::kHeadSpot + glm::vec2(0.05f, -0.05f)));
    EXPECT_GT(cue.r, 150);
    EXPECT_GT(cue.b, 120);
}

INSTANTIATE_TEST_SUITE_P(Windows, OffscreenSizes,
                         ::testing::Values(glm::ivec2(1280, 720), glm::ivec2(640, 360), glm::ivec2(2560, 1440),
                                           glm::ivec2(2400, 720), glm::ivec2(2340, 1080),
                                           glm::ivec2(2520, 1080), glm::ivec2(2560, 1080)));

TEST_F(OffscreenFrontend, RollingABallChangesWhatItShows) {
    open(1280, 720);
    bs::GameObject* ball = engine->find("Ball3");
    ASSERT_NE(ball, nullptr);
    // Taken once: only the rotation changes below, so both patches sample the same pixels.
    const glm::vec2 c = screenOf(glm::vec2(ball->transform().position()));
    auto patch = [&] {
        std::vector<int> v;
        for (int dy = -6; dy <= 6; dy += 3)
            for (int dx = -6; dx <= 6; dx += 3) {
                const Px p = at(c + glm::vec2(dx, dy));
                v.push_back(p.r + p.g + p.b);
            }
        return v;
    };
    ball->transform().setRotation(glm::quat(1, 0, 0, 0));
    rerender();
    const auto facing = patch();
    // A quarter turn about y brings another side of the ball to the front. patch() reads the last
    // copy, hence the rerender() before it.
    ball->transform().setRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
    rerender();
    EXPECT_NE(patch(), facing);
}

TEST_F(OffscreenFrontend, SavesAReadablePng) {
    open(640, 360);
    // The process id keeps test processes running at the same time from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("bs_frontend_shot_" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(frontend->saveScreenshot(path.string()));
    SDL_Surface* s = IMG_Load(path.string().c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 360);
    SDL_FreeSurface(s);
    std::filesystem::remove(path);
}

TEST(SdlFrontendStart, MissingFontStopsWithThePackageName) {
    bs::SdlFrontendSettings s;
    s.offscreen = true;
    s.width = 64;
    s.height = 64;
    s.boldFontPath = "/nonexistent/DejaVuSans-Bold.ttf";
    std::string error;
    // Failure comes back as a null frontend plus a message, which has to name both the package and
    // the path tried.
    auto f = bs::SdlFrontend::create(s, error);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
    EXPECT_NE(error.find("/nonexistent/DejaVuSans-Bold.ttf"), std::string::npos) << error;
}

}  // namespace
