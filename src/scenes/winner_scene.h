#pragma once

namespace bs {
class Scene;
}

namespace bs::scenes {

/// "WinnerScene": the game-over screen (see winner_controller_script.h).
/// Laid out for 1280×720 on the canvas "WinnerCanvas":
///   "WinnerTitle", "WinnerReason"          who won and why, top centre
///   "MyPanel" / "OpponentPanel"            side 1 left, side 2 right: picture,
///     "MyName" / "OppoName", "MyStats" / "OppoStats"   name, shots and pots
///   "ButtonPlayAgain", "ButtonMenu"        the way on, bottom centre
void buildWinnerScene(Scene& scene);

}  // namespace bs::scenes
