// The match scene, part 6: what a match against another device adds to the
// HUD. On the HUD canvas "HUDCanvas":
//   "MyMessageBubble"    under the local player's name, top left
//   "OppoMessageBubble"  under the opponent's name, top right
// and the quick-chat dialog on its own canvas "ChatCanvas" (see
// buildQuickChat), opened by the HUD's "ChatButton". "MatchChat" carries the
// match's WinnerControllerScript (isGameScene): it sends a chosen message
// (193), shows it in the own bubble and the other side's in its bubble, and
// closes each bubble 6 s after its last message. Offline the chat button is
// hidden and none of this shows.
// "AddFriendButton" left of the chat button, bottom right: asks the opponent
// to become friends (room event 192) and adds it on this side. It shows only
// online and only while the opponent is not a friend yet (CheckIfPlayerIsFriend
// asks the friends list once), and goes once the friend is added.
// "FriendRequestDialog" on "FriendRequestCanvas": the opponent's request to
// become friends (room event 192), bound by the online layer.

#include <string>

#include "hud/winner_controller_script.h"
#include "menu/add_friend_panel.h"
#include "menu/check_if_player_is_friend.h"
#include "platform/engine/button.h"
#include "platform/engine/color.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/transform.h"
#include "scenes/art/art.h"
#include "scenes/match_scene_parts.h"
#include "scenes/menu_scene_parts.h"
#include "scenes/ui_builder.h"
#include "scenes/winner_scene.h"

namespace bs::scenes {

namespace {

/// A bubble under a player's name: anchored at the top corner of its side.
GameObject& chatBubble(Scene& scene, Transform& canvas, const char* name, int side) {
    const glm::vec2 anchor = side == 1 ? glm::vec2(0.0f, 1.0f) : glm::vec2(1.0f, 1.0f);
    const float x = side == 1 ? 262.0f : -262.0f;
    GameObject& bubble = ui::rect(scene, canvas, name, anchor, {x, -122.0f}, {300.0f, 46.0f});
    ui::image(bubble, art::uiSprite("bubble"));
    GameObject& label = ui::fill(scene, bubble.transform(), std::string(name) + "Text", 6);
    ui::text(label, "", 22, Color{0.1f, 0.1f, 0.12f, 1.0f}, TextAnchor::MiddleCenter, true);
    bubble.setActive(false);
    return bubble;
}

/// The add-friend button: the same size as the chat button, beside it.
void addFriendButton(Scene& scene, Transform& canvas) {
    GameObject& holder = scene.createObject("AddFriendPanel");
    auto& panel = holder.addComponent<AddFriendPanel>();
    AddFriendPanel* p = &panel;
    Button& b = ui::button(scene, canvas, "AddFriendButton", "Add\nfriend", {1.0f, 1.0f}, {-62.0f, -170.0f},
                           {80.0f, 80.0f}, [p] { p->AddFriend(); });
    if (b.transform().childCount() > 0)
        if (auto* t = b.transform().child(0)->gameObject().getComponent<Text>()) {
            t->fontSize = 18;
            t->bestFit = true;
            t->color = Color{0.1f, 0.1f, 0.1f, 1.0f};  // as the chat button's
        }
    auto& check = holder.addComponent<CheckIfPlayerIsFriend>();
    check.AddFriendButton = b.gameObject().ref();
}

}  // namespace

void buildMatchOnline(Scene& scene) {
    GameObject* hud = scene.find("HUDCanvas");
    if (!hud) return;
    GameObject& holder = scene.createObject("MatchChat");
    auto& chat = holder.addComponent<WinnerControllerScript>();
    chat.isGameScene = true;
    chat.myMessageBubble = chatBubble(scene, hud->transform(), "MyMessageBubble", 1).ref();
    chat.oppoMessageBubble = chatBubble(scene, hud->transform(), "OppoMessageBubble", 2).ref();
    GameObject* button = scene.find("ChatButton");
    buildQuickChat(scene, chat, button ? button->ref() : Ref<GameObject>{});
    addFriendButton(scene, hud->transform());
    // Above the HUD, below the pause menu.
    GameObject& canvas = ui::canvas(scene, "FriendRequestCanvas", 30);
    menu::buildInvitationDialog(scene, canvas.transform(), "FriendRequestDialog");
}

}  // namespace bs::scenes
