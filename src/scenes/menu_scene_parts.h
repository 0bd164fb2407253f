// The menu's online screens, each built by a function of its own so the
// scene design reads part by part: the player bar and the online play
// column, the table selection, the two shops, the waiting screen and the
// dialogs. menu_scene.cpp builds the offline menu and calls these in turn.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bs {
class Engine;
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
/// The not-enough-coins and change-name dialogs on the top canvas, the
/// friends screen and the challenge dialog; then the extras below.
void buildDialogs(Scene& scene, InitMenuScript& ims);
/// The friends screen (a FriendsMenu on "FriendsCanvas"), opened by the
/// online column's "ButtonFriends".
void buildFriendsScreen(Scene& scene, InitMenuScript& ims);
/// A dialog of two friends (a challenge, its answer, a friend request): a
/// line "Text", a stake "Stake/Amount" and the buttons "Accept", "Refuse"
/// and "Ok" in "Box" over a veil, shown and hidden by the root's Animator
/// ("InvitationDialogShow", "InvitationDialogHide"). The buttons do nothing
/// until the online layer binds them.
GameObject& buildInvitationDialog(Scene& scene, Transform& canvas, const std::string& name);

/// What layers above the scenes add to every menu scene, in order of adding.
struct MenuSceneExtras {
    std::vector<std::function<void(Scene&)>> extras;
};
/// Adds `extra`, run at the end of every later build of the menu scene on `engine`.
void addMenuSceneExtra(Engine& engine, std::function<void(Scene&)> extra);

}  // namespace bs::scenes::menu
