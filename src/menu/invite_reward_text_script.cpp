/*
 * Writes the invitation label once at Start, taking the coin amount from StaticStrings; without a
 * Text component it does nothing.
 */
#include "menu/invite_reward_text_script.h"

#include <string>

#include "config/static_strings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/text.h"

namespace bs {

void InviteRewardTextScript::Start() {
    if (auto* t = gameObject().getComponent<Text>())
        t->text = "Invite Friend\nand get " + std::to_string(StaticStrings::rewardCoinsForFriendInvite) + " coins";
}

}  // namespace bs
