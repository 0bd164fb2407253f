// The window's toast: shown at the bottom of the screen over every scene, kept
// across scene loads, replaced by a newer line, gone when its time is up.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/screen_toast.h"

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

}  // namespace
