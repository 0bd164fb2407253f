// Pointer routing (UI before world, drag and release to the pressed object),
// pointer axes, canvas layout and the widgets' own behaviour.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/log.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/sprite_renderer.h"
#include "platform/engine/text.h"
#include "platform/engine/world_picker.h"

namespace bs {
namespace {

// Feeds synthetic pointer, text and key input to a headless engine and checks who receives it,
// then checks projection, canvas layout and the widgets' own rules. Input is injected first and
// takes effect in the next runFrame, so each test alternates the two. Presses components write
// what they receive to one shared list, which shows both the receiver and the order across
// objects. Pixel positions count y downwards from the top, while world and rect coordinates count
// it upwards, so many expected values flip a sign.
class Presses : public Component {
public:
    std::vector<std::string>* j = nullptr;
    std::string id;
    void OnPointerDown(const PointerEvent&) override { j->push_back(id + ".down"); }
    void OnPointerDrag(const PointerEvent& e) override {
        j->push_back(id + ".drag");
        // Kept so a test can see that the drag still follows the pointer after it has left the
        // object.
        lastDragWorld = e.world;
    }
    void OnPointerUp(const PointerEvent&) override { j->push_back(id + ".up"); }
    glm::vec3 lastDragWorld{0.f};
};

// A 1280×720 screen, a camera showing 10 world units of height centred at the origin,
// a world sprite 2×2 at the origin and a UI button 200×100 at the screen centre.
class PointerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        e = std::make_unique<Engine>(s);
        auto& cam = e->createObject("Main Camera");
        cam.setTag("MainCamera");
        // Ten units in front of the plane z = 0, which is the distance the fixed picker reports
        // for its collider.
        cam.transform().setPosition({0, 0, -10});
        // This is half the visible height: 720 px over 10 units gives 72 px per unit.
        cam.addComponent<Camera>().orthographicSize = 5;

        // Two by two pixels with four channels each make 16 bytes. At one pixel per unit the
        // sprite is 2 units wide and high.
        auto tex = std::make_shared<Texture>(2, 2, std::vector<uint8_t>(16, 255));
        auto& ball = e->createObject("ball");
        auto& sr = ball.addComponent<SpriteRenderer>(Sprite::fromTexture(tex, 1.f));
        (void)sr;
        world = &ball.addComponent<Presses>();
        world->j = &j;
        world->id = "world";

        auto& canvasObj = e->createObject("Canvas");
        canvasObj.addComponent<Canvas>();
        canvasObj.addComponent<RectTransform>();
        auto& b = e->createObject("Button", &canvasObj.transform());
        auto& rt = b.addComponent<RectTransform>();
        // Centred on the screen, this covers x 540 to 740 and y 310 to 410 in pixels, right over
        // the world sprite.
        rt.sizeDelta = {200, 100};
        b.addComponent<Image>();
        button = &b.addComponent<Button>();
        button->onClick.addListener([this] { ++clicks; });
        ui = &b.addComponent<Presses>();
        ui->j = &j;
        ui->id = "ui";
        // One frame lets the new components wake before a test sends input.
        e->runFrame(1 / 60.f);
    }
    // Members are destroyed in reverse order, so the journal would go before the engine. Resetting
    // the engine here means no component is left holding a pointer to a dead list.
    void TearDown() override { e.reset(); }
    // Press, move and release each get a frame of their own. The move is injected even when both
    // points are equal, and it still yields a drag, so every completed tap on an object journals
    // three entries.
    void tap(glm::vec2 down, glm::vec2 up) {
        e->input().injectPointerDown(down);
        e->runFrame(1 / 60.f);
        e->input().injectPointerMove(up);
        e->runFrame(1 / 60.f);
        e->input().injectPointerUp(up);
        e->runFrame(1 / 60.f);
    }
    std::unique_ptr<Engine> e;
    std::vector<std::string> j;
    Presses* world = nullptr;
    Presses* ui = nullptr;
    Button* button = nullptr;
    int clicks = 0;
};

