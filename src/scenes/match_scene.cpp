/*
 * Builds the match scene part by part, then runs the engine's registered extras.
 */
#include "scenes/match_scene_parts.h"

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace bs::scenes {

// Order matters: the cue needs WhiteBall, the HUD looks up Cue, the aids HUDCanvas.
void buildMatchScene(Scene& scene) {
  buildMatchTable(scene);
  buildMatchCue(scene);
  buildMatchHud(scene);
  buildMatchPlay(scene);
  buildMatchAids(scene);
  buildMatchOnline(scene);
  for (const auto& extra : scene.engine().state<MatchSceneExtras>().extras) extra(scene);
}

// Takes effect at the next buildMatchScene; extras run in the order added.
void addMatchSceneExtra(Engine& engine, std::function<void(Scene&)> extra) {
  engine.state<MatchSceneExtras>().extras.push_back(std::move(extra));
}

}  // namespace bs::scenes
