// Window events into the engine, through a real SDL window on the dummy video
// driver: mouse and finger positions land in the game's picture, typing and
// editing keys reach the focused field in order, the clipboard keeps
// passwords out, and losing focus pauses the game.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input_field.h"
#include "platform/frontend/sdl_frontend.h"

namespace {

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        bs::SdlFrontendSettings s;
        s.width = windowSize_.x;
        s.height = windowSize_.y;
        s.softwareRenderer = true;
        s.vsync = false;
        std::string error;
        frontend = bs::SdlFrontend::create(s, error);
        ASSERT_TRUE(frontend) << error;
        bs::EngineSettings es;
        es.headless = true;
        engine = std::make_unique<bs::Engine>(es);
        frontend->attach(*engine);
        engine->registerScene("Empty", [this](bs::Scene&) {
            auto& o = engine->createObject("Field");
            field = &o.addComponent<bs::InputField>();
        });
        engine->loadScene("Empty");
        engine->runFrames(1);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        if (engine) engine->setFrontend(nullptr);
        engine.reset();
        frontend.reset();
    }
    // Delivers the pushed events and runs one frame.
    void pump() {
        frontend->pollEvents(engine->input());
        engine->runFrame(1.f / 60.f);
    }
    void push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.windowID = windowId();
        push(e);
        e.type = SDL_KEYUP;
        push(e);
    }
    void text(const char* t) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = windowId();
        SDL_strlcpy(e.text.text, t, sizeof(e.text.text));
        push(e);
    }
    Uint32 windowId() const { return 1; }

    /// Wider than any screen (25:9): a 12:5 picture, 1728 px wide, between 136 px bars.
    glm::ivec2 windowSize_{2000, 720};

    std::unique_ptr<bs::SdlFrontend> frontend;
    std::unique_ptr<bs::Engine> engine;
    bs::InputField* field = nullptr;
};

// A window of each shape a phone is held at, and wider ones:
// the picture's size, and a press at a spot of the picture read back there.
struct WindowShape {
    glm::ivec2 window;
    glm::ivec2 picture;
};
void PrintTo(const WindowShape& s, std::ostream* os) { *os << s.window.x << "x" << s.window.y; }

class WindowInputShapes : public WindowInput, public ::testing::WithParamInterface<WindowShape> {
protected:
    WindowInputShapes() { windowSize_ = GetParam().window; }
};

TEST_P(WindowInputShapes, MouseAndFingerLandInThePicture) {
    const WindowShape shape = GetParam();
    EXPECT_EQ(frontend->screenSize(), shape.picture);
    EXPECT_EQ(engine->screenSize(), shape.picture);
    const int bar = (shape.window.x - shape.picture.x) / 2;
    // Near each corner of the picture: its far edges are where a wide
    // screen's HUD is anchored.
    for (const glm::ivec2 at : {glm::ivec2(100, 50), glm::ivec2(shape.picture.x - 30, shape.picture.y - 20)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = bar + at.x;
        e.button.y = at.y;
        push(e);
        pump();
        EXPECT_EQ(engine->input().mousePosition(), glm::vec2(at));
        EXPECT_TRUE(engine->input().getMouseButton(0));
        e.type = SDL_MOUSEBUTTONUP;
        push(e);
        pump();
        EXPECT_FALSE(engine->input().getMouseButton(0));
    }

    // A finger in the middle of the window is the middle of the picture.
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 7;
    f.tfinger.x = 0.5f;
    f.tfinger.y = 0.5f;
    push(f);
    // A second finger does not move the pointer.
    SDL_Event g = f;
    g.tfinger.fingerId = 8;
    g.tfinger.x = 0.9f;
    push(g);
    pump();
    EXPECT_NEAR(engine->input().mousePosition().x, shape.picture.x * 0.5f, 0.5f);
    EXPECT_NEAR(engine->input().mousePosition().y, shape.picture.y * 0.5f, 0.5f);
    EXPECT_TRUE(engine->input().getMouseButton(0));
    f.type = SDL_FINGERUP;
    push(f);
    pump();
    EXPECT_FALSE(engine->input().getMouseButton(0));
    // A finger at the window's right edge is the picture's right edge on a
    // phone shape, which has no bar to lose it in (and past it by the bar on
    // a wider window).
    f.type = SDL_FINGERDOWN;
    f.tfinger.x = 1.f;
    f.tfinger.y = 0.25f;
    push(f);
    pump();
    EXPECT_NEAR(engine->input().mousePosition().x, float(shape.picture.x + bar), 0.5f);
    EXPECT_NEAR(engine->input().mousePosition().y, shape.picture.y * 0.25f, 0.5f);
    f.type = SDL_FINGERUP;
    push(f);
    pump();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WindowInputShapes,
    ::testing::Values(WindowShape{{1280, 720}, {1280, 720}},   // 16:9
                      WindowShape{{1440, 720}, {1440, 720}},   // 18:9
                      WindowShape{{1560, 720}, {1560, 720}},   // 19.5:9
                      WindowShape{{1680, 720}, {1680, 720}},   // 21:9
                      WindowShape{{960, 720}, {960, 720}},     // 4:3
                      WindowShape{{720, 1280}, {720, 1280}},   // 9:16
                      WindowShape{{720, 1680}, {720, 1680}},   // 9:21
                      WindowShape{{1800, 720}, {1728, 720}},   // 12:5 and wider: bars
                      WindowShape{{2000, 720}, {1728, 720}}),
    [](const auto& info) { return std::to_string(info.param.window.x) + "x" + std::to_string(info.param.window.y); });

TEST_F(WindowInput, TypingAndEditingKeysApplyInOrder) {
    engine->setFocusedInputField(field);
    text("ab");
    key(SDLK_BACKSPACE);
    text("c");
    key(SDLK_LEFT);
    text("X");
    pump();
    EXPECT_EQ(field->text(), "aXc");
}

TEST_F(WindowInput, ClipboardCopiesAndPastesButNeverAPassword) {
    engine->setFocusedInputField(field);
    field->setText("hello");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_LCTRL);
    pump();
    char* clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "hello");
    SDL_free(clip);

    field->setText("");
    key(SDLK_v, KMOD_LCTRL);
    pump();
    EXPECT_EQ(field->text(), "hello");

    field->contentType = bs::ContentType::Password;
    field->setText("secret");
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_x, KMOD_LCTRL);
    pump();
    clip = SDL_GetClipboardText();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "hello");
    SDL_free(clip);
    EXPECT_EQ(field->text(), "secret");
}

TEST_F(WindowInput, LosingFocusPausesAndRegainingResumes) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId();
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
    pump();
    EXPECT_TRUE(engine->applicationPaused());
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    push(e);
    pump();
    EXPECT_FALSE(engine->applicationPaused());
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    push(e);
    pump();
    EXPECT_TRUE(engine->applicationPaused());
}

}  // namespace
