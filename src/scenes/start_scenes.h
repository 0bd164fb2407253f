#pragma once

namespace bs {
class Scene;
}

namespace bs::scenes {

/// "LoginSplash": the first scene, with the splash and login canvases.
void buildLoginSplashScene(Scene& scene);
/// "Menu": the hub with offline play and play against the computer.
void buildMenuScene(Scene& scene);

}  // namespace bs::scenes
