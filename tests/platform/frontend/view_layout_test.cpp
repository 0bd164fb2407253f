// Window layout: a phone-shaped window of any shape is used whole, a wider
// one gets bars, and at any window size the whole table shows.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/frontend/view_layout.h"
#include "table/table_geometry.h"

namespace {

struct WindowCase {
    int w, h;
};

class ViewLayoutSizes : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ViewLayoutSizes, FillsPhoneShapesAndKeepsTheWholeTableInView) {
    const WindowCase c = GetParam();
    const bs::ViewLayout layout({c.w, c.h}, {c.w, c.h});
    const int winW = std::max(1, c.w), winH = std::max(1, c.h);
    const glm::ivec4 vp = layout.viewport();
    // Inside the window, centred.
    EXPECT_GE(vp.x, 0);
    EXPECT_GE(vp.y, 0);
    EXPECT_LE(vp.x + vp.z, winW);
    EXPECT_LE(vp.y + vp.w, winH);
    EXPECT_NEAR(vp.x, winW - vp.x - vp.z, 1);
    EXPECT_EQ(vp.w, winH) << "the picture always takes the window's whole height";
    // Every phone shape, held either way, and every monitor sold as 21:9
    // uses the whole window; only a wider window gets bars, beside a 12:5
    // picture.
    const float aspect = float(winW) / float(winH);
    if (aspect <= 12.f / 5.f + 1e-4f) {
        EXPECT_EQ(vp.z, winW) << "bars beside a window of a screen's shape";
    } else {
        EXPECT_LT(vp.z, winW);
        EXPECT_NEAR(float(vp.z) / float(vp.w), 12.f / 5.f, 1.f / float(vp.w));
    }
    // Up to 16:9 the match camera fits 18.2 world units across the viewport
    // (wider, it fits the table's height instead: tests/hud checks that fit).
    if (float(vp.z) / float(vp.w) > 16.f / 9.f + 1e-4f) return;
    const float ortho = 13.f * float(vp.w) / float(vp.z) * 0.7f;
    const glm::vec4 seen = bs::ViewLayout::visibleWorld(bs::table::kCameraPosition, ortho, {vp.z, vp.w});
    EXPECT_NEAR(seen.z - seen.x, bs::table::kVisibleWidth, 1e-3f);
    EXPECT_LE(seen.x, bs::table::kRailOuterLeft);
    EXPECT_GE(seen.z, bs::table::kTroughOuterWallX);
    EXPECT_LE(seen.y, bs::table::kTroughEndY);
    EXPECT_GE(seen.w, bs::table::kRailOuterTop);
}

INSTANTIATE_TEST_SUITE_P(Windows, ViewLayoutSizes,
                         ::testing::Values(WindowCase{1280, 720}, WindowCase{640, 360}, WindowCase{2560, 1440},
                                           WindowCase{320, 180}, WindowCase{2160, 1080}, WindowCase{2340, 1080},
                                           WindowCase{2520, 1080}, WindowCase{2560, 1080}, WindowCase{3440, 1440},
                                           WindowCase{3840, 1600}, WindowCase{3000, 1080},
                                           WindowCase{2560, 600}, WindowCase{800, 600}, WindowCase{1024, 768},
                                           WindowCase{720, 1280}, WindowCase{1080, 2520}, WindowCase{1, 1},
                                           WindowCase{0, 0}));

TEST(ViewLayout, PillarboxesWindowsWiderThanAPhoneAndMapsThePointer) {
    // 2000×720 is 25:9: a 12:5 picture (1728 px) between 136 px bars.
    const bs::ViewLayout layout({2000, 720}, {2000, 720});
    EXPECT_EQ(layout.viewport(), glm::ivec4(136, 0, 1728, 720));
    EXPECT_EQ(layout.windowToViewport({136.f, 10.f}), glm::vec2(0.f, 10.f));
    EXPECT_EQ(layout.touchToViewport({0.5f, 0.5f}), glm::vec2(864.f, 360.f));
    // A 21:9 phone held sideways: no bars, the pointer maps one to one.
    const bs::ViewLayout phone({2520, 1080}, {2520, 1080});
    EXPECT_EQ(phone.viewport(), glm::ivec4(0, 0, 2520, 1080));
    EXPECT_EQ(phone.windowToViewport({2519.f, 5.f}), glm::vec2(2519.f, 5.f));
    EXPECT_EQ(phone.touchToViewport({1.f, 1.f}), glm::vec2(2520.f, 1080.f));
}

TEST(ViewLayout, HighDpiDrawableScalesPointerPositions) {
    const bs::ViewLayout layout({1280, 720}, {2560, 1440});
    EXPECT_EQ(layout.viewportSize(), glm::ivec2(2560, 1440));
    EXPECT_EQ(layout.windowToViewport({640.f, 360.f}), glm::vec2(1280.f, 720.f));
}

TEST(ViewLayout, WorldToViewportIsTheCameraProjection) {
    const glm::vec3 cam{1.f, 2.f, -10.f};
    const glm::vec2 centre = bs::ViewLayout::worldToViewport(cam, cam, 5.f, {1000, 500});
    EXPECT_EQ(centre, glm::vec2(500.f, 250.f));
    // One unit up is 50 px up on screen (500 px for 10 units).
    const glm::vec2 up = bs::ViewLayout::worldToViewport(cam + glm::vec3(0, 1, 0), cam, 5.f, {1000, 500});
    EXPECT_FLOAT_EQ(up.y, 200.f);
}

}  // namespace
