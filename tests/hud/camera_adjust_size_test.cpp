// The match camera shows the same table width on every screen shape.

#include <gtest/gtest.h>

#include "hud/camera_adjust_size.h"
#include "hud_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "scenes/match_scene_parts.h"
#include "table/table_geometry.h"

namespace bs {
namespace {

struct ScreenCase {
    int width, height;
};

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

TEST_P(CameraAdjustSizeTest, VisibleWidthIsTheTablesWidthAtAnyAspect) {
    const ScreenCase c = GetParam();
    Engine e(testing::headlessSettings(c.width, c.height));
    testing::prepareOfflineMatch(e);
    e.registerScene("Hud", buildSceneWithCamera);
    e.loadScene("Hud");
    e.runFrames(1);
    EXPECT_NEAR(visibleWidth(e), table::kVisibleWidth, 1e-3f);
    const float expectedHalfHeight = table::kVisibleWidth * 0.5f * c.height / c.width;
    EXPECT_NEAR(e.mainCamera()->orthographicSize, expectedHalfHeight, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Screens, CameraAdjustSizeTest,
                         ::testing::Values(ScreenCase{1280, 720}, ScreenCase{1920, 1080}, ScreenCase{800, 600},
                                           ScreenCase{2560, 1080}, ScreenCase{720, 1280}));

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
