// The window's toast: shown at the bottom of the screen over every scene, kept
// across scene loads, replaced by a newer line, gone when its time is up; its
// plate fits the line and lets presses through to what lies below.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/screen_toast.h"
#include "scenes/ui_builder.h"

namespace {

std::string shownLine(bs::Engine& e) {
    bs::GameObject* text = e.find("Toast/ToastPlate/ToastText");
    return text ? text->getComponent<bs::Text>()->text : std::string("(hidden)");
}

TEST(ScreenToast, ShowsOverSceneLoadsIsReplacedByANewerLineAndGoesWhenItsTimeIsUp) {
    bs::EngineSettings s;
    s.headless = true;
    bs::Engine engine(s);
    engine.registerScene("A", [](bs::Scene& sc) { sc.createObject("InA"); });
    engine.registerScene("B", [](bs::Scene& sc) { sc.createObject("InB"); });
    engine.loadScene("A");
    engine.runFrames(1);
    EXPECT_EQ(shownLine(engine), "(hidden)");

    bs::scenes::ScreenToast& toast = bs::scenes::ScreenToast::of(engine);
    toast.show("Proccessing ...", 2.0f);
    engine.runFrames(30);  // half a second
    EXPECT_EQ(shownLine(engine), "Proccessing ...");

    engine.loadScene("B");  // the toast outlives the scene it was shown on
    engine.runFrames(2);
    EXPECT_TRUE(engine.find("InB"));
    EXPECT_EQ(shownLine(engine), "Proccessing ...");

    toast.show("Copied", 1.0f);  // a newer line replaces it, with its own time
    engine.runFrames(30);
    EXPECT_EQ(shownLine(engine), "Copied");
    engine.runFrames(40);
    EXPECT_EQ(shownLine(engine), "(hidden)");
    EXPECT_EQ(&bs::scenes::ScreenToast::of(engine), &toast);  // one per engine
}


TEST(ScreenToast, ThePlateFitsTheLineAndPressesGoThroughIt) {
    bs::EngineSettings s;
    s.headless = true;
    bs::Engine engine(s);
    // A button where the toast shows, as the menu's "Quit" is.
    bs::Scene& scene = engine.activeScene();
    bs::GameObject& canvas = bs::scenes::ui::canvas(scene, "Canvas");
    int presses = 0;
    bs::GameObject& below = bs::scenes::ui::button(scene, canvas.transform(), "Below", "Quit", {0.5f, 0.f},
                                                   {0.f, 70.f}, {200.f, 60.f}, [&] { ++presses; })
                                .gameObject();
    engine.runFrames(1);
    bs::scenes::ScreenToast& toast = bs::scenes::ScreenToast::of(engine);

    struct Case {
        std::string line;
        float minWidth, maxWidth, height;
    };
    const Case cases[] = {
        {"Proccessing ...", 280.f, 400.f, 56.f},
        {"Error : attach a wallet address before withdrawing", 700.f, 960.f, 56.f},
        // The copied deposit address: the longest line the game shows.
        {"Text copied to clipboard: 0x" + std::string(40, 'a'), 960.f, 960.f, 92.f},
        {std::string(300, 'w'), 960.f, 960.f, 92.f},
    };
    for (const Case& c : cases) {
        toast.show(c.line);
        engine.runFrames(1);
        bs::GameObject* plate = engine.find("Toast/ToastPlate");
        ASSERT_TRUE(plate);
        const glm::vec2 size = plate->getComponent<bs::RectTransform>()->sizeDelta;
        EXPECT_GE(size.x, c.minWidth) << c.line;
        EXPECT_LE(size.x, c.maxWidth) << c.line;
        EXPECT_EQ(size.y, c.height) << c.line;
        EXPECT_TRUE(engine.find("Toast/ToastPlate/ToastText")->getComponent<bs::Text>()->bestFit)
            << "what does not fit shrinks instead of running over the plate";

        const glm::vec4 r = below.getComponent<bs::RectTransform>()->screenRect();
        const glm::vec2 at{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
        ASSERT_TRUE(plate->getComponent<bs::RectTransform>()->contains(at)) << "the toast covers the button";
        EXPECT_EQ(engine.raycastUI(at), &below) << c.line;
    }
    const glm::vec4 r = below.getComponent<bs::RectTransform>()->screenRect();
    const glm::vec2 at{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
    engine.input().injectPointerDown(at);
    engine.runFrames(1);
    engine.input().injectPointerUp(at);
    engine.runFrames(1);
    EXPECT_EQ(presses, 1);
}

}  // namespace
