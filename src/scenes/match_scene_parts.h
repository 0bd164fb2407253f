#pragma once
// The match scene ("GameScene") is designed in six parts, each in its own
// file, built in this order by buildMatchScene():
//   1. the table: camera, felt, cushions, pockets, return trough, rack holder
//      "SpawnBalls" and the cue ball "WhiteBall"       (match_scene_table.cpp)
//   2. the cue and aiming aids: the cue, "Circle", "TargetLine", "Line",
//      "Line2", "Line3", and the CueController on "WhiteBall" (match_scene_cue.cpp)
//   3. the HUD: canvas, avatars, names, clocks, bubble, tray, power and spin
//      controls, pocket buttons and markers, ball-in-hand marker, limits
//      picture, the banner                              (match_scene_hud.cpp)
//   4. the play: the call prompt, whose turn it is, the pause button and
//      menu, the match music                            (match_scene_play.cpp)
//   5. the aim aids: the fine-aim strip "FineAim" and the first-match hints
//      on the HUD canvas                                 (match_scene_aids.cpp)
//   6. against another device: the chat bubbles under the names and the
//      quick-chat dialog of the HUD's chat button       (match_scene_online.cpp)
// A later part may find objects an earlier part made, by name.

#include <functional>
#include <vector>

namespace bs {
class Engine;
class Scene;
}

namespace bs::scenes {

void buildMatchTable(Scene& scene);
void buildMatchCue(Scene& scene);
void buildMatchHud(Scene& scene);
/// Part 4 (match_scene_play.cpp): the call prompt, whose turn it is, the
/// pause button and menu, the match music.
void buildMatchPlay(Scene& scene);
/// Part 5 (match_scene_aids.cpp): the fine-aim strip and the first-match hints.
void buildMatchAids(Scene& scene);
/// Part 6 (match_scene_online.cpp): the chat bubbles and the quick chat of a
/// match against another device.
void buildMatchOnline(Scene& scene);

/// Builds the whole match scene: the six parts above, in order, then every
/// extra added to the engine (the computer player's seat, the room link).
void buildMatchScene(Scene& scene);

/// What layers above the scenes add to every match scene, in order of adding.
struct MatchSceneExtras {
    std::vector<std::function<void(Scene&)>> extras;
};
/// Adds `extra`, run at the end of every later build of the match scene on `engine`.
void addMatchSceneExtra(Engine& engine, std::function<void(Scene&)> extra);

}  // namespace bs::scenes
