/*
 * Hands out the single FriendsState that the engine keeps in its state storage.
 */
#include "menu/friends_state.h"

#include "platform/engine/engine.h"

namespace bs {

FriendsState& FriendsState::of(Engine& engine) { return engine.state<FriendsState>(); }

}  // namespace bs
