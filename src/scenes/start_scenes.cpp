// The start screen ("LoginSplash") and the menu ("Menu"): every object the
// start and menu components find, laid out on the 1280×720 reference canvas.
//
// Start screen: "Canvas" holds the felt-coloured backdrop, "SplashCanvas"
// (shown while a stored sign-in runs) and "loginCanvas" (first start); the
// "StartScript" object carries the StartScriptController.
// Menu: "Canvas" holds "GameTitle", "MenuCanvas" with the play buttons and
// the computer's level choice, and "TablesCanvas" (table selection, hidden);
// "MenuScript" carries the InitMenuScript.

#include "scenes/start_scenes.h"

#include <memory>

#include "menu/centred_backdrop.h"
#include "menu/init_menu_script.h"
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

namespace bs::scenes {

namespace {

const Color kFelt = Color::fromBytes(12, 70, 52);
const Color kGold = Color::fromBytes(245, 200, 90);
const Color kPanel = Color::fromBytes(10, 28, 24, 230);

void makeCamera(Scene& scene) {
    GameObject& cam = scene.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0.f, 0.f, -10.f});
    auto& c = cam.addComponent<Camera>();
    c.orthographicSize = 5.12f;
    c.backgroundColor = kFelt;
}

/// The backdrop: the table picture seen through a dark veil.
GameObject& backdrop(Scene& scene, Transform& canvas) {
    const Sprite table = art::tableSprite(1);
    GameObject& bg = ui::rect(scene, canvas, "Background", {0.5f, 0.5f}, {0.f, 0.f}, {1200.f, 600.f});
    Image& img = ui::image(bg, table, Color{0.55f, 0.55f, 0.55f, 1.f});
    img.raycastTarget = false;
    img.preserveAspect = true;  // round pockets at any window shape
    auto& fit = bg.addComponent<CentredBackdrop>();
    if (table.rect.z > 0.f && table.rect.w > 0.f) {
        fit.pictureAspect = table.rect.z / table.rect.w;
        // The picture's pivot is the world origin; the table's middle lies
        // a little off it.
        fit.tableCentreShare = table.pivot.x + table::kTableCentre.x * table.pixelsPerUnit / table.rect.z;
    }
    return bg;
}

/// The title across the screen's width (shrinking to fit a narrow one).
GameObject& title(Scene& scene, Transform& parent, float y) {
    GameObject& t = ui::rect(scene, parent, "GameTitle", {0.5f, 0.5f}, {0.f, y}, {900.f, 140.f});
    t.getComponent<RectTransform>()->set({0.f, 0.5f}, {1.f, 0.5f}, {0.5f, 0.5f}, {0.f, y}, {-48.f, 140.f});
    ui::text(t, "BREAKSHOT", 110, kGold, TextAnchor::MiddleCenter, true).bestFit = true;
    GameObject& sub = ui::rect(scene, t.transform(), "Subtitle", {0.5f, 0.f}, {0.f, -18.f}, {900.f, 40.f});
    sub.getComponent<RectTransform>()->set({0.f, 0.f}, {1.f, 0.f}, {0.5f, 0.5f}, {0.f, -18.f}, {0.f, 40.f});
    ui::text(sub, "eight-ball pool", 30, Color{0.85f, 0.95f, 0.9f, 1.f}).bestFit = true;
    return t;
}

}  // namespace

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

void buildMenuScene(Scene& scene) {
    makeCamera(scene);
    GameObject& canvas = ui::canvas(scene, "Canvas");
    backdrop(scene, canvas.transform());
    // The title sits high enough that its subtitle clears the play panel.
    GameObject& gameTitle = title(scene, canvas.transform(), 225.f);

    GameObject& menu = ui::fill(scene, canvas.transform(), "MenuCanvas");
    GameObject& script = scene.createObject("MenuScript");
    auto& ims = script.addComponent<InitMenuScript>();
    InitMenuScript* m = &ims;

    GameObject& panel = ui::rect(scene, menu.transform(), "PlayPanel", {0.5f, 0.5f}, {0.f, -112.f}, {560.f, 390.f});
    ui::image(panel, art::uiSprite("panel"), kPanel);
    ui::button(scene, panel.transform(), "ButtonPlayOffline", "Play offline", {0.5f, 1.f}, {0.f, -70.f},
               {420.f, 84.f}, [m] { m->playOffline(); });
    GameObject& sub = ui::rect(scene, panel.transform(), "PlayOfflineHint", {0.5f, 1.f}, {0.f, -128.f}, {480.f, 30.f});
    ui::text(sub, "two players on one device", 20, Color{0.8f, 0.9f, 0.85f, 1.f});

    // Play against the computer: one button per strength.
    GameObject& vsLabel = ui::rect(scene, panel.transform(), "VsComputerLabel", {0.5f, 1.f}, {0.f, -180.f}, {480.f, 36.f});
    ui::text(vsLabel, "Play vs computer", 28, kGold, TextAnchor::MiddleCenter, true);
    const char* levels[] = {"Casual", "Club", "Pro"};
    for (int i = 0; i < 3; ++i) {
        const int level = i + 1;
        ui::button(scene, panel.transform(), std::string("ButtonVsComputer") + std::to_string(level), levels[i],
                   {0.5f, 1.f}, {-150.f + 150.f * i, -245.f}, {136.f, 84.f}, [m, level] { m->playVsComputer(level); },
                   Color{0.85f, 0.95f, 1.f, 1.f});
    }
    ui::button(scene, panel.transform(), "ButtonQuit", "Quit", {0.5f, 0.f}, {0.f, 50.f}, {200.f, 84.f},
               [m] { m->showQuit(); }, Color{1.f, 0.8f, 0.8f, 1.f});

    GameObject& tables = ui::fill(scene, canvas.transform(), "TablesCanvas");
    tables.setActive(false);

    GameObject& name = ui::rect(scene, canvas.transform(), "PlayerName", {0.f, 1.f}, {24.f, -24.f}, {400.f, 40.f},
                                {0.f, 1.f});
    ui::text(name, "", 26, Color::white, TextAnchor::MiddleLeft, true);

    ims.menuCanvas = menu.ref();
    ims.tablesCanvas = tables.ref();
    ims.gameTitle = gameTitle.ref();
    ims.playerName = name.ref();
}

}  // namespace bs::scenes
