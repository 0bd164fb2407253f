#include "menu/check_if_player_is_friend.h"

#include <algorithm>

#include "match/match_state.h"
#include "menu/add_friend_panel.h"
#include "menu/friends_state.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace bs {

void CheckIfPlayerIsFriend::Awake() {
    if (MatchState::of(engine()).offlineMode) {
        hideAddFriendButton(AddFriendButton.get(), mainObject.get());
        return;
    }
    auto& hooks = FriendsState::of(engine());
    if (!hooks.friendIds || !hooks.opponentId) return;
    hooks.friendIds([this, alive = ref(), e = &engine()](const std::vector<std::string>& ids) {
        if (!alive) return;
        auto& h = FriendsState::of(*e);
        const std::string opponent = h.opponentId ? h.opponentId() : std::string();
        if (!opponent.empty() && std::find(ids.begin(), ids.end(), opponent) != ids.end())
            hideAddFriendButton(AddFriendButton.get(), mainObject.get());
    });
}

}  // namespace bs
