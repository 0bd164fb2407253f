#pragma once

#include <functional>
#include <vector>

#include "platform/engine/object_ref.h"

namespace bs {
class Engine;
class GameObject;
class Scene;
class WinnerControllerScript;
}  // namespace bs

namespace bs::scenes {

/// "WinnerScene": the game-over screen (see winner_controller_script.h).
/// Laid out for 1280×720 on the canvas "WinnerCanvas":
///   "WinnerTitle", "WinnerReason"          who won and why, top centre
///   "MyPanel" / "OpponentPanel"            side 1 left, side 2 right: picture,
///     "MyName" / "OppoName", "MyStats" / "OppoStats"   name, shots and pots (offline)
///   "MyMessageBubble" / "OppoMessageBubble"  speech bubbles on the panels (online,
///                                          where the offline screen has the stats)
///   "PrizeCaption", "PrizeText"            online: the prize, between the panels
///   "WebCoinText", "RematchStatus"         online: the web-coin line, the rematch
///   "CoinsText"                            online: the balance, bottom left
///   "ButtonPlayAgain", "ButtonMenu"        the way on, bottom centre ("Play again"
///                                          offline, "Rematch" online)
///   "ButtonChat"                           online: the quick chat, bottom right
/// and the quick-chat dialog on "ChatCanvas" (see buildQuickChat). Held tall
/// the same pieces are laid out for 720×1280, one column: the panels one over
/// the other with the prize between, Chat and the balance over the buttons.
void buildWinnerScene(Scene& scene);

/// The quick-chat dialog "ChatMessages" (a scrolling "ChatMessagesList" of
/// two columns and "ButtonChatClose") on its own canvas "ChatCanvas", bound
/// to `controller`; `chatButton` (a Button) opens it. Used by the game-over
/// screen and the match scene.
void buildQuickChat(Scene& scene, WinnerControllerScript& controller, Ref<GameObject> chatButton);

/// What layers above the scenes add to every game-over screen, in order of adding.
struct WinnerSceneExtras {
    std::vector<std::function<void(Scene&)>> extras;
};
/// Adds `extra`, run at the end of every later build of "WinnerScene" on `engine`.
void addWinnerSceneExtra(Engine& engine, std::function<void(Scene&)> extra);

}  // namespace bs::scenes