TEST_F(PointerFixture, UiOverWorldTakesThePressAndTheClick) {
    // Both the button and the sprite lie under the screen centre. The small move stays inside the
    // button, so the release counts as a click.
    tap({640, 360}, {645, 362});
    EXPECT_EQ(j, (std::vector<std::string>{"ui.down", "ui.drag", "ui.up"}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerFixture, WorldObjectGetsPressOutsideTheUi) {
    // The button spans y 310..410 px; 0.9 units below centre (72 px/unit) is under it,
    // still on the 2×2 sprite.
    glm::vec2 p = e->worldToScreen({0.5f, -0.9f, 0});
    ASSERT_GT(p.y, 410.f);  // below the button's bottom edge
    // The press is at about (676, 425) px. Moving 300 px to the right ends at x 976, which is (976
    // - 640) / 72, about 4.67 world units, far off a sprite that ends at 1.
    tap(p, p + glm::vec2(300, 0));
    EXPECT_EQ(j, (std::vector<std::string>{"world.down", "world.drag", "world.up"}))
        << "drag and release go to the pressed object even off its bounds";
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(world->lastDragWorld.x, 4.f);
}

// A collider under the pointer (reported by a picker at z = 0) and sprites in
// front of it: a control drawn over the table takes the press, a picture with
// no press handler lets it through to the collider.
class FixedPicker : public WorldPicker {
public:
    GameObject* target = nullptr;
    float distance = 10.f;
    // Ignores the ray and reports the same hit wherever the pointer is; without a target it
    // reports none.
    std::optional<WorldHit> pick(glm::vec3, glm::vec3) override {
        if (!target) return std::nullopt;
        return WorldHit{target, distance};
    }
};

TEST_F(PointerFixture, ControlInFrontOfAColliderTakesThePressDecorationDoesNot) {
    auto picker = std::make_shared<FixedPicker>();
    auto& ballObj = e->createObject("colliderBall");
    auto& ball = ballObj.addComponent<Presses>();
    ball.j = &j;
    ball.id = "collider";
    picker->target = &ballObj;  // 10 units from the camera: z = 0
    e->addWorldPicker(picker);

    auto tex = std::make_shared<Texture>(2, 2, std::vector<uint8_t>(16, 255));
    auto& deco = e->createObject("decoration");
    deco.transform().setPosition({3, 0, -2});  // in front of the collider, no handler
    // At z = -2 it is 8 units from the camera, nearer than the collider's 10, and it has a high
    // sorting order. It still lets the press pass because it has no press handler.
    deco.addComponent<SpriteRenderer>(Sprite::fromTexture(tex, 1.f)).sortingOrder = 50;
    e->runFrame(1 / 60.f);

    // World x 3 is pixel 856, right of both the button and the ball sprite, so neither can take
    // the press.
    const glm::vec2 p = e->worldToScreen({3, 0, 0});
    tap(p, p);
    EXPECT_EQ(j, (std::vector<std::string>{"collider.down", "collider.drag", "collider.up"}));

    auto& control = e->createObject("control");
    control.transform().setPosition({3, 0, -4});
    // Six units from the camera, nearer than the collider. Its sorting order is below the
    // decoration's 50, yet it gets the press, since the decoration does not handle it.
    control.addComponent<SpriteRenderer>(Sprite::fromTexture(tex, 1.f)).sortingOrder = 1;
    auto& c = control.addComponent<Presses>();
    c.j = &j;
    c.id = "control";
    e->runFrame(1 / 60.f);
    j.clear();
    tap(p, p);
    EXPECT_EQ(j, (std::vector<std::string>{"control.down", "control.drag", "control.up"}));

    // Twelve units from the camera, now farther than the collider's 10.
    control.transform().setPosition({3, 0, 2});  // now behind the collider
    e->runFrame(1 / 60.f);
    j.clear();
    tap(p, p);
    EXPECT_EQ(j, (std::vector<std::string>{"collider.down", "collider.drag", "collider.up"}));
}

TEST_F(PointerFixture, ReleaseOutsideTheButtonIsNoClick) {
    // The release still goes to the pressed object, as the journal shows, but the button counts a
    // click only when the pointer is released over it.
    tap({640, 360}, {100, 100});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(j.back(), "ui.up");
}

TEST_F(PointerFixture, NonInteractableButtonDoesNotClick) {
    button->interactable = false;
    tap({640, 360}, {640, 360});
    EXPECT_EQ(clicks, 0);
    // A direct click() obeys the flag too. The single click after the flag is restored shows that
    // the refused ones were dropped, not kept for later.
    button->click();
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    button->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerFixture, PressOnNothingReachesNobody) {
    tap({10, 10}, {20, 20});
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(e->pressedObject(), nullptr);
}

TEST_F(PointerFixture, HiddenButtonLetsThePressThroughToTheWorld) {
    button->gameObject().setActive(false);
    // About (654, 346) px, inside the button's rectangle, so only its being inactive lets the
    // sprite have the press.
    glm::vec2 p = e->worldToScreen({0.2f, 0.2f, 0});
    tap(p, p);
    EXPECT_EQ(j.front(), "world.down");
}

// Ten pixels make one axis unit. Moving down raises the pixel y but lowers the axis, so (-25, -5)
// gives -2.5 and +0.5.
struct AxisCase {
    glm::vec2 move;
    float mouseX, mouseY;
};

class PointerAxes : public PointerFixture, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(PointerAxes, AxesArePixelsTimesSensitivityWithYUp) {
    const AxisCase c = GetParam();
    // Sets the position from which the next move is measured.
    e->input().injectPointerDown({100, 100});
    e->runFrame(1 / 60.f);
    e->input().injectPointerMove(glm::vec2(100, 100) + c.move);
    e->runFrame(1 / 60.f);
    EXPECT_FLOAT_EQ(e->input().getAxis("Mouse X"), c.mouseX);
    EXPECT_FLOAT_EQ(e->input().getAxis("Mouse Y"), c.mouseY);
    e->runFrame(1 / 60.f);
    EXPECT_FLOAT_EQ(e->input().getAxis("Mouse X"), 0.f) << "axes are this frame's movement only";
    // No release was injected, so the button still counts as held, while its "down" state lasted
    // only for the frame of the press.
    EXPECT_TRUE(e->input().getMouseButton(0));
    EXPECT_FALSE(e->input().getMouseButtonDown(0));
}

INSTANTIATE_TEST_SUITE_P(Table, PointerAxes,
                         ::testing::Values(AxisCase{{10, 0}, 1.f, 0.f}, AxisCase{{0, 10}, 0.f, -1.f},
                                           AxisCase{{-25, -5}, -2.5f, 0.5f}),
                         [](const auto& info) { return "move" + std::to_string(info.index); });

TEST_F(PointerFixture, CameraProjectionRoundTrips) {
    Camera* cam = e->mainCamera();
    ASSERT_NE(cam, nullptr);
    // The top right corner: half the width is 5 * 1280 / 720, about 8.89 units. The third number
    // is the depth from the camera, so 10 from z = -10 lands on z = 0.
    glm::vec3 w = cam->screenToWorldPoint({1280, 0, 10});
    EXPECT_NEAR(w.x, 5.f * 1280.f / 720.f, 1e-4f);
    EXPECT_NEAR(w.y, 5.f, 1e-4f);
    EXPECT_NEAR(w.z, 0.f, 1e-4f);
    glm::vec3 s = cam->worldToScreenPoint({1, -2, 0});
    glm::vec3 back = cam->screenToWorldPoint(s);
    EXPECT_NEAR(back.x, 1.f, 1e-4f);
    EXPECT_NEAR(back.y, -2.f, 1e-4f);
}

// The factor is the square root of (width / 1280) * (height / 720). For 1920x1080 both ratios are
// 1.5, so the result is 1.5.
struct ScaleCase {
    glm::ivec2 screen;
    float scale;
};

class CanvasScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasScale, MatchesWidthAndHeightHalfAndHalf) {
    const ScaleCase c = GetParam();
    EngineSettings s;
    s.headless = true;
    s.screenWidth = c.screen.x;
    s.screenHeight = c.screen.y;
    Engine e(s);
    auto& cv = e.createObject("Canvas");
    auto& canvas = cv.addComponent<Canvas>();
    auto& corner = e.createObject("corner", &cv.transform());
    auto& rt = corner.addComponent<RectTransform>();
    // Pinned to the top-right corner, 100×50, pivot at its own top-right.
    rt.set({1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50});
    EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-4f);
    // Holds left, top, width and height in pixels. At 2560x1440 the 100 wide box becomes 200 and
    // starts at x 2360. No frame has been run, so the layout must be worked out on demand.
    glm::vec4 r = rt.screenRect();
    EXPECT_NEAR(r.x + r.z, float(c.screen.x), 1e-2f);
    EXPECT_NEAR(r.y, 0.f, 1e-2f);
    EXPECT_NEAR(r.z, 100.f * c.scale, 1e-2f);
    EXPECT_TRUE(rt.contains({float(c.screen.x) - 1.f, 1.f}));
    EXPECT_FALSE(rt.contains({1.f, 1.f}));
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasScale,
                         ::testing::Values(ScaleCase{{1280, 720}, 1.f}, ScaleCase{{2560, 1440}, 2.f},
                                           ScaleCase{{640, 720}, 0.70710678f},  // sqrt(0.5 * 1)
                                           ScaleCase{{1920, 1080}, 1.5f}),
                         [](const auto& info) {
                             return std::to_string(info.param.screen.x) + "x" + std::to_string(info.param.screen.y);
                         });

