// The start screen ("LoginSplash"): every object the start components find,
// laid out on the 1280×720 reference canvas.
//
// Start screen: "Canvas" holds the felt-coloured backdrop, "SplashCanvas"
// (shown while a stored sign-in runs) and "loginCanvas" (first start); the
// "StartScript" object carries the StartScriptController.
#include "scenes/start_scenes.h"

#include <memory>

#include "menu/start_script_controller.h"
#include "platform/engine/button.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"
#include "table/table_geometry.h"

#include "scenes/start_scene_parts.h"

namespace bs::scenes {

using namespace start;

void buildLoginSplashScene(Scene& scene) {
    makeCamera(scene);
    GameObject& canvas = ui::canvas(scene, "Canvas");
    backdrop(scene, canvas.transform());

    GameObject& splash = ui::fill(scene, canvas.transform(), "SplashCanvas");
    title(scene, splash.transform(), 90.f);
    GameObject& loading = ui::rect(scene, splash.transform(), "LoadingText", {0.5f, 0.5f}, {0.f, -120.f}, {600.f, 50.f});
    ui::text(loading, "Loading...", 34, Color::white);

    GameObject& login = ui::fill(scene, canvas.transform(), "loginCanvas");
    title(scene, login.transform(), 150.f);
    GameObject& panel = ui::rect(scene, login.transform(), "LoginPanel", {0.5f, 0.5f}, {0.f, -80.f}, {520.f, 220.f});
    ui::image(panel, art::uiSprite("panel"), kPanel);
    // One line across the panel: at 24 px the sentence broke before its last word.
    GameObject& hint = ui::rect(scene, panel.transform(), "LoginHint", {0.5f, 1.f}, {0.f, -44.f}, {500.f, 60.f});
    ui::text(hint, "Welcome! Rack up and play on this device.", 21, Color::white);
    Engine* engine = &scene.engine();
    ui::button(scene, panel.transform(), "ButtonContinue", "Play", {0.5f, 0.5f}, {0.f, -38.f}, {320.f, 84.f},
               [engine] { engine->loadScene("Menu"); });

    GameObject& menuCanvas = ui::fill(scene, canvas.transform(), "MenuCanvas");
    menuCanvas.setActive(false);

    GameObject& script = scene.createObject("StartScript");
    auto& ctl = script.addComponent<StartScriptController>();
    ctl.splashCanvas = splash.ref();
    ctl.loginCanvas = login.ref();
    ctl.menuCanvas = menuCanvas.ref();
}

}  // namespace bs::scenes
