/*
 * Prepares the player's own side of the waiting screen from the local Profile, using the default
 * first-player name when none is set, and then resets the opponent side through ControlAvatars.
 */
#include "menu/set_my_data.h"

#include "config/static_strings.h"
#include "match/match_state.h"
#include "menu/control_avatars.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/image.h"
#include "platform/engine/text.h"

namespace bs {

void SetMyData::MatchPlayer() {
    const Profile& me = Profile::of(engine());
    if (GameObject* n = myName.get())
        if (auto* t = n->getComponent<Text>()) t->text = me.name.empty() ? StaticStrings::offlineModePlayer1Name : me.name;
    // Without a profile picture the Image keeps the sprite it already has.
    if (GameObject* a = myAvatar.get())
        if (auto* img = a->getComponent<Image>(); img && me.avatar) img->sprite = Sprite::fromTexture(me.avatar);
    if (ControlAvatars* c = controlAvatars.get()) c->reset();
}

void SetMyData::setBackButton(bool visible) {
    if (GameObject* b = backButton.get()) b->setActive(visible);
}

}  // namespace bs
