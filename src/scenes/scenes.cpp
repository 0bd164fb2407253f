#include "scenes/scenes.h"

#include "platform/engine/engine.h"
#include "scenes/match_scene_parts.h"
#include "scenes/start_scenes.h"

namespace bs::scenes {

void registerGameScenes(Engine& engine) {
    engine.registerScene("LoginSplash", buildLoginSplashScene);
    engine.registerScene("Menu", buildMenuScene);
    engine.registerScene("GameScene", buildMatchScene);
}

}  // namespace bs::scenes
