#include "menu/start_script_controller.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/key_value_store.h"
#include "platform/engine/log.h"

namespace bs {

void StartScriptController::Start() {
    // Any stored sign-in kind means the automatic sign-in is about to run, so
    // the player sees the loading screen rather than the login form.
    const bool signedInBefore = engine().keyValueStore().hasKey("LoggedType");
    if (auto* s = splashCanvas.get()) s->setActive(signedInBefore);
    if (auto* l = loginCanvas.get()) l->setActive(!signedInBefore);
    log::info("StartScreen", signedInBefore ? "splash" : "login");
}

void StartScriptController::hideAllElements() {
    if (auto* s = splashCanvas.get()) s->setActive(false);
    if (auto* l = loginCanvas.get()) l->setActive(false);
    if (auto* m = menuCanvas.get()) m->setActive(true);
}

}  // namespace bs
