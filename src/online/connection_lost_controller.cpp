/*
 * Keeps one connection-lost dialog per engine, found again by the name of its object. `create`
 * builds the controller, a dark cover and a panel with text and button, and hides the canvas until
 * showDialog turns it on. Showing and querying go through the stored canvas handle; if it is
 * empty, nothing is shown and the dialog counts as hidden.
 */
#include "online/connection_lost_controller.h"

#include "online/disconnect_from_rooms.h"
#include "platform/engine/color.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/ui_builder.h"

namespace bs {

namespace {

/// Above every scene's own canvases.
constexpr int kDialogOrder = 90;

}  // namespace

ConnectionLostController& ConnectionLostController::create(Engine& engine) {
    // A repeated call hands back the existing controller and leaves its dialog shown or hidden as
    // it was.
    if (ConnectionLostController* c = find(engine)) return *c;
    Scene& scene = engine.activeScene();
    GameObject& root = scene.createObject(kObjectName);
    auto& controller = root.addComponent<ConnectionLostController>();
    root.addComponent<DisconnectFromRooms>();

    namespace ui = scenes::ui;
    GameObject& dialog = ui::canvas(scene, "ConnectionLostCanvas", kDialogOrder);
    // Being a child of the controller's object, the dialog also goes when destroy() removes that
    // object.
    dialog.transform().setParent(&root.transform(), false);
    GameObject& cover = ui::fill(scene, dialog.transform(), "ConnectionLostCover");
    ui::image(cover, Sprite{}, Color{0.0f, 0.0f, 0.0f, 0.6f});
    GameObject& box = ui::rect(scene, dialog.transform(), "ConnectionLostPanel", {0.5f, 0.5f}, {0.0f, 0.0f},
                               {520.0f, 260.0f});
    ui::image(box, art::uiSprite("panel"), Color{0.16f, 0.22f, 0.28f, 0.98f});
    GameObject& text = ui::rect(scene, box.transform(), "ConnectionLostText", {0.5f, 1.0f}, {0.0f, -70.0f},
                                {460.0f, 60.0f});
    ui::text(text, kMessage, 38, Color::white, TextAnchor::MiddleCenter, true);
    // The button keeps this raw pointer; it sits below the controller's own object, so the two are
    // removed together.
    ConnectionLostController* c = &controller;
    ui::button(scene, box.transform(), "ButtonCloseApp", "Close", {0.5f, 0.0f}, {0.0f, 62.0f}, {220.0f, 68.0f},
               [c] { c->closeApp(); });
    dialog.setActive(false);
    controller.canvas = dialog.ref();
    // Last, so the whole dialog survives with it.
    engine.DontDestroyOnLoad(root);
    return controller;
}

ConnectionLostController* ConnectionLostController::find(Engine& engine) {
    // Null also when an object of that name exists without the controller; `create` then builds a
    // new one.
    GameObject* go = engine.find(kObjectName);
    return go ? go->getComponent<ConnectionLostController>() : nullptr;
}

void ConnectionLostController::showDialog() {
    if (GameObject* d = canvas.get()) d->setActive(true);
}

bool ConnectionLostController::dialogShown() const {
    const GameObject* d = canvas.get();
    return d && d->activeSelf();
}

void ConnectionLostController::destroy() { engine().destroy(gameObject()); }

void ConnectionLostController::closeApp() {
    // The goodbye has to come before quit. Without the component the game still quits.
    if (auto* d = gameObject().getComponent<DisconnectFromRooms>()) d->Disconnect();
    engine().quit();
}

}  // namespace bs
