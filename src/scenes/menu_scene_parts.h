// The menu's online screens, each built by a function of its own so the
// scene design reads part by part: the player bar and the online play
// column, the table selection, the two shops, the waiting screen and the
// dialogs. menu_scene.cpp builds the offline menu and calls these in turn.
#pragma once

namespace bs {
class GameObject;
class InitMenuScript;
class Scene;
class Transform;
}  // namespace bs

namespace bs::scenes::menu {

/// Top bar (picture, change-name, coins, sign-out) and the online play column.
void buildPlayerBar(Scene& scene, Transform& canvas, InitMenuScript& ims);
void buildOnlineColumn(Scene& scene, Transform& menuCanvas, InitMenuScript& ims);
/// Table buttons 1–8 with their fees, filling `tables`.
void buildTableSelection(Scene& scene, Transform& tables, InitMenuScript& ims);
GameObject& buildCueShop(Scene& scene, Transform& canvas, InitMenuScript& ims);
GameObject& buildChatShop(Scene& scene, Transform& canvas, InitMenuScript& ims);
/// The waiting screen on its own canvas above the menu.
void buildWaitingScreen(Scene& scene, InitMenuScript& ims);
/// The not-enough-coins and change-name dialogs on the top canvas.
void buildDialogs(Scene& scene, InitMenuScript& ims);

}  // namespace bs::scenes::menu
