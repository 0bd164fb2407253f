#pragma once
// What the chat side adds to the game's scenes: in the menu the challenge
// dialog (InvitationListener) with its buttons and the screens it opens, in
// an online match the friend-request dialog (InvitationListener2) that room
// event 192 opens. Installed once per engine, by the chat side when it is
// made; the dialogs find the chat side when they are used.

namespace bs {
class Engine;
}

namespace bs::online {

void installSocialScreens(Engine& engine);

}  // namespace bs::online
