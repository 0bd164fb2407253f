// UI drawing on the offscreen software target: fill amounts and methods,
// solid images, texts, and scroll views clipping their content.

#include <gtest/gtest.h>

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/text.h"
#include "platform/frontend/sdl_frontend.h"
#include "scenes/art/art.h"

namespace {

// Draws widgets on a canvas and checks the result pixel by pixel. SetUp() loads a scene holding
// just a stretched canvas, a test adds widgets to it, and draw() runs one frame and copies the
// picture that at() and red() read. Changes to a widget therefore show only after another draw().
// The tests count one canvas unit as one pixel, with y measured up from the bottom.
class UiDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        bs::SdlFrontendSettings s;
        s.offscreen = true;
        std::string error;
        frontend = bs::SdlFrontend::create(s, error);
        ASSERT_TRUE(frontend) << error;
        bs::EngineSettings es;
        es.headless = true;
        engine = std::make_unique<bs::Engine>(es);
        frontend->attach(*engine);
        engine->registerScene("Ui", [this](bs::Scene&) {
            auto& c = engine->createObject("Canvas");
            c.addComponent<bs::Canvas>();
            c.addComponent<bs::RectTransform>().stretch();
            canvas = &c.transform();
        });
        engine->loadScene("Ui");
    }
    void TearDown() override {
        if (engine) engine->setFrontend(nullptr);
        engine.reset();
        frontend.reset();
    }
    // A 200x200 widget centred on canvas point `centre` (canvas units, y up).
    bs::GameObject& widget(const std::string& name, glm::vec2 centre, glm::vec2 size = {200, 200},
                           bs::Transform* parent = nullptr) {
        auto& o = engine->createObject(name, parent ? parent : canvas);
        // Both anchors in the parent's bottom-left corner make `centre` a plain distance from it,
        // and the pivot of 0.5 puts the widget's middle there.
        o.addComponent<bs::RectTransform>().set({0, 0}, {0, 0}, {0.5f, 0.5f}, centre, size);
        return o;
    }
    void draw() {
        engine->runFrames(1);
        px = frontend->readPixels(size);
        // SetUp() leaves the picture size at its default; at() counts on these 720 rows and does
        // no bounds check.
        ASSERT_EQ(size, glm::ivec2(1280, 720));
    }
    // Pixel at canvas point p (y up from the bottom).
    glm::ivec3 at(glm::vec2 p) const {
        // The buffer starts with the top row, so y is flipped: canvas y = 0 is row 719 and y = 360
        // is row 359.
        const int x = int(p.x), y = 719 - int(p.y);
        const uint8_t* q = &px[(size_t(y) * size.x + x) * 4];
        return {q[0], q[1], q[2]};
    }
    bool red(glm::vec2 p) const {
        const glm::ivec3 c = at(p);
        return c.r > 200 && c.g < 60 && c.b < 60;
    }

    std::unique_ptr<bs::SdlFrontend> frontend;
    std::unique_ptr<bs::Engine> engine;
    bs::Transform* canvas = nullptr;
    std::vector<uint8_t> px;
    glm::ivec2 size{0};
};

TEST_F(UiDrawing, FillMethodsShowTheRightPart) {
    struct Case {
        bs::FillMethod method;
        int origin;
        float amount;
        glm::vec2 filled, empty;  // offsets from the centre, canvas units
    };
    // Probes sit well inside each part. Half of a 200-unit widget filled from the left is red from
    // -100 to 0, so -50 is red and 50 is not. A quarter turn clockwise from the top covers the
    // upper right, so (40, 40) is red and (-40, 40) is not.
    const Case cases[] = {
        {bs::FillMethod::Horizontal, 0, 0.5f, {-50, 0}, {50, 0}},
        {bs::FillMethod::Horizontal, 1, 0.5f, {50, 0}, {-50, 0}},
        {bs::FillMethod::Vertical, 0, 0.5f, {0, -50}, {0, 50}},
        {bs::FillMethod::Vertical, 1, 0.5f, {0, 50}, {0, -50}},
        {bs::FillMethod::Radial360, 2, 0.25f, {40, 40}, {-40, 40}},   // from the top, clockwise
        {bs::FillMethod::Radial360, 0, 0.5f, {-40, 0}, {40, 0}},      // from the bottom, clockwise: left half
    };
    std::vector<bs::Image*> images;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Widgets 200 wide every 210 units leave gaps of 10, and the six reach from 20 to 1270,
        // inside the 1280-wide picture.
        auto& img = widget("Fill" + std::to_string(i), {120.f + 210.f * i, 360.f}).addComponent<bs::Image>(
            bs::art::uiSprite("white"));
        img.color = bs::Color::red;
        img.type = bs::ImageType::Filled;
        img.fillMethod = cases[i].method;
        img.fillOrigin = cases[i].origin;
        img.fillAmount = cases[i].amount;
        // Kept so the fill can be changed later; the pointers have to stay good while more widgets
        // are added.
        images.push_back(&img);
    }
    draw();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const glm::vec2 c{120.f + 210.f * i, 360.f};
        EXPECT_TRUE(red(c + cases[i].filled));
        EXPECT_FALSE(red(c + cases[i].empty));
    }
    // Empty and full.
    for (auto* img : images) img->fillAmount = 0.f;
    draw();
    // Nothing may be left even where the partial fill was red; the full fill is then tested at the
    // points that were empty.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(red({120.f + 210.f * i + cases[i].filled.x, 360.f + cases[i].filled.y}));
    for (auto* img : images) img->fillAmount = 1.f;
    draw();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(red({120.f + 210.f * i + cases[i].empty.x, 360.f + cases[i].empty.y}));
}

TEST_F(UiDrawing, ImagesWithoutASpriteAreSolidAndTextsShowInTheirRect) {
    widget("Solid", {200, 200}).addComponent<bs::Image>().color = bs::Color::red;
    auto& t = widget("Label", {800, 200}, {400, 100}).addComponent<bs::Text>("Breakshot");
    t.fontSize = 48;
    t.color = bs::Color::white;
    draw();
    EXPECT_TRUE(red({200, 200}));
    EXPECT_TRUE(red({110, 110}));
    EXPECT_FALSE(red({320, 200}));
    int lit = 0, outside = 0;
    for (int y = 150; y < 250; ++y)
        for (int x = 600; x < 1000; ++x) lit += at({float(x), float(y)}).r > 200;
    // An equally large area starting 50 units above the label's rect, where no glyph may spill.
    for (int y = 300; y < 400; ++y)
        for (int x = 600; x < 1000; ++x) outside += at({float(x), float(y)}).r > 200;
    EXPECT_GT(lit, 300);
    EXPECT_EQ(outside, 0);
}

TEST_F(UiDrawing, ScrollViewsClipTheirContent) {
    auto& view = widget("Scroll", {640, 360}, {200, 200});
    auto& sr = view.addComponent<bs::ScrollRect>();
    auto& content = widget("Content", {100, 100}, {600, 600}, &view.transform());
    content.getComponent<bs::RectTransform>()->set({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 600});
    content.addComponent<bs::Image>().color = bs::Color::red;
    sr.content = bs::Ref<bs::RectTransform>::from(content.getComponent<bs::RectTransform>());
    draw();
    EXPECT_TRUE(red({640, 360}));
    EXPECT_FALSE(red({640 + 150, 360}));  // inside the content, outside the view
    // The same point with clipping off: x = 790 lies beyond the view's edge at 740 but within the
    // content's at 940, so red now proves the mask had hidden it.
    sr.mask = false;
    draw();
    EXPECT_TRUE(red({640 + 150, 360}));
}

}  // namespace