TEST(RectTransformLayout, StretchedChildFollowsParentWithInsets) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& cv = e.createObject("Canvas");
    cv.addComponent<Canvas>();
    auto& panel = e.createObject("panel", &cv.transform());
    auto& prt = panel.addComponent<RectTransform>();
    prt.set({0, 0}, {0, 0}, {0, 0}, {100, 100}, {400, 200});
    auto& inner = e.createObject("inner", &panel.transform());
    auto& irt = inner.addComponent<RectTransform>();
    // The insets go left, bottom, right, top. In the 400x200 panel at (100, 100) that gives x 110,
    // y 120, width 400 - 10 - 30 = 360 and height 200 - 20 - 40 = 140.
    irt.stretch(10, 20, 30, 40);
    glm::vec4 r = irt.rect();
    EXPECT_FLOAT_EQ(r.x, 110.f);
    EXPECT_FLOAT_EQ(r.y, 120.f);
    EXPECT_FLOAT_EQ(r.z, 360.f);
    EXPECT_FLOAT_EQ(r.w, 140.f);
    // Scaling the panel about its bottom-left pivot doubles the child on screen.
    panel.transform().setLocalScale({2, 2, 1});
    // worldRect() includes the panel's scale: the left inset of 10 becomes 20, so x is 100 + 20 =
    // 120, and the width 360 becomes 720.
    glm::vec4 w = irt.worldRect();
    EXPECT_FLOAT_EQ(w.x, 120.f);
    EXPECT_FLOAT_EQ(w.z, 720.f);
}

class FieldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EngineSettings s;
        s.headless = true;
        e = std::make_unique<Engine>(s);
        auto& cv = e->createObject("Canvas");
        cv.addComponent<Canvas>();
        auto& f = e->createObject("Email", &cv.transform());
        f.addComponent<RectTransform>().sizeDelta = {300, 40};
        f.addComponent<Image>();
        field = &f.addComponent<InputField>();
        auto& label = e->createObject("Text", &f.transform());
        label.addComponent<RectTransform>();
        // The field writes what it displays into this label, so the mask can be checked there as
        // well.
        field->textComponent = Ref<Text>::from(&label.addComponent<Text>());
        field->onEndEdit.addListener([this](const std::string& t) { ended.push_back(t); });
        e->runFrame(1 / 60.f);
    }
    // Down and up arrive in the same frame here, and that must be enough to move the focus.
    void press(glm::vec2 p) {
        e->input().injectPointerDown(p);
        e->input().injectPointerUp(p);
        e->runFrame(1 / 60.f);
    }
    std::unique_ptr<Engine> e;
    InputField* field = nullptr;
    std::vector<std::string> ended;
};

TEST_F(FieldFixture, PressFocusesTypingEditsAndPressElsewhereEnds) {
    e->input().injectText("ignored");
    e->runFrame(1 / 60.f);
    EXPECT_EQ(field->text(), "") << "no focus, no typing";
    press({640, 360});
    EXPECT_TRUE(field->isFocused());
    e->input().injectText("ann@exämple.org");
    // Sent after the text in the same frame, so it removes the final "g" just typed.
    e->input().injectKeyDown(8);  // backspace
    e->runFrame(1 / 60.f);
    EXPECT_EQ(field->text(), "ann@exämple.or");
    press({10, 10});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"ann@exämple.or"}));
}

