// The match camera shows the same table width on every screen shape with
// room for it, the whole table and its controls on every other, and turns
// the table to run up a tall screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "hud/camera_adjust_size.h"
#include "hud_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"

namespace bs {
namespace {

struct ScreenCase {
    int width, height;
    bool specWidth;  // held wide with room to spare: exactly the table's width across
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class CameraAdjustSizeTest : public ::testing::TestWithParam<ScreenCase> {
protected:
    static void buildSceneWithCamera(Scene& s) {
        GameObject& cam = s.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition(table::kCameraPosition);
        cam.addComponent<Camera>().orthographicSize = 1.0f;  // deliberately wrong
        scenes::buildMatchHud(s);
    }

    float visibleWidth(Engine& e) {
        Camera* cam = e.mainCamera();
        if (!cam) {
            ADD_FAILURE() << "no main camera";
            return 0.0f;
        }
        const glm::vec4 r = cam->visibleWorldRect();
        return r.z - r.x;
    }

    log::ScopedCapture quiet_;
};

TEST_P(CameraAdjustSizeTest, TheWholeTableAndItsControlsAreSeenAndHeldTallTheTableTurns) {
    const ScreenCase c = GetParam();
    Engine e(testing::headlessSettings(c.width, c.height));
    testing::prepareOfflineMatch(e);
    e.registerScene("Hud", buildSceneWithCamera);
    e.loadScene("Hud");
    e.runFrames(1);
    Camera* cam = e.mainCamera();
    ASSERT_TRUE(cam);
    auto* adjust = cam->gameObject().getComponent<CameraAdjustSize>();
    ASSERT_TRUE(adjust);
    const bool tall = c.height > c.width;
    if (c.specWidth) {
        EXPECT_NEAR(visibleWidth(e), table::kVisibleWidth, 1e-3f);
        EXPECT_NEAR(cam->orthographicSize, table::kVisibleWidth * 0.5f * c.height / c.width, 1e-3f);
    }
    EXPECT_FLOAT_EQ(cam->roll, tall ? 90.0f : 0.0f);

    // Every corner of what must be seen lands on the screen, below the top
    // bar's band.
    const glm::vec4 m = adjust->mustShow;
    ASSERT_LT(m.x, m.z);
    const float band = (tall ? adjust->topBandTall : adjust->topBandWide) * adjust->hud.get()->scaleFactor();
    for (glm::vec2 corner : {glm::vec2(m.x, m.y), glm::vec2(m.z, m.y), glm::vec2(m.x, m.w), glm::vec2(m.z, m.w)}) {
        const glm::vec2 p = e.worldToScreen(glm::vec3(corner, 0.0f));
        EXPECT_GE(p.x, -0.5f) << corner.x << "," << corner.y;
        EXPECT_LE(p.x, c.width + 0.5f) << corner.x << "," << corner.y;
        EXPECT_GE(p.y, band - 0.5f) << corner.x << "," << corner.y << " under the top bar";
        EXPECT_LE(p.y, c.height + 0.5f) << corner.x << "," << corner.y;
    }
    // The table's long side runs along the screen's long side and fills a
    // good part of it.
    const glm::vec2 head = e.worldToScreen({table::kRailOuterLeft, table::kTableCentre.y, 0.0f});
    const glm::vec2 foot = e.worldToScreen({table::kRailOuterRight, table::kTableCentre.y, 0.0f});
    const float along = tall ? std::fabs(foot.y - head.y) : std::fabs(foot.x - head.x);
    EXPECT_NEAR(tall ? foot.x : foot.y, tall ? head.x : head.y, 0.5f) << "the table lies askew";
    EXPECT_GT(along, 0.5f * std::max(c.width, c.height)) << "the table is small on the screen";
    if (tall) EXPECT_LT(foot.y, head.y) << "held tall, the foot of the table is at the top";
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraAdjustSizeTest,
                         ::testing::Values(ScreenCase{1280, 720, true}, ScreenCase{1920, 1080, true},
                                           ScreenCase{800, 600, true}, ScreenCase{2160, 1080, false},
                                           ScreenCase{2340, 1080, false}, ScreenCase{2520, 1080, false},
                                           ScreenCase{2560, 1080, false}, ScreenCase{2592, 1080, false},
                                           ScreenCase{720, 1280, false}, ScreenCase{1080, 2520, false},
                                           ScreenCase{768, 1024, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(CameraAdjustSizeResizeTest, RefitsWhenTheWindowChangesSize) {
    log::ScopedCapture quiet;
    Engine e(testing::headlessSettings(1280, 720));
    testing::prepareOfflineMatch(e);
    e.registerScene("Hud", [](Scene& s) {
        GameObject& cam = s.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>();
        scenes::buildMatchHud(s);
    });
    e.loadScene("Hud");
    e.runFrames(1);
    e.setScreenSize({1000, 1000});
    e.runFrames(1);
    EXPECT_NEAR(e.mainCamera()->orthographicSize, table::kVisibleWidth * 0.5f, 1e-3f);
    // A minimised window (no pixels) keeps the last fit instead of dividing by zero.
    e.setScreenSize({0, 0});
    e.runFrames(1);
    EXPECT_NEAR(e.mainCamera()->orthographicSize, table::kVisibleWidth * 0.5f, 1e-3f);
}

}  // namespace
}  // namespace bs
