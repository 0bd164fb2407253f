#pragma once

namespace bs {
class Engine;
}

namespace bs::scenes {

/// Registers every scene design with the engine: "LoginSplash", "Menu",
/// "GameScene", "WinnerScene".
void registerGameScenes(Engine& engine);

}  // namespace bs::scenes