TEST_F(FieldFixture, PasswordIsMaskedAndLimitHolds) {
    field->contentType = ContentType::Password;
    // The limit counts characters, not bytes: "sécr" is four characters although é takes two bytes
    // in UTF-8, and the mask shows four stars.
    field->characterLimit = 4;
    field->activate();
    field->insertText("sécret");
    EXPECT_EQ(field->text(), "sécr");
    EXPECT_EQ(field->displayText(), "****");
    EXPECT_EQ(field->textComponent->text, "****");
    // With the whole text selected the new text replaces it, so a field already at its limit still
    // accepts input.
    field->selectAll();
    field->insertText("x");
    EXPECT_EQ(field->text(), "x");
}

TEST(ScrollRectDrag, DragMovesContentWithinItsEnds) {
    EngineSettings s;
    s.headless = true;
    Engine e(s);
    auto& cv = e.createObject("Canvas");
    cv.addComponent<Canvas>();
    auto& view = e.createObject("FriendsList", &cv.transform());
    view.addComponent<RectTransform>().sizeDelta = {200, 100};
    view.addComponent<Image>();
    auto& sr = view.addComponent<ScrollRect>();
    auto& content = e.createObject("Content", &view.transform());
    auto& crt = content.addComponent<RectTransform>();
    // Anchored to the viewport's top edge with its pivot on top, 300 high in a 100 high view, so
    // it can scroll by 200.
    crt.set({0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 300});
    sr.content = Ref<RectTransform>::from(&crt);
    e.runFrame(1 / 60.f);
    EXPECT_NEAR(sr.normalizedPosition().y, 1.f, 1e-4f) << "starts at the top";

    e.input().injectPointerDown({640, 380});
    e.runFrame(1 / 60.f);
    e.input().injectPointerMove({640, 330});  // 50 px up
    e.runFrame(1 / 60.f);
    // Fifty of the 200 units of travel are used up: 1 - 50 / 200 = 0.75.
    EXPECT_NEAR(sr.normalizedPosition().y, 0.75f, 1e-4f);
    e.input().injectPointerMove({640, -500});  // far past the end
    e.runFrame(1 / 60.f);
    EXPECT_NEAR(sr.normalizedPosition().y, 0.f, 1e-4f);
    glm::vec4 c = crt.rect(), v = view.getComponent<RectTransform>()->rect();
    EXPECT_NEAR(c.y, v.y, 1e-3f) << "content bottom rests on the viewport bottom";
    e.input().injectPointerUp({640, -500});
    e.runFrame(1 / 60.f);
    // Set only after the release, so the drag has ended and cannot move the content again.
    sr.setVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(sr.normalizedPosition().y, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace bs
