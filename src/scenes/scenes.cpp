/*
 * Pairs four scene names with their builder functions and hands them to the engine.
 */
#include "scenes/scenes.h"

#include "platform/engine/engine.h"
#include "scenes/match_scene_parts.h"
#include "scenes/start_scenes.h"
#include "scenes/winner_scene.h"

namespace bs::scenes {

void registerGameScenes(Engine& engine) {
    engine.registerScene("LoginSplash", buildLoginSplashScene);
    // `backdrop()` compares `scene.name()` with this exact spelling to choose the menu layout.
    engine.registerScene("Menu", buildMenuScene);
    engine.registerScene("GameScene", buildMatchScene);
    engine.registerScene("WinnerScene", buildWinnerScene);
}

}  // namespace bs::scenes
