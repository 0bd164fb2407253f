#pragma once
// A still scene for looking at the art: a racked table, the cue on the cue
// ball with its aiming line, and the HUD pieces around it. Used by the
// preview program, the frontend benchmark and the frontend tests.

namespace bs {
class Engine;
class Scene;
}  // namespace bs

namespace bs::preview {

/// Builds the scene into `scene` for table picture `tableNumber`; ball
/// rotations come from the engine's random generator.
void buildPreviewScene(Engine& engine, int tableNumber);

}  // namespace bs::preview
