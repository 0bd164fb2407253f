#include "scenes/match_scene_parts.h"

namespace bs::scenes {

void buildMatchScene(Scene& scene) {
  buildMatchTable(scene);
  buildMatchCue(scene);
  buildMatchHud(scene);
  buildMatchPlay(scene);
}

}  // namespace bs::scenes
